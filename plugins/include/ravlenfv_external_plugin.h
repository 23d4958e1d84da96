/* Interface of the external wave and turbulence plug-ins of ravlenfv.
 *
 * The program links two plug-in libraries by name, "libravlenfv_external_wave.so.1" and
 * "libravlenfv_external_turb.so.1", calls their entry points and uses their variables directly:
 * at load time the program's copy of each variable is the one both sides see.  The delivered
 * libraries only report that they are empty; to use a wave or turbulence model of your own,
 * build a library of the same name that defines every entry point and variable below for that
 * plug-in, and put it first on the library search path (or in place of the delivered one).
 *
 * Conventions of every entry point:
 *  - all arguments are passed by address;
 *  - the first argument is the unit of the program's run log (100);
 *  - a text argument is a blank-padded field of RAVLENFV_TEXT_LEN characters with no
 *    terminator, its length passed as an extra size_t argument at the end;
 *  - a status is a logical: true (any odd value, the program uses -1) means failure.
 *
 * Arrays are shared through the descriptors below: `base` is NULL while the array is not
 * allocated; element (i, j, ...) with lbound <= i <= ubound lies at
 * base[(i - lbound[0]) + extent[0] * ((j - lbound[1]) + ...)], first index fastest.  The plug-in
 * allocates the arrays (malloc or calloc; the helpers below do it) and the program never
 * allocates or frees them.
 *
 * A plug-in may write lines to the program's units through ravlenfv_unit_is_open and
 * ravlenfv_unit_write_line, which the program provides.  A plug-in that must also load outside
 * the program can declare them weak (#pragma weak) and test their addresses before calling.
 */
#ifndef RAVLENFV_EXTERNAL_PLUGIN_H
#define RAVLENFV_EXTERNAL_PLUGIN_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ravlenfv_logical;
#define RAVLENFV_TRUE (-1)
#define RAVLENFV_FALSE 0
#define RAVLENFV_TEXT_LEN 200

/* ---- shared arrays ------------------------------------------------------------------------ */

typedef struct ravlenfv_int32_array2d {
  int32_t* base;
  int64_t lbound[2];
  int64_t ubound[2];
} ravlenfv_int32_array2d;

typedef struct ravlenfv_real32_array3d {
  float* base;
  int64_t lbound[3];
  int64_t ubound[3];
} ravlenfv_real32_array3d;

typedef struct ravlenfv_real64_array1d {
  double* base;
  int64_t lbound;
  int64_t ubound;
} ravlenfv_real64_array1d;

static inline int64_t ravlenfv_extent(int64_t lbound, int64_t ubound) {
  return ubound >= lbound ? ubound - lbound + 1 : 0;
}

/* Allocate (zero-filled) over the given bounds; 0 on success, -1 when memory runs out. */
static inline int ravlenfv_allocate_int32_2d(ravlenfv_int32_array2d* a, int64_t lb1, int64_t ub1, int64_t lb2,
                                             int64_t ub2) {
  const int64_t n = ravlenfv_extent(lb1, ub1) * ravlenfv_extent(lb2, ub2);
  a->base = (int32_t*)calloc((size_t)(n > 0 ? n : 1), sizeof(int32_t));
  a->lbound[0] = lb1, a->ubound[0] = ub1, a->lbound[1] = lb2, a->ubound[1] = ub2;
  return a->base ? 0 : -1;
}
static inline int ravlenfv_allocate_real32_3d(ravlenfv_real32_array3d* a, int64_t lb1, int64_t ub1,
                                              int64_t lb2, int64_t ub2, int64_t lb3, int64_t ub3) {
  const int64_t n = ravlenfv_extent(lb1, ub1) * ravlenfv_extent(lb2, ub2) * ravlenfv_extent(lb3, ub3);
  a->base = (float*)calloc((size_t)(n > 0 ? n : 1), sizeof(float));
  a->lbound[0] = lb1, a->ubound[0] = ub1, a->lbound[1] = lb2, a->ubound[1] = ub2;
  a->lbound[2] = lb3, a->ubound[2] = ub3;
  return a->base ? 0 : -1;
}
static inline int ravlenfv_allocate_real64_1d(ravlenfv_real64_array1d* a, int64_t lb, int64_t ub) {
  const int64_t n = ravlenfv_extent(lb, ub);
  a->base = (double*)calloc((size_t)(n > 0 ? n : 1), sizeof(double));
  a->lbound = lb, a->ubound = ub;
  return a->base ? 0 : -1;
}

