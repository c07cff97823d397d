#pragma once
// User-defined field definitions shared by contacts and groups, to-dos and password entries:
// one definition per field (id, name, type, order, choices) in a per-database list whose
// enabled fields come first, in display order. Each kind supplies its own tables, columns and
// field class; the list logic is written once here.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/DateTime.h"

class TDB;
class TSQL;
class TBaseFieldList;
struct TUserRights;

/// Stored as one byte; the order is fixed.
enum TFieldType : uint8_t {
  ftText = 0,
  ftDate = 1,
  ftComboBox = 2,
  ftYesNo = 3,
  ftCheckBox = 4,
  ftPhone = 5,
  ftInternet = 6,
  ftAddress = 7,
  ftCheckList = 8,
};
constexpr int FieldTypeCount = 9;

/// Ids below this are the built-in fields of the new-database script.
constexpr int32_t FirstUserFieldID = 10000;

/// Choices as stored: lines joined by CR LF.
QString FieldValuesToText(const QStringList& Values);
/// Reads lines separated by CR LF, LF or CR; a trailing line break adds no empty line.
QStringList FieldValuesFromText(const QString& Text);

class TBaseField {
 public:
  explicit TBaseField(TBaseFieldList* List);
  virtual ~TBaseField() = default;
  TBaseField(const TBaseField&) = delete;
  TBaseField& operator=(const TBaseField&) = delete;

  TBaseFieldList* List() const { return FList; }
  int32_t idField() const { return FidField; }
  /// A field is enabled when this is above 0; a new field has -1.
  int8_t Enabled() const { return FEnabled; }
  bool IsEnabled() const { return FEnabled > 0; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool UserDataModified() const { return FUserDataModified; }
  void SetUserDataModified(bool Value) { FUserDataModified = Value; }
  /// Read and written directly, without marking the field.
  TDateTime LastChanged() const { return FLastChanged; }
  void SetLastChanged(TDateTime Value) { FLastChanged = Value; }
  int32_t Index() const { return FIndex; }
  /// Stores a differing position and marks only the user's order row (no rights test).
  void SetIndex(int32_t Value);
  /// The type as stored in the definition row (GetFieldType may report another).
  TFieldType StoredFieldType() const { return FType; }
  const QString& StoredName() const { return FName; }
  /// The choices of combo-box, yes/no and check-list fields.
  const QStringList& Values() const { return FValues; }
  /// Replaces the choices; a real change stamps LastChanged and marks the definition.
  void SetValues(const QStringList& Values);

  virtual TFieldType GetFieldType() const { return FType; }
  virtual QString GetName() const { return FName; }
  /// Without the right to edit fields, or when GetName already equals Value, nothing.
  virtual void SetName(const QString& Value);
  /// The same test against GetFieldType.
  void SetFieldType(TFieldType Value);
  /// Reads one definition row (the list's load columns).
  virtual void LoadFromQuery(TSQL& SQL) = 0;
  /// Binds the definition row for the list's update or insert and executes it.
  virtual void StoreToQuery(TSQL& SQL) = 0;
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);
  /// Copies name, position, type and choices from another definition (of another database).
  virtual void Assign(TBaseField& Field);
  /// Writes the definition row and the user's order row when they changed.
  void Store(bool InTransaction);

  /// The one direct write of the id (the add operations give a new field a requested id).
  void SetidField(int32_t Value) { FidField = Value; }
  /// Enabling and disabling are the list's business (it keeps the enabled block in order).
  void SetEnabled(int8_t Value) { FEnabled = Value; }

 protected:
  bool NoEditRight() const;
  void Touch();

  TBaseFieldList* FList;
  bool FModified = false;
  bool FUserDataModified = false;
  int32_t FidField = 0;
  TDateTime FLastChanged;
  int8_t FEnabled = -1;
  QString FName;
  int32_t FIndex = 0;
  TFieldType FType = ftText;
  QStringList FValues;
};

