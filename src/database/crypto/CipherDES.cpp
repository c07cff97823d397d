// DES, triple DES and the 24-byte-block triple DES.
#include <cstring>

#include "database/crypto/ABSCipher.h"

namespace {

// The tables of the DES standard; bit 1 is the most significant bit. The initial permutation and
// the expansion are done by shifts and rotations below.
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The entries skip 8, 16 and so on up to 64, the lowest bit of each key byte, so keys that differ
// only in those bits give the same schedule. The first 28 entries fill the C half and the last 28
// the D half.
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries stay within 1 to 28 and the others within 29 to 56, so subkey pieces 0 to 3
// draw on C alone and pieces 4 to 7 on D alone.
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so both 28-bit halves are back at their starting position after the
// last round.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 values laid end to end, so an entry is found at row * 16 + col.
const uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5, 0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9,  7,  5,  10, 6,  1, 13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9, 3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2, 7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Table entries count from 1 at the top of an inBits-wide value, which must sit in the low bits of
// in. With inBits 64, entry 57 gives a shift of 7, the top bit of the last key byte. The first
// table entry ends up as the highest bit of the result.
uint64_t Permute(uint64_t in, int inBits, const uint8_t* table, int outBits) {
  uint64_t out = 0;
  for (int i = 0; i < outBits; ++i) out = out << 1 | ((in >> (inBits - table[i])) & 1);
  return out;
}

// The S-boxes combined with the permutation P, built once from the standard's tables.
struct DesTables {
  // P moves each bit to a place of its own, so the entries of different boxes never share a bit
  // and F can join them with OR.
  uint32_t SP[8][64];
  DesTables() {
    for (int s = 0; s < 8; ++s)
      for (int v = 0; v < 64; ++v) {
        // The outer two bits of the 6-bit input choose the row and the inner four the column. For
        // v = 39 (100111) the row is 3 and the column 3, so the first box yields entry 51, which
        // is 2.
        const int row = (v >> 4 & 2) | (v & 1);
        const int col = v >> 1 & 15;
        // Box 0 goes to the top four bits and box 7 to the lowest four, the order in which P
        // numbers its input.
        const uint64_t out = uint64_t(kS[s][row * 16 + col]) << (28 - 4 * s);
        SP[s][v] = uint32_t(Permute(out, 32, kP, 32));
      }
  }
};

// The tables are built on the first call; C++ guarantees that this happens once even when several
// threads arrive together.
const DesTables& Tables() {
  static const DesTables t;
  return t;
}

// One swap-move step: exchanges the bits of a selected by mask (after shifting by n) with b.
inline void SwapMove(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  // w marks the places where the two bit groups differ, and flipping those places in both words
  // exchanges them. With n = 4, mask 0x0F, a = 0xA0 and b = 0x05, w is 0x0F, which leaves b = 0x0A
  // and a = 0x50. Doing the same step twice restores both words, which is why FinalPermutation can
  // undo InitialPermutation by reversing the order of the steps.
  const uint32_t w = ((a >> n) ^ b) & mask;
  b ^= w;
  a ^= w << n;
}

// The initial permutation on the two halves, and its inverse (the same steps backwards).
inline void InitialPermutation(uint32_t& l, uint32_t& r) {
  SwapMove(l, r, 4, 0x0F0F0F0F);
  SwapMove(l, r, 16, 0x0000FFFF);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(r, l, 8, 0x00FF00FF);
  SwapMove(l, r, 1, 0x55555555);
}
inline void FinalPermutation(uint32_t& l, uint32_t& r) {
  SwapMove(l, r, 1, 0x55555555);
  SwapMove(r, l, 8, 0x00FF00FF);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(l, r, 16, 0x0000FFFF);
  SwapMove(l, r, 4, 0x0F0F0F0F);
}

// The round function: the expansion E hands S-box i the bits 4i to 4i+5 of R (bit 0 being bit
// 32), which a rotation brings to the top; the subkey comes as eight 6-bit pieces.
inline uint32_t F(const DesTables& t, uint32_t r, const uint8_t* k) {
  uint32_t out = 0;
  // For s = 0 the rotation is 31, which puts bit 32 on top, followed by bits 1 to 5; for s = 7 it
  // is 27, giving bits 28 to 32 and then bit 1. Each subkey piece must be below 64, or the index
  // would leave the table.
  for (int s = 0; s < 8; ++s) out |= t.SP[s][(ROL(r, (4 * s + 31) & 31) >> 26) ^ k[s]];
  return out;
}

// K must have room for 16 rows of eight pieces, in encryption order; DesBlock reads the same rows
// from the end to decrypt.
void DesSchedule(const uint8_t* key8, uint8_t (*K)[8]) {
  uint64_t k = 0;
  // The first key byte becomes the most significant, to match the bit numbering of the tables.
  for (int i = 0; i < 8; ++i) k = k << 8 | key8[i];
  const uint64_t cd = Permute(k, 64, kPC1, 56);
  uint32_t c = uint32_t(cd >> 28) & 0x0FFFFFFF, d = uint32_t(cd) & 0x0FFFFFFF;
  for (int r = 0; r < 16; ++r) {
    const int s = kShifts[r];
    // This is a rotation within 28 bits: the mask drops what the left shift pushed out, and the
    // right shift brings it back at the bottom. For example, 0x8000000 rotated by 1 becomes 1. The
    // result is kept, so the shifts accumulate from round to round.
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const uint64_t k48 = Permute(uint64_t(c) << 28 | d, 56, kPC2, 48);
    // Piece 0 takes the top six bits of the 48 and piece 7 the lowest six, so piece i meets S-box
    // i in F. The mask keeps every piece in the range F needs.
    for (int i = 0; i < 8; ++i) K[r][i] = uint8_t(k48 >> (42 - 6 * i) & 63);
  }
}

// One DES block (8 bytes, in place) with the 16 subkeys, forwards or backwards.
void DesBlock(uint8_t* b, const uint8_t (*K)[8], bool decrypt) {
  const DesTables& t = Tables();
  uint32_t l = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  uint32_t r = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
  InitialPermutation(l, r);
  for (int i = 0; i < 16; ++i) {
    const uint32_t tmp = r;
    // A round changes only one half, by XOR with a function of the other, so the same loop undoes
    // itself when the subkeys come in reverse order. F never has to be inverted.
    r = l ^ F(t, r, K[decrypt ? 15 - i : i]);
    l = tmp;
  }
  // The halves are exchanged once more before the final permutation.
  FinalPermutation(r, l);
  // r went into the final permutation as the left half, so it must also be written first. The
  // bytes go out most significant first, as they were read.
  const uint32_t out[2] = {r, l};
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 4; ++i) b[4 * w + i] = uint8_t(out[w] >> (24 - 8 * i));
}