/* Element addresses. */
static inline int32_t* ravlenfv_at_int32_2d(const ravlenfv_int32_array2d* a, int64_t i, int64_t j) {
  return a->base + (i - a->lbound[0]) + ravlenfv_extent(a->lbound[0], a->ubound[0]) * (j - a->lbound[1]);
}
static inline float* ravlenfv_at_real32_3d(const ravlenfv_real32_array3d* a, int64_t i, int64_t j,
                                           int64_t k) {
  const int64_t n1 = ravlenfv_extent(a->lbound[0], a->ubound[0]);
  const int64_t n2 = ravlenfv_extent(a->lbound[1], a->ubound[1]);
  return a->base + (i - a->lbound[0]) + n1 * ((j - a->lbound[1]) + n2 * (k - a->lbound[2]));
}
static inline double* ravlenfv_at_real64_1d(const ravlenfv_real64_array1d* a, int64_t i) {
  return a->base + (i - a->lbound);
}

/* ---- wave plug-in: libravlenfv_external_wave.so.1 ----------------------------------------- */

/* Computation times: (1:5, 1:T) of year, month, day, hour, minute; T times in increasing order. */
extern ravlenfv_int32_array2d ravlenfv_external_wave_wvtimes;
/* Wave-grid fields (1:NX, 1:NY, 1:9 or more): 1 to 5 HSIG, TPS, DIR, UBOT, TMBOT (written by the
 * plug-in); 6 water level, 7 bed level, 8 and 9 surface velocity u and v (written by the program
 * before each time step). */
extern ravlenfv_real32_array3d ravlenfv_external_wave_wvdat;
/* Initialisation flag for the model's own use; starts at 0. */
extern int32_t ravlenfv_external_wave_init;

/* Module initialisation; the delivered library's does nothing. */
void ravlenfv_external_wave_module_init(void);
/* Geometry of the wave grid for the wave model input file: origin, rotation [degrees], cell
 * sizes along rows and columns, numbers of cells. */
void ravlenfv_get_extern_wave_geom(const int32_t* unit, const char* file, double* x0, double* y0,
                                   double* angle, double* dx, double* dy, int32_t* nx, int32_t* ny,
                                   ravlenfv_logical* status, size_t file_len);
/* Construct the model on NX by NY grid nodes: allocate and fill wvtimes, allocate wvdat. */
void ravlenfv_construct_extern_wave(const int32_t* unit, const int32_t* NX, const int32_t* NY,
                                    const char* file, ravlenfv_logical* status, size_t file_len);
/* Compute time itime (index into wvtimes) on the given wvdat: fill fields 1 to 5. */
void ravlenfv_do_extern_wave(const int32_t* unit, const int32_t* itime, ravlenfv_real32_array3d* wvdat,
                             ravlenfv_logical* status);
void ravlenfv_destruct_extern_wave(const int32_t* unit, const char* file, ravlenfv_logical* status,
                                   size_t file_len);

/* ---- turbulence plug-in: libravlenfv_external_turb.so.1 ----------------------------------- */

/* One water column; all reals are 8-byte.  dz covers 1..nlev (1 the bed layer, nlev the surface
 * layer), the others 0..nlev at the layer faces (0 the bed).  The model allocates the arrays in
 * its constructor, for the largest number of layers it is given. */
