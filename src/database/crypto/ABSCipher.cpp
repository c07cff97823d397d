// TCipher: key set-up, the chaining modes and the self test shared by all block ciphers.
#include "database/crypto/ABSCipher.h"

#include <algorithm>
#include <cstring>

// One switch for the whole process, read by InitBegin at each key set-up; SelfTest turns it off
// for a moment and puts the old value back.
bool CheckCipherKeySize = false;

// Without a password the instance comes back unkeyed, and coding with it raises until Init or
// InitKey has run.
std::shared_ptr<TCipher> TCipher::Create(TCipherClass Class, const QByteArray* Password,
                                         std::shared_ptr<TProtection> AProtection) {
  std::shared_ptr<TCipher> c = Class->New();
  c->SetProtection(std::move(AProtection));
  if (Password) c->InitKey(*Password, nullptr);
  return c;
}

// User points to the key schedule inside the derived object, UserSize bytes long, which Protect
// overwrites through it. BufSize must not exceed MaxBufSize, the fixed length of the three block
// arrays.
TCipher::TCipher(const TCipherContext& Context, void* User)
    : FHashClass(THash_RipeMD256::Class()),
      FKeySize(Context.KeySize),
      FBufSize(Context.BufSize),
      FUserSize(Context.UserSize),
      FUser(User) {
  // Derived classes call Protect once their key-schedule area exists.
}

TCipher::~TCipher() {
  std::memset(FBuffer, 0, sizeof FBuffer);
  std::memset(FVector, 0, sizeof FVector);
  std::memset(FFeedback, 0, sizeof FFeedback);
  if (FUser) std::memset(FUser, 0, size_t(FUserSize));
}

// Index is a bit number, not a mask: index 0 is the value 1 that HasHashKey tests, index 1 the
// value 2 that Initialized tests.
void TCipher::SetFlag(int Index, bool Value) {
  const uint8_t bit = uint8_t(1u << Index);
  FFlags = Value ? uint8_t(FFlags | bit) : uint8_t(FFlags & ~bit);
}

void TCipher::Protect() {
  SetFlag(0, false);
  SetFlag(1, false);
  // A fixed sequence of fills; after it the vector holds FF bytes, which the key set-up of the
  // database layer relies on as its initial vector.
  for (uint8_t v : {uint8_t(0xAA), uint8_t(0x55), uint8_t(0xFF)}) {
    std::memset(FVector, v, size_t(FBufSize));
    std::memset(FFeedback, v, size_t(FBufSize));
  }
  // The work block and the key schedule end as zeros, unlike the vector and the feedback.
  for (uint8_t v : {uint8_t(0xAA), uint8_t(0x55), uint8_t(0x00)}) {
    std::memset(FBuffer, v, size_t(FBufSize));
    if (FUser) std::memset(FUser, v, size_t(FUserSize));
  }
}

// The hash object is made at first use and kept, so further InitKey calls reuse it.
THash* TCipher::Hash() {
  if (!FHash) FHash = FHashClass->New(nullptr);
  return FHash.get();
}

// A changed class drops the old hash object and Hash makes the new one later. A key already set up
// stays as it is; only the next InitKey is affected.
void TCipher::SetHashClass(THashClass Value) {
  if (!Value) Value = THash_RipeMD256::Class();
  if (Value != FHashClass) {
    FHash.reset();
    FHashClass = Value;
  }
}

// The wipe comes before the length check, so a set-up that raises leaves the cipher uninitialized
// instead of holding its former key. Otherwise a key of 40 bytes for a KeySize of 32 is used by
// its first 32 bytes, and a negative size counts as 0.
int TCipher::InitBegin(int Size) {
  SetFlag(1, false);
  Protect();
  if (Size < 0) Size = 0;
  if (Size > FKeySize) {
    if (CheckCipherKeySize)
      throw ECipherException(QString("Length from Encryptionkey is invalid.\r\nKeysize for %1 must be to %2-%3 bytes")
                                 .arg(QString::fromLatin1(ClassName()))
                                 .arg(0)
                                 .arg(FKeySize),
                             2);
    Size = FKeySize;
  }
  return Size;
}

// Must come after the key schedule is complete, because the branch without a vector already
// encrypts with it. A given vector must have FBufSize bytes.
void TCipher::InitEnd(const void* IVector) {
  if (IVector) {
    // memmove: the database layer passes the cipher's own vector.
    std::memmove(FVector, IVector, size_t(FBufSize));
  } else {
    // The vector still holds the FF bytes left by Protect, so this turns it into their encryption
    // under the new key.
    Encode(FVector);
  }
  std::memcpy(FFeedback, FVector, size_t(FBufSize));
  // Set last, so that the cipher counts as ready only once key, vector and feedback all fit
  // together.
  SetFlag(1, true);
}

