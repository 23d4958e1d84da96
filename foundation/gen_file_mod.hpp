// Path helpers: split, join, resolve against a base folder, check or create folders.
// Paths use "/" only; "\" has been turned into "/" by the readers before paths reach here.
#pragma once

#include <string>
#include <string_view>

namespace gen_file_mod {

/// Split into folder (with its trailing "/"), name and extension (with its ".").
void fileparts(std::string_view filestr, std::string* path, std::string* name, std::string* ext);
/// Join folder, name and extension; an absolute name ignores the folder.
std::string fullfile(std::string_view path, std::string_view name, std::string_view ext = "");
/// Resolve path2 against the base folder path1; absolute path2 stays as it is.
std::string fullpath(std::string_view path1, std::string_view path2);
/// Whether the folder exists when the routine returns; creates missing levels when makeit.
bool validdirectory(std::string_view dir, bool makeit);
/// Whether the folder exists (validdirectory without makeit).
bool validdirectory(std::string_view dir);

/// Whether a regular file (or anything but a folder) exists at the path.
bool file_exists(std::string_view path);

}  // namespace gen_file_mod
