// A stand-in for the host program's run log and warnings: the library looks the run-log and
// warning functions up among the test program's exported symbols and writes its lines for the
// host here.
#pragma once

#include <string>
#include <vector>

namespace wq_host_log {

/// Whether the stand-in run log is open; closed unless a test opens it.
extern bool open;
/// Lines written to the run log while it was open.
extern std::vector<std::string> lines;
/// Texts handed to the host's warnings (without "WARNING: "), whether or not the log is open.
extern std::vector<std::string> warnings;

/// Open an empty run log for the duration of a scope.
struct scoped_open {
  scoped_open() {
    lines.clear();
    warnings.clear();
    open = true;
  }
  ~scoped_open() { open = false; }
};

}  // namespace wq_host_log
