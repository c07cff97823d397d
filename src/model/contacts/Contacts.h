#pragma once
// A contact: an item whose content is one value per user-defined field (kept twice: as plain
// text and as tagged text, by the position of the field among the list's enabled fields), a
// picture and an avatar colour. Contact groups derive from it (ContactLists.h).
#include <QString>
#include <QStringList>
#include <memory>
#include <set>
#include <vector>

#include "model/contacts/ContactPicture.h"
#include "model/core/QIROItem.h"
#include "model/fields/ContactFields.h"

class TContactList;

/// Field ids with a fixed meaning.
enum : int32_t {
  cfFirstName = 1,
  cfLastName = 2,
  cfBirthday = 15,
  cfCompany = 21,
  cfAnniversary = 60,
  cfGroupName = 80,
  cfGroupNames = 90,     // pseudo: names of the groups holding the contact
  cfAttachments = 92,    // pseudo: attachment names
  cfCreated = 93,        // pseudo
  cfLastChanged = 94,    // pseudo
  cfTags = 95,           // pseudo
  cfNotes = ContactNotesFieldID,
};

class TContact : public TQIROItem {
 public:
  explicit TContact(TQIROItemList* List);
  ~TContact() override;

  TContactList* List() const;
  TContactFieldList& Fields() const;

  int32_t idAccount() const { return FidAccount; }
  void SetidAccount(int32_t Value);
  int32_t AvaColor() const { return FAvaColor; }
  void SetAvaColor(int32_t Value) { FAvaColor = Value; }
  bool HasPicture() const { return FHasPicture; }
  bool PictureChanged() const { return FPictureChanged; }
  bool SubjectChanged() const { return FSubjectChanged; }
  /// Ids of date fields changed through the by-id setters since the last store.
  std::set<QString> DateFieldChanged() const { return FExtras ? FExtras->DateFieldChanged : std::set<QString>(); }
  /// Number of stored plain values (may be below the number of enabled fields).
  int ValueCount() const { return FValueCount; }

  /// The plain value at a position among the enabled fields, as shown (choices resolved).
  QString GetField(int Index) const;
  QString GetFieldByID(int32_t idField);
  /// The tagged value (link ids expanded on the first read); plain for non-text fields.
  QString GetFieldHTML(int Index);
  QString GetFieldByIDHTML(int32_t idField);
  /// By position; a changed date is not recorded for its task (see SetFieldByID).
  void SetField(int Index, const QString& Value);
  void SetFieldHTML(int Index, const QString& Value);
  /// By id: enables a disabled field for a non-empty value; records changed date fields.
  void SetFieldByID(int32_t idField, const QString& Value);
  void SetFieldByIDHTML(int32_t idField, const QString& Value);
  QString NotesHTML() { return GetFieldByIDHTML(cfNotes); }
  void SetNotesHTML(const QString& Value) { SetFieldByIDHTML(cfNotes, Value); }
  QString FullName() const { return FSubject; }
  /// "First Middle Last": the last word to field 2, the rest to field 1.
  void SetFullName(const QString& Value);

  QString GetGroupNames();
  /// The names as they stand, without loading them.
  const QString& GroupNames() const;
  void SetGroupNames(const QString& Value);
  /// Re-reads the group names of this contact alone.
  void UpdateGroupNames();
  QString GetForNoteText() const;
  QString GetFirstAddress() const;
  bool IsEmpty();
  /// Same trimmed plain value in every enabled field of this contact's list.
  bool IsEqual(TContact& Contact);

  /// The picture (read on first use); nullptr for groups.
  virtual TContactPicture* GetPicture();
  virtual void SetPicture(const TContactPicture* Picture);
  void StorePicture(bool InTransaction);
  /// Writes the contact's order row under a parent (a group, or 0) when it changed.
  void StoreIndex(int64_t idParent);
  /// Writes the yearly task of the date field at a position (see ContactDateTasks.h).
  void StoreDateField(int Index);

