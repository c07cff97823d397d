/*
 * Lets tests store and load simple notes through the shared item and list classes. The list hands
 * its SQL texts to the base class and creates the items, and the items bind their fields to those
 * statements by position, so binding order and :P numbers must change together. CreateTestNoteTree
 * has to run before notes are stored, because it sets the static TreeID bound to their rows.
 */
#pragma once
// A minimal item kind over the notes table for tests of the common item frame: the base
// fields only, read by the positions of the notes' load columns.
#include "database/Data.h"
#include "model/core/QIROItem.h"
#include "model/core/QIROItemList.h"

class TTestNote : public TQIROItem {
 public:
  /// The note tree new test notes go into (a note needs an existing tree).
  static inline int64_t TreeID = 0;
  explicit TTestNote(TQIROItemList* List) : TQIROItem(List, itNote) {}
  void SetTitle(const QString& Value) { Change(FSubject, Value); }
  using TQIROItem::FidEditor;

  void LoadFromQuery(TSQL& SQL) override {
    // Positions 2 and 6 to 8 are not read, so the numbers follow the column order of the load
    // statement and do not simply count up.
    SetidItem(SQL.Field(0).AsInt64());
    FidParent = SQL.Field(1).AsInt64();
    FCreated = SQL.Field(3).AsDateTime();
    FLastChanged = SQL.Field(4).AsDateTime();
    FSubject = SQL.Field(5).AsString();
    FIndex = SQL.Field(9).AsInteger();
    FidEditor = SQL.Field(10).AsInteger();
    // The masks are unsigned here but travel as signed 64-bit values: a stored -1 becomes a mask
    // with all 64 bits set.
    FReadAccess = static_cast<uint64_t>(SQL.Field(11).AsInt64());
    FWriteAccess = static_cast<uint64_t>(SQL.Field(12).AsInt64());
    FTags = SQL.Field(13).AsString();
    FModified = false;
    FUserDataModified = false;
  }

 protected:
  QString GetFullText() const override { return FSubject; }
  // Insert and update number their parameters alike, with the id last as :P8, so one binding
  // serves both and New is not looked at.
  void BindMainRow(TSQL& SQL, bool New) override {
    SQL.Params(0).SetInt64(FidParent);
    SQL.Params(1).SetInt64(TreeID);
    SQL.Params(2).SetDateTime(FCreated);
    SQL.Params(3).SetDateTime(FLastChanged);
    SQL.Params(4).SetString(FSubject);
    SQL.Params(5).SetInt64(static_cast<int64_t>(FReadAccess));
    SQL.Params(6).SetInt64(static_cast<int64_t>(FWriteAccess));
    SQL.Params(7).SetString(FTags);
    SQL.Params(8).SetInt64(FidItem);
  }
  void BindUserData(TSQL& SQL) override {
    SQL.Params(0).SetInteger(FIndex);
    SQL.Params(1).SetInt64(FidItem);
  }
};

class TTestNoteList : public TItemListOf<TTestNote> {
 public:
  explicit TTestNoteList(TDB* DB) : TItemListOf<TTestNote>(DB, itNote) {
    SetKindSQL({QStringLiteral("Status=0"), QStringLiteral("NoteIndex"),
                QStringLiteral("insert into NoteEditView (idParent,idNoteTree,Created,LastChanged,Title,ReadAccess,"
                               "WriteAccess,Tags,idNote) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8)"),
                QStringLiteral("update NoteEditView set idParent=:P0,idNoteTree=:P1,Created=:P2,LastChanged=:P3,"
                               "Title=:P4,ReadAccess=:P5,WriteAccess=:P6,Tags=:P7 where idNote=:P8"),
                QStringLiteral("update NoteUserDataView set NoteIndex=:P0 where idNote=:P1"),
                QStringLiteral("insert into NoteUserDataView (NoteIndex,idNote) values(:P0,:P1)")});
  }

 protected:
  std::unique_ptr<TQIROItem> CreateItem() override { return std::make_unique<TTestNote>(this); }
};

// Creates a note tree for the test notes of DB.
inline void CreateTestNoteTree(TDB& DB) {
  // 4711 fits below bit 24, so the two parts do not overlap: 201326592 + 4711 = 201331303.
  TTestNote::TreeID = (int64_t(12) << 24) | 4711;
  DB.StartTransaction(1);
  auto q = DB.PrepareWriteSQL(1, QStringLiteral("insert into NoteTreeEditView (idNoteTree,idAccount,ReadAccess,"
                                                "WriteAccess,LastChanged,Name) values(:P0,0,-1,-1,current_timestamp,'T')"));
  q->Params(0).SetInt64(TTestNote::TreeID);
  q->ExecQuery();
  DB.CommitTransaction(1);
}