// Exchanges bytes 4 to 7 with bytes 8 to 11, so the first two DES blocks of a 24-byte block each
// get one half of the other. The third block is not touched, and a second call restores the order.
inline void SwapMiddleWords(uint8_t* b) {
  uint8_t t[4];
  std::memcpy(t, b + 4, 4);
  std::memcpy(b + 4, b + 8, 4);
  std::memcpy(b + 8, t, 4);
}

const uint8_t k1DESTest[32] = {0xAD, 0x69, 0x42, 0xBB, 0xF6, 0x68, 0x20, 0x4D, 0x53, 0xCD, 0xC7,
                               0x62, 0x13, 0x93, 0x98, 0xC0, 0x30, 0x0D, 0x85, 0x0B, 0xE2, 0xAA,
                               0x72, 0x09, 0x6F, 0xDB, 0x5F, 0x8E, 0xD3, 0xE4, 0xCF, 0x8A};
const uint8_t k3DESTest[32] = {0x07, 0x4C, 0x14, 0xF3, 0xE2, 0x2E, 0x08, 0xD9, 0x64, 0xBF, 0x6F,
                               0x82, 0xB5, 0xDF, 0xF0, 0xA2, 0x2F, 0x2D, 0x3B, 0xDB, 0x17, 0xDB,
                               0x25, 0xB6, 0xB5, 0x1E, 0xFA, 0x71, 0x37, 0x2F, 0xD1, 0x72};
const uint8_t k3TDESTest[32] = {0x0B, 0x12, 0xE4, 0x8B, 0xD9, 0xCD, 0x08, 0xBF, 0xCA, 0xAE, 0x3E,
                                0x5F, 0xF6, 0xFE, 0x13, 0xCD, 0x3F, 0x70, 0x6E, 0xCD, 0x53, 0x56,
                                0x3F, 0x5A, 0x80, 0x0F, 0x1B, 0x1E, 0xFB, 0x9A, 0x57, 0x96};

