// The item cipher on a real embedded database: what the connection hooks encrypt, what they
// leave alone, and what a protected database holds.
#include <gtest/gtest.h>

#include <optional>

#include "database/Data.h"
#include "database/crypto/ItemCipher.h"
#include "support/TestSupport.h"

namespace {

/// TDB with the no-crypt sets and the write password in reach of the tests.
class TCryptoTestDB : public TDB {
 public:
  using TDB::FReadNoCryptParams;
  using TDB::FWriteNoCryptParams;
  using TDB::FWritePassword;
};

const char kItemsTable[] =
    "create table DBParams (ID integer not null primary key, PasswordHash bigint, CryptoAlg smallint);\n"
    "create table Items (ID integer not null primary key, Name varchar(100), Code char(8), Num integer,"
    " Data blob sub_type 0);\n";

class CryptoDB : public TTempDirTest {
 protected:
  void SetUp() override {
    FPath = TempPath("crypto.fdb");
    CreateEmptyDatabase(FPath);
    OpenAs(db, FPath);
    db.ExecSQLStrings(1, kItemsTable, false, false);
  }

  /// Stores the password's hash and the algorithm in DBParams and, as opening a database does,
  /// installs the ciphers only once the stored hash matches the password.
  void Protect(const QString& password, int cryptoAlg) {
    db.StartTransaction(1);
    auto w = db.PrepareWriteSQL(1, "update or insert into DBParams (ID, PasswordHash, CryptoAlg) values (1, :P0, :P1) matching (ID)");
    w->Params(0).SetInt64(GetPasswordHash(password));
    w->Params(1).SetInteger(cryptoAlg);
    w->ExecQuery();
    db.CommitTransaction(1);
    ASSERT_EQ(db.ReadFieldAsInt64("select PasswordHash from DBParams where ID=1"), GetPasswordHash(password));
    const int alg = db.ReadFieldAsInteger("select CryptoAlg from DBParams where ID=1");
    db.SetPassword(password.toLatin1(), TABSCryptoAlgorithm(alg));
  }

  void Insert(int id, const std::optional<QByteArray>& name, const QByteArray& data = {}) {
    db.StartTransaction(1);
    auto w = db.PrepareWriteSQL(1, "insert into Items (ID, Name, Num, Data) values (:P0, :P1, :P2, :P3)");
    w->Params(0).SetInt64(id);
    if (name)
      w->Params(1).SetBytes(*name);
    else
      w->Params(1).SetNull();
    w->Params(2).SetInt64(id * 10);
    w->Params(3).SetBlob(data);
    w->ExecQuery();
    db.CommitTransaction(1);
  }

  /// Column 0 of the row of id: the text as the hooks deliver it, or nullopt for NULL.
  std::optional<QByteArray> Read(const QString& sql, int id) {
    auto q = db.PrepareReadSQL(sql);
    q->Params(0).SetInt64(id);
    q->ExecQuery();
    EXPECT_FALSE(q->Eof()) << sql.toStdString() << " " << id;
    std::optional<QByteArray> v;
    if (!q->Eof() && !q->Field(0).IsNull())
      v = q->Field(0).SQLType() == SQLTypeBlob ? q->Field(0).AsBlob() : q->Field(0).AsByteArray();
    q->Close();
    return v;
  }
  std::optional<QByteArray> Name(int id) { return Read("select Name from Items where ID=:P0", id); }
  std::optional<QByteArray> StoredName(int id) { return Read("select /*$NoCr*/ Name from Items where ID=:P0", id); }
  std::optional<QByteArray> Data(int id) { return Read("select Data from Items where ID=:P0", id); }

  /// What the write cipher makes of a value.
  QByteArray Encrypted(QByteArray v) {
    db.EncodeBuffer(v.data(), int(v.size()));
    return v;
  }

  QString FPath;
  TCryptoTestDB db;
};

QByteArray Bytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char((i * 131) ^ (i >> 8));
  return b;
}

}  // namespace

// Without a data password nothing is transformed and DBParams holds hash 0.
TEST_F(CryptoDB, NoPasswordStoresPlain) {
  Protect("", craRijndael_128);
  EXPECT_EQ(db.ReadFieldAsInt64("select PasswordHash from DBParams where ID=1"), 0);
  Insert(1, QByteArray("plain text"), "blob bytes");
  EXPECT_EQ(StoredName(1), "plain text");
  EXPECT_EQ(Name(1), "plain text");
  EXPECT_EQ(Data(1), "blob bytes");
}

