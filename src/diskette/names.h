// How a DOS file name finds a file in a folder on a POSIX host, by the rules
// every diskette follows (rules.h): `\` (or `/`) between directories, and
// each part matched without regard to case, an exact match first. Names
// stay on the diskette: one that is absolute, or whose `..` parts climb
// above the diskette's folder, finds nothing. The matching is pure: the
// directories are read through the lister handed in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/rules.h"

namespace pc::names {

// The names in a host directory ("." the diskette's folder, else a path as
// HostPath builds it); empty when it cannot be read.
using DirectoryLister = std::function<std::vector<std::string>(const std::string& directory)>;

// The lister of the host's own directories (readdir), each reached within
// the diskette's folder (the current directory) only; empty when one cannot
// be read or lies outside.
std::vector<std::string> ListHostDirectory(const std::string& directory);

// Where a host path, from the diskette's folder, leads: to something on the
// diskette, to nothing, or out of the diskette (through a link that leads
// out, or because the path itself does). The viewer opens nothing that
// lies outside.
enum class Reach { kInside, kNone, kOutside };
Reach ReachOf(const std::string& path);

// The entry that one part of a DOS name finds among `entries`: the part
// itself when it is one of them; otherwise, of the entries equal to it
// without regard to case, the first in byte order; nothing when none is.
std::optional<std::string> MatchPart(std::string_view part,
                                     const std::vector<std::string>& entries);

// The host path that a DOS name finds, part by part from the diskette's
// folder: "." and ".." stand for themselves, empty parts between separators
// are skipped. Nothing when the name does not stay on the diskette, when a
// part finds no entry, when the name is empty, or when it ends in a
// separator (it names a directory). Whether the path is a file that can be
// opened, and whether links on it stay on the diskette, is left to the
// caller.
std::optional<std::string> HostPath(std::string_view dos_name, const DirectoryLister& list);

}  // namespace pc::names
