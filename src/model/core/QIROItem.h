#pragma once
// The persistent item that every kind derives from: id with the kind inside, parent, access
// masks and the read-only rules, times, subject, order, tags, attachments and internal
// links, the change protocol of the setters, and the one Store frame the kinds fill in.
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>

#include "model/core/ItemTypes.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TQIROItemList;
class TLinkList;
class TAttachmentList;
struct TUserRights;

enum TItemStatus : uint8_t { isPublic = 0, isPrivate = 1, isCustom = 2 };

constexpr uint64_t DefaultReadAccess = ~uint64_t(0);

/// An item id as decimal text with its object value (see GetReferencesItemsID).
using TItemRefList = QList<std::pair<QString, int>>;

/// A text that most items leave null (tags, attachment names), held as one pointer: an item
/// object is kept for every record a synchronization reads. Behaves as the QString it holds,
/// a null one included (a null text binds as NULL, an empty one as '').
class TRareText {
 public:
  TRareText() = default;
  TRareText(const TRareText& Other) { *this = Other.Text(); }
  TRareText& operator=(const TRareText& Other) { return *this = Other.Text(); }
  TRareText& operator=(const QString& Value) {
    if (Value.isNull())
      FText.reset();
    else if (FText)
      *FText = Value;
    else
      FText = std::make_unique<QString>(Value);
    return *this;
  }
  const QString& Text() const { return FText ? *FText : Null(); }
  operator const QString&() const { return Text(); }
  bool isEmpty() const { return !FText || FText->isEmpty(); }
  void clear() { FText.reset(); }
  QStringList split(QChar Sep, Qt::SplitBehavior Behavior = Qt::KeepEmptyParts) const {
    return Text().split(Sep, Behavior);
  }

 private:
  static const QString& Null() {
    static const QString null;
    return null;
  }
  std::unique_ptr<QString> FText;
};

class TQIROItem {
 public:
  TQIROItem(TQIROItemList* List, TItemType ItemType);
  virtual ~TQIROItem();
  TQIROItem(const TQIROItem&) = delete;
  TQIROItem& operator=(const TQIROItem&) = delete;

  TQIROItemList* List() const { return FList; }
  TDB& DB() const;
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool UserDataModified() const { return FUserDataModified; }
  void SetUserDataModified(bool Value) { FUserDataModified = Value; }

