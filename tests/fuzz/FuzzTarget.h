#pragma once
// Fuzz targets: each is one function over arbitrary bytes that feeds them to a reader of stored
// or received data and checks what the reader gives back (a value written and read again is the
// same). The same functions run under libFuzzer (one program per target, QIRO_FUZZ=ON with clang)
// and in the ordinary test run, which replays the seed corpus and every input that once found a
// fault (tests/fuzz/corpus/<target>/ and tests/fuzz/regressions/<target>/).
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TFuzzTarget {
  const char* Name;
  void (*Run)(const uint8_t* Data, size_t Size);
};

/// Every target linked into the program, in no particular order.
std::vector<TFuzzTarget>& FuzzTargets();

/// A broken property: under libFuzzer the input is kept and the run stops; in the test run the
/// test fails and the replay goes on.
[[noreturn]] void FuzzFail(const char* File, int Line, const char* What);

/// Shared set-up before the inputs of a target: the English texts.
void FuzzInit();
/// Runs the target on one input from the same random state (new ids, avatar colours) and at the
/// same fixed time every time, so that an input takes the same path in every run, in the replay
/// and when a find is run again by hand.
void FuzzRunOne(const TFuzzTarget& Target, const uint8_t* Data, size_t Size);

class TDB;
/// A database in a temporary folder, made on first use and kept for the process.
TDB* FuzzDatabase();

struct TFuzzRegistrar {
  TFuzzRegistrar(const char* Name, void (*Run)(const uint8_t*, size_t)) { FuzzTargets().push_back({Name, Run}); }
};

#define QIRO_FUZZ_TARGET(NAME)                                        \
  static void QiroFuzz_##NAME(const uint8_t* Data, size_t Size);      \
  static TFuzzRegistrar QiroFuzzRegistrar_##NAME(#NAME, QiroFuzz_##NAME); \
  static void QiroFuzz_##NAME(const uint8_t* Data, size_t Size)

/// Checks a property of a target; exceptions of the readers are an expected answer to bad input
/// and are caught by the target itself.
#define FUZZ_CHECK(COND) \
  do {                   \
    if (!(COND)) FuzzFail(__FILE__, __LINE__, #COND); \
  } while (0)

/// A small cursor over the input, for targets that take several values from one input.
class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Empty() const { return FPos >= FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  /// The next piece: up to the next 0 byte (not included), or the rest.
  QByteArray Piece() {
    size_t end = FPos;
    while (end < FSize && FData[end] != 0) ++end;
    QByteArray out(reinterpret_cast<const char*>(FData + FPos), static_cast<qsizetype>(end - FPos));
    FPos = end < FSize ? end + 1 : end;
    return out;
  }
  QByteArray Rest() {
    QByteArray out(reinterpret_cast<const char*>(FData + FPos), static_cast<qsizetype>(FSize - FPos));
    FPos = FSize;
    return out;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};
