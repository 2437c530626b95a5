// The viewer's own command line, on the convention of both programs
// (hosted/command_line.h): --codepage, --list, --print, --diskette and
// --diskettes beside --help and --version, and what they ask the viewer to do.
#pragma once

#include <cstdint>
#include <string>

#include "hosted/command_line.h"

namespace pc::command_line {

// The viewer's command line.
extern const Syntax kViewer;

// What the viewer is to do.
enum class Mode {
  kView,   // the screen
  kList,   // --list: the main menu's entries on standard output
  kPrint,  // --print ENTRY: the help file of an entry on standard output
  kDiskettes,  // --diskettes: the PATH of every diskette of the source on standard output
};

struct ViewerRequest {
  Mode mode;
  std::int64_t entry;       // kPrint: the entry's number, 1 or more
  std::uint16_t code_page;  // the diskette's text's: --codepage, else LANGUIDE_CODEPAGE, else 437
  const char* diskette;     // --diskette PATH: the diskette inside the source; null: the first
  std::string problem;      // not empty: a usage error, what is wrong
};

// What the options of a kRun `line` of kViewer ask for, with the value of
// LANGUIDE_CODEPAGE (null or empty when it is not set), which --codepage
// overrides. A code page not known, an entry number that is not a number
// from 1, --list with --print, or --diskettes with another mode or
// --diskette is a usage error. Repeated, the last of an
// option counts.
ViewerRequest ReadViewerRequest(const CommandLine& line, const char* code_page_variable);

}  // namespace pc::command_line
