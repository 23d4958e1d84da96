/* A turbulence model of the user's own in place of the default plug-in, built against the
 * published header: it starts, and leaves the columns it is handed as they are. */
#include "plugins/include/ravlenfv_external_plugin.h"

ravlenfv_turb_column ravlenfv_external_turb_turb;
int32_t ravlenfv_external_turb_fid = 10;
char ravlenfv_external_turb_slash = '/';
int32_t ravlenfv_external_turb_init = 0;
int32_t ravlenfv_external_turb_nlev_max = 0;

void ravlenfv_external_turb_module_init(void) {}

void ravlenfv_construct_extern_turb(const int32_t* unit, const int32_t* nlev_max, const char* directory,
                                    size_t directory_len) {
  (void)unit, (void)directory, (void)directory_len;
  ravlenfv_external_turb_nlev_max = *nlev_max;
  ravlenfv_external_turb_init = 1;
}

void ravlenfv_do_extern_turb(const int32_t* unit) { (void)unit; }

void ravlenfv_destruct_extern_turb(const int32_t* unit) { (void)unit; }
