// Retrieved-message records and PGP keys.
#include <QMap>

#include "MailConfigFixture.h"
#include "mail/config/PGPKeys.h"
#include "mail/config/RetrievedMessages.h"

// Records load per account; ids are 8-bit text; the index finds the last record of an id.
TEST_P(MailConfig, RetrievedMessageRecords) {
  const TDateTime d1 = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
  const TDateTime d2 = EncodeDateTime(2024, 2, 3, 4, 5, 6, 7);
  StoreRetrievedMessageInfo(*FDB, 200, QStringLiteral("UID-ä1"), d1);
  StoreRetrievedMessageInfos(*FDB, 200, {{QStringLiteral("UID2"), d2}, {QStringLiteral("UID-ä1"), d2}}, false);
  StoreRetrievedMessageInfo(*FDB, 300, QStringLiteral("ötherß"), d1);
  if (!Encrypted()) {
    EXPECT_EQ(RawColumn(QStringLiteral("select idMessage from ReceivedMessages where idAccount=300")),
              QByteArray("\xF6ther\xDF"));
  }

  TRetrievedMessageInfoList list;
  list.Add(QStringLiteral("stale"), d1);
  LoadRetrievedMessageInfo(*Open(), 200, list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOfID(QStringLiteral("stale")), -1);
  const int i = list.IndexOfID(QStringLiteral("UID-ä1"));
  ASSERT_GE(i, 0);
  EXPECT_EQ(list[i].Date, d2);  // the last of the two
  EXPECT_EQ(list.IndexOfID(QStringLiteral("uid2")), -1);  // exact comparison
  EXPECT_EQ(list[list.IndexOfID(QStringLiteral("UID2"))].Date, d2);
  ClearRetrievedMessageInfo(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOfID(QStringLiteral("UID2")), -1);
}

TEST(RetrievedMessageInfoList, IndexFollowsAddAndClear) {
  TRetrievedMessageInfoList list;
  for (int i = 0; i < 1000; ++i) list.Add(QString::number(i % 100), TDateTime(i));
  EXPECT_EQ(list.IndexOfID(QStringLiteral("7")), 907);
  EXPECT_EQ(list.IndexOfID(QStringLiteral("100")), -1);
}

namespace {
// A keyring of the test: keys are whatever bytes the test gives them.
class TFakePublicKey;
class TFakeSecretKey : public TPGPSecretKey {
 public:
  TFakeSecretKey(TFakePublicKey* Public, QByteArray Data) : FPublic(Public), FData(std::move(Data)) {}
  QByteArray SaveToBytes() const override { return FData; }
  TPGPPublicKey& PublicKey() override;

 private:
  TFakePublicKey* FPublic;
  QByteArray FData;
};

class TFakePublicKey : public TPGPPublicKey {
 public:
  std::array<uint8_t, 8> ID{};
  QByteArray Data;
  QStringList UserIDs;
  std::unique_ptr<TFakeSecretKey> Secret;
  std::array<uint8_t, 8> KeyID() const override { return ID; }
  QByteArray SaveToBytes() const override { return Data; }
  TPGPSecretKey* SecretKey() override { return Secret.get(); }
  int UserIDCount() const override { return UserIDs.size(); }
  QString UserIDName(int Index) const override { return UserIDs[Index]; }
};

TPGPPublicKey& TFakeSecretKey::PublicKey() { return *FPublic; }

class TFakeKeyring : public TPGPKeyring {
 public:
  std::vector<std::unique_ptr<TFakePublicKey>> Keys;
  QList<QPair<QByteArray, QByteArray>> Loaded;
  bool Cleared = false;
  int PublicCount() const override { return static_cast<int>(Keys.size()); }
  TPGPPublicKey& PublicKeys(int Index) override { return *Keys[static_cast<size_t>(Index)]; }
  void Clear() override {
    Cleared = true;
    Loaded.clear();
  }
  void Load(const QByteArray& PublicData, const QByteArray& SecretData) override {
    Loaded << qMakePair(PublicData, SecretData);
  }
  TFakePublicKey* Add(uint8_t FirstIDByte, const QByteArray& Data, const QStringList& UserIDs,
                      const QByteArray& Secret = QByteArray()) {
    auto k = std::make_unique<TFakePublicKey>();
    k->ID = {FirstIDByte, 0, 0, 0, 0, 0, 0, 0x80};
    k->Data = Data;
    k->UserIDs = UserIDs;
    if (!Secret.isEmpty()) k->Secret = std::make_unique<TFakeSecretKey>(k.get(), Secret);
    Keys.push_back(std::move(k));
    return Keys.back().get();
  }
};
}  // namespace

