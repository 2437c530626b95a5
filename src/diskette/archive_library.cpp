// The few functions of libarchive that archive.cpp calls, defined here as
// forwarders to the library itself, which the first call loads
// (dlopen, RTLD_LAZY | RTLD_LOCAL). The program is not linked with
// libarchive, so the dynamic loader maps it, and the thirteen libraries it
// brings, only when a source needs it; archive.cpp calls the functions by
// their own names. While the library cannot be loaded, each forwarder
// fails as libarchive's own function fails: no reader, ARCHIVE_FATAL.
#include "diskette/archive_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace pc::diskette {

namespace {

#define LANGUIDE_ARCHIVE_SONAME "libarchive.so.13"

// The load marked as packagers' tools read it: an ELF note in .note.dlopen,
// owner "FDO", type 0x407c0c0a, its description the JSON list of what is
// loaded, so that a package's dependencies can name the library.
#define LANGUIDE_DLOPEN_JSON                                                         \
  "[{\"soname\":[\"" LANGUIDE_ARCHIVE_SONAME "\"],\"feature\":\"archive\","          \
  "\"description\":\"diskettes in archives other than zip, and zip members packed\"," \
  "\"priority\":\"required\"}]"

struct alignas(4) DlopenNote {
  std::uint32_t owner_size;
  std::uint32_t description_size;
  std::uint32_t type;
  char owner[4];
  char description[sizeof(LANGUIDE_DLOPEN_JSON)];
};

// Aligned as the note needs, no more: a larger alignment that the compiler
// might choose for a large object would put padding into the section.
[[gnu::used, gnu::section(".note.dlopen")]] alignas(4) const DlopenNote kDlopenNote = {
    4, sizeof(LANGUIDE_DLOPEN_JSON), 0x407c0c0a, "FDO", LANGUIDE_DLOPEN_JSON};

#define LANGUIDE_ARCHIVE_FUNCTIONS(X)                                                     \
  X(archive_entry_filetype) X(archive_entry_pathname) X(archive_entry_size)               \
  X(archive_entry_size_is_set) X(archive_entry_is_data_encrypted) X(archive_errno)        \
  X(archive_error_string) X(archive_filter_code) X(archive_read_data)                     \
  X(archive_read_free) X(archive_read_new) X(archive_read_next_header) X(archive_read_open) \
  X(archive_read_open_fd) X(archive_read_open_memory) X(archive_read_support_filter_all)     \
  X(archive_read_support_format_all) X(archive_read_support_format_raw)                   \
  X(archive_read_support_format_zip_streamable) X(archive_set_error)

struct Library {
#define LANGUIDE_MEMBER(name) decltype(&::name) name = nullptr;
  LANGUIDE_ARCHIVE_FUNCTIONS(LANGUIDE_MEMBER)
#undef LANGUIDE_MEMBER
  std::string problem;
};

Library Load() {
  Library library;
  void* const handle = dlopen(LANGUIDE_ARCHIVE_SONAME, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    library.problem = LANGUIDE_ARCHIVE_SONAME " is not installed";
    return library;
  }
  const char* missing = nullptr;
#define LANGUIDE_FIND(name)                                                  \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (library.name == nullptr && missing == nullptr) missing = #name;
  LANGUIDE_ARCHIVE_FUNCTIONS(LANGUIDE_FIND)
#undef LANGUIDE_FIND
  if (missing == nullptr) return library;
  dlclose(handle);
  Library none;
  none.problem = std::string(LANGUIDE_ARCHIVE_SONAME " has no ") + missing + ": it is too old";
  return none;
}

// Loaded once, by whichever thread asks first.
const Library& Loaded() {
  static const Library library = Load();
  return library;
}

// The library's `function` called with `arguments`, or `failure` while it
// cannot be loaded.
template <typename Function, typename Result, typename... Arguments>
Result Call(Function Library::*function, Result failure, Arguments... arguments) {
  const Function loaded = Loaded().*function;
  return loaded == nullptr ? failure : loaded(arguments...);
}

}  // namespace

std::string ArchiveLibraryProblem() { return Loaded().problem; }

}  // namespace pc::diskette

using pc::diskette::Call;
using pc::diskette::Library;

extern "C" {

struct archive* archive_read_new() {
  return Call(&Library::archive_read_new, static_cast<struct archive*>(nullptr));
}
int archive_read_free(struct archive* a) { return Call(&Library::archive_read_free, ARCHIVE_FATAL, a); }
int archive_read_support_filter_all(struct archive* a) {
  return Call(&Library::archive_read_support_filter_all, ARCHIVE_FATAL, a);
}
int archive_read_support_format_all(struct archive* a) {
  return Call(&Library::archive_read_support_format_all, ARCHIVE_FATAL, a);
}
int archive_read_support_format_raw(struct archive* a) {
  return Call(&Library::archive_read_support_format_raw, ARCHIVE_FATAL, a);
}
int archive_read_support_format_zip_streamable(struct archive* a) {
  return Call(&Library::archive_read_support_format_zip_streamable, ARCHIVE_FATAL, a);
}
int archive_read_open_fd(struct archive* a, int fd, size_t block_size) {
  return Call(&Library::archive_read_open_fd, ARCHIVE_FATAL, a, fd, block_size);
}
int archive_read_open_memory(struct archive* a, const void* buffer, size_t size) {
  return Call(&Library::archive_read_open_memory, ARCHIVE_FATAL, a, buffer, size);
}
int archive_read_open(struct archive* a, void* client_data, archive_open_callback* open,
                      archive_read_callback* read, archive_close_callback* close) {
  return Call(&Library::archive_read_open, ARCHIVE_FATAL, a, client_data, open, read, close);
}
int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
  return Call(&Library::archive_read_next_header, ARCHIVE_FATAL, a, entry);
}
la_ssize_t archive_read_data(struct archive* a, void* buffer, size_t size) {
  return Call(&Library::archive_read_data, la_ssize_t{ARCHIVE_FATAL}, a, buffer, size);
}
int archive_filter_code(struct archive* a, int filter) {
  return Call(&Library::archive_filter_code, ARCHIVE_FATAL, a, filter);
}
int archive_errno(struct archive* a) { return Call(&Library::archive_errno, 0, a); }
// The message formatted here and handed over whole: a variadic call cannot
// be forwarded as it came.
void archive_set_error(struct archive* a, int error, const char* format, ...) {
  const auto set = pc::diskette::Loaded().archive_set_error;
  if (set == nullptr) return;
  std::array<char, 512> text{};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  set(a, error, "%s", text.data());
}
const char* archive_error_string(struct archive* a) {
  return Call(&Library::archive_error_string, static_cast<const char*>(nullptr), a);
}
__LA_MODE_T archive_entry_filetype(struct archive_entry* entry) {
  return Call(&Library::archive_entry_filetype, __LA_MODE_T{0}, entry);
}
const char* archive_entry_pathname(struct archive_entry* entry) {
  return Call(&Library::archive_entry_pathname, static_cast<const char*>(nullptr), entry);
}
la_int64_t archive_entry_size(struct archive_entry* entry) {
  return Call(&Library::archive_entry_size, la_int64_t{0}, entry);
}
int archive_entry_is_data_encrypted(struct archive_entry* entry) {
  return Call(&Library::archive_entry_is_data_encrypted, 0, entry);
}
int archive_entry_size_is_set(struct archive_entry* entry) {
  return Call(&Library::archive_entry_size_is_set, 0, entry);
}

}  // extern "C"
