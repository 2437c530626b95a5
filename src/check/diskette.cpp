// The diskette as a whole: the two fixed files found, each menu entry paired
// with its FILEPATH.LST line, each name matched to its help file, and every
// file's lines looked at.

#include <algorithm>
#include <map>

#include "check.h"
#include "pc/names.h"
#include "pc/pc.h"
#include "text/text.h"

namespace check {

namespace {

// On the menu, an entry shows this many characters.
constexpr std::size_t kEntryChars = 59;

// The name as a host path would spell it if every part matched exactly.
std::string ExactPath(std::string_view dos_name) {
  std::string path;
  std::string part;
  const auto add_part = [&] {
    if (part.empty()) return;
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
    part.clear();
  };
  if (!dos_name.empty() && (dos_name.front() == '\\' || dos_name.front() == '/')) path = "/";
  for (const char c : dos_name) {
    if (c == '\\' || c == '/') {
      add_part();
    } else {
      part += c;
    }
  }
  add_part();
  return path;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

// What a piece of FILEPATH.LST names, by the viewer's own rule.
std::string HelpFilename(const std::string& piece) {
  std::array<char, kRowChars> line{};
  std::copy_n(piece.begin(), std::min(piece.size(), line.size() - 1), line.begin());
  const std::array<char, kRowChars> name = HelpFilenameOf(line);
  return std::string(name.data());
}

// Why a name holds its line's end.
std::string WhyLineEnd(const std::string& name) {
  if (name.find('\n') == std::string::npos) return "";
  if (name.find('.') == std::string::npos) {
    return " (the line has no \".\", so its line end is part of the name)";
  }
  return " (the extension has fewer than 3 characters, so the line end is part of the name)";
}

class Diskette {
 public:
  std::vector<Finding> Check() {
    const std::optional<FileText> menu = ReadFixedFile("MAINMENU.TXT", menu_file_,
                                                       "the viewer stops at once (fatal error 2)");
    const std::optional<FileText> list = ReadFixedFile(
        "FILEPATH.LST", list_file_, "the viewer stops when an entry is chosen (fatal error 3)");
    if (menu) CheckMenu(*menu);
    if (list) CheckList(*list);
    if (menu && list) PairEntries(menu->pieces, list->pieces);
    CheckHelpFiles();
    return Sorted();
  }

 private:
  std::optional<FileText> ReadFixedFile(const char* name, std::string& file,
                                        const char* missing) {
    const Found found = FindLikeTheViewer(name);
    file = found.match == Match::kNone ? name : found.path;
    std::optional<FileText> text = ReadLikeTheViewer(name);
    if (!text) {
      const std::string what = found.match == Match::kNone ? "no such file" : "cannot be read";
      Add(file, 1, what + ": " + missing);
    } else if (found.match == Match::kFolded) {
      Add(file, 1, std::string("the viewer finds this file as ") + name +
                       " only through case folding");
    }
    return text;
  }

  void CheckMenu(const FileText& menu) {
    CheckLines(menu_file_, menu, "menu entries", findings_);
    if (menu.pieces.empty()) Add(menu_file_, 1, "no entries: the main menu is empty");
    for (const Piece& entry : menu.pieces) {
      const std::size_t length = entry.text.size() - (entry.text.back() == '\n' ? 1 : 0);
      if (length > kEntryChars) {
        Add(menu_file_, entry.line,
            "entry is " + std::to_string(length) + " characters long: the menu shows its first " +
                std::to_string(kEntryChars));
      }
    }
  }

  void CheckList(const FileText& list) { CheckLines(list_file_, list, "lines", findings_); }

  // Entry k opens the file that piece k of FILEPATH.LST names; an entry
  // beyond the list's end opens the file of its last piece.
  void PairEntries(const std::vector<Piece>& entries, const std::vector<Piece>& names) {
    for (std::size_t k = names.size(); k < entries.size(); ++k) {
      const std::string opens =
          names.empty() ? "it opens no file"
                        : "it opens the file of the last line, " +
                              Quoted(HelpFilename(names.back().text));
      Add(menu_file_, entries[k].line, "entry has no line in FILEPATH.LST: " + opens);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k >= entries.size()) {
        Add(list_file_, names[k].line, "line has no entry in MAINMENU.TXT");
        continue;
      }
      CheckName(names[k]);
    }
  }

  void CheckName(const Piece& piece) {
    const std::string name = HelpFilename(piece.text);
    const Found found = FindLikeTheViewer(name);
    if (found.match == Match::kNone) {
      Add(list_file_, piece.line, Quoted(name) + " names no file" + WhyLineEnd(name));
      return;
    }
    if (found.match == Match::kFolded) {
      Add(list_file_, piece.line,
          Quoted(name) + " finds " + found.path + " only through case folding");
    }
    if (!help_files_.contains(found.path)) {
      help_files_[found.path] = {name, piece.line};
      help_order_.push_back(found.path);
    }
  }

  void CheckHelpFiles() {
    for (const std::string& path : help_order_) {
      const auto& [name, line] = help_files_[path];
      const std::optional<FileText> text = ReadLikeTheViewer(name);
      if (!text) {
        Add(list_file_, line, Quoted(name) + " finds " + path + ", which the viewer cannot open (not a regular file, or not readable)");
        continue;
      }
      CheckLines(path, *text, "lines", findings_);
      if (text->pieces.empty()) {
        Add(path, 1, "file is empty: the viewer shows only its banners, under a blank title");
      } else if (text->pieces.front().text == "\n") {
        Add(path, 1, "first line is empty: the viewer's title is blank");
      }
    }
  }

  void Add(const std::string& file, std::int32_t line, std::string message) {
    findings_.push_back({file, line, std::move(message)});
  }

  // MAINMENU.TXT, FILEPATH.LST, then the help files in the order they are
  // named; each file by line.
  std::vector<Finding> Sorted() {
    std::vector<std::string> files = {menu_file_, list_file_};
    files.insert(files.end(), help_order_.begin(), help_order_.end());
    const auto rank = [&](const Finding& f) {
      return std::find(files.begin(), files.end(), f.file) - files.begin();
    };
    std::stable_sort(findings_.begin(), findings_.end(), [&](const Finding& a, const Finding& b) {
      return rank(a) != rank(b) ? rank(a) < rank(b) : a.line < b.line;
    });
    return findings_;
  }

  std::vector<Finding> findings_;
  std::string menu_file_;
  std::string list_file_;
  // The help files named, by host path: the name that found each first,
  // and its line in FILEPATH.LST.
  std::map<std::string, std::pair<std::string, std::int32_t>> help_files_;
  std::vector<std::string> help_order_;
};

}  // namespace

Found FindLikeTheViewer(std::string_view dos_name) {
  const std::optional<std::string> path = pc::names::HostPath(dos_name, pc::names::ListHostDirectory);
  if (!path) {
    // The viewer tries the name as it stands first, which also finds a file
    // in a folder that cannot be listed.
    const pc::File file = pc::OpenFile(std::string(dos_name).c_str());
    if (file == pc::kNoFile) return {Match::kNone, ""};
    pc::CloseFile(file);
    return {Match::kExact, ExactPath(dos_name)};
  }
  return {*path == ExactPath(dos_name) ? Match::kExact : Match::kFolded, *path};
}

std::vector<Finding> CheckDiskette() { return Diskette().Check(); }

}  // namespace check