// A text column is stored with the plain length but other bytes; equal values give equal
// stored bytes; reading gives the plain value back; NULL stays NULL.
TEST_F(CryptoDB, TextColumnsAreStoredEncrypted) {
  Protect(QString::fromUtf8("Daten-Paßwort").toLatin1(), craRijndael_128);
  const QByteArray name = QString::fromUtf8("Zoë Müller, Hauptstraße 12, 80331 München").toUtf8();
  Insert(1, name);
  Insert(2, name);
  Insert(3, std::nullopt);
  Insert(4, QByteArray(""));

  const auto stored = StoredName(1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), name.size());
  EXPECT_NE(*stored, name);
  EXPECT_EQ(*stored, Encrypted(name));
  EXPECT_EQ(StoredName(2), stored);
  EXPECT_EQ(Name(1), name);
  EXPECT_EQ(Name(2), name);
  EXPECT_EQ(Name(3), std::nullopt);
  EXPECT_EQ(StoredName(3), std::nullopt);
  EXPECT_EQ(Name(4), "");
  // Numbers are never encrypted.
  EXPECT_EQ(db.ReadFieldAsInteger("select /*$NoCr*/ Num from Items where ID=1"), 10);
  EXPECT_EQ(db.ReadFieldAsInteger("select Num from Items where ID=1"), 10);
}

// A statement marked "/*$NoCr*/" writes and reads text as given; its blobs are still transformed.
TEST_F(CryptoDB, NoCrStatements) {
  Protect("pw", craTwofish_256);
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, "insert into Items (ID, Name, Data) values (:P0, :P1, :P2) /*$NoCr*/");
  w->Params(0).SetInt64(1);
  w->Params(1).SetBytes("as given");
  w->Params(2).SetBlob("blob");
  w->ExecQuery();
  db.CommitTransaction(1);
  EXPECT_EQ(StoredName(1), "as given");
  EXPECT_NE(Name(1), "as given");  // the ordinary read decrypts what was never encrypted
  EXPECT_EQ(Data(1), "blob");
  EXPECT_EQ(Read("select Data /*$NoCr*/ from Items where ID=:P0", 1), "blob");
}

// Blobs: 0 bytes are stored as NULL; 1 byte and 1 MiB are stored encrypted as one buffer and
// read back.
TEST_F(CryptoDB, Blobs) {
  Protect("pw", craBlowfish);
  const QByteArray big = Bytes(1 << 20);
  Insert(1, QByteArray("a"), QByteArray());
  Insert(2, QByteArray("b"), QByteArray("x"));
  Insert(3, QByteArray("c"), big);
  EXPECT_EQ(db.ReadFieldAsInteger("select count(*) from Items where Data is null"), 1);
  EXPECT_EQ(Data(1), std::nullopt);
  EXPECT_EQ(Data(2), "x");
  EXPECT_EQ(Data(3), big);

  // What the database holds, read without the read cipher.
  db.SetReadCrypto(nullptr);
  EXPECT_EQ(Data(2), Encrypted("x"));
  const auto stored = Data(3);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), big.size());
  EXPECT_EQ(*stored, Encrypted(big));
}

// Parameters of SELECT and DELETE are sent as bound: a search for an encrypted column binds the
// encrypted value itself.
TEST_F(CryptoDB, SelectAndDeleteParametersAreNotEncrypted) {
  Protect("pw", craSquare);
  Insert(1, QByteArray("Alpha"));
  Insert(2, QByteArray("Beta"));
  const QString find = "select ID from Items where Name = :P0";
  auto count = [&](const QByteArray& v) {
    auto q = db.PrepareReadSQL(find);
    q->Params(0).SetBytes(v);
    q->ExecQuery();
    int n = 0;
    for (; !q->Eof(); q->Next()) ++n;
    q->Close();
    return n;
  };
  EXPECT_EQ(count("Alpha"), 0);
  EXPECT_EQ(count(Encrypted("Alpha")), 1);

  auto del = [&](const QByteArray& v) {
    db.StartTransaction(1);
    auto w = db.PrepareWriteSQL(1, "delete from Items where Name = :P0");
    w->Params(0).SetBytes(v);
    w->ExecQuery();
    const int64_t n = w->RowsAffected();
    db.CommitTransaction(1);
    return n;
  };
  EXPECT_EQ(del("Beta"), 0);
  EXPECT_EQ(del(Encrypted("Beta")), 1);
}

// UPDATE parameters are encrypted like INSERT ones.
TEST_F(CryptoDB, UpdateParametersAreEncrypted) {
  Protect("pw", craDES_Single);
  Insert(1, QByteArray("before"));
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, "update Items set Name = :P0 where ID = :P1");
  w->Params(0).SetBytes("after the update");
  w->Params(1).SetInt64(1);
  w->ExecQuery();
  db.CommitTransaction(1);
  EXPECT_EQ(StoredName(1), Encrypted("after the update"));
  EXPECT_EQ(Name(1), "after the update");
}