typedef struct ravlenfv_turb_column {
  int32_t nlev;                 /* number of layers, at least 2 when the program calls */
  int32_t reserved_;            /* alignment */
  double depth;                 /* water depth [m] */
  double dt;                    /* time since the previous vertical turbulence update [s] */
  double utau_s;                /* surface friction velocity [m s-1] */
  double utau_b;                /* bed friction velocity [m s-1] */
  double z0s;                   /* surface roughness length [m] */
  double z0b;                   /* bed roughness length [m] */
  ravlenfv_real64_array1d dz;   /* layer thickness [m]; program to model */
  ravlenfv_real64_array1d bvf2; /* buoyancy frequency squared [s-2]; program to model */
  ravlenfv_real64_array1d spf2; /* shear frequency squared [s-2]; program to model */
  ravlenfv_real64_array1d tke;  /* turbulent kinetic energy [m2 s-2]; both ways */
  ravlenfv_real64_array1d eps;  /* dissipation rate [m2 s-3]; both ways */
  ravlenfv_real64_array1d L;    /* turbulence length scale [m]; both ways */
  ravlenfv_real64_array1d num;  /* eddy viscosity [m2 s-1]; both ways */
  ravlenfv_real64_array1d nuh;  /* eddy diffusivity of heat [m2 s-1]; both ways */
  ravlenfv_real64_array1d nus;  /* eddy diffusivity of salt [m2 s-1]; both ways */
} ravlenfv_turb_column;

#ifdef __cplusplus
static_assert(offsetof(ravlenfv_turb_column, depth) == 8, "turb column layout");
static_assert(offsetof(ravlenfv_turb_column, z0b) == 48, "turb column layout");
static_assert(offsetof(ravlenfv_turb_column, dz) == 56, "turb column layout");
#else
_Static_assert(offsetof(ravlenfv_turb_column, depth) == 8, "turb column layout");
_Static_assert(offsetof(ravlenfv_turb_column, z0b) == 48, "turb column layout");
_Static_assert(offsetof(ravlenfv_turb_column, dz) == 56, "turb column layout");
#endif

extern ravlenfv_turb_column ravlenfv_external_turb_turb; /* the column shared with the program */
extern int32_t ravlenfv_external_turb_fid;               /* unit for the model's own files; 10 */
extern char ravlenfv_external_turb_slash;                /* path separator of its file names; '/' */
extern int32_t ravlenfv_external_turb_init;              /* initialisation flag; 0 */
extern int32_t ravlenfv_external_turb_nlev_max;          /* largest number of layers; 0 */

/* Module initialisation; the delivered library's does nothing. */
void ravlenfv_external_turb_module_init(void);
/* Construct the model for columns of up to nlev_max layers; directory is the folder named by
 * the control key EXTERNAL TURBULENCE MODEL DIRECTORY (blank when absent).  A model that cannot
 * start ends the process itself. */
void ravlenfv_construct_extern_turb(const int32_t* unit, const int32_t* nlev_max, const char* directory,
                                    size_t directory_len);
/* One column: update tke, eps, L, num, nuh and nus over 0..nlev of the shared column. */
void ravlenfv_do_extern_turb(const int32_t* unit);
/* End of the run; called in every run, also when the constructor was not. */
void ravlenfv_destruct_extern_turb(const int32_t* unit);

/* ---- run-time support provided by the program -------------------------------------------- */

/* Whether the program's unit is open (the run log is unit 100). */
ravlenfv_logical ravlenfv_unit_is_open(const int32_t* unit);
/* Write len characters of text and a line end to the program's unit; nothing when it is not
 * open.  The line is on disk when the call returns. */
void ravlenfv_unit_write_line(const int32_t* unit, const char* text, size_t len);

#ifdef __cplusplus
} /* extern "C" */

/* C++ names of the shared variables, in the modules' namespaces. */
namespace ravlenfv_external_wave {
inline ravlenfv_int32_array2d& wvtimes = ::ravlenfv_external_wave_wvtimes;
inline ravlenfv_real32_array3d& wvdat = ::ravlenfv_external_wave_wvdat;
inline int32_t& init = ::ravlenfv_external_wave_init;
}  // namespace ravlenfv_external_wave
namespace ravlenfv_external_turb {
inline ravlenfv_turb_column& turb = ::ravlenfv_external_turb_turb;
inline int32_t& fid = ::ravlenfv_external_turb_fid;
inline char& slash = ::ravlenfv_external_turb_slash;
inline int32_t& init = ::ravlenfv_external_turb_init;
inline int32_t& nlev_max = ::ravlenfv_external_turb_nlev_max;
}  // namespace ravlenfv_external_turb
#endif

#endif /* RAVLENFV_EXTERNAL_PLUGIN_H */
