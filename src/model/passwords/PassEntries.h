#pragma once
// Password entries: items whose content is one value per field of the list's field
// definitions (by position among the enabled fields). Every value is held twice, as plain
// text and as tagged text; a masked field (a password) keeps its plain value in the database,
// every other field its tagged text. The values are stored as one field-data string split
// between FieldsData (its first 2000 bytes) and FieldsData2.
//
// Values of masked fields are secrets: nothing here logs them or puts them into a message.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"
#include "model/passwords/PassEntryFields.h"

class TPassEntryList;

class TPassEntry : public TQIROItem {
 public:
  explicit TPassEntry(TQIROItemList* List);
  ~TPassEntry() override;

  TPassEntryList* List() const;
  TPassEntryFieldList& Fields() const;

  /// The plain value at a position among the enabled fields; empty outside the values.
  QString GetField(int Index) const;
  /// The tagged value (link ids expanded on the first read after loading).
  QString GetFieldHTML(int Index);
  /// A field's plain value, or a pseudo field: group names, attachment names, created and
  /// last changed as text, tags.
  QString GetFieldByID(int32_t idField);
  QString GetFieldByIDHTML(int32_t idField);
  /// Nothing when the entry is read-only for the user, or for a position outside the
  /// enabled fields.
  void SetField(int Index, const QString& Value);
  void SetFieldHTML(int Index, const QString& Value);
  /// By id: a defined but disabled field is enabled first for a non-empty value.
  void SetFieldByID(int32_t idField, const QString& Value);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);
  QString NotesHTML() { return GetFieldByIDHTML(pfNotes); }
  void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(pfNotes, Value); }
  /// Number of plain values held (at most the number of enabled fields).
  int ValueCount() const { return static_cast<int>(FFields.size()); }

  /// Names of the groups holding the entry, as last computed.
  const QString& GroupNames() const { return FGroupNames; }
  void SetGroupNames(const QString& Value) { FGroupNames = Value; }
  /// Re-reads the group names of this entry alone.
  void UpdateGroupNames();
  /// -1 for no icon.
  int32_t IconIndex() const { return FIconIndex; }
  /// No read-only test.
  void SetIconIndex(int32_t Value);

  /// Every enabled value empty and no attachment.
  bool IsEmpty();
  /// The same trimmed plain value in every enabled field of this entry's list.
  bool IsEqual(TPassEntry& PassEntry);
  /// The password and its repetition agree (or one of them is not in use).
  bool CheckRepeat() const;

  /// Copies the values from an entry whose field list may differ (another database):
  /// missing field definitions are added to this entry's list.
  void Assign(TPassEntry& PassEntry, bool FullCopy);
  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromQuery(TSQL& SQL) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  /// The field-data string of the current values (links collapsed, masked values plain).
  QByteArray BuildFieldsData();
  /// Replaces the values from a joined field-data string, as loading does.
  void ReadFieldsData(const QByteArray& Data);

 protected:
  QString GetFullText() const override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void StoreSideRows(bool New) override;

 private:
  void EnsureLinksExpanded();
  /// The plain and tagged setting steps (no read-only test).
  void SetPlainAt(int Index, const QString& Value);
  void SetTaggedAt(int Index, const QString& Value);
  /// The position of a field for a by-id setter, enabling it for a non-empty value; -1 for
  /// nothing to set.
  int PositionForSet(int32_t idField, const QString& Value);
  /// Pads a value list so that Index is inside it; false when Index is outside the enabled
  /// fields.
  bool Reach(QStringList& L, int Index) const;
  void CopyPasswordToRepeat();

  QStringList FFields;
  QStringList FFieldsHTML;
  bool FFieldsHTMLLinksLoaded = false;
  QString FGroupNames;
  int32_t FIconIndex = -1;
};

class TPassEntryList : public TItemListOf<TPassEntry> {
 public:
  /// Entries in the trash with Deleted, the others without. Loads the field definitions.
  TPassEntryList(TDB* DB, bool Deleted = false);
  ~TPassEntryList() override;

  TPassEntryFieldList& Fields() const { return *FFields; }
  bool GrNamesLoaded() const { return FGrNamesLoaded; }

  void LoadFromQuery(TSQL& SQL) override;
  /// The entries of a comma text of ids, in the order of the ids.
  void Load(const QString& ID) override;
  /// The entries that belong to any group of a comma text of group ids.
  void LoadGroups(const QString& ID);
  /// Every entry's group names, in the order of the password-group view.
  void LoadGroupNames();
  /// The field definitions, then every entry, with progress.
  void Store(bool InTransaction);
  void StoreToStream(QIODevice& Stream) override;
  /// Entries pasted or imported from another place (another field list): a stream of
  /// another kind leaves the list empty.
  void LoadFromStream(QIODevice& Stream);

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override;

 private:
  std::unique_ptr<TPassEntryFieldList> FFields;
  bool FGrNamesLoaded = false;
};
