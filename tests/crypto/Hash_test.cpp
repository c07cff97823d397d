#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "CryptoTestUtil.h"
#include "database/crypto/ABSCipher.h"

namespace {

std::string Digest(THashClass c, const QByteArray& data) {
  return THash::CalcString(c, data, nullptr, 16).toStdString();
}

}  // namespace

// The stored digests of the 32-byte test input decide.
TEST(Hash, SelfTestVectors) {
  EXPECT_TRUE(THash::SelfTest(THash_MD4::Class()));
  EXPECT_TRUE(THash::SelfTest(THash_RipeMD128::Class()));
  EXPECT_TRUE(THash::SelfTest(THash_RipeMD256::Class()));
  const QByteArray input = Hex("3044ED6E45A496F5F635A2EB3D1A5DD6CB1D09822DBDF560C2B858A191F981B1");
  EXPECT_EQ(Digest(THash_MD4::Class(), input), "25EABFCC8CC96FD92DCF7EBD7F877C7C");
  EXPECT_EQ(Digest(THash_RipeMD128::Class(), input), "CFA032CFD08F873A78DF13E7EBCD980F");
  EXPECT_EQ(Digest(THash_RipeMD256::Class(), input),
            "C3B1D7ACA89A477A38D36D39EF00FB45FC4EC31A7121DB9E1C76C5DE998818C2");
}

// Published digests: the empty message, a short one, and 56 bytes, which need two final blocks.
TEST(Hash, PublishedVectors) {
  struct Case {
    THashClass cls;
    QByteArray data;
    const char* digest;
  };
  const QByteArray m56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const Case cases[] = {
      {THash_MD4::Class(), "", "31D6CFE0D16AE931B73C59D7E0C089C0"},
      {THash_MD4::Class(), "abc", "A448017AAF21D8525FC10AE87AA6729D"},
      {THash_MD4::Class(), m56, "4691A9EC81B1A6BD1AB8557240B245C5"},
      {THash_MD4::Class(), "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "E33B4DDC9C38F2199C3E7B164FCC0536"},
      {THash_RipeMD128::Class(), "", "CDF26213A150DC3ECB610F18F6B38B46"},
      {THash_RipeMD128::Class(), "abc", "C14A12199C66E4BA84636B0F69144C77"},
      {THash_RipeMD128::Class(), m56, "A1AA0689D0FAFA2DDC22E88B49133A06"},
      {THash_RipeMD256::Class(), "", "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
      {THash_RipeMD256::Class(), "abc", "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
      {THash_RipeMD256::Class(), m56, "3843045583AAC6C8C8D9128573E7A9809AFB2A0F34CCC36EA9E72F16F6368E3F"},
  };
  for (const Case& c : cases) EXPECT_EQ(Digest(c.cls, c.data), c.digest) << c.cls->ClassName << " " << c.data.size();
}

// Feeding the data in pieces, through a stream or a file gives the digest of the whole.
TEST(Hash, PiecesStreamsAndFilesAgree) {
  QByteArray data;
  for (int i = 0; i < 10000; ++i) data.append(char(i * 7 + i / 13));
  for (THashClass cls : {THash_MD4::Class(), THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    const QByteArray whole = THash::CalcBuffer(cls, data.constData(), int(data.size()), nullptr, 1);
    std::shared_ptr<THash> h = cls->New(nullptr);
    h->Init();
    for (int pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 97 + 1)
      h->Calc(data.constData() + pos, int(std::min<qsizetype>(step, data.size() - pos)));
    h->Calc(data.constData(), 0);  // nothing
    h->Done();
    EXPECT_EQ(h->DigestStr(1), whole);

    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    buf.seek(500);  // a negative size means the whole stream from its start
    EXPECT_EQ(THash::CalcStream(cls, &buf, -1, nullptr, 1), whole);

    QTemporaryDir dir;
    QFile f(dir.filePath("data.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    EXPECT_EQ(THash::CalcFile(cls, f.fileName(), nullptr, 1), whole);
  }
}

// The hash as a protection: paCalc through CodeBuffer yields the digest; the key stream of
// paEncode is undone by paDecode.
TEST(Hash, AsProtection) {
  auto h = THash_RipeMD128::Class()->New(nullptr);
  QByteArray data = "The quick brown fox jumps over the lazy dog";
  h->CodeBuffer(data.data(), int(data.size()), paCalc);
  EXPECT_EQ(h->DigestStr(1), THash::CalcString(THash_RipeMD128::Class(), data, nullptr, 1));

  const QByteArray plain = data;
  h->CodeBuffer(data.data(), int(data.size()), paEncode);
  EXPECT_NE(data, plain);
  h->CodeBuffer(data.data(), int(data.size()), paDecode);
  EXPECT_EQ(data, plain);
}
