#pragma once
// Password groups: a tree of groups (by idParent) whose members are password entries. The
// members live in Assignees rows (idTask = the group, idContact = the entry), which the group
// keeps as a sorted set of decimal ids, read on first use and written as a whole.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <set>

#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

class TPassGroupList;

class TPassGroup : public TQIROItem {
 public:
  explicit TPassGroup(TQIROItemList* List);
  ~TPassGroup() override;

  const QString& Title() const { return FSubject; }
  /// Nothing when the group is read-only for the user or the title is unchanged.
  void SetTitle(const QString& Value);
  int32_t IconIndex() const { return FIconIndex; }
  /// No read-only test.
  void SetIconIndex(int32_t Value);
  /// Per-user tree state.
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value);

  /// The member entry ids (decimal, sorted); read from the database on first use.
  const std::set<QString>& PassEntries();
  /// Replaces the members and writes them at once (nothing when read-only for the user).
  void SetPassEntries(const QStringList& Value);
  /// Adds a member. The stored members are read first, so that a later StorePassEntries
  /// keeps them rather than replacing them by the added ones.
  void AddPassEntry(const QString& ID);
  /// A comma text of ids, each added as by AddPassEntry.
  void AddPassEntries(const QString& ID);
  void DeletePassEntry(const QString& ID);
  /// Removes every member (the stored ones included once written).
  void ClearPassEntries();
  bool PassEntriesModified() const { return FPassEntriesModified; }
  /// Reads the members from the database (not a change of the group).
  void LoadPassEntries();
  /// Rewrites the membership rows and stamps the group's LastChanged in the database.
  void StorePassEntries(bool InTransaction);

  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromQuery(TSQL& SQL) override;
  /// The main row and the per-user row, each by an update and, when it matched no row, an
  /// insert; then the attachments. Membership is written by StorePassEntries.
  void Store(bool InTransaction) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

 protected:
  QString GetFullText() const override { return FSubject; }
  void BindMainRow(TSQL& SQL, bool New) override;
  void BindUserData(TSQL& SQL) override;

 private:
  friend class TPassGroupList;
  /// The member set, made empty (without reading) when absent.
  std::set<QString>& Members();
  /// A change of the member set: stamps the group and marks the membership for writing.
  void MembersChanged();

  int32_t FIconIndex = 0;
  bool FExpanded = false;
  std::unique_ptr<std::set<QString>> FPassEntries;
  bool FPassEntriesModified = false;
};

class TPassGroupList : public TItemListOf<TPassGroup> {
 public:
  /// Groups in the trash with Deleted, the others without.
  TPassGroupList(TDB* DB, bool Deleted = false);

  /// The groups of a comma text of ids (that pass the list's selection).
  void Load(const QString& ID) override;
  /// Every group, then every group's membership, in one write transaction.
  void Store(bool InTransaction);
  /// Reads groups pasted or imported from another place: groups whose ids are taken in this
  /// database get new ids (their children follow), and parents outside the stream are cut.
  void LoadFromStream(QIODevice& Stream);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
};
