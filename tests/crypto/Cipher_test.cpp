#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <utility>
#include <vector>

#include "CryptoTestUtil.h"
#include "database/crypto/ABSCipher.h"

namespace {

const TCipherClass kCiphers[] = {TCipher_Rijndael::Class(), TCipher_Blowfish::Class(), TCipher_1DES::Class(),
                                 TCipher_3DES::Class(),     TCipher_3TDES::Class(),    TCipher_Twofish::Class(),
                                 TCipher_Square::Class()};

// One block of the bare cipher under a raw key.
std::string EncodeBlock(TCipherClass cls, const char* keyHex, const char* plainHex) {
  const QByteArray key = Hex(keyHex);
  QByteArray block = Hex(plainHex);
  auto c = cls->New();
  c->Init(key.constData(), int(key.size()), block.constData());
  c->Encode(block.data());
  QByteArray back = block;
  c->Decode(back.data());
  EXPECT_EQ(back, Hex(plainHex)) << cls->ClassName;
  return ToHex(block);
}

}  // namespace

// Each class reproduces its stored CTS encryption of the test input and decrypts it back; the
// stored results are the library's published ones.
TEST(Cipher, SelfTestVectors) {
  const std::pair<TCipherClass, const char*> vectors[] = {
      {TCipher_Rijndael::Class(), "946D2B5EE0AD1B5CA523A513958B3D2D9387F3374551F6589BE7901B3687F9A9"},
      {TCipher_Blowfish::Class(), "1971CACD2B9C8529DA8147B7EBCE16C6910E1DC840123E3570EDBC964C13D0B8"},
      {TCipher_1DES::Class(), "AD6942BBF668204D53CDC762139398C0300D850BE2AA72096FDB5F8ED3E4CF8A"},
      {TCipher_3DES::Class(), "074C14F3E22E08D964BF6F82B5DFF0A22F2D3BDB17DB25B6B51EFA71372FD172"},
      {TCipher_3TDES::Class(), "0B12E48BD9CD08BFCAAE3E5FF6FE13CD3F706ECD53563F5A800F1B1EFB9A5796"},
      {TCipher_Twofish::Class(), "A5535703EF3348799F22B4549705841987BD831C4DAE1213607C7CD198450219"},
      {TCipher_Square::Class(), "439CA6C467E82E472295668506396AC9182120F74436F1617D1490B1A96856C7"},
  };
  for (const auto& [cls, hex] : vectors) {
    EXPECT_TRUE(TCipher::SelfTest(cls)) << cls->ClassName;
    EXPECT_EQ(ToHex(cls->TestVector, 32), hex) << cls->ClassName;
  }
}

// The block cores against published vectors of the standard algorithms.
TEST(Cipher, PublishedBlockVectors) {
  // AES-128 (FIPS 197, appendix C.1) and AES-256 (C.3).
  EXPECT_EQ(EncodeBlock(TCipher_Rijndael::Class(), "000102030405060708090A0B0C0D0E0F",
                        "00112233445566778899AABBCCDDEEFF"),
            "69C4E0D86A7B0430D8CDB78070B4C55A");
  EXPECT_EQ(EncodeBlock(TCipher_Rijndael::Class(), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
                        "00112233445566778899AABBCCDDEEFF"),
            "8EA2B7CA516745BFEAFC49904B496089");
  // DES.
  EXPECT_EQ(EncodeBlock(TCipher_1DES::Class(), "133457799BBCDFF1", "0123456789ABCDEF"), "85E813540F0AB405");
  EXPECT_EQ(EncodeBlock(TCipher_1DES::Class(), "0E329232EA6D0D73", "8787878787878787"), "0000000000000000");
  // Triple DES with three equal keys is single DES.
  EXPECT_EQ(EncodeBlock(TCipher_3DES::Class(), "133457799BBCDFF1133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF"),
            "85E813540F0AB405");
  // Blowfish.
  EXPECT_EQ(EncodeBlock(TCipher_Blowfish::Class(), "0000000000000000", "0000000000000000"), "4EF997456198DD78");
  EXPECT_EQ(EncodeBlock(TCipher_Blowfish::Class(), "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"), "51866FD5B85ECB8A");
  EXPECT_EQ(EncodeBlock(TCipher_Blowfish::Class(), "0123456789ABCDEF", "1111111111111111"), "61F9C3802281B096");
  // Square.
  EXPECT_EQ(EncodeBlock(TCipher_Square::Class(), "00000000000000000000020000000000", "00000000000000000000000000000000"),
            "A9DF031B4E25E89F527EFFF89CB0BEBA");
}

