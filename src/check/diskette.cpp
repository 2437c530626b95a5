// The diskette as a whole: the two fixed files found, each menu entry paired
// with its FILEPATH.LST line, each name matched to its help file, and every
// file's lines looked at. Each file is read as a stream: MAINMENU.TXT and
// FILEPATH.LST once to count their pieces, then again to check them.

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "charset/printable.h"
#include "check.h"
#include "diskette/diskette.h"
#include "diskette/held.h"
#include "diskette/names.h"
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

std::string Quoted(std::string_view text) { return "\"" + pc::Printable(text) + "\""; }

// A path on a diskette in memory as a path in its source: in an archive,
// after the folder or image that holds the diskette ("DRIVER/README.TXT",
// "DISK1.IMG/README.TXT").
std::string InSource(const std::string& path) {
  const pc::diskette::Description& source = pc::diskette::Current();
  if (source.kind != pc::diskette::Kind::kArchive || source.inner.empty()) return path;
  return std::string(source.inner) + (source.inner.back() == '/' ? "" : "/") + path;
}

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

bool Opens(const std::string& dos_name) {
  TextFile* const stream = OpenTextStream(dos_name.c_str());
  CloseTextFile(stream);
  return stream != nullptr;
}

// MAINMENU.TXT or FILEPATH.LST as the viewer finds it.
struct FixedFile {
  const char* name;  // as the viewer asks for it
  std::string file;  // the host file found, else `name`
  Match match;
  bool readable;     // the viewer can open it
  std::int64_t pieces = 0;
  std::string last_piece;  // the text of its last piece
};

FixedFile FindFixedFile(const char* name, const pc::names::DirectoryLister& list) {
  const Found found = FindLikeTheViewer(name, list);
  FixedFile fixed{name, found.match == Match::kNone ? name : found.path, found.match, false, 0, ""};
  fixed.readable = ReadLikeTheViewer(name, [&](const Piece& piece) {
    ++fixed.pieces;
    if (piece.last) fixed.last_piece = piece.text;
  });
  return fixed;
}

class Diskette {
 public:
  explicit Diskette(const Report& report)
      : report_([this, &report](const Finding& finding) {
          ++count_;
          report(finding);
        }) {}

  std::int64_t Check() {
    CheckSource();
    const FixedFile menu = FindFixedFile("MAINMENU.TXT", list_);
    const FixedFile list = FindFixedFile("FILEPATH.LST", list_);
    const bool paired = menu.readable && list.readable;
    CheckFixedFile(menu, "the viewer stops at once (fatal error 2)");
    if (menu.readable) CheckMenu(menu, paired ? &list : nullptr);
    CheckFixedFile(list, "the viewer stops when an entry is chosen (fatal error 3)");
    if (list.readable) CheckList(list, paired ? &menu : nullptr);
    CheckHelpFiles();
    return count_;
  }

 private:
  // What an image or archive holds that the viewer passes over.
  void CheckSource() {
    const pc::diskette::Description& source = pc::diskette::Current();
    for (const std::string_view other : source.others) {
      const bool image = other.back() != '/';
      Add(std::string(other), 1,
          std::string("another diskette ") + (image ? "image" : "folder") +
              " in the archive: the viewer opens only the first in name order, " +
              Quoted(source.inner));
    }
    // Paths from the archive's top, as `others` are.
    for (const std::string_view encrypted : pc::diskette::EncryptedFiles()) {
      Add(std::string(encrypted), 1,
          "encrypted: the viewer cannot open this file, nor find it on the diskette");
    }
    // One line for each damaged file, the cross-linked ones by both names.
    for (const pc::diskette::Damage& damage : source.damaged) {
      const std::string path = InSource(std::string(damage.path));
      if (damage.problem == pc::fat::Problem::kCrossLinked) {
        Add(path, 1, "its clusters are also those of " +
                         pc::Printable(InSource(std::string(damage.other))) +
                         " (cross-linked): the viewer shows what they hold for both");
      } else {
        Add(path, 1, std::string("the image names this file, but ") +
                         pc::fat::ProblemText(damage.problem) + ": the viewer cannot open it");
      }
    }
  }

