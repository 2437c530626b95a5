#include "terminal/viewer_options.h"

#include <string_view>

#include "charset/code_pages.h"
#include "charset/printable.h"

namespace pc::command_line {

namespace {

const std::string_view kViewerUsage =
    "usage: languide [--codepage N] [--diskette PATH] [--] [SOURCE]\n"
    "   or: languide [--codepage N] [--diskette PATH] --list [SOURCE]\n"
    "   or: languide [--codepage N] [--diskette PATH] --print ENTRY [SOURCE]\n"
    "   or: languide --diskettes [SOURCE]\n"
    "   or: languide --help | --version\n"
    "Shows the help files of the driver diskette in SOURCE on a terminal of 80 x 25\n"
    "or larger. SOURCE is a folder (the current folder when none is given), a\n"
    "diskette image (languide DISK1.IMG) or an archive (languide DRIVER.ZIP).\n"
    "  --codepage N   show the diskette's text in DOS code page N, one of 437 (the\n"
    "                 default), 737, 775, 850, 852, 855, 857, 860, 861, 862, 863,\n"
    "                 865, 866, 869; or set LANGUIDE_CODEPAGE=N\n"
    "  --list         print the main menu's entries, numbered from 1, and end\n"
    "  --print ENTRY  print the help file of entry number ENTRY and end\n"
    "  --diskette PATH  open the diskette at PATH inside SOURCE: folders, and images\n"
    "                 or archives held there (3C5X9/DISK1, DISKS.ZIP/DISK2.IMG)\n"
    "  --diskettes    print the PATH of every diskette SOURCE holds and end\n"
    "  --help         show this text and end\n"
    "  --version      show the name and version and end\n";

// The viewer's own options, in the order of ViewerOption.
constexpr Option kViewerOptions[] = {{"--codepage", true},
                                     {"--list", false},
                                     {"--print", true},
                                     {"--diskette", true},
                                     {"--diskettes", false}};
enum ViewerOption : std::size_t {
  kCodePageOption,
  kListOption,
  kPrintOption,
  kDisketteOption,
  kDiskettesOption
};

}  // namespace

const Syntax kViewer = {"languide", kViewerUsage, "folder", kViewerOptions, true};

namespace {

// A number written in decimal digits alone, at most nine of them; -1 for
// anything else.
std::int64_t DecimalNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The code page that `text` names; empty `problem` when it is a known one.
std::uint16_t CodePageOf(std::string_view text, std::string_view where, std::string& problem) {
  const std::int64_t number = DecimalNumber(text);
  if (number >= 0 && code_pages::GlyphsOf(number).has_value()) return static_cast<std::uint16_t>(number);
  problem = std::string(where) + "unknown code page '" + Printable(text) +
            "'; known: " + code_pages::KnownCodePages();
  return code_pages::kPcCodePage;
}

}  // namespace

ViewerRequest ReadViewerRequest(const CommandLine& line, const char* code_page_variable) {
  ViewerRequest request = {Mode::kView, 0, code_pages::kPcCodePage, nullptr, ""};
  const char* code_page = nullptr;
  bool listed = false;
  bool diskettes = false;
  const char* printed = nullptr;
  for (const Given& given : line.given) {
    if (given.option == kCodePageOption) code_page = given.value;
    if (given.option == kListOption) listed = true;
    if (given.option == kPrintOption) printed = given.value;
    if (given.option == kDisketteOption) request.diskette = given.value;
    if (given.option == kDiskettesOption) diskettes = true;
  }
  if (listed && printed != nullptr) {
    request.problem = "--list and --print cannot be given together";
    return request;
  }
  if (diskettes && (listed || printed != nullptr || request.diskette != nullptr)) {
    request.problem = "--diskettes cannot be given with --list, --print or --diskette";
    return request;
  }
  if (diskettes) request.mode = Mode::kDiskettes;
  if (listed) request.mode = Mode::kList;
  if (printed != nullptr) {
    request.mode = Mode::kPrint;
    request.entry = DecimalNumber(printed);
    if (request.entry < 1) {
      request.problem = "--print takes the number of a main menu entry, from 1, not '" +
                        Printable(printed) + "'";
      return request;
    }
  }
  if (code_page != nullptr) {
    request.code_page = CodePageOf(code_page, "--codepage: ", request.problem);
  } else if (code_page_variable != nullptr && *code_page_variable != '\0') {
    request.code_page = CodePageOf(code_page_variable, "LANGUIDE_CODEPAGE: ", request.problem);
  }
  return request;
}

}  // namespace pc::command_line
