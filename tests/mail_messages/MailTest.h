#pragma once
// Fixture of the message and folder tests: a real database from the template (plain or with a
// data password), a mail account with two folders made by plain rows, the English language
// texts, and a fixed clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "database/UserRights.h"
#include "foundation/LangStr.h"
#include "mail/MimeMessage.h"
#include "mail/RawByteStrings.h"
#include "mail/messages/MessageList.h"
#include "support/TestSupport.h"

inline void LoadEnglishTexts() {
  static const bool loaded = [] {
    QString root = qEnvironmentVariable("QIRO_SOURCE_DIR");
    if (root.isEmpty()) root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../.."));
    const int i = AddLanguageFile(QDir(root).filePath(QStringLiteral("Languages/English.lng")));
    if (i >= 0) SetLanguage(i);
    return i >= 0;
  }();
  ASSERT_TRUE(loaded) << "Languages/English.lng not found";
}

/// A message parsed from its source text.
inline TMimeMessage Parse(const QByteArray& Source) {
  TRawByteStringList lines;
  lines.SetText(Source);
  TMimeMessage m;
  m.Load(lines.Lines());
  return m;
}

/// The folder of the message files, tests/fixtures/mail, with a trailing slash.
inline QString MailFixtureFolder() {
  const QString root = qEnvironmentVariable("QIRO_SOURCE_DIR");
  return root.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../fixtures/mail/"))
                        : QDir(root).filePath(QStringLiteral("tests/fixtures/mail/"));
}

/// The bytes of a message file of tests/fixtures/mail.
inline QByteArray MailFixture(const QString& Name) {
  QFile f(MailFixtureFolder() + Name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
  return f.readAll();
}

inline TDateTime Ms(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

/// Folder ids are short ids of the folder kind (ordinal 8 in bits 24-31).
constexpr int32_t FolderID(int n) { return (8 << 24) | n; }

class MailDB : public TTempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int32_t Account = 4711;
  static constexpr int32_t Inbox = FolderID(1);
  static constexpr int32_t Other = FolderID(2);
  static constexpr int32_t Trash = FolderID(3);

  /// A new message of the list in the inbox of the test account, made from its source.
  TMessage* NewMessage(TMessageList& List, const QByteArray& Source) {
    TMessage* m = List.AddNew();
    m->SetidFolder(Inbox);
    m->SetidAccount(Account);
    m->SetSourceText(Source);
    return m;
  }

  void SetUp() override {
    LoadEnglishTexts();
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("m.qiro")));
    FDB = Open();
    SetNowSource([this] { return FClock; });
    Exec(QStringLiteral("insert into MailAccountView (idAccount,LastChanged,Name,InboxFolder,DelFolder) "
                        "values(%1,current_timestamp,'A',%2,%3)")
             .arg(Account)
             .arg(Inbox)
             .arg(Trash));
    for (int32_t f : {Inbox, Other, Trash})
      Exec(QStringLiteral("insert into MailFolderView (idFolder,idParent,idAccount,LastChanged,Name) "
                          "values(%1,0,%2,current_timestamp,'F')")
               .arg(f)
               .arg(Account));
  }
  void TearDown() override { SetNowSource({}); }
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (GetParam()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    db->Rights() = TUserRights{-1, -1, true, false, false, false};
    return db;
  }
  /// A statement in a transaction of its own on a plain connection.
  void Exec(const QString& SQL) {
    auto db = OpenTestDB(FFile);
    db->ExecWriteSQL(1, SQL, false);
  }
  int64_t RawInt(const QString& SQL) {
    auto db = OpenTestDB(FFile);
    return db->ReadFieldAsInt64(SQL);
  }
  /// Column 0 of every row, as text, on a plain connection.
  QStringList RawRows(const QString& SQL) {
    auto db = OpenTestDB(FFile);
    auto q = db->ExecReadSQL(SQL);
    QStringList rows;
    while (!q->Eof()) {
      QStringList cols;
      for (int i = 0; i < q->FieldCount(); ++i) cols << QString::fromLatin1(q->Field(i).AsByteArray());
      rows << cols.join(u'|');
      q->Next();
    }
    q->Close();
    return rows;
  }

  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
  TDateTime FClock = EncodeDateTime(2025, 3, 4, 5, 6, 7, 0);
};

#define QIRO_MAIL_SUITE(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Password, Suite, ::testing::Values(false, true),                      \
                           [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; })
