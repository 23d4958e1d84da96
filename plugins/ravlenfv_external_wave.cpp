// Default wave plug-in: holds no wave model.  Asking it for a wave grid or a model says so and
// ends the run; its time step and destructor succeed without doing anything.
#include "plugins/include/ravlenfv_external_plugin.h"
#include "plugins/ravlenfv_plugin_report.hpp"

extern "C" {

ravlenfv_int32_array2d ravlenfv_external_wave_wvtimes = {nullptr, {1, 1}, {0, 0}};
ravlenfv_real32_array3d ravlenfv_external_wave_wvdat = {nullptr, {1, 1, 1}, {0, 0, 0}};
int32_t ravlenfv_external_wave_init = 0;

void ravlenfv_external_wave_module_init(void) {}

}  // extern "C"

namespace {

[[noreturn]] void empty_library(const int32_t* unit, ravlenfv_logical* status) {
  static const char* const lines[] = {"External wave library is empty.",
                                      "Replace external wave library 'ravlenfv_external_wave'.", "Exiting."};
  *status = RAVLENFV_FALSE;
  ravlenfv_plugin_report::report_empty_and_stop(unit, lines, 3, false);
}

}  // namespace

extern "C" {

void ravlenfv_get_extern_wave_geom(const int32_t* unit, const char*, double*, double*, double*, double*,
                                   double*, int32_t*, int32_t*, ravlenfv_logical* status, size_t) {
  empty_library(unit, status);
}

void ravlenfv_construct_extern_wave(const int32_t* unit, const int32_t*, const int32_t*, const char*,
                                    ravlenfv_logical* status, size_t) {
  empty_library(unit, status);
}

void ravlenfv_do_extern_wave(const int32_t*, const int32_t*, ravlenfv_real32_array3d*,
                             ravlenfv_logical* status) {
  *status = RAVLENFV_FALSE;
}

void ravlenfv_destruct_extern_wave(const int32_t*, const char*, ravlenfv_logical* status, size_t) {
  *status = RAVLENFV_FALSE;
}

}  // extern "C"
