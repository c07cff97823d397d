#pragma once
// Contact groups (contacts with members and a per-user expansion flag) and the list that holds
// contacts or groups together with their field definitions and the contacts' group names.
#include <QStringList>
#include <memory>
#include <set>

#include "model/contacts/Contacts.h"
#include "model/core/QIROItemList.h"

class TContactGroup : public TContact {
 public:
  explicit TContactGroup(TQIROItemList* List);

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value);
  bool ContactsModified() const { return FContactsModified; }
  /// Member contact ids (decimal), sorted, read on first use.
  const std::set<QString>& GetContacts();
  /// Replaces the members and writes them at once.
  void SetContacts(const QStringList& Value);
  void AddContact(const QString& ID);
  /// A comma text of ids.
  void AddContacts(const QString& IDs);
  void DeleteContact(const QString& ID);
  void LoadContacts();
  void StoreContacts(bool InTransaction);
  bool IsMember(int64_t idContact);

  TContactPicture* GetPicture() override { return nullptr; }
  void SetPicture(const TContactPicture*) override {}
  void Assign(TContact& Contact, bool FullCopy) override;
  using TContact::Assign;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

 protected:
  void LoadKindColumns(TSQL& SQL) override;
  void BindKindColumn(TSQL& SQL) override;
  void BindUserData(TSQL& SQL) override;
  bool NeedsStore() const override;
  void StoreSideRows(bool New) override;

 private:
  /// The member list's change: stamps the group and marks the members for writing.
  void MembersChanged();
  /// The member list, created empty (not read) when needed.
  std::set<QString>& Members();

  bool FExpanded = false;
  std::unique_ptr<std::set<QString>> FContacts;
  bool FContactsModified = false;
};

class TContactList : public TItemListOf<TContact> {
 public:
  /// Contacts or (Group) groups; collected mail addresses with CollectedAdr; the trash with
  /// Deleted. Loads the field definitions of the kind.
  TContactList(TDB* DB, bool Group, bool CollectedAdr = false, bool Deleted = false);
  ~TContactList() override;

  bool Group() const { return ItemType() == itContGroup; }
  bool CollectedAdr() const { return FCollectedAdr; }
  int32_t DefaultidAccount() const { return FDefaultidAccount; }
  void SetDefaultidAccount(int32_t Value) { FDefaultidAccount = Value; }
  TContactFieldList& Fields() const { return *FFields; }
  TContactGroup* GroupAt(int Index) const { return static_cast<TContactGroup*>(Get(Index)); }
  bool GroupNamesLoaded() const { return FGrNamesLoaded; }

  void LoadFromQuery(TSQL& SQL) override;
  /// The items of a comma list of ids, in the order of the ids.
  void Load(const QString& IDs) override;
  void LoadAccount(int32_t idAccount);
  /// The contacts that belong to any of the groups of a comma list of ids.
  void LoadGroups(const QString& IDs);
  void LoadGroupNames();
  void LoadIndex(TContactGroup* Group);
  void StoreIndex(TContactGroup* Group);
  /// From the last contact down, the first whose plain values contain Text; -1 when none.
  int FindText(const QString& Text) const;
  /// Makes ID a member of exactly the groups named (creating missing groups).
  void SetGroupNames(const QString& ID, const QString& GroupNames);
  void SetGroupNames(const QString& ID, const QStringList& GroupNames);
  void Store(bool InTransaction);
  /// The birthdays calendar of the database, asked once.
  int32_t BirthdaysCalendar(bool InTransaction);
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) override;

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;

 private:
  int32_t FDefaultidAccount = 1;
  std::unique_ptr<TContactFieldList> FFields;
  bool FGrNamesLoaded = false;
  int32_t FBirthdaysCalendar = 0;
  bool FCollectedAdr;
  bool FDeleted;
};
