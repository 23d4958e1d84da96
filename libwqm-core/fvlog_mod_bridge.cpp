// The library's copy of the run-log writer.  The run log is the host program's (unit 100): the
// library writes into it while the host holds it open, through the program's run-log functions
// (ravlenfv_wq_log.cpp), and never opens or closes it.
#include "foundation/fvlog_mod.hpp"

#include <cstdio>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace fvlog_mod {

bool log_is_open() { return ravlenfv_wq::host_log_is_open(); }

bool log_write_line(std::string_view line) {
  if (!ravlenfv_wq::host_log_is_open()) return false;
  ravlenfv_wq::host_log_line(line);
  return true;
}

// The library writes single lines only ("(a)").
void message(std::string_view str, std::string_view /*fmt*/) {
  const std::string line = gen_string::trim_right(str);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (ravlenfv_wq::host_log_is_open()) ravlenfv_wq::host_log_line(line);
}

}  // namespace fvlog_mod