void TCipher::Done() {
  // Different contents mean that data was coded since the last rewind. The test also protects a
  // MAC: a second Done finds both equal and leaves the value in FBuffer alone.
  if (std::memcmp(FFeedback, FVector, size_t(FBufSize)) != 0) {
    std::memcpy(FBuffer, FFeedback, size_t(FBufSize));
    std::memcpy(FFeedback, FVector, size_t(FBufSize));
  }
}

void TCipher::InitKey(const QByteArray& Key, const void* IVector) {
  THash* h = Hash();
  h->Init();
  h->Calc(Key.constData(), int(Key.size()));
  h->Done();
  // The shorter of the two decides: a 32-byte digest keys a cipher with KeySize 16 by its first 16
  // bytes, and one with KeySize 56 by all 32.
  const int n = std::min(h->DigestKeySize(), FKeySize);
  Init(h->DigestKey(), n, IVector);
  // The plain digest does not stay in memory.
  EncodeBuffer(h->DigestKey(), h->DigestKey(), h->DigestKeySize());
  // Coding the digest moved the feedback on. Without this rewind the first data would be chained
  // to the digest instead of starting from the vector.
  Done();
  // Set after Init, since Protect clears this flag during a key set-up.
  SetFlag(0, true);
}

void TCipher::CheckInitialized() const {
  if (!Initialized())
    throw ECipherException(QString("%1 is not initialized call Init() or InitKey() before.")
                               .arg(QString::fromLatin1(ClassName())),
                           3);
}

void TCipher::CodeInit(TPAction Action) {
  CheckInitialized();
  if (Action == paWipe) RndXORBuffer(RndTimeSeed(), FFeedback, FBufSize);
  // paCalc keeps the running feedback, so a calculation can continue from it; other actions,
  // wiping apart, start again from the vector.
  if (Action != paCalc && Action != paWipe) Done();
  TProtection::CodeInit(Action);
}

// Mirrors CodeInit in reverse order. After a wipe the feedback stays altered until the next Done,
// which CodeInit calls for encoding and decoding.
void TCipher::CodeDone(TPAction Action) {
  TProtection::CodeDone(Action);
  if (Action == paWipe) RndXORBuffer(RndTimeSeed(), FFeedback, FBufSize);
  if (Action != paCalc && Action != paWipe) Done();
}

// The order of the layers is what makes decoding undo encoding: the linked protection works first
// and the cipher second when encoding, so the cipher must be taken off first when decoding.
void TCipher::CodeBuf(void* Buffer, int BufferSize, TPAction Action) {
  if (Action == paDecode) {
    if (HasAction(Action)) DecodeBuffer(Buffer, Buffer, BufferSize);
    TProtection::CodeBuf(Buffer, BufferSize, Action);
  } else {
    TProtection::CodeBuf(Buffer, BufferSize, Action);
    if (HasAction(Action)) EncodeBuffer(Buffer, Buffer, BufferSize);
  }
}

namespace {

// Each byte is read before it is written, so d may be the same block as a or b; the chaining code
// relies on that.
inline void Xor(const uint8_t* a, const uint8_t* b, int n, uint8_t* d) {
  for (int i = 0; i < n; ++i) d[i] = a[i] ^ b[i];
}

// Shifts the feedback one byte to the left and appends b.
inline void ShiftIn(uint8_t* f, int bs, uint8_t b) {
  std::memmove(f, f + 1, size_t(bs - 1));
  f[bs - 1] = b;
}

}  // namespace

