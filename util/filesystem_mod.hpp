// Paths taken apart and put together as text: name, extension and folder of a path, joining,
// removing "." and ".." steps and doubled separators, drive letters and network prefixes, the
// common folder of two paths and relative paths, and folder creation.
//
// Where a routine looks for the last separator it accepts "/" and "\"; where it adds one, or
// resolves steps and levels, it uses the platform separator os_seperator, which is "/" on this
// platform.  Arguments may carry leading and trailing blanks; results are trimmed.  Only
// validdirectory and navigateup touch the file system.
#pragma once

#include <string>
#include <string_view>

namespace filesystem_mod {

/// The platform separator.
extern const char os_seperator;
/// Set by correctslash: whether the platform separator is "/".
extern bool fpath_forward;

// Name parts ------------------------------------------------------------------------------------

/// Up to and including the last separator; empty without one.
std::string filefolderpath(std::string_view p);
/// After the last separator (name and extension).
std::string filenameext(std::string_view p);
/// Without the extension (the last dot at position 2 or later, after the last separator).
std::string filenamepath(std::string_view p);
/// Name without folder and extension; a hidden-file name such as ".x" after a separator is kept.
std::string filename(std::string_view p);
/// Extension with its dot, in lower case; empty when none.
std::string fileext(std::string_view p);
/// As fileext, case kept.
std::string fileextkc(std::string_view p);
/// filename without its last "_" suffix.
std::string filenameno_(std::string_view p);
/// filenamepath without the last "_" suffix of its file name.
std::string filenamepathno_(std::string_view p);
/// The last "_" suffix of filename, with its "_", in lower case; empty when none.
std::string file___ext(std::string_view p);

// Path editing ------------------------------------------------------------------------------------

/// The path trimmed (no separator changes); sets fpath_forward.
std::string correctslash(std::string_view p);
/// Trimmed, doubled separators collapsed (a double at the very start, a network prefix, stops it).
std::string cleanpath(std::string_view p);
/// Trimmed, doubled separators, "<sep>..<sep>" and "<sep>.<sep>" steps removed.
std::string removedotdot(std::string_view p);
/// Trimmed, with the platform separator appended unless it already ends with "/" or "\".
std::string addfolderseparator(std::string_view p);
/// The path before its last separator when that separator ends it; unchanged when the separator
/// is followed by other characters; empty without a separator.
std::string removetrailingslash(std::string_view p);
/// p placed in folder f; p stays as it is when it holds a drive, a network prefix, or begins with
/// the platform separator (an absolute path here).
std::string addfolder(std::string_view f, std::string_view p);
/// When d is not blank and q's second character is ":", q's first becomes d's first.
void changedrive(std::string& q, std::string_view d);
/// q rewritten to live inside another folder ("c:\x" -> "C Drive\x", "//srv" -> "URL/srv");
/// true when q was only trimmed.
bool copyfolderrelative(std::string& q);

// Relations between paths ---------------------------------------------------------------------

/// Longest common folder of a and b (letter case ignored, a's characters kept); empty when none.
std::string findcommonpath(std::string_view a, std::string_view b);
/// p relative to the folder f above it; empty when they are the same or p is above f; "Unknown"
/// when they part.
std::string getrelativepath(std::string_view f, std::string_view p);
/// b relative to the folder of a, climbing with ".." steps; "Unkown" after 100 steps.
std::string getrelativepath2(std::string_view a, std::string_view b);
/// The absolute path of f after k steps up; f with a separator when it cannot be resolved.
std::string navigateup(std::string_view f, int k);
/// Whether folder f exists at the end; with create, its missing levels are made first.  failed
/// and message ("Could not create directory: <folder>") tell why a creation failed.
bool validdirectory(std::string_view f, bool create, bool& exists, bool& failed, std::string& message);

}  // namespace filesystem_mod
