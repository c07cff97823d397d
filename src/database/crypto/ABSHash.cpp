// THash and the MD4 family (MD4, RIPEMD-128, RIPEMD-256).
#include <QBuffer>
#include <QFile>
#include <cstring>

#include "database/crypto/ABSCipher.h"

// Common input of SelfTest for every hash class. The expected digests below belong to exactly
// these 32 bytes, so changing one means recomputing them all.
const uint8_t SelfTestInput[32] = {
    0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5, 0xF6, 0x35, 0xA2, 0xEB, 0x3D, 0x1A, 0x5D, 0xD6,
    0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD, 0xF5, 0x60, 0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1};

// ---------------------------------------------------------------------------------------------
// THash

void THash::CodeInit(TPAction Action) {
  Init();
  // For wiping, random bytes replace the start digest, so the overwriting pattern differs between
  // runs. This has to follow Init, which would put the fixed start values back.
  if (Action == paWipe) RndXORBuffer(RndTimeSeed(), DigestKey(), DigestKeySize());
  TProtection::CodeInit(Action);
}

void THash::CodeDone(TPAction Action) {
  TProtection::CodeDone(Action);
  // After paCalc the digest is completed and left for DigestStr to read. After the other actions
  // the state is reset, so nothing of the key stream carries over into the next run.
  if (Action == paCalc)
    Done();
  else
    Init();
}

// The position of the forwarding call sets the layer order: the held protection works before this
// hash when encoding and after it when decoding, so decoding peels the layers off in reverse. An
// action that is not enabled leaves the data alone at this level but still reaches the held
// protection. A null Buffer stops both.
void THash::CodeBuf(void* Buffer, int BufferSize, TPAction Action) {
  if (!Buffer) return;
  if (Action != paDecode) TProtection::CodeBuf(Buffer, BufferSize, Action);
  if (HasAction(Action)) {
    uint8_t* p = static_cast<uint8_t*>(Buffer);
    const int ds = DigestKeySize();
    switch (Action) {
      case paCalc:
        Calc(Buffer, BufferSize);
        break;
      case paScramble:
      case paWipe:
        // Replaces each digest-sized piece by the hash of that piece. Done does not return to the
        // start values, so every piece also depends on those before it. With a 16-byte digest, 40
        // bytes are handled as 16, 16 and 8, and the last digest is cut to 8 bytes.
        for (int i = 0; i < BufferSize; i += ds) {
          const int n = std::min(ds, BufferSize - i);
          Calc(p + i, n);
          Done();
          std::memcpy(p + i, DigestKey(), size_t(n));
        }
        break;
      case paEncode:
      case paDecode:
        // A key stream from hashing the digest over and over.
        for (int i = 0; i < BufferSize; i += ds) {
          const int n = std::min(ds, BufferSize - i);
          // The digest is both the input and the running state, and the data never enters it.
          // Encoding and decoding thus produce the same stream, provided CodeInit ran first, and
          // XOR undoes itself. A short piece uses up a whole digest, so all buffers of one run
          // except the last should be multiples of the digest size.
          Calc(DigestKey(), ds);
          Done();
          XORBuffers(p + i, DigestKey(), n, p + i);
        }
        break;
    }
  }
  if (Action == paDecode) TProtection::CodeBuf(Buffer, BufferSize, Action);
}

// Meaningful after Done; before that, the words are an intermediate state that lacks the buffered
// bytes.
QByteArray THash::DigestStr(int Format) {
  return StrToFormat(reinterpret_cast<const char*>(DigestKey()), DigestKeySize(), Format);
}

QByteArray THash::CalcBuffer(THashClass Class, const void* Buffer, int BufferSize,
                             std::shared_ptr<TProtection> Protection, int Format) {
  // A fresh object per call keeps the calculation independent of any other hash in progress. Init,
  // Calc and Done are called directly, so the data does not pass through CodeBuf and its
  // forwarding to the protection.
  std::shared_ptr<THash> h = Class->New(std::move(Protection));
  h->Init();
  h->Calc(Buffer, BufferSize);
  h->Done();
  return h->DigestStr(Format);
}

