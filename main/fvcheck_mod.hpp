// Start-up consistency checks of the run configuration, made before the domain is built.
#pragma once

namespace fvctrl_type {
struct fvctrl;
}

namespace fvcheck_mod {

/// The first unsupported combination of settings is raised under "fvcheck_initial_checks".
void fvcheck_initial_checks(const fvctrl_type::fvctrl& ctrl);

}  // namespace fvcheck_mod
