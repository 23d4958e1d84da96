// Build stamp: the build's identity, fixed when the program is built, printed by the banner.
#pragma once

#include <string>

namespace fvbuild_mod {

extern std::string build_version;     ///< release number
extern std::string feature_version;   ///< name of a feature build; empty for a release
extern std::string git_branch;        ///< source branch
extern std::string git_hash;          ///< short source revision
extern std::string build_date;        ///< "dd/mm/yyyy hh:mm"
extern std::string build_platform;    ///< "Linux"
extern std::string build_arch;        ///< "x86-64"
extern std::string build_precision;   ///< "single"
extern std::string compiler_version;  ///< compiler name and version
extern std::string cuda_version;      ///< GPU tool kit of the compute library (none here)
extern bool beta_version;
/// Composed by set_build_version_full: the version with its "-beta", "-dev" or feature suffix.
extern std::string build_version_full;

void set_build_version_full();

}  // namespace fvbuild_mod
