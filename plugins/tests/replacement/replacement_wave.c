/* A wave model of the user's own, built against the published plug-in header only: a fixed grid
 * and two computation times, with wave heights from the depth the program hands over. */
#include <stdlib.h>
#include <string.h>

#include "plugins/include/ravlenfv_external_plugin.h"

/* Supplies the wave entries with a small model whose results can be worked out by hand. Construct
   allocates the two shared arrays and fills in the times, each computation turns slots 6 to 8 of
   the wave grid into slots 1 to 5, and destruct frees both arrays. The caller reads the same
   arrays directly, so their bounds and slot order are part of the interface. A false status means
   success. */
ravlenfv_int32_array2d ravlenfv_external_wave_wvtimes = {NULL, {1, 1}, {0, 0}};
/* A null base with bounds 1 to 0 describes an empty array that is not yet allocated. */
ravlenfv_real32_array3d ravlenfv_external_wave_wvdat = {NULL, {1, 1, 1}, {0, 0, 0}};
int32_t ravlenfv_external_wave_init = 0;

/* Nothing to do here, as the static initialisers already give the starting state. */
void ravlenfv_external_wave_module_init(void) {}

/* The length is tested before the bytes are compared, so a shorter name is never read past its
   end, and padding after the nine characters is ignored. The geometry is filled in even when the
   name is refused. */
void ravlenfv_get_extern_wave_geom(const int32_t* unit, const char* file, double* x0, double* y0,
                                   double* angle, double* dx, double* dy, int32_t* nx, int32_t* ny,
                                   ravlenfv_logical* status, size_t file_len) {
  (void)unit;
  /* The input file names the grid; this model knows only one. */
  *status = (file_len >= 9 && memcmp(file, "waves.inp", 9) == 0) ? RAVLENFV_FALSE : RAVLENFV_TRUE;
  *x0 = 1000.0, *y0 = 2000.0, *angle = 30.0, *dx = 50.0, *dy = 25.0;
  *nx = 4, *ny = 3;
}

void ravlenfv_construct_extern_wave(const int32_t* unit, const int32_t* NX, const int32_t* NY,
                                    const char* file, ravlenfv_logical* status, size_t file_len) {
  static const char line[] = "replacement wave model constructed";
  (void)file, (void)file_len;
  /* Bounds go in as lower and upper pairs: five date parts by two times, then points by points by
     nine slots. */
  if (ravlenfv_allocate_int32_2d(&ravlenfv_external_wave_wvtimes, 1, 5, 1, 2) != 0 ||
      ravlenfv_allocate_real32_3d(&ravlenfv_external_wave_wvdat, 1, *NX, 1, *NY, 1, 9) != 0) {
    *status = RAVLENFV_TRUE;
    return;
  }
  for (int t = 1; t <= 2; ++t) {
    /* The last part is the minute: 0 for t = 1 and 30 for t = 2. */
    const int32_t when[5] = {2024, 1, 15, 6, 30 * (t - 1)};
    for (int r = 1; r <= 5; ++r) *ravlenfv_at_int32_2d(&ravlenfv_external_wave_wvtimes, r, t) = when[r - 1];
  }
  ravlenfv_external_wave_init = 1;
  /* The length is passed explicitly, so the terminating null is left out. */
  ravlenfv_unit_write_line(unit, line, sizeof line - 1);
  *status = RAVLENFV_FALSE;
}

void ravlenfv_do_extern_wave(const int32_t* unit, const int32_t* itime, ravlenfv_real32_array3d* wvdat,
                             ravlenfv_logical* status) {
  (void)unit;
  /* Bounds come from the descriptor passed in, so the loops fit whatever grid construct was given. */
  for (int64_t j = wvdat->lbound[1]; j <= wvdat->ubound[1]; ++j) {
    for (int64_t i = wvdat->lbound[0]; i <= wvdat->ubound[0]; ++i) {
      /* Level minus bed: a level of 3 over a bed at -1 gives a depth of 4 and a height of 2. */
      const float depth = *ravlenfv_at_real32_3d(wvdat, i, j, 6) - *ravlenfv_at_real32_3d(wvdat, i, j, 7);
      *ravlenfv_at_real32_3d(wvdat, i, j, 1) = 0.5f * depth;                           /* HSIG */
      *ravlenfv_at_real32_3d(wvdat, i, j, 2) = 8.0f + (float)*itime;                   /* TPS */
      *ravlenfv_at_real32_3d(wvdat, i, j, 3) = 270.0f;                                 /* DIR */
      *ravlenfv_at_real32_3d(wvdat, i, j, 4) = *ravlenfv_at_real32_3d(wvdat, i, j, 8); /* UBOT */
      *ravlenfv_at_real32_3d(wvdat, i, j, 5) = 7.0f;                                   /* TMBOT */
    }
  }
  *status = RAVLENFV_FALSE;
}

void ravlenfv_destruct_extern_wave(const int32_t* unit, const char* file, ravlenfv_logical* status,
                                   size_t file_len) {
  (void)unit, (void)file, (void)file_len;
  free(ravlenfv_external_wave_wvtimes.base);
  free(ravlenfv_external_wave_wvdat.base);
  /* Clearing the pointers marks the arrays as unallocated and makes a repeated destruct harmless,
     since freeing null does nothing. */
  ravlenfv_external_wave_wvtimes.base = NULL;
  ravlenfv_external_wave_wvdat.base = NULL;
  *status = RAVLENFV_FALSE;
}
