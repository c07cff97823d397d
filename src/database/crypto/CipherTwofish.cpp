// Twofish. Rounds, whitening and S-boxes are the published cipher's; the odd subkey of each
// pair follows the library's own rule, on which stored data depends.
#include <cstring>

#include "database/crypto/ABSCipher.h"

namespace {

// The 4-bit permutations from which q0 and q1 are built.
const uint8_t kQT[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

const uint8_t kMDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
const uint8_t kRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                           {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                           {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                           {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Shift-and-add multiplication in GF(2^8). poly includes the x^8 term, so the XOR clears bit 8 and
// x stays a byte. For 0x80 times 2 with 0x169, x becomes 0x100 and then 0x69, which is the result.
uint8_t GFMul(uint8_t a, uint8_t b, uint16_t poly) {
  uint16_t r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return uint8_t(r);
}

struct TwofishTables {
  uint8_t q[2][256];
  uint32_t mds[4][256];  // column j of the MDS matrix times a byte
  TwofishTables() {
    auto ror4 = [](int x) { return ((x >> 1) | (x << 3)) & 15; };
    for (int n = 0; n < 2; ++n)
      for (int x = 0; x < 256; ++x) {
        int a = x >> 4, b = x & 15;
        // Each of the two mixing steps combines the nibbles; after the mask, 8 * a contributes
        // only the lowest bit of a, moved to bit 3. For n = 0 and x = 0 the first lookups give 8
        // and 14, the second mixing gives 6 and 15, and the entry is 0xA9.
        int a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 15;
        int a2 = kQT[n][0][a1], b2 = kQT[n][1][b1];
        int a3 = a2 ^ b2, b3 = (a2 ^ ror4(b2) ^ (8 * a2)) & 15;
        q[n][x] = uint8_t(kQT[n][3][b3] << 4 | kQT[n][2][a3]);
      }
    for (int j = 0; j < 4; ++j)
      for (int x = 0; x < 256; ++x) {
        uint32_t w = 0;
        // Row i of the product goes to byte i, so XORing one entry from each of the four columns
        // yields a whole matrix product.
        for (int i = 0; i < 4; ++i) w |= uint32_t(GFMul(kMDS[i][j], uint8_t(x), 0x169)) << (8 * i);
        mds[j][x] = w;
      }
  }
};

const TwofishTables& T() {
  static const TwofishTables t;
  return t;
}

inline uint8_t B(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

// Byte j of the S-box chain of h for a list of k key words (L[0] applied last).
inline uint8_t HByte(int j, uint8_t y, const uint32_t* L, int k) {
  const auto& q = T().q;
  // Which q each stage applies to byte j, from the first stage (k = 4) to the last.
  static const uint8_t order[5][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
  if (k == 4) y = q[order[0][j]][y] ^ B(L[3], j);
  if (k >= 3) y = q[order[1][j]][y] ^ B(L[2], j);
  y = q[order[2][j]][y] ^ B(L[1], j);
  y = q[order[3][j]][y] ^ B(L[0], j);
  return q[order[4][j]][y];
}

uint32_t H(uint32_t x, const uint32_t* L, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) z ^= T().mds[j][HByte(j, B(x, j), L, k)];
  return z;
}

// The copy allows p to be unaligned. The bytes are taken in the machine's own order, so the word
// is little-endian only where the machine is.
inline uint32_t LoadLE(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

const uint8_t kTwofishTest[32] = {0xA5, 0x53, 0x57, 0x03, 0xEF, 0x33, 0x48, 0x79, 0x9F, 0x22, 0xB4,
                                  0x54, 0x97, 0x05, 0x84, 0x19, 0x87, 0xBD, 0x83, 0x1C, 0x4D, 0xAE,
                                  0x12, 0x13, 0x60, 0x7C, 0x7C, 0xD1, 0x98, 0x45, 0x02, 0x19};

// The key material is 40 subkeys and four tables of 256 words, 4256 bytes in all.
constexpr TCipherContext kTwofishContext{16, 32, int(sizeof(uint32_t) * (40 + 4 * 256))};

}  // namespace

TCipherClass TCipher_Twofish::Class() {
  static const TCipherMeta m{"TCipher_Twofish",
                             [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_Twofish>()); },
                             kTwofishContext, kTwofishTest};
  return &m;
}

TCipher_Twofish::TCipher_Twofish() : TCipher(kTwofishContext, &FKey) { Protect(); }

void TCipher_Twofish::Init(const void* Key, int Size, const void* IVector) {
  Size = InitBegin(Size);
  Schedule(Key, Size, false);
  InitEnd(IVector);
}

// Keys the cipher with the published subkey rule instead of the library's and passes no vector;
// blocks then go through the same Encode and Decode.
void TCipher_Twofish::InitPublished(const void* Key, int Size) {
  Size = InitBegin(Size);
  Schedule(Key, Size, true);
  InitEnd(nullptr);
}

void TCipher_Twofish::Schedule(const void* Key, int Size, bool Published) {
  uint8_t key[32] = {};
  std::memcpy(key, Key, size_t(Size));
  // The size is rounded up to 16, 24 or 32 bytes, with zeros at the end: 20 bytes give n = 24 and
  // k = 3.
  const int n = Size <= 16 ? 16 : Size <= 24 ? 24 : 32;
  const int k = n / 8;
  uint32_t me[4], mo[4], s[4];
  for (int i = 0; i < k; ++i) {
    // Every 8-byte group supplies an even word, an odd word and, through the RS matrix, one S-box
    // word.
    me[i] = LoadLE(key + 8 * i);
    mo[i] = LoadLE(key + 8 * i + 4);
    uint32_t w = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t v = 0;
      for (int c = 0; c < 8; ++c) v ^= GFMul(kRS[r][c], key[8 * i + c], 0x14D);
      w |= uint32_t(v) << (8 * r);
    }
    s[k - 1 - i] = w;  // the S-box key words are used in reverse order
  }
  for (int i = 0; i < 20; ++i) {
    // The multiplication repeats the index in all four bytes. The largest index is 39, so no byte
    // carries into the next.
    const uint32_t a = H(uint32_t(2 * i) * 0x01010101u, me, k);
    const uint32_t b = ROL(H(uint32_t(2 * i + 1) * 0x01010101u, mo, k), 8);
    FKey.K[2 * i] = a + b;
    // Only the odd subkey depends on the rule: with b = 4 the published rule adds 8 to a and the
    // library's adds 2. The sums wrap at 32 bits.
    FKey.K[2 * i + 1] = ROL(Published ? a + 2 * b : a + (b >> 1), 9);
  }
  // The whole chain and the matrix are worked out here for each byte value, so a round needs only
  // four lookups per word instead of running HByte.
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x) FKey.S[j][x] = T().mds[j][HByte(j, uint8_t(x), s, k)];
  std::memset(key, 0, sizeof key);
}

#define TF_G0(x) (FKey.S[0][B(x, 0)] ^ FKey.S[1][B(x, 1)] ^ FKey.S[2][B(x, 2)] ^ FKey.S[3][B(x, 3)])
// Gives the same result as TF_G0 on x rotated left by 8 bits, without doing the rotation.
#define TF_G1(x) (FKey.S[0][B(x, 3)] ^ FKey.S[1][B(x, 0)] ^ FKey.S[2][B(x, 1)] ^ FKey.S[3][B(x, 2)])

void TCipher_Twofish::Encode(void* Data) {
  uint8_t* p = static_cast<uint8_t*>(Data);
  uint32_t r[4];
  // Subkeys 0 to 3 whiten the input, 4 to 7 the output, and the rounds use 8 to 39, two each.
  for (int i = 0; i < 4; ++i) r[i] = LoadLE(p + 4 * i) ^ FKey.K[i];
  for (int round = 0; round < 16; ++round) {
    const uint32_t t0 = TF_G0(r[0]);
    const uint32_t t1 = TF_G1(r[1]);
    const uint32_t f0 = t0 + t1 + FKey.K[2 * round + 8];
    const uint32_t f1 = t0 + 2 * t1 + FKey.K[2 * round + 9];
    const uint32_t n2 = ROR(r[2] ^ f0, 1);
    const uint32_t n3 = ROL(r[3], 1) ^ f1;
    // The old r[0] and r[1] must move to the other half before the new words replace them.
    r[2] = r[0], r[3] = r[1], r[0] = n2, r[1] = n3;
  }
  // Picking r[2] and r[3] first cancels the exchange made at the end of the last round.
  const uint32_t out[4] = {r[2] ^ FKey.K[4], r[3] ^ FKey.K[5], r[0] ^ FKey.K[6], r[1] ^ FKey.K[7]};
  std::memcpy(p, out, 16);
}

void TCipher_Twofish::Decode(void* Data) {
  uint8_t* p = static_cast<uint8_t*>(Data);
  uint32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = LoadLE(p + 4 * i);
  // Removes the output whitening and puts the words back where the last round of Encode left them.
  uint32_t r[4] = {c[2] ^ FKey.K[6], c[3] ^ FKey.K[7], c[0] ^ FKey.K[4], c[1] ^ FKey.K[5]};
  for (int round = 15; round >= 0; --round) {
    // r holds (R2', R3', R0, R1) of this round.
    const uint32_t t0 = TF_G0(r[2]);
    const uint32_t t1 = TF_G1(r[3]);
    // R0 and R1 passed through the round unchanged, so f0 and f1 come out as they did in Encode
    // and the round function needs no inverse.
    const uint32_t f0 = t0 + t1 + FKey.K[2 * round + 8];
    const uint32_t f1 = t0 + 2 * t1 + FKey.K[2 * round + 9];
    // Encode XORs f0 and then rotates right, so here the rotation is undone first; for the other
    // word it rotates before the XOR, so the next line takes the opposite order.
    const uint32_t o2 = ROL(r[0], 1) ^ f0;
    const uint32_t o3 = ROR(r[1] ^ f1, 1);
    r[0] = r[2], r[1] = r[3], r[2] = o2, r[3] = o3;
  }
  for (int i = 0; i < 4; ++i) r[i] ^= FKey.K[i];
  std::memcpy(p, r, 16);
}

#undef TF_G0
#undef TF_G1