// The last number is the size of the schedule in bytes: 16 rounds of eight one-byte pieces make
// 128, and three such schedules make 384 for the two triple variants.
constexpr TCipherContext k1DESContext{8, 8, 16 * 8};
constexpr TCipherContext k3DESContext{8, 24, 48 * 8};
constexpr TCipherContext k3TDESContext{24, 24, 48 * 8};

}  // namespace

// The description is a function-local static, so every call returns the same pointer, while its
// lambda makes a new cipher object each time it is called.
TCipherClass TCipher_1DES::Class() {
  static const TCipherMeta m{"TCipher_1DES", [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_1DES>()); },
                             k1DESContext, k1DESTest};
  return &m;
}
TCipherClass TCipher_3DES::Class() {
  static const TCipherMeta m{"TCipher_3DES", [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_3DES>()); },
                             k3DESContext, k3DESTest};
  return &m;
}
TCipherClass TCipher_3TDES::Class() {
  static const TCipherMeta m{"TCipher_3TDES", [] { return std::shared_ptr<TCipher>(std::make_shared<TCipher_3TDES>()); },
                             k3TDESContext, k3TDESTest};
  return &m;
}

TCipher_1DES::TCipher_1DES() : TCipher(k1DESContext, &FKey) { Protect(); }

void TCipher_1DES::Init(const void* Key, int Size, const void* IVector) {
  // The size returned here, not the caller's, governs the copy below, and it must not exceed the 8
  // bytes of k. Bytes that a shorter key does not fill stay zero.
  Size = InitBegin(Size);
  uint8_t k[8] = {};
  std::memcpy(k, Key, size_t(Size));
  DesSchedule(k, FKey.K);
  std::memset(k, 0, sizeof k);
  InitEnd(IVector);
}

// Data must point to 8 writable bytes; the block is replaced in place. Decode differs only in the
// order of the subkeys.
void TCipher_1DES::Encode(void* Data) { DesBlock(static_cast<uint8_t*>(Data), FKey.K, false); }
void TCipher_1DES::Decode(void* Data) { DesBlock(static_cast<uint8_t*>(Data), FKey.K, true); }

TCipher_3DES::TCipher_3DES() : TCipher(k3DESContext, &FKey) { Protect(); }
// For derived classes with a context of their own. It leaves the call of Protect to the derived
// constructor.
TCipher_3DES::TCipher_3DES(const TCipherContext& Context) : TCipher(Context, &FKey) {}

void TCipher_3DES::Init(const void* Key, int Size, const void* IVector) {
  Size = InitBegin(Size);
  uint8_t k[24] = {};
  std::memcpy(k, Key, size_t(Size));
  // Each 8-byte part of the key gets its own schedule. With a Size of 16 the third part stays
  // zero; it is not filled with a repeat of the first.
  for (int i = 0; i < 3; ++i) DesSchedule(k + 8 * i, FKey.K[i]);
  std::memset(k, 0, sizeof k);
  InitEnd(IVector);
}

void TCipher_3DES::Encode(void* Data) {
  uint8_t* b = static_cast<uint8_t*>(Data);
  DesBlock(b, FKey.K[0], false);
  // The middle pass runs backwards, so with three equal key parts the first two passes cancel and
  // the result is that of single DES.
  DesBlock(b, FKey.K[1], true);
  DesBlock(b, FKey.K[2], false);
}

void TCipher_3DES::Decode(void* Data) {
  uint8_t* b = static_cast<uint8_t*>(Data);
  // The passes of Encode are undone from the last to the first, each in the opposite direction.
  DesBlock(b, FKey.K[2], true);
  DesBlock(b, FKey.K[1], false);
  DesBlock(b, FKey.K[0], true);
}

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES(k3TDESContext) { Protect(); }

void TCipher_3TDES::Encode(void* Data) {
  uint8_t* b = static_cast<uint8_t*>(Data);
  // The three schedules come from the inherited Init; each pass applies one of them to all three
  // DES blocks.
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[0], false);
  SwapMiddleWords(b);
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[1], true);
  // Puts the words back in their order before the last pass. Decode relies on a swap standing on
  // both sides of the middle pass.
  SwapMiddleWords(b);
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[2], false);
}

void TCipher_3TDES::Decode(void* Data) {
  uint8_t* b = static_cast<uint8_t*>(Data);
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[2], true);
  SwapMiddleWords(b);
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[1], false);
  SwapMiddleWords(b);
  for (int i = 0; i < 3; ++i) DesBlock(b + 8 * i, FKey.K[0], true);
}
