// The folder of a run's working files: the namelists that the library writes for the models and
// reads back at once, and the models' temperature report, all deleted once read.  Runs of one
// model folder started together (scenarios, each with its own log) must not read each other's,
// so each run keeps them in a folder of its own beside its run log.
#pragma once

#include <string>
#include <string_view>

namespace ravlenfv_wq {

/// The working folder of a run whose host has its run log at log_path: the log's path without
/// its extension, then "_wq/" (log/run.log: log/run_wq/).  Without a run log (the library
/// loaded by another program) the folder of the control file, wq_dir.
std::string fvwq_work_dir(std::string_view log_path, std::string_view wq_dir);

/// Make the folder dir (ending in "/") when it is missing; a symbolic link at its name is
/// replaced by the folder, never followed.  False, with the reason in why, when it cannot be made.
bool fvwq_make_work_dir(const std::string& dir, std::string& why);

/// Remove the folder dir (ending in "/") when it is empty.
void fvwq_remove_work_dir(const std::string& dir);

}  // namespace ravlenfv_wq
