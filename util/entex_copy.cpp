// The copy tree: while copy_inputs is on, every input file opened is copied below copy_root,
// keeping its folder relative to the model, and output files are redirected into the same tree.
#include <filesystem>
#include <iostream>

#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/filesystem_mod.hpp"

namespace {

namespace fs = std::filesystem;

const char* const check_space = "             Check permissions and/or sufficient disk space.";

// copy_root followed by the path's folder in its relative form; an absolute folder keeps its
// whole path below the root.
std::string copy_folder(std::string_view path) {
  std::string folder = filesystem_mod::filefolderpath(path);
  filesystem_mod::copyfolderrelative(folder);
  while (!folder.empty() && folder[0] == filesystem_mod::os_seperator) folder.erase(0, 1);
  return filesystem_mod::correctslash(filesystem_mod::addfolderseparator(entex.copy_root) + folder);
}

// Make the copy folder or end the run with the ERROR 0005 report.
void make_copy_folder(const std::string& dir, bool with_reason) {
  if (gen_file_mod::validdirectory(dir)) return;
  bool exists = false, failed = false;
  std::string message;
  if (filesystem_mod::validdirectory(dir, true, exists, failed, message)) return;
  std::cout << "ERROR 0005 - Could not make the folder below while making a copy of the input files." << '\n'
            << check_space << '\n'
            << "\"" << dir << "\"" << '\n';
  if (with_reason) std::cout << message << '\n';
  entex_exits();
}

bool copy_one(const std::string& from, const std::string& dir) {
  std::error_code ec;
  fs::copy_file(from, fs::path(dir) / fs::path(from).filename(), fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Every file of folder whose name is base alone or base followed by a dot and an extension.
bool copy_companions(const std::string& folder, const std::string& base, const std::string& dir) {
  std::error_code ec;
  bool ok = true;
  for (const fs::directory_entry& e : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file(ec) && (n == base || n.rfind(base + ".", 0) == 0)) ok = copy_one(e.path().string(), dir) && ok;
  }
  return ok && !ec;
}

void list_name(std::string name) {
  if (entex.copy_list_unit == 0) return;
  entex_correct_case(name);
  entex_io::write_line(entex.copy_list_unit, gen_string::trim_right(name));
}

[[noreturn]] void copy_failed(const std::string& name, const std::string& dir) {
  std::cout << "ERROR 0006 - Could not copy the file below while making a copy of the input files." << '\n'
            << check_space << '\n'
            << "\"" << name << "\" \"" << dir << "\"" << '\n';
  entex_exits();
}

}  // namespace

void entex_copy_input(std::string& name) {
  name = filesystem_mod::correctslash(name);
  std::string dir = copy_folder(name);
  if (!entex.list_copies_only) make_copy_folder(dir, false);
  if (entex.copy_single_file) {
    if (entex.list_copies_only) list_name(name);
    else if (!copy_one(name, dir)) copy_failed(name, dir);
  } else {
    std::string folder = filesystem_mod::filefolderpath(name);
    const std::string base = filesystem_mod::filename(name);
    if (filesystem_mod::fileext(name).rfind(".xf", 0) == 0) {
      // A cache kept in a sub-folder of its source: take the cache, then the source's files.
      if (entex.list_copies_only) list_name(name);
      else copy_one(name, dir);
      name = base;
      folder = filesystem_mod::filefolderpath(filesystem_mod::removetrailingslash(folder));
      dir = copy_folder(folder);
      make_copy_folder(dir, false);
    }
    if (entex.list_copies_only) {
      if (entex.copy_list_unit != 0) entex_io::write_line(entex.copy_list_unit, folder + base + ".*");
    } else if (!copy_companions(folder, base, dir)) {
      copy_failed(name, dir);
    }
  }
  entex.last_copy_path = filesystem_mod::addfolder(dir, filesystem_mod::filenameext(name));
}

void entex_update_path_copy(std::string& path) {
  const std::string dir = copy_folder(path);
  make_copy_folder(dir, true);
  path = filesystem_mod::addfolder(dir, filesystem_mod::filenameext(path));
}

void entex_redirect_output(std::string& name) {
  entex_update_path_copy(name);
  entex.last_copy_path = name;
}