TEST(PGPKey, IdIsTheLittleEndianIdBytes) {
  EXPECT_EQ(PGPKeyIDToInt64({1, 2, 3, 4, 5, 6, 7, 8}), 0x0807060504030201LL);
  EXPECT_EQ(PGPKeyIDToInt64({0, 0, 0, 0, 0, 0, 0, 0x80}), std::numeric_limits<int64_t>::min());
}

// Addresses of the user ids, each once; a user id without an address adds nothing; a key
// without a secret part has empty private data.
TEST(PGPKey, LoadFromPublicKey) {
  TFakeKeyring ring;
  TFakePublicKey* k = ring.Add(7, "PUB", {QStringLiteral("Ann <ann@x.example>"), QStringLiteral("Ann Work <ann@x.example>"),
                                          QStringLiteral("Ann Nobody <>"), QString(), QStringLiteral("b@y.example")});
  TPGPKeyList list(nullptr);
  TPGPKey* key = list.AddNew();
  EXPECT_FALSE(key->Modified());
  key->SetPrivateData("OLD");
  key->LoadFromPublicKey(*k);
  EXPECT_EQ(key->idKey(), PGPKeyIDToInt64(k->ID));
  EXPECT_EQ(key->PublicData(), QByteArray("PUB"));
  EXPECT_TRUE(key->PrivateData().isEmpty());
  EXPECT_EQ(key->Emails(), (QStringList{QStringLiteral("ann@x.example"), QStringLiteral("b@y.example")}));
  EXPECT_TRUE(key->Modified());

  TFakePublicKey* s = ring.Add(8, "PUB2", {QStringLiteral("c@z.example")}, "SEC2");
  TPGPKey* fromSecret = list.AddNew();
  fromSecret->LoadFromSecretKey(*s->Secret);
  EXPECT_EQ(fromSecret->PublicData(), QByteArray("PUB2"));
  EXPECT_EQ(fromSecret->PrivateData(), QByteArray("SEC2"));
}

TEST(PGPKey, CommaText) {
  struct Case {
    QStringList List;
    const char* Text;
  } cases[] = {
      {{QStringLiteral("a@b.c")}, "a@b.c"},
      {{QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}, "a@b.c,d@e.f"},
      {{QStringLiteral("\"q\" x@y"), QStringLiteral("p,q@r")}, "\"\"\"q\"\" x@y\",\"p,q@r\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringsToDelphiCommaText(c.List), QString::fromUtf8(c.Text));
    EXPECT_EQ(DelphiCommaTextToStrings(QString::fromUtf8(c.Text)), c.List) << c.Text;
  }
  // Unquoted blanks separate items as commas do; a trailing comma adds an empty item.
  EXPECT_EQ(DelphiCommaTextToStrings(QStringLiteral(" a b ,c,")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString()}));
}

