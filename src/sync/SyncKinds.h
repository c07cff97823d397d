#pragma once
// The merge routines of the kinds, called by the run in its fixed order. Each takes the run
// (both databases, direction, options, user lists, the pair lists it keeps, copied ids).
#include <QString>
#include <cstdint>
#include <vector>

#include "model/core/ItemTypes.h"
#include "sync/SyncMerge.h"

class TSyncRun;
class TSyncInfoList;
class TBaseFieldList;
class TContactFieldList;

/// A merge kind whose records are pointers of one class, gathered from its two lists.
template <class T>
class TRecordKind : public TMergeKind {
 public:
  int Count(int Side) const override { return static_cast<int>(FRecs[Side].size()); }
  TRec Record(int Side, int Index) const override { return FRecs[Side][static_cast<size_t>(Index)]; }

 protected:
  static T* R(TRec Rec) { return static_cast<T*>(Rec); }
  std::vector<T*> FRecs[3];
};

// Simple kinds (SyncSimple.cpp).
void AutoSyncUsers(TSyncRun& Run);
void AutoSyncCategories(TSyncRun& Run);
void AutoSyncThreadParams(TSyncRun& Run);
void AutoSyncAccounts(TSyncRun& Run);
void AutoSyncTemplates(TSyncRun& Run);
void AutoSyncPGPKeys(TSyncRun& Run);

// Field definitions (SyncFields.cpp).
/// The definitions of contacts or groups (pair kind 1 or 2).
void AutoSyncContactField(TSyncRun& Run, TContactFieldList& Fields1, TContactFieldList& Fields2,
                          TSyncInfoList& Pairs);
/// The plain definitions of to-dos (24) and password entries (20).
void AutoSyncField(TSyncRun& Run, TBaseFieldList& Fields1, TBaseFieldList& Fields2, TSyncInfoList& Pairs);

// Contacts and groups (SyncContacts.cpp): Mode 0 ordinary, 1 collected addresses.
void AutoSyncContacts(TSyncRun& Run, int Mode);

// Password entries and groups (SyncPasswords.cpp).
void AutoSyncPassEntries(TSyncRun& Run);

// Attachments of the items of one kind (SyncAttachments.cpp); ContentPairs: the note-tab pairs
// for content ids of note attachments, else none.
void AutoSyncAttachments(TSyncRun& Run, TItemType ParentKind, TSyncInfoList& ParentPairs,
                         TSyncInfoList* ContentPairs = nullptr);

// View settings, links, named parameters and tag colours (SyncViews.cpp, SyncLinks.cpp).
void SyncViewParams(TSyncRun& Run, int32_t idView, TSyncInfoList* ItemPairs, TSyncInfoList* ContainerPairs,
                    TSyncInfoList* FieldPairs);
void SyncLinks(TSyncRun& Run);
void CopyParam(TSyncRun& Run, const QString& Name);
void SyncTagColors(TSyncRun& Run);

// Kinds built elsewhere; the run calls them in its order (SyncNotes.cpp, SyncTasks.cpp,
// SyncMail.cpp).
void AutoSyncNoteIcons(TSyncRun& Run);
void AutoSyncNotes(TSyncRun& Run);
void AutoSyncTasks(TSyncRun& Run);
void AutoSyncToDos(TSyncRun& Run);
void AutoSyncMessages(TSyncRun& Run);