  int64_t idItem() const { return FidItem; }
  virtual void SetidItem(int64_t Value);
  int64_t idParent() const { return GetidParent(); }
  virtual void SetidParent(int64_t Value);
  int32_t idEditor() const { return FidEditor; }
  uint64_t Access() const { return FReadAccess; }
  uint64_t WriteAccess() const { return FWriteAccess; }
  void SetAccess(uint64_t Value);
  TDateTime Created() const { return FCreated; }
  void SetCreated(TDateTime Value) { FCreated = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value);
  const QString& Subject() const { return FSubject; }
  QString SubjectHTML();
  TItemStatus Status() const;
  virtual void SetStatus(TItemStatus Value);
  bool StatusReadOnly() const { return GetStatusReadOnly(); }
  virtual void SetStatusReadOnly(bool Value);
  TQIROItem* Parent() const;
  bool ReadOnly() const { return GetReadOnly(); }
  bool NetworkReadOnly() const { return GetNetworkReadOnly(); }
  intptr_t Tag = 0;
  int Level();
  QString Path() const { return GetPath(); }
  QString ShortText() const { return GetShortText(); }
  QString FullText() const { return GetFullText(); }
  QString AttachmentNames();
  TAttachmentList& Attachments();
  TAttachmentList* AttachmentsIfAny() const;
  /// Drops the attachment list read or copied (nothing of it is written).
  void FreeAttachments();
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value);
  QString Tags() const;
  const QString& StoredTags() const { return FTags; }
  void SetTags(const QString& Value);
  bool IsStored();
  void SetIsStored(bool Value) { FIsStored = Value; }
  /// The item was just made under a new id that no row of the database has: until its first
  /// store has ended (or it takes another id) nothing needs to ask the database whether it or
  /// rows of its id exist.
  void MarkNew() { FKnownNew = true; }
  /// Made under a new id and not stored before (also during its first store).
  bool KnownNew() const { return FKnownNew; }
  /// Read by a light load (TQIROItemList::LoadLight): without its content until that is
  /// loaded, which a change or a store of the item does first.
  bool Light() const { return FLight; }
  /// Made light again by ReleaseContent (its row is there, unlike a light item left so by a
  /// load that found no row).
  bool Released() const { return FReleased; }
  /// Frees the content of an item read whole that nothing changed, where its kind can
  /// (DropContent): the item is light again, and a change or store reads the content anew.
  /// For a merge that has copied the item and keeps it only for its id and times.
  void ReleaseContent();
  bool History() const { return FHistory; }
  void SetHistory(bool Value) { FHistory = Value; }
  TLinkList& Links();
  TLinkList& NonTextLinks();
  TLinkList* LinksIfAny() const;
  TLinkList* NonTextLinksIfAny() const;

  bool HasParent(int64_t AidParent) const;
  bool HasReadOnlyChild() const;
  /// With the IncludePrivate setting on, every item; otherwise only items not private.
  bool CanExport() const;
  virtual void Assign(TQIROItem& Item, bool FullCopy);
  void UpdateAttachmentNames();
  int64_t AddLink(const QString& Link);
  QString GetLink(int64_t idLink);
  void AddTag(const QString& TagName);
  TDateTime GetTreeCreated() const;
  TDateTime GetTreeLastChanged() const;
  void StoreLinks(bool New);
  /// The item's own internal link.
  QString Link() const;
  QString TagsHTML() const;
  /// Tagged text with link ids turned into their URLs.
  QString ExpandLinks(const QString& Text);
  /// Tagged text with "qiro://" targets turned into link ids (registered as text links).
  QString CollapseLinks(const QString& Text);

  /// The time of the item's reminder (tasks and to-dos); zero for kinds without one.
  virtual TDateTime ReminderTime() const { return TDateTime(); }
  /// Reads the current row of a statement with the kind's load columns; clears Modified.
  virtual void LoadFromQuery(TSQL& SQL) = 0;
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);
  virtual void StoreLinkToStream(QIODevice& Stream);
  /// Writes the item: the main row when Modified, the kind's side rows, the per-user row.
  virtual void Store(bool InTransaction);
  virtual void GetReferencesItemsID(TItemRefList& IDs, bool BackTextOnly);

  virtual void DoBeforeChange();
  virtual void DoStore();
  virtual void DoCancel();
  virtual void DoDelete();

 protected:
  virtual bool GetReadOnly() const { return GetNetworkReadOnly(); }
  virtual bool GetNetworkReadOnly() const;
  virtual bool GetStatusReadOnly() const { return FWriteAccess == 0; }
  virtual QString GetShortText() const { return FSubject; }
  virtual int64_t GetidParent() const { return FidParent; }
  virtual QString GetPath() const;
  virtual QString GetFullText() const = 0;

  // Store frame hooks.
  /// Whether Store has anything to write.
  virtual bool NeedsStore() const { return FModified || FUserDataModified; }
  /// Binds the main row as :P0, :P1, ... with the id last, for the insert or the update.
  virtual void BindMainRow(TSQL& SQL, bool New) = 0;
  /// The kind's side rows, written after the main row inside the same transaction.
  virtual void StoreSideRows(bool New) {}
  /// Binds the per-user row (the same values serve its update and its insert).
  virtual void BindUserData(TSQL& SQL) {}

  /// The change protocol: false (nothing done) when unchanged or read-only; otherwise fires
  /// the event, assigns, stamps LastChanged and marks the item modified.
  template <class T, class V>
  bool Change(T& Field, const V& Value) {
    if (Field == Value || NetworkReadOnly()) return false;
    DoBeforeChange();
    Field = Value;
    Touch();
    return true;
  }
  /// LastChanged := now and Modified.
  void Touch();
  /// Empties what a light load leaves null (the kind's content); false for a kind that cannot.
  virtual bool DropContent() { return false; }
  /// The state of an item just read from its row: stored, unchanged, attachment names unread.
  void ReadAsStored() {
    FModified = false;
    FUserDataModified = false;
    FAttNamesLoaded = false;
    FIsStored = true;
  }
  const TUserRights& Rights() const;
  /// The access masks a new item of the database starts with.
  static void NewItemAccess(TDB& DB, uint64_t& Read, uint64_t& Write);

  // Eight-byte members first, then the strings, the two ints and the flags together: an item
  // object is kept for every record of both sides of a synchronization.
  int64_t FidItem = 0;
  uint64_t FReadAccess = DefaultReadAccess;
  uint64_t FWriteAccess = DefaultReadAccess;
  TQIROItemList* FList;
  int64_t FidParent = 0;
  TDateTime FCreated;
  TDateTime FLastChanged;
  QString FSubject;
  QString FSubjectHTML;
  TRareText FAttachmentNames;
  TRareText FTags;
  int32_t FidEditor = 0;
  int32_t FIndex = 0;
  bool FAttNamesLoaded = false;
  bool FHistory = false;
  bool FModified = true;
  bool FUserDataModified = false;
  bool FSubjectHTMLLinksLoaded = false;
  bool FIsStored = false;
  bool FKnownNew = false;
  /// Writes the per-user row by Upd, or by New when Upd found no row; an item known to be new
  /// has none to find.
  void StoreUserDataRow(const QString& UpdSQL, const QString& NewSQL);

 private:
  friend class TQIROItemList;
  /// A light item's content, before it is changed or written.
  void NeedContent();
  bool FLight : 1 = false;
  bool FReleased : 1 = false;
  /// The links and attachments, made on first use (most items of a large list never use them).
  struct TSideLists;
  std::unique_ptr<TSideLists> FSideLists;
  TSideLists& SideLists();
};