// The 24-byte block: DES under K1 on each third, middle words exchanged, DES^-1 under K2,
// exchanged again, DES under K3.
TEST(Cipher, TripleDES24ByteBlock) {
  const QByteArray key = Hex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  QByteArray block = Hex("000102030405060708090A0B0C0D0E0F1011121314151617");
  auto t = TCipher_3TDES::Class()->New();
  t->Init(key.constData(), 24, nullptr);
  QByteArray expected = block;
  auto des = [&](int k, bool enc) {
    auto d = TCipher_1DES::Class()->New();
    d->Init(key.constData() + 8 * k, 8, nullptr);
    for (int i = 0; i < 3; ++i) enc ? d->Encode(expected.data() + 8 * i) : d->Decode(expected.data() + 8 * i);
  };
  auto swap = [&] {
    const QByteArray w1 = expected.mid(4, 4);
    expected.replace(4, 4, expected.mid(8, 4));
    expected.replace(8, 4, w1);
  };
  des(0, true), swap(), des(1, false), swap(), des(2, true);
  t->Encode(block.data());
  EXPECT_EQ(ToHex(block), ToHex(expected));
  t->Decode(block.data());
  EXPECT_EQ(block, Hex("000102030405060708090A0B0C0D0E0F1011121314151617"));
}

// The Twofish core is the published one: with the published odd-subkey rule it reproduces the
// published vectors; with that rule the stored self-test result does not come out.
TEST(Cipher, TwofishSubkeyRule) {
  auto published = [](const char* keyHex, const char* plainHex) {
    const QByteArray key = Hex(keyHex);
    QByteArray block = Hex(plainHex);
    TCipher_Twofish c;
    c.InitPublished(key.constData(), int(key.size()));
    c.Encode(block.data());
    return ToHex(block);
  };
  EXPECT_EQ(published("00000000000000000000000000000000", "00000000000000000000000000000000"),
            "9F589F5CF6122C32B6BFEC2F2AE8C35A");
  EXPECT_EQ(published("0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000"),
            "CFD1D2E5A9BE9CDF501F13B892BD2248");
  EXPECT_EQ(published("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
                      "00000000000000000000000000000000"),
            "37527BE0052334B89F0CFCCAE87CFA20");

  TCipher_Twofish c;
  c.InitPublished("TCipher_Twofish", 15);
  uint8_t buf[32];
  c.EncodeBuffer(SelfTestInput, buf, 32);
  EXPECT_NE(std::memcmp(buf, TCipher_Twofish::Class()->TestVector, 32), 0);
}

// Every mode decrypts what it encrypted, for every length from 0 to three blocks and one byte,
// keeps the length, and an empty buffer leaves the feedback at the vector.
TEST(Cipher, RoundTripEveryLengthAndMode) {
  for (TCipherClass cls : kCiphers) {
    auto c = cls->New();
    c->SetHashClass(THash_RipeMD128::Class());
    c->InitKey("round trip", c->Vector());
    const int bs = c->BufSize();
    for (TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
      c->SetMode(mode);
      for (int len = 0; len <= 3 * bs + 1; ++len) {
        QByteArray plain(len, Qt::Uninitialized);
        for (int i = 0; i < len; ++i) plain[i] = char(i * 31 + len);
        QByteArray coded(len, '\0');
        c->Done();
        c->EncodeBuffer(plain.constData(), coded.data(), len);
        if (len == 0) {
          EXPECT_EQ(std::memcmp(c->Feedback(), c->Vector(), size_t(bs)), 0);
        } else {
          EXPECT_NE(coded, plain) << cls->ClassName << " mode " << int(mode) << " len " << len;
        }
        c->Done();
        QByteArray back = coded;
        c->DecodeBuffer(back.constData(), back.data(), len);  // in place
        EXPECT_EQ(back, plain) << cls->ClassName << " mode " << int(mode) << " len " << len;
      }
    }
  }
}

// CTS on whole blocks: C = E(P xor F), F = C xor F; a final partial block is P xor E(F). So a
// 5-byte value is P xor the first 5 bytes of E(vector).
TEST(Cipher, CTSFraming) {
  const QByteArray key = Hex("000102030405060708090A0B0C0D0E0F");
  const QByteArray iv(16, char(0xFF));
  auto c = TCipher_Rijndael::Class()->New();
  c->Init(key.constData(), 16, iv.constData());
  auto raw = TCipher_Rijndael::Class()->New();
  raw->Init(key.constData(), 16, iv.constData());

  QByteArray five = "hello";
  c->EncodeBuffer(five.constData(), five.data(), 5);
  QByteArray ek = iv;
  raw->Encode(ek.data());
  QByteArray expected = "hello";
  for (int i = 0; i < 5; ++i) expected[i] = char(expected[i] ^ ek[i]);
  EXPECT_EQ(five, expected);

  // Two whole blocks and three bytes, computed by the rule.
  c->Done();
  QByteArray plain = "0123456789abcdefGHIJKLMNOPQRSTUVxyz";
  QByteArray coded(plain.size(), '\0');
  c->EncodeBuffer(plain.constData(), coded.data(), int(plain.size()));
  QByteArray f = iv, want;
  for (int b = 0; b < 2; ++b) {
    QByteArray block = plain.mid(16 * b, 16);
    for (int i = 0; i < 16; ++i) block[i] = char(block[i] ^ f[i]);
    raw->Encode(block.data());
    want += block;
    for (int i = 0; i < 16; ++i) f[i] = char(block[i] ^ f[i]);
  }
  QByteArray e = f;
  raw->Encode(e.data());
  for (int i = 0; i < 3; ++i) want.append(char(plain[32 + i] ^ e[i]));
  EXPECT_EQ(ToHex(coded), ToHex(want));
}

