// A protected database of the full schema opened the way the program opens it: the data password
// checked against DBParams.PasswordHash, the cipher chosen by DBParams.CryptoAlg.
#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/crypto/ItemCipher.h"
#include "support/TestSupport.h"

class ProtectedOpen : public TTempDirTest {};

// Each ordinal of the table encrypts what is written with its own cipher and reads it back;
// any other stored ordinal (also one whose low byte is a valid ordinal) leaves the data plain.
TEST_F(ProtectedOpen, StoredAlgorithmDecides) {
  const QByteArray tag = QString::fromUtf8("Schlagwort für Verschlüsselte").toUtf8();
  for (int alg : {0, 1, 2, 3, 4, 5, 6, 7, 8, 256, 259, 32767, -1}) {
    SCOPED_TRACE(alg);
    const QString file = CopyTemplateDatabase(TempPath(QStringLiteral("p%1.qiro").arg(alg + 1)));
    {
      auto raw = OpenTestDB(file);
      raw->ExecSQLStrings(1, QStringLiteral("update DBParams set PasswordHash=%1,CryptoAlg=%2")
                                 .arg(GetPasswordHash(QStringLiteral("data pw")))
                                 .arg(alg),
                          false, false);
      raw->Close();
    }

    TDatabase db;
    ASSERT_TRUE(db.Open(file, QStringLiteral("SYSDBA"), LocalAdminPassword, QStringLiteral("data pw")));
    EXPECT_EQ(db.Password(), "data pw");
    db.StartTransaction(1);
    TSQLRef w = db.PrepareWriteSQL(1, QStringLiteral("insert into TagColors (Tag, Color) values (:P0, :P1)"));
    w->Params(0).SetBytes(tag);
    w->Params(1).SetInt64(7);
    w->ExecQuery();
    db.CommitTransaction(1);
    EXPECT_EQ(db.ReadFieldAsUTF8String(QStringLiteral("select Tag from TagColors where Color=7")), QString::fromUtf8(tag));
    // Searches encrypt their value by hand: it must match what the hooks stored, also for a
    // database that has a password but no cipher.
    QByteArray searched = tag;
    db.EncodeBuffer(searched.data(), int(searched.size()));
    db.Close();

    QByteArray expected = tag;
    if (auto c = InitCryptoAlg(alg, "data pw")) {
      c->InitKey("data pw");
      c->EncodeBuffer(expected.data(), int(expected.size()));
    }
    EXPECT_EQ(searched, expected);
    auto raw = OpenTestDB(file);
    TSQLRef q = raw->ExecReadSQL(QStringLiteral("select Tag from TagColors where Color=7"));
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(0).AsByteArray(), expected);
    EXPECT_EQ(q->Field(0).AsByteArray() != tag, alg >= 0 && alg <= 7);
    q->Close();
    raw->Close();
  }
}
