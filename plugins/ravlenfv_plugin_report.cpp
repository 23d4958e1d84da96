#include "plugins/ravlenfv_plugin_report.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/include/ravlenfv_external_plugin.h"

// The unit calls belong to the program that loads the plug-in; weak, so that the library also
// loads (and still reports on the screen) in a process that does not provide them.
#pragma weak ravlenfv_unit_is_open
#pragma weak ravlenfv_unit_write_line

namespace ravlenfv_plugin_report {

void report_empty_and_stop(const int32_t* unit, const char* const* lines, int n, bool only_if_open) {
  for (int i = 0; i < n; ++i) {
    std::fputc(' ', stdout);
    std::fputs(lines[i], stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  const bool can_write = &ravlenfv_unit_write_line != nullptr;
  const bool open = &ravlenfv_unit_is_open != nullptr && (ravlenfv_unit_is_open(unit) & 1) != 0;
  if (can_write && (open || !only_if_open)) {
    char line[RAVLENFV_TEXT_LEN + 2];
    for (int i = 0; i < n; ++i) {
      const int len = std::snprintf(line, sizeof line, " %s", lines[i]);
      ravlenfv_unit_write_line(unit, line, static_cast<size_t>(len));
    }
  }
  std::exit(1);
}

}  // namespace ravlenfv_plugin_report