// Without a vector the key set-up makes it E(FF...FF); Done rewinds the feedback and leaves it in
// the buffer, where the MAC modes are read.
TEST(Cipher, VectorDoneAndMac) {
  const QByteArray key = "0123456789abcdef";
  auto c = TCipher_Square::Class()->New();
  c->Init(key.constData(), 16, nullptr);
  QByteArray ff(16, char(0xFF));
  auto raw = TCipher_Square::Class()->New();
  raw->Init(key.constData(), 16, ff.constData());
  raw->Encode(ff.data());
  EXPECT_EQ(ToHex(c->Vector(), 16), ToHex(ff));

  const QByteArray data = "message authenticated by its last feedback";
  for (TCipherMode mode : {cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
    c->SetMode(mode);
    QByteArray out(data.size(), 'x');
    c->EncodeBuffer(data.constData(), out.data(), int(data.size()));
    EXPECT_EQ(out, QByteArray(data.size(), 'x'));  // nothing written
    const QByteArray feedback(reinterpret_cast<const char*>(c->Feedback()), 16);
    c->Done();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c->Buffer()), 16), feedback);
    EXPECT_EQ(ToHex(c->Feedback(), 16), ToHex(c->Vector(), 16));
    // Decoding in a MAC mode computes the same MAC.
    c->DecodeBuffer(data.constData(), out.data(), int(data.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c->Feedback()), 16), feedback);
    c->Done();
  }
}

TEST(Cipher, KeyLengthAndInitialization) {
  auto c = TCipher_1DES::Class()->New();
  // Used before a key: error 3.
  char buf[8] = {};
  try {
    c->EncodeBuffer(buf, buf, 8);
    FAIL();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 3);
    EXPECT_EQ(e.Message(), "TCipher_1DES is not initialized call Init() or InitKey() before.");
  }
  // Over-long keys are cut silently; with the check on they raise error 2.
  c->Init("ABCDEFGHxyz", 11, nullptr);
  auto d = TCipher_1DES::Class()->New();
  d->Init("ABCDEFGH", 8, nullptr);
  EXPECT_EQ(ToHex(c->Vector(), 8), ToHex(d->Vector(), 8));
  CheckCipherKeySize = true;
  try {
    c->Init("ABCDEFGHxyz", 11, nullptr);
    ADD_FAILURE();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_EQ(e.Message(), "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_1DES must be to 0-8 bytes");
  }
  CheckCipherKeySize = false;
  EXPECT_FALSE(c->Initialized());
  // A short key is zero-padded.
  c->Init("AB", 2, nullptr);
  d->Init(QByteArray("AB\0\0\0\0\0\0", 8).constData(), 8, nullptr);
  EXPECT_EQ(ToHex(c->Vector(), 8), ToHex(d->Vector(), 8));
}

// The protection interface: strings in a text format and files, encoded and decoded back.
TEST(Cipher, CodeStringAndFile) {
  const QByteArray password = "secret";
  auto c = TCipher::Create(TCipher_Blowfish::Class(), &password);
  EXPECT_TRUE(c->HasHashKey());
  const QByteArray plain = QByteArray("Some text that spans several blocks, ").repeated(300);
  const QByteArray hex = c->CodeString(plain, paEncode, 16);
  EXPECT_EQ(hex.size(), plain.size() * 2);
  EXPECT_EQ(c->CodeString(hex, paDecode, 16), plain);
  EXPECT_EQ(c->CodeString("", paEncode, 16), "");

  QTemporaryDir dir;
  const QString src = dir.filePath("plain.txt"), dst = dir.filePath("coded.bin");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(plain);
  }
  c->CodeFile(src, dst, paEncode);
  c->CodeFile(dst, dst, paDecode);  // in place
  QFile f(dst);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), plain);
}

// Chained protections: a cipher behind a cipher; a chain that leads back is refused.
TEST(Cipher, ProtectionChain) {
  const QByteArray p1 = "one", p2 = "two";
  auto inner = TCipher::Create(TCipher_Twofish::Class(), &p1);
  auto outer = TCipher::Create(TCipher_Square::Class(), &p2, inner);
  QByteArray data = "chained protections code the data twice";
  const QByteArray plain = data;
  outer->CodeBuffer(data.data(), int(data.size()), paEncode);
  EXPECT_NE(data, plain);
  outer->CodeBuffer(data.data(), int(data.size()), paDecode);
  EXPECT_EQ(data, plain);
  try {
    inner->SetProtection(outer);
    FAIL();
  } catch (const EProtection& e) {
    EXPECT_EQ(e.Message(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_EQ(inner->Protection(), nullptr);
  EXPECT_EQ(outer->Identity(), uint16_t(~CRC16(0x1234, "TCipher_Square", 14)));
}
