/*
 * Splits, joins and resolves path texts and asks the file system about folders and files. The text
 * helpers work on trimmed copies and leave the disk alone. validdirectory and file_exists go
 * through stat. A folder is created level by level through make_level; the first level that fails
 * is recorded with fverr and ends the work.
 */
#include "foundation/gen_file_mod.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"

namespace gen_file_mod {

namespace {

// A field that was never set (first character NUL) counts as blank.
std::string clean(std::string_view s) {
  if (!s.empty() && s[0] == '\0') return {};
  return gen_string::strtrim(s);
}

bool is_dir(const std::string& d) {
  struct stat st {};
  return !d.empty() && ::stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_level(const std::string& d) {
  if (is_dir(d)) return true;
  if (::mkdir(d.c_str(), 0777) == 0) return true;
  // mkdir reports EEXIST when another process made the folder after the check above, which counts
  // as success; the second is_dir turns down a plain file of that name.
  return errno == EEXIST && is_dir(d);
}

}  // namespace

void fileparts(std::string_view filestr, std::string* path, std::string* name, std::string* ext) {
  const std::string f = gen_string::trim_right(filestr);
  const size_t i = f.rfind('/');
  const size_t j = f.rfind('.');
  const bool has_slash = i != std::string::npos;
  const size_t after = has_slash ? i + 1 : 0;
  const std::string p = has_slash ? f.substr(0, i + 1) : std::string();
  // A dot counts only behind the last slash: "run.1/mesh" has no extension, while "out/a.b.rst"
  // splits into "out/", "a.b" and ".rst".
  if (j != std::string::npos && (!has_slash || j > i)) {
    if (path) *path = p;
    if (name) *name = f.substr(after, j - after);
    if (ext) *ext = f.substr(j);
  } else {
    if (path) *path = p;
    if (name) *name = f.substr(after);
    if (ext) ext->clear();
  }
}

std::string fullfile(std::string_view path, std::string_view name, std::string_view ext) {
  const std::string p = clean(path), n = clean(name), e = clean(ext);
  if (p.empty() || (!n.empty() && n[0] == '/')) return n + e;
  if (p.back() == '/') return p + n + e;
  return p + "/" + n + e;
}

std::string fullpath(std::string_view path1, std::string_view path2) {
  const std::string p2 = gen_string::trim_right(path2);
  if (!p2.empty() && p2[0] == '/') return p2;
  std::string base = gen_string::trim_right(path1);
  // One trailing slash goes, so that "/run" and "/run/" both turn "./a" into "/run/a".
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (p2.size() >= 2 && p2.compare(0, 2, "./") == 0) {
    if (base.empty()) return p2;
    return base + "/" + gen_string::adjustl(p2.substr(2));
  }
  if (gen_string::is_blank(base)) return p2;
  if (p2.empty()) return base;
  return gen_string::adjustl(base) + "/" + gen_string::adjustl(p2);
}

bool validdirectory(std::string_view dir) { return is_dir(gen_string::trim_right(dir)); }

bool validdirectory(std::string_view dir, bool makeit) {
  const std::string d = gen_string::trim_right(dir);
  if (!makeit) return is_dir(d);
  // Create level by level, from the first "/" on.
  for (size_t k = d.find('/'); k != std::string::npos; k = d.find('/', k + 1)) {
    const std::string prefix = d.substr(0, std::min<size_t>(k + 1, 200));
    if (!make_level(prefix)) {
      fverror_mod::fverr("validdirectory", "Could not create directory: " + prefix);
      return false;
    }
  }
  // The loop ends at the last slash, so for "a/b" it has seen to "a/" and the last level is made
  // here. An empty path makes nothing and returns false without an error.
  if (!d.empty() && !make_level(d)) {
    fverror_mod::fverr("validdirectory", "Could not create directory: " + d);
    return false;
  }
  return is_dir(d);
}

bool file_exists(std::string_view path) {
  struct stat st {};
  const std::string p = gen_string::trim_right(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace gen_file_mod
