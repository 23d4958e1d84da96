/*
 * Names, creates and removes the folder for a run's working files, passing its path to the system
 * calls without the closing slash.
 */
#include "libwqm-core/fvwq_work_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/fvrunlock_mod.hpp"
#include "foundation/gen_file_mod.hpp"

namespace ravlenfv_wq {

namespace {

// With a closing slash, lstat would follow a link at the name instead of seeing it. A lone "/" is
// kept.
std::string without_slash(const std::string& dir) {
  return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

}  // namespace

std::string fvwq_work_dir(std::string_view log_path, std::string_view wq_dir) {
  if (log_path.empty()) return std::string(wq_dir);
  std::string dir, base;
  gen_file_mod::fileparts(log_path, &dir, &base, nullptr);
  return dir + base + "_wq/";
}

bool fvwq_make_work_dir(const std::string& dir, std::string& why) {
  const std::string path = without_slash(dir);
  if (!fvrunlock_mod::replace_link(path)) {
    why = std::strerror(errno);
    return false;
  }
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Saved at once, because lstat may overwrite errno.
  const int e = errno;
  struct stat st{};
  if (e == EEXIST && ::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;  // left by an earlier run that was killed
    why = "a file that is not a folder has its name";
    return false;
  }
  why = std::strerror(e);
  return false;
}

// rmdir refuses a folder that still holds files; the result is ignored, so such a folder simply
// stays.
void fvwq_remove_work_dir(const std::string& dir) { ::rmdir(without_slash(dir).c_str()); }

}  // namespace ravlenfv_wq