/// The tables and statements a kind gives its field list.
struct TFieldListSQL {
  QString LoadTable;     ///< view the definitions are read from
  QString LoadFields;    ///< column list in the order the field's row reader expects
  QString SelectStr;     ///< selection, may be empty
  QString LoadSQL;       ///< empty: built from the three above
  QString UpdateSQL;     ///< definition row update (:P0 ... id last)
  QString InsertSQL;     ///< definition row insert, same parameters
  QString UserDataTable; ///< view of the per-user order rows
  QString DeleteTable;   ///< table user fields are deleted from
  int32_t idNoteField = 0;  ///< id of the synthetic notes field, 0 for none
};

class TBaseFieldList {
 public:
  /// A descendant passes its tables and then loads (LoadAll) in its own constructor.
  TBaseFieldList(TDB* DB, const TFieldListSQL& SQL);
  virtual ~TBaseFieldList();
  TBaseFieldList(const TBaseFieldList&) = delete;
  TBaseFieldList& operator=(const TBaseFieldList&) = delete;

  TDB* DB() const { return FDB; }
  const TFieldListSQL& SQL() const { return FSQL; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int EnabledCount() const { return FEnabledCount; }
  int32_t idNoteField() const { return FSQL.idNoteField; }
  TBaseField* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TBaseField* operator[](int Index) const { return Items(Index); }
  /// The rights of the connected user of the list's database.
  const TUserRights& Rights() const;
  bool NoEditField() const;

  /// A new field of the list's class, appended (not enabled).
  virtual TBaseField* AddNew() = 0;
  /// Frees all fields.
  virtual void Clear();
  /// Removes and frees one field.
  void Delete(int AIndex);
  /// Moves a field from one position to another (the positions of the others shift).
  void Move(int CurIndex, int NewIndex);

  void LoadAll();
  void LoadEnabled();
  /// Empties the list and reads every row of the executed statement; enabled fields go to the
  /// enabled block in row order; then the synthetic notes field.
  virtual void LoadFromQuery(TSQL& SQL);
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);

  /// Ids of the enabled fields, in order, joined by ",".
  QString GetEnabledID() const;
  /// Position of the field with that id (searched from the end), -1 when absent.
  int IndexOfField(int32_t ID, bool EnabledOnly) const;
  TBaseField* FindField(int32_t ID) const;
  /// First position from the start whose GetName equals Name exactly; -1 when absent.
  virtual int IndexOfFieldByName(const QString& Name) const;
  /// Finds (by id, else by name) or creates a field, names it and enables it; its position,
  /// -1 without the right to edit fields.
  int AddField(const QString& AName, int32_t AID);
  /// Copies a definition from another list (user fields matched by name, built-in ones by
  /// id) and enables it; its position, -1 without the right.
  int AddField(TBaseField& Field);
  /// Disables a field; a user field is also removed (and deleted in the table).
  virtual void DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction);
  /// Writes every changed definition except the synthetic notes field.
  void Store(bool InTransaction);

 protected:
  /// The common tail of the add operations: enables the field at P and moves it to the end
  /// of the enabled block; its position.
  int EnableField(int P);
  /// Disables the field at P and moves it just after the enabled block; its new position.
  int DisableField(int P);
  /// A new field appended by AddNew with a given id (0 keeps its own) and its position.
  int AppendField(int32_t AID);
  /// The base deletion, without the kind's special cases.
  void BaseDeleteField(int32_t idField, bool DeleteInDB, bool InTransaction);
  void Invalidate() const { FPosValid = false; }

  TDB* FDB;
  TFieldListSQL FSQL;
  std::vector<std::unique_ptr<TBaseField>> FItems;
  int FEnabledCount = 0;

 private:
  friend class TBaseField;
  // id -> last position with that id; rebuilt after any change of the order.
  mutable std::unordered_map<int32_t, int> FPos;
  mutable bool FPosValid = false;
};
