#pragma once
// The field definitions of password entries: the built-in fields (title, user name, password
// and its repetition, ...), the fields the user adds, and the synthetic notes field. A field
// of type 1 is masked: its value is a secret.
#include "model/fields/Fields.h"

/// Field ids with a fixed meaning.
enum : int32_t {
  pfTitle = 801,           // doubles as the entry's Subject
  pfPassword = 803,
  pfRepeatPassword = 804,  // never stored: a copy of the password after reading
  pfGroupNames = 890,      // pseudo: names of the groups holding the entry
  pfAttachments = 892,     // pseudo
  pfCreated = 893,         // pseudo
  pfLastChanged = 894,     // pseudo
  pfTags = 895,            // pseudo
  pfNotes = 899,           // the synthetic notes field
};

class TPassEntryFieldList;

class TPassEntryField : public TBaseField {
 public:
  explicit TPassEntryField(TPassEntryFieldList* List);

  /// A masked field keeps its plain value in the database (field type 1).
  bool Masked() const { return FType == 1; }
  /// No rights test: stamps and marks the definition when the value changes.
  void SetMasked(bool Value);

  QString GetName() const override;
  void Assign(TBaseField& Field) override;
  void LoadFromQuery(TSQL& SQL) override;
  void StoreToQuery(TSQL& SQL) override;
};

class TPassEntryFieldList : public TBaseFieldList {
 public:
  /// Loads the definitions.
  explicit TPassEntryFieldList(TDB* DB);

  TPassEntryField* Items(int Index) const { return static_cast<TPassEntryField*>(TBaseFieldList::Items(Index)); }
  TPassEntryField* operator[](int Index) const { return Items(Index); }
  TPassEntryField* FindField(int32_t ID) const { return static_cast<TPassEntryField*>(TBaseFieldList::FindField(ID)); }
  TBaseField* AddNew() override;
};
