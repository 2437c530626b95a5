// How a DOS file name finds a file on a POSIX host: `\` (or `/`) between
// directories, and each part matched without regard to case, an exact match
// first. Pure: the directories are read through the lister handed in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::names {

// The names in a host directory ("." the current one, "/" the root, else a
// path as HostPath builds it); empty when it cannot be read.
using DirectoryLister = std::function<std::vector<std::string>(const std::string& directory)>;

// The lister of the host's own directories (readdir); empty when one cannot
// be read.
std::vector<std::string> ListHostDirectory(const std::string& directory);

// True when `a` and `b` differ at most in the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The entry that one part of a DOS name finds among `entries`: the part
// itself when it is one of them; otherwise, of the entries equal to it
// without regard to case, the first in byte order; nothing when none is.
std::optional<std::string> MatchPart(std::string_view part,
                                     const std::vector<std::string>& entries);

// The host path that a DOS name finds, part by part from the current
// directory (from the root when the name starts with a separator): "." and
// ".." stand for themselves, empty parts between separators are skipped.
// Nothing when a part finds no entry, when the name is empty, or when it
// ends in a separator (it names a directory). Whether the path is a file
// that can be opened is left to the caller.
std::optional<std::string> HostPath(std::string_view dos_name, const DirectoryLister& list);

}  // namespace pc::names