// Keys store their blobs byte for byte and their addresses as comma text; reading a row leaves
// the key unmodified with the stored LastChanged.
TEST_P(MailConfig, PGPKeyRoundTrip) {
  QByteArray binary;
  for (int i = 0; i < 3000; ++i) binary += char(i * 7);
  TPGPKeyList list(FDB);
  TPGPKey* k = list.AddNew();
  k->SetidKey(-42);
  k->SetPublicData(binary);
  k->SetEmails({QStringLiteral("one@x.example")});
  TPGPKey* s = list.AddNew();
  s->SetidKey(43);
  s->SetPublicData("P");
  s->SetPrivateData(binary);
  s->SetEmails({QStringLiteral("a@x.example"), QStringLiteral("b@x.example")});
  const TDateTime stamp = EncodeDateTime(2022, 2, 2, 2, 2, 2, 2);
  s->SetLastChanged(stamp);
  list.Store(false);
  EXPECT_FALSE(k->Modified());
  if (!Encrypted()) {
    EXPECT_EQ(RawColumn(QStringLiteral("select Emails from PGPKeys where idKey=-42")), QByteArray("one@x.example"));
    EXPECT_EQ(RawColumn(QStringLiteral("select Emails from PGPKeys where idKey=43")),
              QByteArray("a@x.example,b@x.example"));
  }

  TPGPKeyList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 2);
  TPGPKey* r = again.FindKey(-42);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->PublicData(), binary);
  EXPECT_TRUE(r->PrivateData().isEmpty());
  EXPECT_EQ(r->Emails(), QStringList{QStringLiteral("one@x.example")});
  EXPECT_FALSE(r->Modified());
  TPGPKey* r2 = again.FindKey(43);
  EXPECT_EQ(r2->PrivateData(), binary);
  EXPECT_EQ(r2->LastChanged(), stamp);
  EXPECT_EQ(r2->Emails().size(), 2);
  EXPECT_FALSE(r2->Modified());

  // Update path.
  r2->AddEmail(QStringLiteral("c@x.example"));
  EXPECT_TRUE(r2->Modified());
  again.Store(false);
  TPGPKeyList third(Open());
  third.LoadAll();
  EXPECT_EQ(third.FindKey(43)->Emails().size(), 3);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from PGPKeys")), 2);
}

// The stored comma text is trimmed only of what the comma text itself trims (control characters
// and blanks): an address that ends or starts in a no-break space keeps it.
TEST_P(MailConfig, PGPKeyAddressesKeepTheirNoBreakSpaces) {
  const QStringList emails{QStringLiteral(u"\u00a0a@x.example"), QStringLiteral(u"b@x.example\u00a0")};
  TPGPKeyList list(FDB);
  TPGPKey* k = list.AddNew();
  k->SetidKey(7);
  k->SetEmails(emails);
  list.Store(false);
  TPGPKeyList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0]->Emails(), emails);
}

// DeleteKey of an id the list does not hold deletes nothing, even when the row exists.
TEST_P(MailConfig, PGPDeleteKey) {
  TPGPKeyList list(FDB);
  list.AddNew()->SetidKey(5);
  list[0]->SetModified(true);
  list.Store(false);
  TPGPKeyList other(Open());
  other.DeleteKey(5, false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from PGPKeys")), 1);
  FDB->StartTransaction(1);
  list.DeleteKey(5, true);
  FDB->CommitTransaction(1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from PGPKeys")), 0);
}

// A keyring updates the keys the list holds, adds the others and leaves the rest; handing the
// list back clears the keyring first and loads every key with both parts.
TEST(PGPKeyList, KeyringBothWays) {
  TFakeKeyring ring;
  TFakePublicKey* known = ring.Add(1, "NEWPUB", {QStringLiteral("n@x.example")}, "NEWSEC");
  ring.Add(2, "PUB2", {});
  TPGPKeyList list(nullptr);
  TPGPKey* existing = list.AddNew();
  existing->SetidKey(PGPKeyIDToInt64(known->ID));
  existing->SetPublicData("OLDPUB");
  existing->SetEmails({QStringLiteral("old@x.example")});
  TPGPKey* kept = list.AddNew();
  kept->SetidKey(99);
  kept->SetPublicData("KEPT");
  list.LoadFromKeyring(ring);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(existing->PublicData(), QByteArray("NEWPUB"));
  EXPECT_EQ(existing->PrivateData(), QByteArray("NEWSEC"));
  EXPECT_EQ(existing->Emails(), (QStringList{QStringLiteral("old@x.example"), QStringLiteral("n@x.example")}));
  EXPECT_EQ(list[2]->PublicData(), QByteArray("PUB2"));
  EXPECT_EQ(list.FindKey(99), kept);

  TFakeKeyring target;
  target.Loaded << qMakePair(QByteArray("x"), QByteArray());
  list.StoreToKeyring(target);
  EXPECT_TRUE(target.Cleared);
  ASSERT_EQ(target.Loaded.size(), 3);
  EXPECT_EQ(target.Loaded[0], qMakePair(QByteArray("NEWPUB"), QByteArray("NEWSEC")));
  EXPECT_EQ(target.Loaded[1], qMakePair(QByteArray("KEPT"), QByteArray()));
}