  /// Copies the values from a contact of another database whose field list may differ.
  virtual void Assign(TContact& Contact, bool FullCopy);
  void Assign(TQIROItem& Item, bool FullCopy) override;
  void LoadFromQuery(TSQL& SQL) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  /// The field-data string of the current values (tagged values, links collapsed).
  QByteArray BuildFieldsData();
  /// Replaces the values from a joined field-data string (as loading does).
  void ReadFieldsData(const QByteArray& Data);

 protected:
  TContact(TQIROItemList* List, TItemType ItemType);
  QString GetShortText() const override;
  QString GetFullText() const override;
  bool NeedsStore() const override;
  bool DropContent() override;
  void DoStore() override;
  void BindMainRow(TSQL& SQL, bool New) override;
  void StoreSideRows(bool New) override;
  /// The group columns 11 to 13, or the contact's picture length and colour.
  virtual void LoadKindColumns(TSQL& SQL);
  /// The last main-row parameter before the id: the colour, or a group's parent.
  virtual void BindKindColumn(TSQL& SQL);
  bool IsGroupList() const;
  /// Draws an avatar colour from the process-wide generator.
  static int32_t DrawAvaColor();

  /// A set value: its position among the enabled fields, plain and tagged (one text when the
  /// two are equal).
  struct TValue {
    int32_t Pos;
    QString Plain;
    QString HTML;
  };
  /// What only a contact that is shown, edited or copied has: made on first use, as a contact
  /// object is kept for every record of both sides of a synchronization.
  struct TExtras {
    std::unique_ptr<TContactPicture> Picture;
    QString GroupNames;
    std::set<QString> DateFieldChanged;
  };
  /// Only the positions set, in their order: a contact has a few values of many definitions.
  std::vector<TValue> FValues;
  std::unique_ptr<TExtras> FExtras;
  int32_t FidAccount = 1;
  /// The number of values as a list of them would hold: one past the last position set since
  /// they were read (the positions between are empty).
  int32_t FValueCount = 0;
  int32_t FAvaColor = 0;
  // One byte for the flags, beside the three ints: 216 bytes in all, which glibc serves from a
  // smaller chunk than the 224 of five separate flags (a contact object is kept for every
  // record of both sides of a synchronization).
  bool FFieldsHTMLLinksLoaded : 1 = false;
  bool FHasPicture : 1 = false;
  bool FSubjectChanged : 1 = false;
  bool FPictureChanged : 1 = false;
  bool FMainRowPending : 1 = false;
  /// The read mask as the row holds it: the date tasks take the contact's readers, so a mask
  /// changed since rewrites them as a new name does.
  uint64_t FStoredReadAccess = DefaultReadAccess;

  TExtras& Extras();
  /// The picture object when one is made.
  TContactPicture* PictureIfAny() const { return FExtras ? FExtras->Picture.get() : nullptr; }

 private:
  void EnsureLinksExpanded();
  const QString& PlainAt(int Index) const;
  const QString& HTMLAt(int Index) const;
  /// The value at a position, made (empty) when not set; the count grows to cover it.
  TValue& ValueAt(int Index);
  /// Sets a value, its plain text shared with the tagged one when they are equal.
  void PutValue(int Index, const QString& HTML, const QString& Plain);
  void ClearValues();
  /// The values as lists of FValueCount entries, empty where not set.
  QStringList PlainList() const;
  QStringList HTMLList() const;
  bool SetPlainAt(int Index, const QString& Value);
  bool SetTaggedAt(int Index, const QString& Value);
  /// Date and yes/no values in their stored form; check-lists filtered when Filter is set.
  QString Normalise(const TContactField& Field, const QString& Value, bool FilterCheckList) const;
  void ApplyNameRule(int32_t idField, const QString& Plain);
  void PictureChangedEvent();
  QString AddressPiece(int Index) const;
  /// Each non-empty value (an address as one block) followed by CR LF.
  QString ValuesText() const;
};