  void CheckFixedFile(const FixedFile& fixed, const char* missing) {
    if (!fixed.readable) {
      const std::string what = fixed.match == Match::kNone ? "no such file" : "cannot be read";
      Add(fixed.file, 1, what + ": " + missing);
    } else if (fixed.match == Match::kFolded) {
      Add(fixed.file, 1, std::string("the viewer finds this file as ") + fixed.name +
                             " only through case folding");
    }
  }

  // Entry k opens the file that piece k of FILEPATH.LST names; an entry
  // beyond the list's end opens the file of its last piece.
  void CheckMenu(const FixedFile& menu, const FixedFile* list) {
    LineCheck lines(menu.file, "menu entries", false, menu.name, report_);
    // What every entry past the list's end opens, told the same way for each.
    std::string opens;
    if (list != nullptr) {
      opens = list->pieces == 0 ? "it opens no file"
                                : "it opens the file of the last line, " +
                                      Quoted(HelpFilename(list->last_piece));
    }
    std::int64_t k = 0;
    ReadLikeTheViewer(menu.name, [&](const Piece& entry) {
      lines.Take(entry);
      const std::size_t length = entry.text.size() - (entry.text.back() == '\n' ? 1 : 0);
      if (length > kEntryChars) {
        Add(menu.file, entry.line,
            Joined({"entry is ", std::to_string(length), " characters long: the menu shows its first ",
                    std::to_string(kEntryChars)}));
      }
      if (list != nullptr && k >= list->pieces) {
        Add(menu.file, entry.line, Joined({"entry has no line in FILEPATH.LST: ", opens}));
      }
      ++k;
    });
    lines.Finish();
    if (k == 0) Add(menu.file, 1, "no entries: the main menu is empty");
  }

  void CheckList(const FixedFile& list, const FixedFile* menu) {
    LineCheck lines(list.file, "lines", false, list.name, report_);
    std::int64_t k = 0;
    ReadLikeTheViewer(list.name, [&](const Piece& piece) {
      lines.Take(piece);
      if (menu != nullptr) {
        if (k >= menu->pieces) {
          Add(list.file, piece.line, "line has no entry in MAINMENU.TXT");
        } else {
          CheckName(list.file, piece);
        }
      }
      ++k;
    });
    lines.Finish();
  }

  void CheckName(const std::string& list_file, const Piece& piece) {
    const std::string name = HelpFilename(piece.text);
    if (!pc::names::StaysOnDiskette(name)) {
      Add(list_file, piece.line,
          Quoted(name) + " names a file outside the diskette, which the viewer does not open");
      return;
    }
    const Found found = FindLikeTheViewer(name, list_);
    if (const std::optional<std::string> link = LinkOut(name)) {
      Add(list_file, piece.line,
          Quoted(name) + " leads out of the diskette through the link " + pc::Printable(*link) +
              ", which the viewer does not follow");
      return;
    }
    if (found.match == Match::kNone) {
      Add(list_file, piece.line, Quoted(name) + " names no file" + WhyLineEnd(name));
      return;
    }
    if (found.match == Match::kFolded) {
      Add(list_file, piece.line,
          Quoted(name) + " finds " + pc::Printable(found.path) + " only through case folding");
    }
    if (help_files_.contains(found.path)) return;
    help_files_[found.path] = name;
    if (Opens(name)) {
      help_order_.push_back(found.path);
    } else {
      Add(list_file, piece.line,
          Quoted(name) + " finds " + pc::Printable(found.path) +
              ", which the viewer cannot open (not a regular file, or not readable)");
    }
  }

