// Default turbulence plug-in: holds no turbulence model.  Constructing it says so and ends the
// run; the per-column call and the destructor (called in every run) do nothing.
#include "plugins/include/ravlenfv_external_plugin.h"
#include "plugins/ravlenfv_plugin_report.hpp"

extern "C" {

ravlenfv_turb_column ravlenfv_external_turb_turb = {};
int32_t ravlenfv_external_turb_fid = 10;
char ravlenfv_external_turb_slash = '/';
int32_t ravlenfv_external_turb_init = 0;
int32_t ravlenfv_external_turb_nlev_max = 0;

void ravlenfv_external_turb_module_init(void) {}

void ravlenfv_construct_extern_turb(const int32_t* unit, const int32_t*, const char*, size_t) {
  static const char* const lines[] = {
      "External turbulence library is empty.", "Specify an 'internal' turbulence model.",
      "Or alternatively replace external turbulence library 'ravlenfv_external_turb'.", "Exiting."};
  ravlenfv_plugin_report::report_empty_and_stop(unit, lines, 4, true);
}

void ravlenfv_do_extern_turb(const int32_t*) {}

void ravlenfv_destruct_extern_turb(const int32_t*) {}

}  // extern "C"
