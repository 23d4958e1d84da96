// Which compute-library kernels a run would hand over, and which of them this build can.
//
// A kernel switch that is on sends its routine to the library.  That is only sound when the
// routine has a library branch in this build and the loaded library exports the entry point;
// otherwise the routine would keep computing on the host while the fields it works on are meant
// to live with the library.  The compute-library start therefore checks, before anything is
// switched on, every kernel of the configured range that this run's routines would use, and
// refuses the hand-over when one of them cannot be served.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fvdomain_type {
struct fvdomain;
}

namespace fvdomain_fvc_kernels {

/// The parts of the run configuration that decide which routines, and so which kernels, a time
/// step reaches.
struct run_view {
  bool layered = false;       ///< the cells have vertical layers
  bool gpu = false;           ///< HARDWARE == GPU (the library on a device, not its CPU kernels)
  bool zlayer = false;        ///< z-layer (not sigma) vertical mesh
  bool mode_split = false;    ///< external sub-loop
  bool ext_flat = false;      ///< mode splitting with a depth-averaged external mode under layers
  bool order2 = false;        ///< second-order horizontal reconstruction
  int32_t limiter = 0;        ///< horizontal limiter code (1 LCD, 2 MLG)
  bool visc = false;          ///< viscous and diffusive fluxes
  int32_t mom_mix = 0, scal_mix = 0;
  bool scalars = false;       ///< more than the three hydrodynamic variables
  bool ptrans = false;        ///< parallel transport on the sphere
  bool baroclinic_dp = false; ///< baroclinic face pressure
  bool density = false;       ///< the cells carry a density anomaly
  int32_t eqstate = 0;
  bool sed_density = false;
  bool sediment = false;
  bool tracers = false;
  bool transport = false;
  bool bed_changes = false;   ///< morphology or structures can change the bed levels
  bool precip = false, atmos_S = false, utau_s = false;
  bool bed_fric = false, surf_fric = false, coriolis = false, spherical = false, wave_stress = false;
  int32_t bot_drag = 0;
  bool stokes = false;
  bool face_ulp = false;      ///< the face set keeps primitive face states
  bool uprim_relax = false;
  bool biodrag = false;       ///< the water-quality model's bed drag acts on the bed friction
  int32_t vert_mix = 0;
};

/// The run view of the built domain and the global run parameters.
run_view view_of(const fvdomain_type::fvdomain& d);

/// One use of a kernel: its switch, the library entry it calls and the routine that calls it.
struct kernel_use {
  int32_t id = 0;
  std::string entry;
  std::string routine;
};

/// The kernels with ids in lo..hi that a run of this view would switch to the library, in
/// table order (one entry per routine that uses the kernel).
std::vector<kernel_use> kernels_used(const run_view& v, int32_t lo, int32_t hi);
/// Those of them that this build cannot hand over: the routine has no library branch here, or
/// the loaded library does not export the entry point.
std::vector<kernel_use> kernels_missing(const run_view& v, int32_t lo, int32_t hi);
/// The kernels that a run of this view would switch to the library if its range held them, with
/// ids outside lo..hi: their routines then compute on the host.
std::vector<kernel_use> kernels_left_out(const run_view& v, int32_t lo, int32_t hi);
/// The loaded compute library exports the entry point of that name.
bool library_exports(const std::string& entry);
/// A routine of this build passes this kernel to the library when its switch is on.
bool routine_hands_over(const kernel_use& k);

}  // namespace fvdomain_fvc_kernels
