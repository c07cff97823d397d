#pragma once
// Containers of notes (note trees) and of to-dos (to-do lists): small named, coloured items
// of one account with a per-user selected item and order. One class serves both kinds; the
// kind's list fixes the statements and what lives inside a container.
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

class TTreeInfoList;

/// Stored name prefix of a subscribed container (read-only for everybody).
inline constexpr char16_t SubscriptionPrefix[] = u"_$subscription$_";

class TTreeInfo : public TQIROItem {
 public:
  TTreeInfo(TQIROItemList* List, TItemType ItemType);

  int32_t idTree() const { return static_cast<int32_t>(FidItem); }
  int32_t idAccount() const { return FidAccount; }
  void SetidAccount(int32_t Value);
  const QString& Name() const { return FSubject; }
  void SetName(const QString& Value);
  int32_t Color() const { return FColor; }
  void SetColor(int32_t Value);
  int64_t SelectedItem() const { return FSelectedItem; }
  void SetSelectedItem(int64_t Value);
  bool IsSubscription() const { return FSubs; }
  void SetIsSubscription(bool Value) { FSubs = Value; }

  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromQuery(TSQL& SQL) override;
  /// Update, and insert when the update touched no row; the per-user row likewise.
  void Store(bool InTransaction) override;

 protected:
  bool GetNetworkReadOnly() const override { return FSubs || TQIROItem::GetNetworkReadOnly(); }
  bool GetStatusReadOnly() const override { return FSubs || TQIROItem::GetStatusReadOnly(); }
  /// A container has no full text; asking for it is a programming error.
  QString GetFullText() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void BindUserData(TSQL& SQL) override;

 private:
  friend class TTreeInfoList;
  TTreeInfoList* TreeList() const;
  int32_t FidAccount = 1;
  int32_t FColor;
  int64_t FSelectedItem = 0;
  bool FSubs = false;
};

class TTreeInfoList : public TItemListOf<TTreeInfo> {
 public:
  TTreeInfoList(TDB* DB, TItemType ItemType);

  int32_t DefaultidAccount() const { return FDefaultidAccount; }
  void SetDefaultidAccount(int32_t Value) { FDefaultidAccount = Value; }
  const QString& NewName() const { return FNewName; }

  /// A new container named with the next free number after the new-name prefix, ordered after
  /// the last one, dated 1 January 2001 so that any edited container is newer.
  TTreeInfo* AddNew();
  /// Empties the list, then one container per row (private rows only with LoadPrivate).
  void LoadFromQuery(TSQL& SQL) override;
  void Load() { LoadAll(); }
  /// The containers of a comma list of ids (replacing the list's content).
  void Load(const QString& IDs) override;
  void LoadAccount(int32_t idAccount);
  void Store(bool InTransaction);

  using TQIROItemList::DeleteItem;
  /// Deletes a container; with ToTrash its contents go to the trash first.
  void DeleteItem(TQIROItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL = nullptr) override;
  void DeleteItems(const QString& IDs, bool ToTrash, bool InTransaction) override;

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;
  /// A list of everything live that containers of this kind hold (nullptr: nothing to trash).
  virtual std::unique_ptr<TQIROItemList> CreateContentsList() { return nullptr; }
  /// The container that holds an item of the contents list.
  virtual int64_t ContainerOf(TQIROItem* Item) const { return 0; }
  QString FNewName;

 private:
  /// Trashes every live item held by one of the containers, from the last item to the first.
  void TrashContents(const std::unordered_set<int64_t>& Containers);
  void ReadRows(TSQL& SQL);
  int32_t FDefaultidAccount = 1;
};

/// The list of note trees.
class TNoteTreeInfoList : public TTreeInfoList {
 public:
  explicit TNoteTreeInfoList(TDB* DB);

 protected:
  std::unique_ptr<TQIROItemList> CreateContentsList() override;
  int64_t ContainerOf(TQIROItem* Item) const override;
};

/// The first note tree of the account (all accounts for 0) that the user may change; one is
/// created (in account 1 for 0) when there is none.
int32_t GetDefaultNoteTree(TDB& DB, int32_t idAccount, bool InTransaction);
