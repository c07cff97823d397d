#pragma once
// The processing framework of the cipher library: chained protections that code buffers,
// streams, files and strings; the text formats binary results can be given in; buffer helpers.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Errors.h"

class QIODevice;

enum TPAction : uint8_t { paEncode = 0, paDecode = 1, paScramble = 2, paCalc = 3, paWipe = 4 };
/// A set of TPAction values: bit n stands for action n.
using TPActions = uint8_t;
constexpr TPActions PActionBit(TPAction a) { return TPActions(1u << a); }
constexpr TPActions AllPActions = 31;

class EProtection : public EQIROError {
 public:
  using EQIROError::EQIROError;
};

class EStringFormat : public EQIROError {
 public:
  using EQIROError::EQIROError;
};

/// Base of hashes and ciphers. Protections can be chained: each passes the data on to the
/// protection it holds. Shared ownership stands in for the reference counting of the chain.
class TProtection : public std::enable_shared_from_this<TProtection> {
 public:
  explicit TProtection(std::shared_ptr<TProtection> AProtection = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  virtual const char* ClassName() const { return "TProtection"; }

  virtual void CodeInit(TPAction Action);
  virtual void CodeDone(TPAction Action);
  virtual void CodeBuf(void* Buffer, int BufferSize, TPAction Action);
  /// Codes DataSize bytes (all of Source from position 0 when below 0) from Source's position to
  /// Dest's position; Dest nullptr means Source itself.
  virtual void CodeStream(QIODevice* Source, QIODevice* Dest, int DataSize, TPAction Action);
  virtual void CodeFile(const QString& Source, const QString& Dest, TPAction Action);
  virtual QByteArray CodeString(const QByteArray& Source, TPAction Action, int Format);
  virtual int CodeBuffer(void* Buffer, int BufferSize, TPAction Action);

  /// The bitwise NOT of CRC16 (start 0x1234) over the class name.
  uint16_t Identity() const;

  const std::shared_ptr<TProtection>& Protection() const { return FProtection; }
  /// Raises EProtection when Value's chain leads back to this object; the old chain then stays.
  void SetProtection(std::shared_ptr<TProtection> Value);
  TPActions Actions() const { return FActions; }
  void SetActions(TPActions Value) { FActions = Value & AllPActions; }

 protected:
  bool HasAction(TPAction a) const { return (FActions & PActionBit(a)) != 0; }

 private:
  std::shared_ptr<TProtection> FProtection;
  TPActions FActions = AllPActions;
};

// ---------------------------------------------------------------------------------------------
// Text formats

/// One text format of binary data. The registered formats are singletons; a format "class" is a
/// pointer to its instance.
class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  virtual int Format() const { return 1; }
  virtual QByteArray Name() const { return "copy Input to Output"; }
  /// The format's digits followed by the characters tolerated (and skipped) when reading.
  virtual QByteArray CharTable() const { return {}; }
  /// Text in the format to binary. A Len below 0 means up to the first 0 byte.
  virtual QByteArray ToStr(const char* Value, int Len) const;
  /// Binary to text in the format.
  virtual QByteArray StrTo(const char* Value, int Len) const;
  /// With ToStr set: whether Value can be read as this format; binary can always be written.
  virtual bool IsValid(const char* Value, int Len, bool ToStr) const;
};
using TStringFormatClass = const TStringFormat*;

class TStringFormat_HEX : public TStringFormat {
 public:
  int Format() const override { return 16; }
  QByteArray Name() const override { return "Hexadecimal"; }
  QByteArray CharTable() const override;
  QByteArray ToStr(const char* Value, int Len) const override;
  QByteArray StrTo(const char* Value, int Len) const override;
  bool IsValid(const char* Value, int Len, bool ToStr) const override;
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  int Format() const override { return 1016; }
  QByteArray Name() const override { return "Hexadecimal lowercase"; }
  QByteArray CharTable() const override;
};

class TStringFormat_MIME64 : public TStringFormat {
 public:
  int Format() const override { return 4196; }
  QByteArray Name() const override { return "MIME Base 64"; }
  QByteArray CharTable() const override;
  QByteArray ToStr(const char* Value, int Len) const override;
  QByteArray StrTo(const char* Value, int Len) const override;
};

class TStringFormat_UU : public TStringFormat {
 public:
  int Format() const override { return 21845; }
  QByteArray Name() const override { return "UU Coding"; }
  QByteArray CharTable() const override;
  QByteArray ToStr(const char* Value, int Len) const override;
  QByteArray StrTo(const char* Value, int Len) const override;
  bool IsValid(const char* Value, int Len, bool ToStr) const override;

 private:
  /// Parses lines; returns false at the first fault (bad length character, missing digits, or,
  /// when strict, any character outside the table).
  bool Decode(const char* Value, int Len, bool Strict, QByteArray* Out) const;
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  int Format() const override { return 22616; }
  QByteArray Name() const override { return "XX Coding"; }
  QByteArray CharTable() const override;
};

constexpr int DefaultStringFormat = 4196;

/// Binary to text in Format (-1: the default format).
QByteArray StrToFormat(const char* Value, int Len, int Format);
QByteArray StrToFormat(const QByteArray& Value, int Format);
/// Text in Format (-1: the default format) to binary.
QByteArray FormatToStr(const char* Value, int Len, int Format);
QByteArray FormatToStr(const QByteArray& Value, int Format);
/// Adds each format, replacing a registered format of the same id.
void RegisterStringFormats(std::initializer_list<TStringFormatClass> Classes);
/// The registered format of an id, or nullptr.
TStringFormatClass StringFormat(int Format);
/// A class name without its part up to the first "_".
QByteArray GetShortClassName(const QByteArray& ClassName);

// ---------------------------------------------------------------------------------------------
// Buffer utilities

inline uint32_t ROL(uint32_t x, int s) { return (x << (s & 31)) | (x >> ((32 - s) & 31)); }
inline uint32_t ROR(uint32_t x, int s) { return (x >> (s & 31)) | (x << ((32 - s) & 31)); }
inline uint32_t SwapInteger(uint32_t x) { return __builtin_bswap32(x); }
void SwapIntegerBuffer(const void* Source, void* Dest, int Count);
/// Dest := A xor B, byte-wise; Dest may be A or B.
void XORBuffers(const void* A, const void* B, int Count, void* Dest);
/// 0 when the two areas are equal.
int MemCompare(const void* A, const void* B, int Size);
/// Time of day in milliseconds xor the two halves of a high-resolution counter.
uint32_t RndTimeSeed();
/// Overwrites Buffer with a linear congruential sequence seeded from Seed and the old bytes.
void RndXORBuffer(uint32_t Seed, void* Buffer, int Len);
/// CRC-16/ARC (reflected 0xA001, no final xor) from Start; nullptr data returns Start.
uint16_t CRC16(uint16_t Start, const void* Data, int Len);

/// Process-wide progress callback (Sender, Current, Maximal); nothing in the program sets it.
using TProgressEvent = std::function<void(const void* Sender, int64_t Current, int64_t Maximal)>;
void SetProgress(TProgressEvent Event);
void DoProgress(const void* Sender, int64_t Current, int64_t Maximal);
