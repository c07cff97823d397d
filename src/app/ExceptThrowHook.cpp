// Every C++ throw of the program passes here first: this definition takes the place of the
// C++ runtime's own, records the stack above the throw while it still exists, and hands over
// to the runtime. It stays alone in its file: the compiler declares this function on its own
// (with other parameter types) in any file that holds a throw expression.
#include <cstdlib>
#include <dlfcn.h>
#include <typeinfo>

// From app/ExceptTrack.h, whose includes would bring throw expressions along.
bool ExceptionTrackingActive();
void RecordThrow(void* Object, const std::type_info* Type, void* ThrowSite);
void ForgetThrow(void* Object);

// Referenced by the tracking so that the linker always takes this file: a shared library that
// already defines __cxa_throw (the runtime, or a sanitizer's) would otherwise satisfy it.
extern const int ThrowHookLinked = 1;

extern "C" __attribute__((noinline, noreturn)) void __cxa_throw(void* object, std::type_info* type,
                                                               void (*destructor)(void*)) {
  using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
  static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (ExceptionTrackingActive())
    RecordThrow(object, type, __builtin_return_address(0));
  else
    ForgetThrow(object);
  if (!next) std::abort();
  next(object, type, destructor);
  __builtin_unreachable();
}
