#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "CryptoTestUtil.h"
#include "database/crypto/ABSCipher.h"
#include "database/crypto/ItemCipher.h"

namespace {

QByteArray Encode(int alg, const QByteArray& password, QByteArray value) {
  auto c = InitCryptoAlg(alg, password);
  c->InitKey(password);
  c->EncodeBuffer(value.data(), int(value.size()));
  return value;
}

QByteArray Decode(int alg, const QByteArray& password, QByteArray value) {
  auto c = InitCryptoAlg(alg, password);
  c->InitKey(password);
  c->DecodeBuffer(value.data(), int(value.size()));
  return value;
}

}  // namespace

TEST(ItemCipher, PasswordHash) {
  EXPECT_EQ(GetPasswordHash(""), 0);
  // The first 8 bytes, little-endian, of MD5 over the UTF-16LE code units.
  EXPECT_EQ(GetPasswordHash("abc"), -165570504744037170LL);
  EXPECT_EQ(GetPasswordHash("x"), -3145681908469023152LL);
  EXPECT_EQ(GetPasswordHash(QString::fromUtf8("Pässwort€")), -143917585838488628LL);
}

TEST(ItemCipher, OrdinalsOutsideTheTableGiveNoCipher) {
  for (int alg = 0; alg <= 7; ++alg) EXPECT_NE(InitCryptoAlg(alg, "pw"), nullptr) << alg;
  EXPECT_EQ(InitCryptoAlg(8, "pw"), nullptr);
  EXPECT_EQ(InitCryptoAlg(255, "pw"), nullptr);
  EXPECT_EQ(InitCryptoAlg(-1, "pw"), nullptr);
}

// Key := the first min(digest, key size) bytes of the password hash, vector := FF bytes, CTS from
// the start of each value. Checked against AES from OpenSSL directly for the AES ordinals.
TEST(ItemCipher, FramingOfTheAesOrdinals) {
  const QByteArray password = "Geheim";
  const QByteArray value = "A value of forty bytes, two whole blocks";  // 40 bytes
  for (auto [alg, hash] : {std::pair{int(craRijndael_128), THash_RipeMD128::Class()},
                           std::pair{int(craRijndael_256), THash_RipeMD256::Class()}}) {
    const QByteArray key = THash::CalcString(hash, password, nullptr, 1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, key.size() == 16 ? EVP_aes_128_ecb() : EVP_aes_256_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    auto E = [&](QByteArray b) {
      int len = 0;
      EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(b.data()), &len,
                        reinterpret_cast<const unsigned char*>(b.constData()), 16);
      return b;
    };
    QByteArray f(16, char(0xFF)), want;
    for (int b = 0; b < 2; ++b) {
      QByteArray p = value.mid(16 * b, 16);
      for (int i = 0; i < 16; ++i) p[i] = char(p[i] ^ f[i]);
      const QByteArray c = E(p);
      want += c;
      for (int i = 0; i < 16; ++i) f[i] = char(c[i] ^ f[i]);
    }
    const QByteArray ks = E(f);
    for (int i = 32; i < 40; ++i) want.append(char(value[i] ^ ks[i - 32]));
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(ToHex(Encode(alg, password, value)), ToHex(want)) << alg;
  }
}

// The 24-byte triple DES gets 16 digest bytes: K3 is eight zero bytes.
TEST(ItemCipher, TripleDesKeyFromSixteenDigestBytes) {
  const QByteArray password = "Geheim";
  QByteArray key = THash::CalcString(THash_RipeMD128::Class(), password, nullptr, 1);
  key.append(QByteArray(8, '\0'));
  auto c = TCipher_3TDES::Class()->New();
  const QByteArray ff(24, char(0xFF));
  c->Init(key.constData(), 24, ff.constData());
  QByteArray value = "thirty-one bytes of plain text.";
  QByteArray want = value;
  c->EncodeBuffer(want.constData(), want.data(), int(want.size()));
  EXPECT_EQ(ToHex(Encode(craDES_Triple, password, value)), ToHex(want));
}

// Every ordinal: length kept, deterministic, decodes back, depends on the password, and values
// that share whole leading blocks share those blocks of cipher text.
TEST(ItemCipher, EveryOrdinal) {
  const QByteArray value = QByteArray("Name: Zoë Müller, Street 12, 80331 München").repeated(2);
  for (int alg = 0; alg <= 7; ++alg) {
    const QByteArray coded = Encode(alg, "pw", value);
    EXPECT_EQ(coded.size(), value.size());
    EXPECT_NE(coded, value);
    EXPECT_EQ(Encode(alg, "pw", value), coded);
    EXPECT_NE(Encode(alg, "pW", value), coded);
    EXPECT_EQ(Decode(alg, "pw", coded), value);
    const int block = alg == craDES_Triple ? 24 : 16;
    const QByteArray prefix = value.left(2 * block);
    EXPECT_EQ(Encode(alg, "pw", prefix), coded.left(2 * block)) << alg;
    EXPECT_EQ(Encode(alg, "pw", ""), "");
  }
}

// One cipher object re-keyed for every value gives the same bytes as a fresh one, also when the
// password changes in between.
TEST(ItemCipher, RekeyingPerValue) {
  auto c = InitCryptoAlg(craBlowfish, "first");
  auto code = [&](const QByteArray& pw, QByteArray v) {
    c->InitKey(pw);
    c->EncodeBuffer(v.data(), int(v.size()));
    return v;
  };
  const QByteArray a = code("first", "some value");
  EXPECT_EQ(code("first", "some value"), a);
  EXPECT_EQ(code("second", "some value"), Encode(craBlowfish, "second", "some value"));
  EXPECT_EQ(code("first", "some value"), a);
  EXPECT_EQ(a, Encode(craBlowfish, "first", "some value"));
}
