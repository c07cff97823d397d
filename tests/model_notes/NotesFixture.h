#pragma once
// Real embedded databases for the notes tests, with the English texts loaded (new notes, tabs
// and trees take their names from them).
#include <gtest/gtest.h>

#include "database/Data.h"
#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "model/notes/StickyNotes.h"
#include "model/notes/TreeInfo.h"
#include "support/TestSupport.h"

class NotesDB : public TTempDirTest {
 protected:
  void SetUp() override {
    static const bool lang = InitLangFrom(ProgramFolder(), 0x0409);
    ASSERT_TRUE(lang) << "Languages/English.lng next to the test program";
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("n.qiro")));
    FDB = Open();
  }
  void TearDown() override { ResetStickyCascade(); }
  TDB* Open(const QByteArray& DataPassword = QByteArray()) {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (!DataPassword.isEmpty()) db->SetPassword(DataPassword, craRijndael_128);
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
    return db;
  }
  /// A stored note tree of an account.
  int32_t AddTree(TDB& DB, int32_t idAccount, const QString& Name, uint64_t ReadAccess = ~uint64_t(0)) {
    TNoteTreeInfoList trees(&DB);
    TTreeInfo* t = trees.AddNew();
    t->SetName(Name);
    t->SetidAccount(idAccount);
    t->SetAccess(ReadAccess);
    t->Store(false);
    return t->idTree();
  }
  /// A stored note in a tree.
  int64_t AddNote(TDB& DB, int32_t idTree, const QString& Title, int64_t idParent = 0) {
    TNoteList notes(&DB, false);
    TNote* n = notes.AddNew();
    n->SetTitle(Title);
    n->SetidTree(idTree);
    if (idParent) {
      notes.Load(QString::number(idParent));
      n->SetidParent(idParent);
    }
    n->Store(false);
    return n->idItem();
  }
  int Status(int64_t idNote) {
    return FDB->ReadFieldAsInteger(QStringLiteral("select Status from NoteEditView where idNote=:P0"), idNote);
  }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
};
