/* A turbulence model of the user's own in place of the default plug-in, built against the
 * published header: it sizes the shared column for the model's layers and gives every column the
 * parabolic eddy viscosity of its bed friction velocity, kappa u* z (1 - z / h), over a floor of
 * 1e-4 m2/s, for momentum, heat and salt alike; it leaves the turbulence quantities as they are. */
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
  ravlenfv_turb_column* t = &ravlenfv_external_turb_turb;
  const int64_t n = *nlev_max;
  ravlenfv_external_turb_nlev_max = *nlev_max;
  if (ravlenfv_allocate_real64_1d(&t->dz, 1, n) != 0) return;
  ravlenfv_real64_array1d* faces[] = {&t->bvf2, &t->spf2, &t->tke, &t->eps, &t->L, &t->num, &t->nuh, &t->nus};
  for (size_t i = 0; i < sizeof faces / sizeof faces[0]; ++i) {
    if (ravlenfv_allocate_real64_1d(faces[i], 0, n) != 0) return;
  }
  ravlenfv_external_turb_init = 1;
}

void ravlenfv_do_extern_turb(const int32_t* unit) {
  (void)unit;
  ravlenfv_turb_column* t = &ravlenfv_external_turb_turb;
  /* level k is the top of layer k counted from the bed (0 the bed, nlev the surface) */
  double z = 0.0;
  for (int32_t k = 0; k <= t->nlev; ++k) {
    if (k >= 1) z += *ravlenfv_at_real64_1d(&t->dz, k);
    const double nu = 0.41 * t->utau_b * z * (1.0 - z / t->depth) + 1e-4;
    *ravlenfv_at_real64_1d(&t->num, k) = nu;
    *ravlenfv_at_real64_1d(&t->nuh, k) = nu;
    *ravlenfv_at_real64_1d(&t->nus, k) = nu;
  }
}

void ravlenfv_destruct_extern_turb(const int32_t* unit) { (void)unit; }
