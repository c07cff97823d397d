/*
 * Runs data through chained coding objects and converts binary results to text and back. CodeFile
 * and CodeString both end in CodeStream, which brackets a loop of CodeBuf calls with CodeInit and
 * CodeDone; CodeBuffer does the same for one memory area. The base versions of these three calls
 * merely forward to the held protection, so a derived class supplies the transformation and
 * chooses when to forward. Text conversion goes through StrToFormat and FormatToStr, which find a
 * format object by id in a mutex-guarded registry and check the input before converting. The
 * progress callback is a single slot shared by the whole process.
 */
#include "database/crypto/ABSDecUtil.h"

#include <QBuffer>
#include <QFile>
#include <QTime>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// TProtection

TProtection::TProtection(std::shared_ptr<TProtection> AProtection) {
  SetProtection(std::move(AProtection));
}

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> Value) {
  // The walk ends because every link was itself set through this check, so an existing chain has
  // no loop. A null Value skips the loop and simply detaches the current protection.
  for (TProtection* p = Value.get(); p; p = p->FProtection.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  FProtection = std::move(Value);
}

void TProtection::CodeInit(TPAction Action) {
  if (FProtection) FProtection->CodeInit(Action);
}

void TProtection::CodeDone(TPAction Action) {
  if (FProtection) FProtection->CodeDone(Action);
}

void TProtection::CodeBuf(void* Buffer, int BufferSize, TPAction Action) {
  if (FProtection) FProtection->CodeBuf(Buffer, BufferSize, Action);
}

int TProtection::CodeBuffer(void* Buffer, int BufferSize, TPAction Action) {
  CodeInit(Action);
  // CodeDone must run even when coding throws, because derived classes finish or reset their state
  // there. The exception then continues to the caller.
  try {
    CodeBuf(Buffer, BufferSize, Action);
  } catch (...) {
    CodeDone(Action);
    throw;
  }
  CodeDone(Action);
  return BufferSize;
}

void TProtection::CodeStream(QIODevice* Source, QIODevice* Dest, int DataSize, TPAction Action) {
  if (!Source) return;
  if (!Dest) Dest = Source;
  // A negative size rewinds Source first; an explicit size starts wherever Source stands, so the
  // caller positions it.
  if (DataSize < 0) {
    Source->seek(0);
    DataSize = int(Source->size());
  }
  const bool sameStream = Source == Dest;
  const int64_t total = DataSize;
  CodeInit(Action);
  try {
    // 4096 is a multiple of the 16 and 32 byte digests, so full chunks end on a digest boundary
    // and a hash used as a key stream gives the same result as in one pass. Another chunk size has
    // to keep that property.
    char buf[4096];
    qint64 srcPos = Source->pos();
    qint64 dstPos = Dest->pos();
    int64_t done = 0;
    while (DataSize > 0) {
      // One device has one position for reading and writing, so both offsets are tracked here and
      // restored before each access. With 5000 bytes from 0, the first pass reads 4096 and writes
      // them back at 0; the second seeks to 4096 for the remaining 904. Two separate devices
      // advance by themselves.
      if (sameStream) Source->seek(srcPos);
      const qint64 n = Source->read(buf, std::min<qint64>(sizeof buf, DataSize));
      // End of data or a read error stops the loop without an exception, so fewer than DataSize
      // bytes may have been coded.
      if (n <= 0) break;
      srcPos += n;
      CodeBuf(buf, int(n), Action);
      if (Action != paCalc) {
        if (sameStream) Dest->seek(dstPos);
        Dest->write(buf, n);
        dstPos += n;
      }
      DataSize -= int(n);
      done += n;
      // The callback runs inside the try block: an exception from it aborts the coding, and
      // CodeDone is still called.
      if (Action != paCalc) DoProgress(this, done, total);
    }
  } catch (...) {
    CodeDone(Action);
    throw;
  }
  CodeDone(Action);
}

void TProtection::CodeFile(const QString& Source, const QString& Dest, TPAction Action) {
  // Decides between a second file and coding in place. A blank Dest or one that differs from
  // Source only in case means in place, except that paCalc with a blank Dest stays on the
  // read-only path, since it writes nothing.
  const bool separate = Source.compare(Dest, Qt::CaseInsensitive) != 0 &&
                        (!Dest.trimmed().isEmpty() || Action == paCalc);
  QFile src(Source);
  if (separate) {
    if (!src.open(QIODevice::ReadOnly))
      throw EQIROError(QString("Cannot open file \"%1\". %2").arg(Source, src.errorString()));
    if (Action == paCalc) {
      // With a null Dest, CodeStream reads and seeks on the source alone, and paCalc skips its
      // write branch, so ReadOnly is enough.
      CodeStream(&src, nullptr, -1, Action);
      return;
    }
    QFile dst(Dest);
    if (!dst.open(QIODevice::ReadWrite | QIODevice::Truncate))
      throw EQIROError(QString("Cannot create file \"%1\". %2").arg(Dest, dst.errorString()));
    CodeStream(&src, &dst, -1, Action);
    dst.resize(dst.pos());
  } else {
    if (!src.open(QIODevice::ReadWrite))
      throw EQIROError(QString("Cannot open file \"%1\". %2").arg(Source, src.errorString()));
    CodeStream(&src, &src, -1, Action);
  }
}

// Decoding takes the text form apart before coding; the other actions code first and write the
// text form afterwards. The coding happens in place on a private copy, so its length stays the
// same. Under paCalc the stream is not written, and the returned text represents the unchanged
// source bytes.
QByteArray TProtection::CodeString(const QByteArray& Source, TPAction Action, int Format) {
  if (Source.isEmpty()) return {};
  QByteArray data = Action == paDecode ? FormatToStr(Source, Format) : Source;
  QBuffer stream(&data);
  stream.open(QIODevice::ReadWrite);
  CodeStream(&stream, &stream, int(data.size()), Action);
  stream.close();
  if (Action == paDecode) return data;
  return StrToFormat(data, Format);
}

uint16_t TProtection::Identity() const {
  const char* name = ClassName();
  // The inversion promotes to int, so the cast is needed to get back to 16 bits. The value depends
  // on the ClassName text alone: renaming a class changes its identity.
  return uint16_t(~CRC16(0x1234, name, int(std::strlen(name))));
}

// ---------------------------------------------------------------------------------------------
// Text formats

namespace {

// Lets the format methods accept null as empty and a negative length as a zero-terminated string.
// Binary data that may contain 0 bytes needs an explicit length.
int EffectiveLen(const char* Value, int Len) {
  if (!Value) return 0;
  return Len < 0 ? int(std::strlen(Value)) : Len;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool AllIn(const char* Value, int Len, const QByteArray& Table) {
  bool in[256] = {};
  // char may be signed, so bytes of 128 and above would give negative indexes without the cast.
  for (char c : Table) in[uint8_t(c)] = true;
  for (int i = 0; i < Len; ++i)
    if (!in[uint8_t(Value[i])]) return false;
  return true;
}

// Each tail lists the letters of the opposite case, so validation accepts both cases while the
// first 16 table characters decide which case is written.
const char kHexTail[] = " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r";
const char kHexLTail[] = " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r";

}  // namespace

QByteArray TStringFormat::ToStr(const char* Value, int Len) const {
  return QByteArray(Value, EffectiveLen(Value, Len));
}

QByteArray TStringFormat::StrTo(const char* Value, int Len) const {
  return QByteArray(Value, EffectiveLen(Value, Len));
}

bool TStringFormat::IsValid(const char*, int, bool) const { return true; }

QByteArray TStringFormat_HEX::CharTable() const {
  return QByteArray("0123456789ABCDEF") + "X$" + kHexTail;
}

QByteArray TStringFormat_HEXL::CharTable() const {
  return QByteArray("0123456789abcdef") + "X$" + kHexLTail;
}

QByteArray TStringFormat_HEX::StrTo(const char* Value, int Len) const {
  Len = EffectiveLen(Value, Len);
  // Taking the digits from the virtual CharTable lets the lowercase format reuse this method
  // unchanged.
  const QByteArray digits = CharTable().left(16);
  QByteArray out(Len * 2, Qt::Uninitialized);
  for (int i = 0; i < Len; ++i) {
    const uint8_t b = uint8_t(Value[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 15];
  }
  return out;
}

// Pairs up hex digits and skips other characters, so "4A-4B" gives the two bytes 4A and 4B. For
// "0x41" the leading 0 is held as pending, the x discards it, and the single byte 41 remains. An
// odd digit left at the end is dropped.
QByteArray TStringFormat_HEX::ToStr(const char* Value, int Len) const {
  Len = EffectiveLen(Value, Len);
  QByteArray out;
  out.reserve(Len / 2);
  int pending = -1;
  bool restarted = false;
  for (int i = 0; i < Len; ++i) {
    const char c = Value[i];
    const int v = HexValue(c);
    if (v >= 0) {
      if (pending < 0) {
        pending = v;
      } else {
        out.append(char(pending << 4 | v));
        // -1 marks that no high digit is waiting; 0 could not serve, as it is a valid digit value.
        pending = -1;
      }
    } else if (!restarted && (c == 'X' || c == 'x' || c == '$')) {
      // A "0x" or "$" prefix: whatever came before it is not part of the number.
      out.clear();
      pending = -1;
      // Just the first prefix restarts the number; later X or $ characters are skipped like
      // separators.
      restarted = true;
    }
  }
  return out;
}

bool TStringFormat_HEX::IsValid(const char* Value, int Len, bool ToStr) const {
  if (!ToStr) return true;
  return AllIn(Value, EffectiveLen(Value, Len), CharTable());
}

QByteArray TStringFormat_MIME64::CharTable() const {
  return QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") + "=" +
         " $()[]{},;:-_\\*\"'\t\n\r";
}

QByteArray TStringFormat_MIME64::StrTo(const char* Value, int Len) const {
  Len = EffectiveLen(Value, Len);
  const QByteArray t = CharTable();
  QByteArray out;
  out.reserve((Len + 2) / 3 * 4);
  for (int i = 0; i < Len; i += 3) {
    const int n = std::min(3, Len - i);
    const uint8_t b0 = uint8_t(Value[i]);
    const uint8_t b1 = n > 1 ? uint8_t(Value[i + 1]) : 0;
    const uint8_t b2 = n > 2 ? uint8_t(Value[i + 2]) : 0;
    out.append(t[b0 >> 2]);
    out.append(t[(b0 & 3) << 4 | b1 >> 4]);
    // A short last group is filled with zero bits and marked by "=": one byte gives two digits and
    // two pads, two bytes give three digits and one pad.
    out.append(n > 1 ? t[(b1 & 15) << 2 | b2 >> 6] : '=');
    out.append(n > 2 ? t[b2 & 63] : '=');
  }
  return out;
}

// Characters outside the digits and "=" are dropped first, so line breaks may split a group. The
// base IsValid accepts everything, so FormatToStr passes such input through to here.
QByteArray TStringFormat_MIME64::ToStr(const char* Value, int Len) const {
  Len = EffectiveLen(Value, Len);
  const QByteArray t = CharTable();
  int idx[256];
  std::fill(std::begin(idx), std::end(idx), -1);
  // The loop covers the 64 digits and the pad sign but stops before the tolerated characters,
  // which keep -1 and are filtered out.
  for (int i = 0; i < 65; ++i) idx[uint8_t(t[i])] = i;  // 64 is "="
  QByteArray clean;
  clean.reserve(Len + 3);
  for (int i = 0; i < Len; ++i)
    if (idx[uint8_t(Value[i])] >= 0) clean.append(Value[i]);
  while (clean.size() % 4) clean.append('=');
  QByteArray out;
  out.reserve(clean.size() / 4 * 3);
  for (int i = 0; i < clean.size(); i += 4) {
    uint32_t v = 0;
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      int d = idx[uint8_t(clean[i + k])];
      if (d == 64) {
        ++pads;
        d = 0;
      }
      v = v << 6 | uint32_t(d);
    }
    const char bytes[3] = {char(v >> 16), char(v >> 8), char(v)};
    // Each pad removes one byte from its group. "TWE=" has the values 19, 22, 4 and one pad,
    // making 4D 61 00, of which the first two bytes are kept: "Ma".
    out.append(bytes, std::max(0, 3 - pads));
  }
  return out;
}

// The backquote stands for 0 and "!" to "_" for 1 to 63. The space comes after the 64 digits and
// is therefore skipped on reading, not taken as zero.
QByteArray TStringFormat_UU::CharTable() const {
  QByteArray t("`");
  for (char c = '!'; c <= '_'; ++c) t.append(c);
  return t + " \t\n\r";
}

QByteArray TStringFormat_XX::CharTable() const {
  return QByteArray("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") +
         " \"()[]'\t\n\r";
}

// Writes lines of up to 45 bytes, each led by a digit for its byte count, with no line breaks
// between them. The single byte 41 becomes "!00``": count 1, then the values 16, 16, 0, 0. XX
// coding shares this code and differs in its table.
QByteArray TStringFormat_UU::StrTo(const char* Value, int Len) const {
  Len = EffectiveLen(Value, Len);
  const QByteArray t = CharTable();
  QByteArray out;
  out.reserve((Len + 44) / 45 + (Len + 2) / 3 * 4);
  for (int pos = 0; pos < Len; pos += 45) {
    const int n = std::min(45, Len - pos);
    out.append(t[n]);
    for (int i = 0; i < n; i += 3) {
      const uint8_t b0 = uint8_t(Value[pos + i]);
      const uint8_t b1 = i + 1 < n ? uint8_t(Value[pos + i + 1]) : 0;
      const uint8_t b2 = i + 2 < n ? uint8_t(Value[pos + i + 2]) : 0;
      out.append(t[b0 >> 2]);
      out.append(t[(b0 & 3) << 4 | b1 >> 4]);
      out.append(t[(b1 & 15) << 2 | b2 >> 6]);
      out.append(t[b2 & 63]);
    }
  }
  return out;
}

// Reads a count digit, then groups of four digits until that many bytes are produced; the count
// tells how many bytes of the last group are real. A count of 0 is an empty line. IsValid calls
// this with Strict and no output, ToStr without Strict. When not strict, digits missing at the end
// count as 0.
bool TStringFormat_UU::Decode(const char* Value, int Len, bool Strict, QByteArray* Out) const {
  Len = EffectiveLen(Value, Len);
  const QByteArray t = CharTable();
  int idx[256];
  std::fill(std::begin(idx), std::end(idx), -1);
  for (int i = 0; i < t.size(); ++i) idx[uint8_t(t[i])] = i < 64 ? i : 64;  // 64: skipped
  int p = 0;
  // Next digit's value, or -1 at the end; outside the table is a fault only when strict.
  auto next = [&]() -> int {
    while (p < Len) {
      const int d = idx[uint8_t(Value[p++])];
      if (d >= 0 && d < 64) return d;
      if (d < 0 && Strict) return -2;
    }
    return -1;
  };
  for (;;) {
    const int lineLen = next();
    if (lineLen == -1) return true;
    if (lineLen < 0 || lineLen > 45) return false;
    int produced = 0;
    while (produced < lineLen) {
      int d[4];
      for (int& x : d) {
        x = next();
        if (x < 0) {
          if (Strict) return false;
          x = 0;
        }
      }
      const uint32_t v = uint32_t(d[0]) << 18 | uint32_t(d[1]) << 12 | uint32_t(d[2]) << 6 | uint32_t(d[3]);
      const char bytes[3] = {char(v >> 16), char(v >> 8), char(v)};
      const int n = std::min(3, lineLen - produced);
      if (Out) Out->append(bytes, n);
      produced += n;
      // Once the text is used up, the rest of the announced line is not filled in with further
      // zero groups.
      if (p >= Len && produced < lineLen && !Strict) return true;
    }
  }
}

QByteArray TStringFormat_UU::ToStr(const char* Value, int Len) const {
  QByteArray out;
  if (!Decode(Value, Len, false, &out))
    throw EStringFormat(QString("Input is not an valid %1 Format.").arg(QString::fromLatin1(Name())));
  return out;
}

bool TStringFormat_UU::IsValid(const char* Value, int Len, bool ToStr) const {
  if (!ToStr) return true;
  return Decode(Value, Len, true, nullptr);
}

namespace {

struct FormatRegistry {
  std::mutex lock;
  std::map<int, TStringFormatClass> formats;
  // The instances are static because the map holds plain pointers that it does not own. Formats
  // passed to RegisterStringFormats must likewise outlive their use.
  FormatRegistry() {
    static const TStringFormat copy;
    static const TStringFormat_HEX hex;
    static const TStringFormat_HEXL hexl;
    static const TStringFormat_MIME64 mime64;
    static const TStringFormat_UU uu;
    static const TStringFormat_XX xx;
    for (TStringFormatClass f : {&copy, (TStringFormatClass)&hex, (TStringFormatClass)&hexl,
                                 (TStringFormatClass)&mime64, (TStringFormatClass)&uu,
                                 (TStringFormatClass)&xx})
      formats[f->Format()] = f;
  }
};

FormatRegistry& Registry() {
  static FormatRegistry r;
  return r;
}

TStringFormatClass FormatOrRaise(int Format) {
  // FormatToStr and StrToFormat accept -1, but StringFormat itself does not translate it.
  if (Format == -1) Format = DefaultStringFormat;
  TStringFormatClass f = StringFormat(Format);
  if (!f) throw EStringFormat(QString("String Format \"%1\" not exists.").arg(Format));
  return f;
}

}  // namespace

void RegisterStringFormats(std::initializer_list<TStringFormatClass> Classes) {
  FormatRegistry& r = Registry();
  // The mutex is not recursive, so a Format() override must not call StringFormat or register
  // formats while this loop runs.
  std::lock_guard<std::mutex> g(r.lock);
  for (TStringFormatClass f : Classes)
    if (f) r.formats[f->Format()] = f;
}

TStringFormatClass StringFormat(int Format) {
  FormatRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.formats.find(Format);
  return it == r.formats.end() ? nullptr : it->second;
}

QByteArray StrToFormat(const char* Value, int Len, int Format) {
  Len = EffectiveLen(Value, Len);
  // Format 0 yields an empty result for any input, without a lookup or an exception; format 1 is
  // the one that copies the bytes.
  if (Len == 0 || Format == 0) return {};
  TStringFormatClass f = FormatOrRaise(Format);
  if (!f->IsValid(Value, Len, false))
    throw EStringFormat(QString("Input can not be convert to %1 Format.").arg(QString::fromLatin1(f->Name())));
  return f->StrTo(Value, Len);
}

QByteArray StrToFormat(const QByteArray& Value, int Format) {
  return StrToFormat(Value.constData(), int(Value.size()), Format);
}

QByteArray FormatToStr(const char* Value, int Len, int Format) {
  Len = EffectiveLen(Value, Len);
  if (Len == 0 || Format == 0) return {};
  TStringFormatClass f = FormatOrRaise(Format);
  if (!f->IsValid(Value, Len, true))
    throw EStringFormat(QString("Input is not an valid %1 Format.").arg(QString::fromLatin1(f->Name())));
  return f->ToStr(Value, Len);
}

QByteArray FormatToStr(const QByteArray& Value, int Format) {
  return FormatToStr(Value.constData(), int(Value.size()), Format);
}

QByteArray GetShortClassName(const QByteArray& ClassName) {
  const int p = int(ClassName.indexOf('_'));
  return p < 0 ? ClassName : ClassName.mid(p + 1);
}

// ---------------------------------------------------------------------------------------------
// Buffer utilities

void SwapIntegerBuffer(const void* Source, void* Dest, int Count) {
  // Count is in 32-bit words, not bytes. Copying each word through a local avoids alignment
  // demands and allows Source and Dest to be the same area.
  const uint8_t* s = static_cast<const uint8_t*>(Source);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  for (int i = 0; i < Count; ++i) {
    uint32_t w;
    std::memcpy(&w, s + 4 * i, 4);
    w = SwapInteger(w);
    std::memcpy(d + 4 * i, &w, 4);
  }
}

void XORBuffers(const void* A, const void* B, int Count, void* Dest) {
  const uint8_t* a = static_cast<const uint8_t*>(A);
  const uint8_t* b = static_cast<const uint8_t*>(B);
  uint8_t* d = static_cast<uint8_t*>(Dest);
  for (int i = 0; i < Count; ++i) d[i] = a[i] ^ b[i];
}

int MemCompare(const void* A, const void* B, int Size) {
  return Size <= 0 ? 0 : std::memcmp(A, B, size_t(Size));
}

uint32_t RndTimeSeed() {
  const uint64_t counter = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return uint32_t(QTime::currentTime().msecsSinceStartOfDay()) ^ uint32_t(counter) ^
         uint32_t(counter >> 32);
}

void RndXORBuffer(uint32_t Seed, void* Buffer, int Len) {
  uint8_t* b = static_cast<uint8_t*>(Buffer);
  for (int i = 0; i < Len; ++i) {
    // The old byte is mixed into the low byte of Seed before the multiply-and-add step, so each
    // result depends on the bytes before it too. The output is the top byte, because the low bits
    // of such a generator repeat after short periods.
    Seed = ((Seed & 0xFFFFFF00u) | ((Seed ^ b[i]) & 0xFFu)) * 134775813u + 1u;
    b[i] = uint8_t(Seed >> 24);
  }
}

uint16_t CRC16(uint16_t Start, const void* Data, int Len) {
  // Built once, on first use: each entry is the effect of eight single-bit steps on that byte. For
  // i = 1 the steps go A001, F001, D801 and so on to C0C1.
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
      t[size_t(i)] = c;
    }
    return t;
  }();
  if (!Data) return Start;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  uint16_t crc = Start;
  // As nothing is applied after the loop, a result can be passed as Start to continue over the
  // next piece of data.
  for (int i = 0; i < Len; ++i) crc = uint16_t((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

namespace {
TProgressEvent& ProgressEvent() {
  static TProgressEvent e;
  return e;
}
}  // namespace

// The slot has no lock, so it must not be replaced while another thread is coding. An empty
// function turns reporting off.
void SetProgress(TProgressEvent Event) { ProgressEvent() = std::move(Event); }

void DoProgress(const void* Sender, int64_t Current, int64_t Maximal) {
  if (ProgressEvent()) ProgressEvent()(Sender, Current, Maximal);
}
