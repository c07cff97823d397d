#pragma once
// Hashes and block ciphers of the cipher library. Protected databases depend on the exact
// transformation of TCipher's modes and key set-up, including where a cipher here departs from
// its published definition (the 24-byte-block triple DES and the Twofish subkeys).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "database/crypto/ABSDecUtil.h"

class THash;
class TCipher;

/// A class reference for a hash: what the library needs to know of a hash class without an
/// instance of it.
struct THashMeta {
  const char* ClassName;
  std::shared_ptr<THash> (*New)(std::shared_ptr<TProtection> AProtection);
  int DigestSize;
  const uint8_t* TestVector;
};
using THashClass = const THashMeta*;

/// The 32-byte input that the self tests of hashes and ciphers code.
extern const uint8_t SelfTestInput[32];

class THash : public TProtection {
 public:
  using TProtection::TProtection;

  void CodeInit(TPAction Action) override;
  void CodeDone(TPAction Action) override;
  void CodeBuf(void* Buffer, int BufferSize, TPAction Action) override;

  virtual const uint8_t* TestVector() const = 0;
  virtual void Init() = 0;
  /// Adds DataSize bytes; a size of 0 or less does nothing.
  virtual void Calc(const void* Data, int DataSize) = 0;
  virtual void Done() = 0;
  virtual uint8_t* DigestKey() = 0;
  virtual int DigestKeySize() const = 0;

  /// The current digest as text in Format.
  QByteArray DigestStr(int Format);

  static QByteArray CalcBuffer(THashClass Class, const void* Buffer, int BufferSize,
                               std::shared_ptr<TProtection> Protection = nullptr, int Format = -1);
  /// StreamSize below 0: the whole stream from position 0.
  static QByteArray CalcStream(THashClass Class, QIODevice* Stream, int StreamSize,
                               std::shared_ptr<TProtection> Protection = nullptr, int Format = -1);
  static QByteArray CalcString(THashClass Class, const QByteArray& Data,
                               std::shared_ptr<TProtection> Protection = nullptr, int Format = -1);
  static QByteArray CalcFile(THashClass Class, const QString& FileName,
                             std::shared_ptr<TProtection> Protection = nullptr, int Format = -1);
  static bool SelfTest(THashClass Class);
};

/// MD4 and the hashes that share its padding, length and block handling.
class THash_MD4 : public THash {
 public:
  static THashClass Class();
  explicit THash_MD4(std::shared_ptr<TProtection> AProtection = nullptr) : THash(std::move(AProtection)) {}
  ~THash_MD4() override;
  const char* ClassName() const override { return "THash_MD4"; }
  const uint8_t* TestVector() const override;
  void Init() override;
  void Calc(const void* Data, int DataSize) override;
  void Done() override;
  uint8_t* DigestKey() override { return reinterpret_cast<uint8_t*>(FDigest); }
  int DigestKeySize() const override { return 16; }

 protected:
  /// Compresses one 64-byte block into FDigest.
  virtual void Transform(const uint32_t* Block);

  uint8_t FBuffer[64] = {};
  uint32_t FCount = 0;
  uint32_t FDigest[10] = {};
};

class THash_RipeMD128 : public THash_MD4 {
 public:
  static THashClass Class();
  using THash_MD4::THash_MD4;
  const char* ClassName() const override { return "THash_RipeMD128"; }
  const uint8_t* TestVector() const override;

 protected:
  void Transform(const uint32_t* Block) override;
};

class THash_RipeMD256 : public THash_MD4 {
 public:
  static THashClass Class();
  using THash_MD4::THash_MD4;
  const char* ClassName() const override { return "THash_RipeMD256"; }
  const uint8_t* TestVector() const override;
  void Init() override;
  int DigestKeySize() const override { return 32; }

 protected:
  void Transform(const uint32_t* Block) override;
};

// ---------------------------------------------------------------------------------------------
// Block ciphers

enum TCipherMode : uint8_t {
  cmCTS = 0,
  cmCBC = 1,
  cmCFB = 2,
  cmOFB = 3,
  cmECB = 4,
  cmCTSMAC = 5,
  cmCBCMAC = 6,
  cmCFBMAC = 7,
};

class ECipherException : public EQIROError {
 public:
  ECipherException(const QString& message, int errorCode) : EQIROError(message), ErrorCode(errorCode) {}
  int ErrorCode;
};

/// Block length, maximum key length and key-schedule size of a cipher class, in bytes.
struct TCipherContext {
  int BufSize;
  int KeySize;
  int UserSize;
};

struct TCipherMeta {
  const char* ClassName;
  std::shared_ptr<TCipher> (*New)();
  TCipherContext Context;
  const uint8_t* TestVector;
};
using TCipherClass = const TCipherMeta*;

/// Whether over-long keys raise (on) or are cut to KeySize (off, as the library is built).
extern bool CheckCipherKeySize;

class TCipher : public TProtection {
 public:
  static constexpr int MaxBufSize = 24;

  /// Creates an instance of Class; with a password it is keyed by InitKey(Password, nullptr).
  static std::shared_ptr<TCipher> Create(TCipherClass Class, const QByteArray* Password = nullptr,
                                         std::shared_ptr<TProtection> AProtection = nullptr);
  ~TCipher() override;

