#pragma once
// The field definitions of contacts and of contact groups: the built-in fields (ids below
// 10000, whose type and name partly follow from the id) and addresses, each a block of an
// address field and its parts.
#include "model/fields/Fields.h"

/// The synthetic notes field of contacts and groups.
constexpr int32_t ContactNotesFieldID = 99;

class TContactFieldList;

class TContactField : public TBaseField {
 public:
  explicit TContactField(TContactFieldList* List);

  TContactFieldList* List() const;
  /// For address fields the id of their address (the address field's own id); 0 otherwise.
  int32_t idParent() const { return GetidParent(); }
  int32_t StoredidParent() const { return FidParent; }
  void SetidParent(int32_t Value);
  /// Category of the yearly tasks made from a date field; -1 means no tasks.
  int32_t TaskCategory() const { return FTaskCategory; }
  void SetTaskCategory(int32_t Value);
  bool ShowAtBottom() const { return FShowAtBottom; }
  void SetShowAtBottom(bool Value);
  /// The name of the address an address field belongs to.
  QString AddressName() const;
  void SetAddressName(const QString& Value);
  /// Sets the parent without marking (the add operations and loading).
  void SetStoredidParent(int32_t Value) { FidParent = Value; }

  TFieldType GetFieldType() const override;
  QString GetName() const override;
  void SetName(const QString& Value) override;
  void LoadFromQuery(TSQL& SQL) override;
  void StoreToQuery(TSQL& SQL) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  void Assign(TBaseField& Field) override;

 protected:
  int32_t GetidParent() const;

 private:
  int32_t FTaskCategory = 0;
  bool FShowAtBottom = false;
  // Found once and kept (without marking the field) when the row stores none.
  mutable int32_t FidParent = 0;
};

class TContactFieldList : public TBaseFieldList {
 public:
  /// Loads the definitions of contacts, or of groups with Group.
  TContactFieldList(TDB* DB, bool Group);

  bool Group() const { return FGroup; }
  TContactField* Items(int Index) const { return static_cast<TContactField*>(TBaseFieldList::Items(Index)); }
  TContactField* operator[](int Index) const { return Items(Index); }
  TContactField* FindField(int32_t ID) const { return static_cast<TContactField*>(TBaseFieldList::FindField(ID)); }

  TBaseField* AddNew() override;
  using TBaseFieldList::AddField;
  using TBaseFieldList::IndexOfField;
  /// By name (an address by its address name) and reported type; -1 for an empty name.
  int IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const;
  /// Finds or creates a field of that name and type and enables it (an address: AddAddress).
  int AddField(const QString& AName, TFieldType AFieldType);
  /// Adds (or enables) an address with its four parts; without AID under new ids whose
  /// neighbours are free. The position of the address field, -1 without the right.
  int AddAddress(const QString& AName, int32_t AID);
  int IndexOfAddressField(const QString& AName, int32_t AidParent, bool EnabledOnly) const;
  /// Adds (or enables) a further part of an address.
  int AddAddressField(const QString& AName, int32_t AidParent, int32_t AID);
  /// An address goes with all its parts; its four fixed parts are only disabled.
  void DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction) override;

 private:
  bool FGroup;
};
