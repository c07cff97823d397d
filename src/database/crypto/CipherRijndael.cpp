// Rijndael with 16-byte blocks is AES: the block operations come from OpenSSL.
#include <openssl/evp.h>

#include <cstring>

#include "database/crypto/ABSCipher.h"

namespace {

const uint8_t kRijndaelTest[32] = {0x94, 0x6D, 0x2B, 0x5E, 0xE0, 0xAD, 0x1B, 0x5C, 0xA5, 0x23, 0xA5,
                                   0x13, 0x95, 0x8B, 0x3D, 0x2D, 0x93, 0x87, 0xF3, 0x37, 0x45, 0x51,
                                   0xF6, 0x58, 0x9B, 0xE7, 0x90, 0x1B, 0x36, 0x87, 0xF9, 0xA9};

constexpr TCipherContext kRijndaelContext{16, 32, 480};

}  // namespace

// The key schedules live in OpenSSL's contexts, one for each direction; they are made once and
// re-keyed in place.
struct TCipher_Rijndael::Schedule {
  // Either pointer can be null if OpenSSL fails to allocate; the constructor checks both, and
  // EVP_CIPHER_CTX_free accepts null.
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  ~Schedule() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

TCipherClass TCipher_Rijndael::Class() {
  static const TCipherMeta m{"TCipher_Rijndael",
                             [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_Rijndael>()); },
                             kRijndaelContext, kRijndaelTest};
  return &m;
}

TCipher_Rijndael::TCipher_Rijndael()
    : TCipher(kRijndaelContext, nullptr), FSchedule(std::make_unique<Schedule>()) {
  // FSchedule is already constructed at this point, so throwing here still frees the context that
  // was created.
  if (!FSchedule->enc || !FSchedule->dec) throw ECipherException("Cannot create an AES context.", 0);
  Protect();
}

// Defined here because destroying the schedule needs the complete Schedule type, which only this
// source has.
TCipher_Rijndael::~TCipher_Rijndael() = default;

void TCipher_Rijndael::Protect() {
  TCipher::Protect();
  FRounds = 0;
}

void TCipher_Rijndael::Init(const void* Key, int Size, const void* IVector) {
  Size = InitBegin(Size);
  uint8_t key[32] = {};
  std::memcpy(key, Key, size_t(Size));
  // The size is rounded up to the next AES key length and the rest of the key stays zero: 20 bytes
  // select AES-192 with four zero bytes at the end. FRounds follows the same limits.
  const EVP_CIPHER* cipher = Size <= 16 ? EVP_aes_128_ecb() : Size <= 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
  FRounds = Size <= 16 ? 10 : Size <= 24 ? 12 : 14;
  const bool ok = EVP_EncryptInit_ex(FSchedule->enc, cipher, nullptr, key, nullptr) == 1 &&
                  EVP_DecryptInit_ex(FSchedule->dec, cipher, nullptr, key, nullptr) == 1;
  std::memset(key, 0, sizeof key);
  if (!ok) throw ECipherException("Cannot set the AES key.", 0);
  // With padding on, OpenSSL would hold back the last full block on decryption, and Decode would
  // not get its 16 bytes from a single update.
  EVP_CIPHER_CTX_set_padding(FSchedule->enc, 0);
  EVP_CIPHER_CTX_set_padding(FSchedule->dec, 0);
  InitEnd(IVector);
}

void TCipher_Rijndael::Encode(void* Data) {
  int len = 0;
  uint8_t* p = static_cast<uint8_t*>(Data);
  // ECB carries nothing from one block to the next, so a keyed context serves any number of calls.
  // Input and output may be the same buffer, and with exactly 16 bytes no partial block stays
  // behind.
  EVP_EncryptUpdate(FSchedule->enc, p, &len, p, 16);
}

void TCipher_Rijndael::Decode(void* Data) {
  int len = 0;
  uint8_t* p = static_cast<uint8_t*>(Data);
  EVP_DecryptUpdate(FSchedule->dec, p, &len, p, 16);
}
