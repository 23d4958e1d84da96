// The domain record: the one record that owns every object of a run (the mesh, the vertex, cell
// and face objects and their depth-averaged copies for the external mode, boundaries,
// structures, grid maps, outputs, atmosphere, the sediment, particle and water-quality objects,
// the time-control values, the CFL statistics and the compute-library transfer lists).  There is
// one instance, ravlenfv_mod::domain; the compute library knows it as "dmn".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_type.hpp"
#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_type.hpp"
#include "foundation/farray.hpp"
#include "main/fvfieldsubset_type.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvgrid_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvout_type.hpp"
#include "particles/fvptm_class.hpp"
#include "sediment/fvsed_class.hpp"
#include "solver/fvcell_bc.hpp"
#include "solver/fvcellbc_grid.hpp"
#include "solver/fvgrid_view.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_bcflux.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_type.hpp"
#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace fvdomain_type {

/// Depth-averaged copies of the face, cell and vertex objects for the external mode.
struct ext_typ {
  fvface_type::fvface face;
  fvcell_type::fvcell cell;
  fvnode_type::fvnode node;
};

/// CFL time-step statistics of the run.
struct cfl_typ {
  std::array<float, 2> dt_min{};       ///< stable step of the last pass (both the same) [s]
  std::array<float, 2> face_min{};     ///< smallest face step of the last pass of mode 1, 2 [s]
  float vert_min = 0.0f;               ///< smallest vertical step of the last mode-2 pass [s]
  std::array<int32_t, 2> count{};      ///< passes of mode 1 and mode 2
  fv::farray<float, 2> face_dt_min;    ///< (2, NF2) smallest stable step per face and mode [s]
  fv::farray<double, 2> face_dt_mean;  ///< (2, NF2) sum of the stable steps [s]
  fv::farray<float> vert_dt_min;       ///< (NC2) smallest vertical stable step per column [s]
  fv::farray<double> vert_dt_mean;     ///< (NC2) sum of the vertical stable steps [s]
  // Scratch statistics of the repeated calls of a CFL pass on a device (GPU target only): the
  // library's minimum needs a reference step, and the calls that only settle it must not add
  // to the run's statistics again.
  fv::farray<float, 2> probe_face_min;
  fv::farray<double, 2> probe_face_sum;
  fv::farray<float> probe_vert_min;
  fv::farray<double> probe_vert_sum;
};

/// The solver's views of the boundary conditions, built once after boundary construction.  They
/// point into `bc`, which is never reallocated until teardown.
struct bc_views {
  std::unique_ptr<fvbc_mod::ghost_list> ghosts;     ///< for the ghost cells
  std::vector<fvcell_mod::cellbc_item> cell_terms;  ///< for the cell terms
  std::vector<fvface_mod::bcflux_item> face_terms;  ///< for the face terms
  std::vector<fvcellbc_mod::grid_item> grid_terms;  ///< for the gridded and transport cell terms
  fvcell_mod::relax_view relax;                     ///< for the relaxation source
  fvcell_mod::transport_view transport;             ///< for the vertical mixing in transport mode
  /// The grids and grid maps as the boundaries see them (none until the domain builds grid maps).
  std::unique_ptr<fvgrid_view::grid_list> grids = std::make_unique<fvgrid_view::no_grids>();
};

struct fvdomain {
  int32_t rank = 0;
  int32_t nl = 0;   ///< vertical layers of the mesh (1 in 2D)
  int32_t nc2 = 0;  ///< 2D cells
  int32_t nc3 = 0;  ///< 3D cells
  int32_t nf2 = 0;  ///< 2D faces
  int32_t nf3 = 0;  ///< 3D faces
  fvgeo_type::fvmesh mesh;
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvnode_type::fvnode node;
  ext_typ ext;
  fv::farray<fvbc_type::fvbc> bc;
  fv::farray<fvstruct_type::fvstruct> structs;  ///< the structures ("struct" is a C++ keyword)
  fv::farray<fvgrid_type::fvgrid> grids;        ///< one per grid definition, in configuration order
  fv::farray<fvout_type::fvout> out;
  fvatmos_type::fvatmos atmos;
  std::unique_ptr<fvsed_class::fvsed_> sed;
  std::unique_ptr<fvptm_class::fvptm_> ptm;
  std::unique_ptr<ravlenfv_wq_api::fvwq_class> wq;
  fv::farray<float> rhos;   ///< particle density of each sediment fraction [kg m-3]
  float dt = 0.0f;          ///< current (internal or only) time step [s]
  float dt_ext = 0.0f;      ///< external-mode sub-step [s]
  float dt_acc = 0.0f;      ///< time covered by the external sub-steps of the current step [s]
  float dt_held = 0.0f;     ///< length of the step that ended on the restart continued (0: none) [s]
  float display_dt = 0.0f;  ///< interval of the progress line [s]
  float restart_dt = 0.0f;  ///< interval of restart writing [s]
  float turb_dt = 0.0f;     ///< interval of the vertical turbulence update [s]
  double next_display = 0.0;
  double next_restart = 0.0;
  double next_turb = 0.0;  ///< start of the current vertical turbulence interval [s]
  /// The time the current step was shortened to end on (the end time or a restart's due time)
  /// [s], when `landing`; the time advance then sets the model time to it exactly.
  double land_at = 0.0;
  bool landing = false;
  int32_t n_ext = 0;       ///< external sub-steps taken in the current step
  cfl_typ cfl;
  /// Bounds of the state that only an unstable run passes, checked every step when the control
  /// file sets no STABILITY LIMITS (fvdomain_mod::set_run_bounds): the highest water level [m]
  /// and the fastest speed [m s-1]; 0 where unset.
  std::array<float, 2> run_bounds{};
  int64_t constant_steps_cut = 0;  ///< internal steps the external sub-loop ended before the CONSTANT TIMESTEP
  bool bathy_changed = false;
  std::array<float*, 16> pull_list{};  ///< host fields to copy back from the device; null ends it
  fvfieldsubset struct_update, struct_update_external, structflux, structflux_external, struct_source,
      bc_update, cellBC, ghostBC, ghostBC_external;

  // Views built once during construction: the solver's views of the boundary conditions and the
  // outputs' view of the water-quality model.
  bc_views bcv;
  fvout_mod::wq_model out_wq;
};

}  // namespace fvdomain_type
