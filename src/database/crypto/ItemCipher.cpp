// The item cipher of protected databases: a cipher class and a key-hash class per algorithm
// ordinal, keyed from the data password with the cipher's own (all FF) vector, in CTS mode.
#include "database/crypto/ItemCipher.h"

#include <openssl/evp.h>

#include <cstring>

#include "database/crypto/ABSCipher.h"

namespace {

class TCipherItemCipher final : public TItemCipher {
 public:
  TCipherItemCipher(TCipherClass cipherClass, THashClass hashClass)
      : FCipher(cipherClass->New()) {
    FCipher->SetHashClass(hashClass);
    FCipher->SetMode(cmCTS);
  }

  void InitKey(const QByteArray& password) override {
    // Every value is keyed afresh from the password. The state after keying depends on the
    // password alone, and coding a value changes only the feedback, so keying again with the
    // same password is exactly rewinding the feedback to the vector: the key schedule is built
    // once instead of once a value.
    if (FKeyed && password == FPassword) {
      FCipher->Done();
      return;
    }
    FKeyed = false;
    FCipher->InitKey(password, FCipher->Vector());
    FPassword = password;
    FKeyed = true;
  }

  void EncodeBuffer(void* buffer, int size) override { FCipher->EncodeBuffer(buffer, buffer, size); }
  void DecodeBuffer(void* buffer, int size) override { FCipher->DecodeBuffer(buffer, buffer, size); }

 private:
  std::shared_ptr<TCipher> FCipher;
  QByteArray FPassword;
  bool FKeyed = false;
};

}  // namespace

std::unique_ptr<TItemCipher> InitCryptoAlg(int cryptoAlg, const QByteArray& password) {
  TCipherClass cipher = nullptr;
  THashClass hash = nullptr;
  switch (cryptoAlg) {
    case craRijndael_128: cipher = TCipher_Rijndael::Class(), hash = THash_RipeMD128::Class(); break;
    case craRijndael_256: cipher = TCipher_Rijndael::Class(), hash = THash_RipeMD256::Class(); break;
    case craDES_Single: cipher = TCipher_1DES::Class(), hash = THash_RipeMD128::Class(); break;
    case craDES_Triple: cipher = TCipher_3TDES::Class(), hash = THash_RipeMD128::Class(); break;
    case craBlowfish: cipher = TCipher_Blowfish::Class(), hash = THash_RipeMD256::Class(); break;
    case craTwofish_128: cipher = TCipher_Twofish::Class(), hash = THash_RipeMD128::Class(); break;
    case craTwofish_256: cipher = TCipher_Twofish::Class(), hash = THash_RipeMD256::Class(); break;
    case craSquare: cipher = TCipher_Square::Class(), hash = THash_RipeMD128::Class(); break;
    default: return nullptr;
  }
  auto c = std::make_unique<TCipherItemCipher>(cipher, hash);
  c->InitKey(password);
  return c;
}

int64_t GetPasswordHash(const QString& password) {
  if (password.isEmpty()) return 0;
  // UTF-16LE code units, two bytes each, no terminator.
  QByteArray units(password.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < password.size(); ++i) {
    const char16_t u = password.at(i).unicode();
    units[2 * i] = char(u & 0xFF);
    units[2 * i + 1] = char(u >> 8);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_Digest(units.constData(), size_t(units.size()), md, &mdLen, EVP_md5(), nullptr) != 1 || mdLen < 8)
    throw EQIROError("MD5 is not available.");
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | md[i];
  return int64_t(v);
}
