// What the default plug-ins do when a model is asked of them: say that the library is empty,
// on the screen and on the program's unit, and end the process.
#pragma once

#include <cstdint>

namespace ravlenfv_plugin_report {

/// Write each line, after one blank, to the standard output and then to the program's unit
/// (only when it is open if only_if_open is set), flush, and end the process with exit status 1:
/// the run did not do what was asked of it.
[[noreturn]] void report_empty_and_stop(const int32_t* unit, const char* const* lines, int n,
                                        bool only_if_open);

}  // namespace ravlenfv_plugin_report
