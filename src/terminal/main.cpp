// The program on a POSIX host: the command line, then the system's own
// entry. Everything here happens before the terminal is touched.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "charset/printable.h"
#include "diskette/diskette.h"
#include "diskette/host_files.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "terminal/print.h"
#include "terminal/terminal.h"
#include "terminal/viewer_options.h"

namespace {

using namespace pc::command_line;

// When the diskette's files were not found, the fatal error's message stays
// as it is; this line says where they were looked for (`searched`: "the
// folder '/a/b'") and how to open the example diskette, so that a first start
// in the wrong folder is no dead end.
std::string NoteOnDisketteNotFound(const std::string& searched, int status) {
  if (status != kMenuFilesNotFound && status != kPathListNotFound) return "";
  return "languide: looked in " + searched + "; to open the example diskette: " +
         RunningDirections(kViewer).example_diskette + "\n";
}

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

// --list and --print: text on standard output, in the locale's character
// set; the terminal is never taken over.
int PrintText(const ViewerRequest& request, const pc::code_pages::Glyphs& glyphs) {
  std::setlocale(LC_CTYPE, "");
  // The help file read where it lies, as the viewer reads it; one cut short
  // meanwhile ends at its new end.
  pc::diskette::SetFileMapping(true);
  const print::ByteTexts texts = print::TextsOf(glyphs);
  if (request.mode == Mode::kList) return print::ListMainMenu(texts, stdout);
  return print::PrintHelpFile(request.entry, texts, stdout);
}

// --diskettes: one PATH a line.
int PrintDiskettes() {
  for (const std::string& path : pc::diskette::ListDiskettes()) {
    std::fputs((pc::Printable(path) + "\n").c_str(), stdout);
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(kViewer, argc, argv);
  if (line.action != Action::kRun) return Answer(kViewer, line);
  const ViewerRequest request = ReadViewerRequest(line, std::getenv("LANGUIDE_CODEPAGE"));
  if (!request.problem.empty()) return Answer(kViewer, {Action::kUsageError, nullptr, {}, request.problem});
  // A folder is entered as though the program had been started there; an
  // image's or archive's files are read into memory now, before the screen
  // is touched.
  const pc::diskette::Opening opening = pc::diskette::Open(line.operand, request.diskette);
  if (opening.outcome == pc::diskette::Outcome::kUnreadable) {
    Complain(kViewer, opening.problem);
    return kUsageStatus;
  }
  if (request.mode == Mode::kDiskettes && opening.outcome == pc::diskette::Outcome::kOpened) {
    return PrintDiskettes();
  }
  std::fputs(pc::diskette::OthersNote("languide", line.operand).c_str(), stderr);
  if (opening.outcome == pc::diskette::Outcome::kOutOfMemory) {
    // Why, where more than the memory is to say (an archive past its cap).
    if (!opening.problem.empty()) Complain(kViewer, opening.problem);
    // --list and --print keep standard output for the text.
    if (request.mode != Mode::kView) return print::Fatal(kOutOfMemoryStatus);
    QuitOutOfMemory();
  }
  const pc::code_pages::Glyphs glyphs = *pc::code_pages::GlyphsOf(request.code_page);
  if (request.mode != Mode::kView) return PrintText(request, glyphs);
  pc::terminal::ShowCodePage(glyphs);
  const std::string searched =
      pc::diskette::InMemory() ? "'" + pc::Printable(pc::diskette::Describe(line.operand)) + "'"
                               : "the folder '" + pc::Printable(CurrentFolder()) + "'";
  pc::terminal::SetEndNote(
      [searched](int status) { return NoteOnDisketteNotFound(searched, status); });
  // Every end of the process passes through the platform, which gives the
  // terminal back first.
  pc::EndProcess(LanguideMain());
}
