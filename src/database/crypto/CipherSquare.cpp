// Square (8 rounds), with the round transformation folded into word tables.
#include <cstring>

#include "database/crypto/ABSCipher.h"

namespace {

struct SquareTables {
  uint8_t Se[256], Sd[256];
  uint32_t Te[256], Td[256];  // S-box followed by the diffusion (c or its inverse d)
  uint32_t Phi[256];          // the diffusion alone, for the round keys
  uint32_t Offset[8];
  uint8_t exp[256], log[256];

  // Multiplies by adding logarithms, modulo 255 because the powers of the generator repeat after
  // 255 steps. Zero has no logarithm and is handled apart. For 0x80 times 2 the logarithms 7 and 1
  // give exp[8], which is 0xF5.
  uint8_t Mul(uint8_t a, uint8_t b) const {
    return (a && b) ? exp[(log[a] + log[b]) % 255] : 0;
  }
  // The product with c[0] lands in the lowest byte: v = 1 with the coefficients 2, 1, 1, 3 gives
  // 0x03010102.
  uint32_t Row(uint8_t v, const uint8_t* c) const {
    return uint32_t(Mul(v, c[0])) | uint32_t(Mul(v, c[1])) << 8 | uint32_t(Mul(v, c[2])) << 16 |
           uint32_t(Mul(v, c[3])) << 24;
  }

  SquareTables() {
    // GF(2^8) modulo x^8+x^7+x^6+x^5+x^4+x^2+1, generator x.
    exp[0] = 1;
    log[1] = 0;
    for (int i = 1; i < 256; ++i) {
      int j = exp[i - 1] << 1;
      if (j & 0x100) j ^= 0x1F5;
      exp[i] = uint8_t(j);
      // exp[255] is 1 again; without this test log[1] would be overwritten with 255.
      if (i < 255) log[j] = uint8_t(i);
    }
    log[0] = 0;
    // S-box: inversion followed by an affine map with a triangular matrix and constant B1.
    static const uint8_t trans[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
    for (int i = 0; i < 256; ++i) {
      const uint8_t inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
      uint8_t v = 0xB1;
      // Bit t of the result flips when an odd number of the bits chosen by trans[t] are set in the
      // inverse. Input 0 gives 0xB1; input 1 flips bits 0 to 6 and gives 0xCE.
      for (int t = 0; t < 8; ++t) v ^= uint8_t(__builtin_parity(inv & trans[t]) << t);
      Se[i] = v;
      Sd[v] = uint8_t(i);
    }
    static const uint8_t c[4] = {0x02, 0x01, 0x01, 0x03};
    static const uint8_t d[4] = {0x0E, 0x09, 0x0D, 0x0B};
    for (int t = 0; t < 256; ++t) {
      Phi[t] = Row(uint8_t(t), c);
      Te[t] = Row(Se[t], c);
      Td[t] = Row(Sd[t], d);
    }
    Offset[0] = 1;
    for (int i = 1; i < 8; ++i) Offset[i] = Mul(uint8_t(Offset[i - 1]), 2);
  }
};

const SquareTables& T() {
  static const SquareTables t;
  return t;
}

inline void Theta(const SquareTables& t, uint32_t* k) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t w = k[i];
    // One table is enough for all four byte positions, because the matrix is circulant: moving the
    // input byte up by one only rotates the result by 8 bits.
    k[i] = t.Phi[w & 255] ^ ROL(t.Phi[w >> 8 & 255], 8) ^ ROL(t.Phi[w >> 16 & 255], 16) ^
           ROL(t.Phi[w >> 24], 24);
  }
}

// One round: transposition, substitution and diffusion through the table, then the round key.
template <class Tab>
inline void Round(uint32_t* b, const Tab& tab, const uint32_t* rk) {
  // Each new word takes one byte from all four old words, so they are copied before b is
  // overwritten.
  const uint32_t t0 = b[0], t1 = b[1], t2 = b[2], t3 = b[3];
  for (int i = 0; i < 4; ++i) {
    const int s = 8 * i;
    b[i] = uint32_t(tab[t0 >> s & 255]) ^ ROL(uint32_t(tab[t1 >> s & 255]), 8) ^
           ROL(uint32_t(tab[t2 >> s & 255]), 16) ^ ROL(uint32_t(tab[t3 >> s & 255]), 24) ^ rk[i];
  }
}

void Crypt(uint8_t* p, const uint32_t (*rk)[4], const uint32_t* table, const uint8_t* sbox) {
  uint32_t b[4];
  std::memcpy(b, p, 16);
  for (int i = 0; i < 4; ++i) b[i] ^= rk[0][i];
  for (int r = 1; r < 8; ++r) Round(b, table, rk[r]);
  // The last round uses the plain S-box, whose entries are single bytes, so it substitutes and
  // transposes without diffusion.
  Round(b, sbox, rk[8]);
  std::memcpy(p, b, 16);
}

const uint8_t kSquareTest[32] = {0x43, 0x9C, 0xA6, 0xC4, 0x67, 0xE8, 0x2E, 0x47, 0x22, 0x95, 0x66,
                                 0x85, 0x06, 0x39, 0x6A, 0xC9, 0x18, 0x21, 0x20, 0xF7, 0x44, 0x36,
                                 0xF1, 0x61, 0x7D, 0x14, 0x90, 0xB1, 0xA9, 0x68, 0x56, 0xC7};

// Room for two schedules, one for each direction, of nine round keys with four words each: 288
// bytes.
constexpr TCipherContext kSquareContext{16, 16, int(sizeof(uint32_t) * 2 * 9 * 4)};

}  // namespace

TCipherClass TCipher_Square::Class() {
  static const TCipherMeta m{"TCipher_Square",
                             [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_Square>()); },
                             kSquareContext, kSquareTest};
  return &m;
}

TCipher_Square::TCipher_Square() : TCipher(kSquareContext, &FKey) { Protect(); }

void TCipher_Square::Init(const void* Key, int Size, const void* IVector) {
  Size = InitBegin(Size);
  const SquareTables& t = T();
  uint8_t key[16] = {};
  std::memcpy(key, Key, size_t(Size));
  auto& E = FKey.E;
  auto& D = FKey.D;
  std::memcpy(E[0], key, 16);
  for (int r = 1; r <= 8; ++r) {
    // The new key must be derived from the previous one before Theta changes that one at the end
    // of the pass.
    E[r][0] = E[r - 1][0] ^ ROR(E[r - 1][3], 8) ^ t.Offset[r - 1];
    E[r][1] = E[r - 1][1] ^ E[r][0];
    E[r][2] = E[r - 1][2] ^ E[r][1];
    E[r][3] = E[r - 1][3] ^ E[r][2];
    // Decryption takes the keys in reverse, so E[8] becomes D[0]. The copy is made while E[r] is
    // still without diffusion; the next pass applies Theta to it.
    std::memcpy(D[8 - r], E[r], 16);
    // Encryption keys of all but the last round absorb the diffusion of the round before.
    Theta(t, E[r - 1]);
  }
  // This has to follow the loop, since the last decryption key is the first encryption key after
  // its diffusion.
  std::memcpy(D[8], E[0], 16);
  std::memset(key, 0, sizeof key);
  InitEnd(IVector);
}

void TCipher_Square::Encode(void* Data) {
  Crypt(static_cast<uint8_t*>(Data), FKey.E, T().Te, T().Se);
}

void TCipher_Square::Decode(void* Data) {
  Crypt(static_cast<uint8_t*>(Data), FKey.D, T().Td, T().Sd);
}