QByteArray THash::CalcStream(THashClass Class, QIODevice* Stream, int StreamSize,
                             std::shared_ptr<TProtection> Protection, int Format) {
  std::shared_ptr<THash> h = Class->New(std::move(Protection));
  h->Init();
  // A null stream is treated as empty input and still gives a valid digest, that of zero bytes.
  if (Stream) {
    if (StreamSize < 0) {
      Stream->seek(0);
      StreamSize = int(Stream->size());
    }
    const int64_t total = StreamSize;
    int64_t done = 0;
    char buf[4096];
    while (StreamSize > 0) {
      const qint64 n = Stream->read(buf, std::min<qint64>(sizeof buf, StreamSize));
      if (n <= 0) break;
      // Calc keeps incomplete blocks between calls, so the digest does not depend on how much each
      // read returns.
      h->Calc(buf, int(n));
      StreamSize -= int(n);
      done += n;
      DoProgress(h.get(), done, total);
    }
  }
  h->Done();
  return h->DigestStr(Format);
}

QByteArray THash::CalcString(THashClass Class, const QByteArray& Data,
                             std::shared_ptr<TProtection> Protection, int Format) {
  return CalcBuffer(Class, Data.constData(), int(Data.size()), std::move(Protection), Format);
}

QByteArray THash::CalcFile(THashClass Class, const QString& FileName,
                           std::shared_ptr<TProtection> Protection, int Format) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EQIROError(QString("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
  return CalcStream(Class, &f, -1, std::move(Protection), Format);
}

bool THash::SelfTest(THashClass Class) {
  // Format 1 copies the digest unchanged, so it can be compared as raw bytes. The size is checked
  // first to keep memcmp within the digest.
  const QByteArray digest = CalcBuffer(Class, SelfTestInput, sizeof SelfTestInput, nullptr, 1);
  return digest.size() == Class->DigestSize &&
         std::memcmp(digest.constData(), Class->TestVector, size_t(Class->DigestSize)) == 0;
}

// ---------------------------------------------------------------------------------------------
// MD4 frame

namespace {

const uint8_t kMD4Test[16] = {0x25, 0xEA, 0xBF, 0xCC, 0x8C, 0xC9, 0x6F, 0xD9,
                              0x2D, 0xCF, 0x7E, 0xBD, 0x7F, 0x87, 0x7C, 0x7C};
const uint8_t kRipeMD128Test[16] = {0xCF, 0xA0, 0x32, 0xCF, 0xD0, 0x8F, 0x87, 0x3A,
                                    0x78, 0xDF, 0x13, 0xE7, 0xEB, 0xCD, 0x98, 0x0F};
const uint8_t kRipeMD256Test[32] = {0xC3, 0xB1, 0xD7, 0xAC, 0xA8, 0x9A, 0x47, 0x7A, 0x38, 0xD3, 0x6D,
                                    0x39, 0xEF, 0x00, 0xFB, 0x45, 0xFC, 0x4E, 0xC3, 0x1A, 0x71, 0x21,
                                    0xDB, 0x9E, 0x1C, 0x76, 0xC5, 0xDE, 0x99, 0x88, 0x18, 0xC2};

// Gives each class a plain function pointer with the same signature, so callers can create a hash
// from its metadata without knowing the type.
template <class T>
std::shared_ptr<THash> NewHash(std::shared_ptr<TProtection> p) {
  return std::make_shared<T>(std::move(p));
}

}  // namespace

THashClass THash_MD4::Class() {
  // The static lives for the whole process, so its address can be kept as the class reference. The
  // size given here must equal the length of the test vector, because SelfTest compares that many
  // bytes.
  static const THashMeta m{"THash_MD4", &NewHash<THash_MD4>, 16, kMD4Test};
  return &m;
}
THashClass THash_RipeMD128::Class() {
  static const THashMeta m{"THash_RipeMD128", &NewHash<THash_RipeMD128>, 16, kRipeMD128Test};
  return &m;
}
THashClass THash_RipeMD256::Class() {
  static const THashMeta m{"THash_RipeMD256", &NewHash<THash_RipeMD256>, 32, kRipeMD256Test};
  return &m;
}

const uint8_t* THash_MD4::TestVector() const { return kMD4Test; }
const uint8_t* THash_RipeMD128::TestVector() const { return kRipeMD128Test; }
const uint8_t* THash_RipeMD256::TestVector() const { return kRipeMD256Test; }

THash_MD4::~THash_MD4() {
  std::memset(FDigest, 0, sizeof FDigest);
  std::memset(FBuffer, 0, sizeof FBuffer);
}

void THash_MD4::Init() {
  std::memset(FBuffer, 0, sizeof FBuffer);
  std::memset(FDigest, 0, sizeof FDigest);
  FCount = 0;
  FDigest[0] = 0x67452301;
  FDigest[1] = 0xEFCDAB89;
  FDigest[2] = 0x98BADCFE;
  FDigest[3] = 0x10325476;
}

void THash_RipeMD256::Init() {
  // The base call must come first: it clears the entire digest array, including the four upper
  // words set below.
  THash_MD4::Init();
  FDigest[4] = 0x76543210;
  FDigest[5] = 0xFEDCBA98;
  FDigest[6] = 0x89ABCDEF;
  FDigest[7] = 0x01234567;
}

void THash_MD4::Calc(const void* Data, int DataSize) {
  if (DataSize <= 0 || !Data) return;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  uint32_t block[16];
  // The low six bits of the byte count tell how full FBuffer is, so no separate fill level is
  // kept. At a count of 60, ten new bytes complete the block with 4 and leave 6 buffered; the new
  // count 70 gives 6 as well.
  int index = int(FCount & 63);
  FCount += uint32_t(DataSize);
  if (index) {
    const int n = std::min(64 - index, DataSize);
    std::memcpy(FBuffer + index, p, size_t(n));
    p += n;
    DataSize -= n;
    // The block is still incomplete and all input has been used, so transforming now would hash
    // bytes that have not arrived.
    if (index + n < 64) return;
    std::memcpy(block, FBuffer, 64);
    Transform(block);
  }
  for (; DataSize >= 64; p += 64, DataSize -= 64) {
    // Copying gives Transform aligned words whatever the address of the data. They are in host
    // byte order, which matches MD4's little-endian words on a little-endian machine.
    std::memcpy(block, p, 64);
    Transform(block);
  }
  if (DataSize > 0) std::memcpy(FBuffer, p, size_t(DataSize));
}

// Appends a 0x80 byte, zeros and the 8-byte bit length, so that the total is a multiple of 64 and
// the last block gets transformed. The result stays in FDigest.
void THash_MD4::Done() {
  // The length comes from a 32-bit byte count: its upper half is always 0.
  const uint32_t count = FCount;
  uint8_t pad[72] = {0x80};
  const int index = int(count & 63);
  // Pads to 56 modulo 64, leaving 8 bytes for the length. At index 55 one byte is enough; at 56 a
  // full 64 are needed, since at least the 0x80 must fit; at 60 it is 60, which ends at 120 in a
  // second block. The result is between 1 and 64, within pad.
  const int padLen = index < 56 ? 56 - index : 120 - index;
  Calc(pad, padLen);
  uint8_t len[8] = {};
  // Uses the count saved before padding, because Calc has already added the padding to FCount.
  const uint32_t bits = count << 3;
  std::memcpy(len, &bits, 4);
  Calc(len, 8);
  // Later Calc calls continue from this digest, as the hash key stream expects.
  std::memset(FBuffer, 0, sizeof FBuffer);
  // A count of 0 makes the next Calc start at the beginning of a block; otherwise it would append
  // behind the padding.
  FCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Compression functions

void THash_MD4::Transform(const uint32_t* X) {
  uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
  auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static const int s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
  // Message word order of rounds two and three. Round two walks the block as a 4 by 4 grid by
  // columns: words 0, 4, 8, 12, then 1, 5, 9, 13.
  static const int o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = ROL(a + F(b, c, d) + X[i], s1[i & 3]);
    // The order matters: every old value is read before it is overwritten, and b receives the new
    // result last.
    a = d, d = c, c = b, b = t;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = ROL(a + G(b, c, d) + X[o2[i]] + 0x5A827999u, s2[i & 3]);
    a = d, d = c, c = b, b = t;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = ROL(a + H(b, c, d) + X[o3[i]] + 0x6ED9EBA1u, s3[i & 3]);
    a = d, d = c, c = b, b = t;
  }
  // Adding the previous digest makes each block depend on all earlier ones and keeps the step
  // function from being simply run backwards.
  FDigest[0] += a;
  FDigest[1] += b;
  FDigest[2] += c;
  FDigest[3] += d;
}

namespace {

// Word order and rotations of the four rounds of both RIPEMD lines.
const uint8_t RL[64] = {0, 1, 2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
                        7, 4, 13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
                        3, 10, 14, 4, 9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,
                        1, 9, 11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2};
const uint8_t RR[64] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                        6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                        15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                        8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
// Rotation counts, indexed by the same step number as the word tables above. Step 16, the first of
// the second left round, takes word RL[16] = 7 and rotates by SL[16] = 7; on the right it is word
// 6 and 9 bits.
const uint8_t SL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                        7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                        11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                        11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
const uint8_t SR[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                        9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                        9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                        15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
// Indexed by round. The zero entries mean that the first left round and the last right round add
// no constant.
const uint32_t KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
const uint32_t KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

inline uint32_t RF(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

// One round (16 steps) of each line; the right line uses the functions in reverse order.
inline void RipeRound(int round, const uint32_t* X, uint32_t* l, uint32_t* r) {
  for (int j = round * 16; j < round * 16 + 16; ++j) {
    // l[0] is the register being replaced. Its new value goes to l[1] while the others move up one
    // place, so after 16 steps they are back in their original positions.
    uint32_t t = ROL(l[0] + RF(round, l[1], l[2], l[3]) + X[RL[j]] + KL[round], SL[j]);
    l[0] = l[3], l[3] = l[2], l[2] = l[1], l[1] = t;
    t = ROL(r[0] + RF(3 - round, r[1], r[2], r[3]) + X[RR[j]] + KR[round], SR[j]);
    r[0] = r[3], r[3] = r[2], r[2] = r[1], r[1] = t;
  }
}

}  // namespace

// Both lines start from the same four digest words and run independently through the four rounds;
// they meet in the final additions.
void THash_RipeMD128::Transform(const uint32_t* X) {
  uint32_t l[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  uint32_t r[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  for (int round = 0; round < 4; ++round) RipeRound(round, X, l, r);
  // Each new word adds a neighbouring old digest word to one register from each line. Word 0 waits
  // in t because the old FDigest[0] is still needed for word 3; the statements between them read
  // each old word before replacing it.
  const uint32_t t = FDigest[1] + l[2] + r[3];
  FDigest[1] = FDigest[2] + l[3] + r[0];
  FDigest[2] = FDigest[3] + l[0] + r[1];
  FDigest[3] = FDigest[0] + l[1] + r[2];
  FDigest[0] = t;
}

// Here the two lines have separate halves of the eight-word digest, and each half is updated from
// its own line at the end. The register exchange is the one place where the halves mix; without it
// the result would be two unrelated 128-bit hashes.
void THash_RipeMD256::Transform(const uint32_t* X) {
  uint32_t l[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
  uint32_t r[4] = {FDigest[4], FDigest[5], FDigest[6], FDigest[7]};
  // After each round one register changes lines: A, then B, C and D.
  for (int round = 0; round < 4; ++round) {
    RipeRound(round, X, l, r);
    std::swap(l[round], r[round]);
  }
  for (int i = 0; i < 4; ++i) {
    FDigest[i] += l[i];
    FDigest[4 + i] += r[i];
  }
}