  void CheckHelpFiles() {
    for (const std::string& path : help_order_) {
      const std::string& name = help_files_[path];
      LineCheck lines(path, "lines", true, name, report_);
      std::int64_t pieces = 0;
      const bool opened = ReadLikeTheViewer(name, [&](const Piece& piece) {
        lines.Take(piece);
        if (pieces++ == 0 && piece.text == "\n") {
          Add(path, 1, "first line is empty: the viewer's title is blank");
        }
      });
      lines.Finish();
      if (opened && pieces == 0) {
        Add(path, 1, "file is empty: the viewer shows only its banners, under a blank title");
      }
    }
  }

  void Add(const std::string& file, std::int64_t line, std::string message) {
    report_({file, line, std::move(message)});
  }

  // The first link on the way of `dos_name` that leads out of the
  // diskette: the host path of the part where it stands. An image or an
  // archive holds no links.
  std::optional<std::string> LinkOut(std::string_view dos_name) {
    if (pc::diskette::InMemory()) return std::nullopt;
    for (std::size_t end = 0; end <= dos_name.size(); ++end) {
      if (end < dos_name.size() && dos_name[end] != '\\' && dos_name[end] != '/') continue;
      const std::optional<std::string> path = pc::names::HostPath(dos_name.substr(0, end), list_);
      if (path && pc::names::ReachOf(*path) == pc::names::Reach::kOutside) return path;
    }
    return std::nullopt;
  }

  // Each directory read once, however many names look into it: the
  // listings held grow with the diskette's folders, not with its files' sizes.
  std::vector<std::string> CachedListing(const std::string& directory) {
    const auto [listing, added] = listings_.try_emplace(directory);
    if (added) listing->second = pc::names::ListHostDirectory(directory);
    return listing->second;
  }

  Report report_;
  std::int64_t count_ = 0;
  std::map<std::string, std::vector<std::string>> listings_;
  const pc::names::DirectoryLister list_ = [this](const std::string& directory) {
    return CachedListing(directory);
  };
  // The help files named, by host path, with the name that found each
  // first; those the viewer can open, in the order they are named. They
  // grow only with the files the diskette holds.
  std::map<std::string, std::string> help_files_;
  std::vector<std::string> help_order_;
};

}  // namespace

Found FindLikeTheViewer(std::string_view dos_name, const pc::names::DirectoryLister& list) {
  if (pc::diskette::InMemory()) {
    const pc::diskette::Found found = pc::diskette::Find(dos_name);
    constexpr Match kMatches[] = {Match::kNone, Match::kExact, Match::kFolded};
    const Match match = kMatches[static_cast<int>(found.match)];
    return {match, match == Match::kNone ? "" : InSource(found.path)};
  }
  const std::optional<std::string> path = pc::names::HostPath(dos_name, list);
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

std::int64_t CheckDiskette(const Report& report) { return Diskette(report).Check(); }

namespace {

// The printable ASCII bytes, as strspn takes them.
constexpr std::array<char, 0x7F - 0x20 + 1> kPrintable = [] {
  std::array<char, 0x7F - 0x20 + 1> bytes{};
  for (char c = 0x20; c < 0x7F; ++c) bytes[static_cast<std::size_t>(c - 0x20)] = c;
  return bytes;
}();

// `text` after `line` as pc::Printable shows it: as it stands when every
// byte is printable ASCII already, as the messages are, looked at in one
// call.
void AppendShown(std::string& line, std::string_view text) {
  const std::size_t start = line.size();
  line += text;
  if (std::strspn(line.c_str() + start, kPrintable.data()) == text.size()) return;
  line.resize(start);
  line += pc::Printable(text);
}

}  // namespace

// Built in one string, its room taken once for the usual line.
std::string FindingLine(std::string_view prefix, const Finding& finding) {
  std::string line;
  line.reserve(prefix.size() + finding.file.size() + finding.message.size() + 24);
  AppendShown(line, prefix);
  AppendShown(line, finding.file);
  line += ':';
  line += std::to_string(finding.line);
  line += ": ";
  AppendShown(line, finding.message);
  return line;
}

}  // namespace check