// A statement executed again without binding its texts again stores the same bytes: the hook
// encrypts what is sent, never the bound value.
TEST_F(CryptoDB, ReexecutingAnInsertStoresTheSameBytes) {
  Protect("pw", craDES_Triple);
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, "insert into Items (ID, Name, Code, Data) values (:P0, :P1, :P2, :P3)");
  w->Params(1).SetBytes("the same name, longer than one block of 24");
  w->Params(2).SetBytes("CODE1234");
  w->Params(3).SetBlob("the same blob");
  for (int id = 1; id <= 3; ++id) {
    w->Params(0).SetInt64(id);
    w->ExecQuery();
  }
  db.CommitTransaction(1);
  for (int id = 1; id <= 3; ++id) {
    EXPECT_EQ(StoredName(id), Encrypted("the same name, longer than one block of 24")) << id;
    EXPECT_EQ(Name(id), "the same name, longer than one block of 24") << id;
    EXPECT_EQ(Read("select Code from Items where ID=:P0", id), "CODE1234") << id;
    EXPECT_EQ(Data(id), "the same blob") << id;
  }
}

// A CHAR column is decrypted over its whole declared length: a value that fills it reads back.
TEST_F(CryptoDB, CharColumns) {
  Protect("pw", craRijndael_256);
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, "insert into Items (ID, Code) values (:P0, :P1)");
  w->Params(0).SetInt64(1);
  w->Params(1).SetBytes("ABCDEFGH");
  w->ExecQuery();
  db.CommitTransaction(1);
  EXPECT_EQ(Read("select Code from Items where ID=:P0", 1), "ABCDEFGH");
  EXPECT_EQ(Read("select /*$NoCr*/ Code from Items where ID=:P0", 1), Encrypted("ABCDEFGH"));
}

// Each algorithm ordinal: a value written reads back unchanged and is stored as that ordinal's
// cipher makes it; an ordinal outside the table leaves the database plain.
TEST_F(CryptoDB, EveryOrdinal) {
  const QByteArray value = QString::fromUtf8("Wert für jede Verschlüsselung — 42 Bytes?").toUtf8();
  for (int alg = 0; alg <= 8; ++alg) {
    Protect("ordinal password", alg);
    const int id = 100 + alg;
    Insert(id, value, value + value);
    EXPECT_EQ(Name(id), value) << alg;
    EXPECT_EQ(Data(id), value + value) << alg;
    auto expected = InitCryptoAlg(alg, "ordinal password");
    QByteArray e = value;
    if (expected) {
      expected->InitKey("ordinal password");
      expected->EncodeBuffer(e.data(), int(e.size()));
    }
    EXPECT_EQ(StoredName(id), e) << alg;
    EXPECT_EQ(StoredName(id) != value, alg <= 7) << alg;
  }
}

// The no-crypt sets leave chosen parameters and result columns as they are (as re-encrypting a
// table does for its keys).
TEST_F(CryptoDB, NoCryptSets) {
  Protect("pw", craTwofish_128);
  db.FWriteNoCryptParams = 1u << 1;  // Name
  Insert(1, QByteArray("kept plain"));
  db.FWriteNoCryptParams = 0;
  EXPECT_EQ(StoredName(1), "kept plain");
  db.FReadNoCryptParams = 1u << 1;
  auto q = db.PrepareReadSQL("select Name, Name from Items where ID=:P0");
  q->Params(0).SetInt64(1);
  q->ExecQuery();
  EXPECT_NE(q->Field(0).AsByteArray(), "kept plain");
  EXPECT_EQ(q->Field(1).AsByteArray(), "kept plain");
  q->Close();
  db.FReadNoCryptParams = 0;
}

// Read and write ciphers are separate objects: a password change reads with the old key and
// writes with the new one.
TEST_F(CryptoDB, ReadOldWriteNew) {
  Protect("old", craRijndael_128);
  Insert(1, QByteArray("survives the change"));
  db.SetWriteCrypto(InitCryptoAlg(craRijndael_128, "new"));
  db.FWritePassword = "new";
  const auto plain = Name(1);
  ASSERT_EQ(plain, "survives the change");
  db.StartTransaction(1);
  auto w = db.PrepareWriteSQL(1, "update Items set Name = :P0 where ID = :P1");
  w->Params(0).SetBytes(*plain);
  w->Params(1).SetInt64(1);
  w->ExecQuery();
  db.CommitTransaction(1);
  db.SetPassword("new", craRijndael_128);
  EXPECT_EQ(Name(1), "survives the change");
}

// Opening and closing install no cipher: until the password is set again, reads give the stored
// bytes.
TEST_F(CryptoDB, NoCipherAfterReopening) {
  Protect("pw", craRijndael_128);
  Insert(1, QByteArray("secret name"));
  const auto stored = StoredName(1);
  db.Close();
  EXPECT_TRUE(db.Password().isEmpty());
  OpenAs(db, FPath);
  EXPECT_EQ(Name(1), stored);
  Protect("pw", craRijndael_128);
  EXPECT_EQ(Name(1), "secret name");
}