  void CodeInit(TPAction Action) override;
  void CodeDone(TPAction Action) override;
  void CodeBuf(void* Buffer, int BufferSize, TPAction Action) override;

  virtual TCipherClass ClassRef() const = 0;
  /// One block in place.
  virtual void Encode(void* Data) = 0;
  virtual void Decode(void* Data) = 0;
  /// Keys the cipher from Size key bytes; IVector nullptr makes the vector E(FF...FF).
  virtual void Init(const void* Key, int Size, const void* IVector) = 0;
  /// Rewinds the chaining state to the vector, keeping the key; a MAC is left in the buffer.
  virtual void Done();
  /// Wipes key schedule and vectors and returns to uninitialized.
  virtual void Protect();

  /// Keys the cipher from the hash of a password.
  void InitKey(const QByteArray& Key, const void* IVector);
  void EncodeBuffer(const void* Source, void* Dest, int DataSize);
  void DecodeBuffer(const void* Source, void* Dest, int DataSize);

  static int MaxKeySize(TCipherClass Class) { return Class->Context.KeySize; }
  static bool SelfTest(TCipherClass Class);

  TCipherMode Mode() const { return FMode; }
  void SetMode(TCipherMode Value) { FMode = Value; }
  THash* Hash();
  THashClass HashClass() const { return FHashClass; }
  /// nullptr means the default class (RIPEMD-256).
  void SetHashClass(THashClass Value);
  int KeySize() const { return FKeySize; }
  int BufSize() const { return FBufSize; }
  bool Initialized() const { return (FFlags & 2) != 0; }
  bool HasHashKey() const { return (FFlags & 1) != 0; }
  const uint8_t* Vector() const { return FVector; }
  uint8_t* Vector() { return FVector; }
  const uint8_t* Feedback() const { return FFeedback; }
  /// The work block, where a MAC mode leaves its value after Done.
  const uint8_t* Buffer() const { return FBuffer; }

 protected:
  TCipher(const TCipherContext& Context, void* User);
  virtual void SetFlag(int Index, bool Value);
  /// Starts a key set-up: wipes, and returns Size clipped to 0..KeySize (or raises).
  int InitBegin(int Size);
  virtual void InitEnd(const void* IVector);

 private:
  void CheckInitialized() const;

  TCipherMode FMode = cmCTS;
  std::shared_ptr<THash> FHash;
  THashClass FHashClass;
  int FKeySize;
  int FBufSize;
  int FUserSize;
  uint8_t FBuffer[MaxBufSize] = {};
  uint8_t FVector[MaxBufSize] = {};
  uint8_t FFeedback[MaxBufSize] = {};
  void* FUser;
  uint8_t FFlags = 0;
};

/// Declares the class-reference plumbing of one cipher class.
#define QIRO_CIPHER_CLASS(Name)                                          \
 public:                                                                 \
  static TCipherClass Class();                                           \
  TCipherClass ClassRef() const override { return Class(); }             \
  const char* ClassName() const override { return #Name; }

/// Rijndael with 16-byte blocks (AES); keys of up to 16, 24 and 32 bytes take 10, 12, 14 rounds.
class TCipher_Rijndael : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_Rijndael)
  TCipher_Rijndael();
  ~TCipher_Rijndael() override;
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;
  void Protect() override;
  int Rounds() const { return FRounds; }

 private:
  struct Schedule;
  std::unique_ptr<Schedule> FSchedule;
  int FRounds = 0;
};

class TCipher_Blowfish : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_Blowfish)
  TCipher_Blowfish();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;

 private:
  struct {
    uint32_t P[18];
    uint32_t S[4][256];
  } FKey;
};

/// Single DES.
class TCipher_1DES : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_1DES)
  TCipher_1DES();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;

 private:
  struct {
    uint8_t K[16][8];  // eight 6-bit pieces per round
  } FKey;
};

/// Triple DES EDE with three keys on 8-byte blocks.
class TCipher_3DES : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_3DES)
  TCipher_3DES();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;

 protected:
  TCipher_3DES(const TCipherContext& Context);
  struct {
    uint8_t K[3][16][8];
  } FKey;
};

/// Triple DES over 24-byte blocks: three DES blocks whose middle words are exchanged between the
/// three passes.
class TCipher_3TDES : public TCipher_3DES {
  QIRO_CIPHER_CLASS(TCipher_3TDES)
  TCipher_3TDES();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
};

/// Twofish with its own rule for the odd subkey of each pair.
class TCipher_Twofish : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_Twofish)
  TCipher_Twofish();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;
  /// Builds the published key schedule instead (for checking the cipher core against published
  /// vectors); not used for stored data.
  void InitPublished(const void* Key, int Size);

 private:
  void Schedule(const void* Key, int Size, bool Published);
  struct {
    uint32_t K[40];
    uint32_t S[4][256];  // the key-dependent S-boxes combined with the MDS matrix
  } FKey;
};

/// Square, 8 rounds.
class TCipher_Square : public TCipher {
  QIRO_CIPHER_CLASS(TCipher_Square)
  TCipher_Square();
  void Encode(void* Data) override;
  void Decode(void* Data) override;
  void Init(const void* Key, int Size, const void* IVector) override;

 private:
  struct {
    uint32_t E[9][4];
    uint32_t D[9][4];
  } FKey;
};
