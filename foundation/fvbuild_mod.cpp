/*
 * Keeps the build's identity as width-limited texts; build_version_full stays empty until
 * set_build_version_full has run.
 */
#include "foundation/fvbuild_mod.hpp"

#include "fvbuild_config.hpp"
#include "foundation/gen_string.hpp"

namespace fvbuild_mod {

std::string build_version = gen_string::fit(RAVLEN_BUILD_VERSION, 30);
std::string feature_version;
std::string git_branch = gen_string::fit(RAVLEN_GIT_BRANCH, 30);
std::string git_hash = gen_string::fit(RAVLEN_GIT_HASH, 30);
std::string build_date = gen_string::fit(RAVLEN_BUILD_DATE, 20);
std::string build_platform = "Linux";
std::string build_arch = gen_string::fit(RAVLEN_BUILD_ARCH, 6);
std::string build_precision = "single";
std::string compiler_version = gen_string::fit(RAVLEN_COMPILER_VERSION, 20);
std::string cuda_version;
bool beta_version = false;
std::string build_version_full;

void set_build_version_full() {
  // Blanks are removed in the globals themselves, so the "dev" test below and later readers see
  // the stripped names.
  git_branch = gen_string::strrep_all(git_branch, " ", "");
  git_hash = gen_string::strrep_all(git_hash, " ", "");
  std::string full = gen_string::trim_right(build_version);
  // One suffix at most: beta beats dev, and dev beats a feature name, so "1.2" with feature "x" on
  // branch "Dev" gives "1.2-dev".
  if (beta_version) {
    full += "-beta";
  } else if (gen_string::lower_s(git_branch) == "dev") {
    full += "-dev";
  } else if (!gen_string::is_blank(feature_version)) {
    full += "-" + gen_string::trim_right(feature_version);
  }
  // A 30-character version and the hyphen leave 29 characters for a feature name; the rest is cut.
  build_version_full = gen_string::fit(full, 60);
}

}  // namespace fvbuild_mod
