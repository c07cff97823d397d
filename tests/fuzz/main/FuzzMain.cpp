// The libFuzzer entry of a fuzz program: the one target linked into it.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"

[[noreturn]] void FuzzFail(const char* File, int Line, const char* What) {
  std::fprintf(stderr, "%s:%d: fuzz property broken: %s\n", File, Line, What);
  std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzRunOne(FuzzTargets().front(), Data, Size);
  return 0;
}