// Source and Dest may be the same buffer, and the output is as long as the input. The feedback
// carries over between calls: in CBC and CTS a stream may be split only at block borders to give
// the same result, in CFB and OFB anywhere. MAC modes leave Dest unwritten.
void TCipher::EncodeBuffer(const void* Source, void* Dest, int DataSize) {
  CheckInitialized();
  if (DataSize <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(Source);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  const int bs = FBufSize;
  uint8_t* F = FFeedback;
  uint8_t* B = FBuffer;
  uint8_t t[MaxBufSize];
  int i = 0;
  switch (FMode) {
    case cmCTS:
    case cmCBC:
    case cmCTSMAC:
    case cmCBCMAC: {
      const bool mac = FMode == cmCTSMAC || FMode == cmCBCMAC;
      const bool cts = FMode == cmCTS || FMode == cmCTSMAC;
      for (; i + bs <= DataSize; i += bs) {
        Xor(s + i, F, bs, t);
        Encode(t);
        // CBC chains on the ciphertext block alone, CTS on that block xored with the previous
        // feedback.
        if (cts)
          Xor(t, F, bs, F);
        else
          std::memcpy(F, t, size_t(bs));
        if (!mac) std::memcpy(d + i, t, size_t(bs));
      }
      // With 16-byte blocks, 20 bytes make one full block and a tail of 4, which uses the first 4
      // bytes of E(F).
      if (i < DataSize) {
        // A final partial block is xored with E(F), and F moves on by it.
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        if (!mac) Xor(s + i, B, DataSize - i, d + i);
        Xor(B, F, bs, F);
      }
      break;
    }
    case cmCFB:
    case cmCFBMAC:
      // Every byte costs one block encryption, of which only the first byte is used.
      for (; i < DataSize; ++i) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        const uint8_t c = s[i] ^ B[0];
        ShiftIn(F, bs, c);
        if (FMode == cmCFB) d[i] = c;
      }
      break;
    case cmOFB:
      for (; i < DataSize; ++i) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        d[i] = s[i] ^ B[0];
        // The key stream byte is fed back, not the data, so decoding runs the same steps.
        ShiftIn(F, bs, B[0]);
      }
      break;
    case cmECB:
      for (; i + bs <= DataSize; i += bs) {
        std::memcpy(t, s + i, size_t(bs));
        Encode(t);
        std::memcpy(d + i, t, size_t(bs));
      }
      // The tail uses E(F) as in the chained modes, but F does not move.
      if (i < DataSize) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        Xor(s + i, B, DataSize - i, d + i);
      }
      break;
  }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, int DataSize) {
  CheckInitialized();
  if (DataSize <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(Source);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  const int bs = FBufSize;
  uint8_t* F = FFeedback;
  uint8_t* B = FBuffer;
  uint8_t t[MaxBufSize];
  uint8_t c[MaxBufSize];
  int i = 0;
  switch (FMode) {
    case cmCTSMAC:
    case cmCBCMAC:
    case cmCFBMAC:
      // A MAC is calculated alike in both directions, so there is nothing to invert.
      EncodeBuffer(Source, Dest, DataSize);
      break;
    case cmCTS:
    case cmCBC:
      for (; i + bs <= DataSize; i += bs) {
        // The ciphertext is saved first, because an in-place call overwrites it before it is
        // needed for the feedback.
        std::memcpy(c, s + i, size_t(bs));
        std::memcpy(t, c, size_t(bs));
        Decode(t);
        Xor(t, F, bs, d + i);
        if (FMode == cmCTS)
          Xor(c, F, bs, F);
        else
          std::memcpy(F, c, size_t(bs));
      }
      if (i < DataSize) {
        std::memcpy(B, F, size_t(bs));
        // Encode is right here: the tail was xored with E(F), and xoring with the same bytes again
        // restores it.
        Encode(B);
        Xor(s + i, B, DataSize - i, d + i);
        Xor(B, F, bs, F);
      }
      break;
    case cmCFB:
      for (; i < DataSize; ++i) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        // Kept because d[i] may overwrite it, and the feedback needs the ciphertext byte.
        const uint8_t ch = s[i];
        d[i] = ch ^ B[0];
        ShiftIn(F, bs, ch);
      }
      break;
    case cmOFB:
      for (; i < DataSize; ++i) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        d[i] = s[i] ^ B[0];
        ShiftIn(F, bs, B[0]);
      }
      break;
    case cmECB:
      for (; i + bs <= DataSize; i += bs) {
        std::memcpy(t, s + i, size_t(bs));
        Decode(t);
        std::memcpy(d + i, t, size_t(bs));
      }
      if (i < DataSize) {
        std::memcpy(B, F, size_t(bs));
        Encode(B);
        Xor(s + i, B, DataSize - i, d + i);
      }
      break;
  }
}

bool TCipher::SelfTest(TCipherClass Class) {
  std::shared_ptr<TCipher> c = Class->New();
  c->SetMode(cmCTS);
  const bool savedCheck = CheckCipherKeySize;
  CheckCipherKeySize = false;
  // The class name itself serves as the key, cut to the cipher's key size.
  const int keyLen = std::min<int>(int(std::strlen(Class->ClassName)), Class->Context.KeySize);
  try {
    c->Init(Class->ClassName, keyLen, nullptr);
  } catch (...) {
    CheckCipherKeySize = savedCheck;
    throw;
  }
  CheckCipherKeySize = savedCheck;
  // The input is 32 bytes: two full blocks for a 16-byte cipher, but one block and a tail of 8 for
  // a 24-byte cipher, which tests the partial-block path too.
  uint8_t buf[sizeof SelfTestInput];
  c->EncodeBuffer(SelfTestInput, buf, sizeof buf);
  bool ok = std::memcmp(buf, Class->TestVector, sizeof buf) == 0;
  // Decoding must start from the same vector as encoding did.
  c->Done();
  c->DecodeBuffer(buf, buf, sizeof buf);
  ok = ok && std::memcmp(buf, SelfTestInput, sizeof buf) == 0;
  return ok;
}
