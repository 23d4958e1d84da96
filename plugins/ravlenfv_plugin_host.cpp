// The program's side of the plug-in run-time support: the plug-ins write to the program's units
// (the run log is unit 100) through these two calls, which the program exports to them.
#include <string_view>

#include "foundation/fvfile_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"

namespace {

constexpr int32_t log_unit = 100;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ravlenfv_logical ravlenfv_unit_is_open(const int32_t* unit) {
  const bool open = *unit == log_unit ? fvlog_mod::log_is_open() : fvfile_mod::is_open(*unit);
  return open ? RAVLENFV_TRUE : RAVLENFV_FALSE;
}

__attribute__((visibility("default"))) void ravlenfv_unit_write_line(const int32_t* unit, const char* text,
                                                                     size_t len) {
  const std::string_view line(text, len);
  if (*unit == log_unit) {
    fvlog_mod::log_write_line(line);  // flushed by the log
  } else if (fvfile_mod::is_open(*unit)) {
    fvfile_mod::write_line(*unit, line);
    fvfile_mod::flush(*unit);
  }
}

}  // extern "C"
