// Preloaded by test_archive_library.py: a dynamic loader that finds no
// libarchive, as on a system where it is not installed, while every other
// library loads as usual.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
  if (file != nullptr && std::strstr(file, "libarchive") != nullptr) return nullptr;
  using Open = void* (*)(const char*, int);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  return real(file, mode);
}
