/*
 * Writes a file under a temporary name and gives it its real name when finish finds no error. A
 * successful open stores the unit and path that finish needs, and the caller writes to that unit
 * in between. Failure removes the temporary file.
 */
#include "foundation/fvfile_mod_whole.hpp"

#include <filesystem>
#include <system_error>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"

namespace fvfile_mod {

bool whole_file::open(const std::string& name, std::string_view form) {
  open_settings s;
  s.status = "REPLACE";
  s.access = "SEQUENTIAL";
  s.action = "READWRITE";
  s.form = std::string(form);
  unit = 0;
  fvopen(unit, name + ".tmp", s);
  if (fverror_mod::errstat.load() || unit == 0) return false;
  tmp = unit_name(unit);
  return true;
}

void whole_file::finish(int32_t st, std::string_view sub) {
  if (st != 0) fverror_mod::fverr(sub, write_failed(unit, st));
  const bool failed_before = st != 0 || fverror_mod::errstat.load();
  fvclose(unit);
  std::error_code ec;
  // Checked again because fvclose itself may have raised an error.
  if (failed_before || fverror_mod::errstat.load()) {
    std::filesystem::remove(tmp, ec);
    return;
  }
  // Drops the four characters of ".tmp": "a.vtk.tmp" becomes "a.vtk".
  const std::string target = tmp.substr(0, tmp.size() - 4);
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    fverror_mod::fverr(sub, "unable to rename " + tmp + " to " + target + ": " + ec.message());
    std::filesystem::remove(tmp, ec);
  }
}

}  // namespace fvfile_mod
