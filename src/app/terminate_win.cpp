// The Windows programs are built without exceptions and without run-time
// type information: nothing in them throws, so neither the code nor the
// unwind tables for it (a sixth of the installer) are there. What the
// standard library would still throw is replaced here, and ends the process
// at once with exit code 1, a failure: a request the allocator cannot meet,
// a container's violated precondition, a call through an empty function, and
// std::terminate. To the machine that is as if the process were killed,
// which the installation's journal undoes at the next run; a program that
// has nothing left to allocate cannot clean up any better.
//
// Replacing them also keeps out what the library's own versions link: the
// demangler of the verbose terminate handler (about 45 KB), and the archive
// member of the std::__throw_* helpers, which drags in the library's whole
// explicit string instantiations and std::random_device (about 80 KB).

#include <cstddef>
#include <cstdlib>
#include <new>

#include "win32/windows_win.h"

namespace {

[[noreturn]] void Fail() { ExitProcess(1); }

void* Allocate(std::size_t n) {
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  Fail();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace __gnu_cxx {

void __verbose_terminate_handler() { Fail(); }

}  // namespace __gnu_cxx

namespace std {

[[noreturn]] void __throw_bad_alloc() { Fail(); }
[[noreturn]] void __throw_bad_array_new_length() { Fail(); }
[[noreturn]] void __throw_length_error(const char*) { Fail(); }
[[noreturn]] void __throw_logic_error(const char*) { Fail(); }
[[noreturn]] void __throw_out_of_range(const char*) { Fail(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { Fail(); }
[[noreturn]] void __throw_invalid_argument(const char*) { Fail(); }
[[noreturn]] void __throw_bad_function_call() { Fail(); }
[[noreturn]] void __throw_bad_optional_access() { Fail(); }

}  // namespace std
