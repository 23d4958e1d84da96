// Domain construction in its fixed order and teardown in reverse order, with the sediment and
// particle set-up.  Each construction step is bracketed in the log by an "Attempting to ..." and a
// "Successfully ..." line; every failure returns at once with the step's name on the error stack.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/gen_string.hpp"
#include "main/fvcheck_mod.hpp"
#include "main/fvdomain_gis.hpp"
#include "main/fvdomain_mod.hpp"
#include "main/fvdomain_ptm.hpp"
#include "mesh/fvgrid_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "output/fvout_mod.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvturb_mod.hpp"
#include "structures/fvstruct_mod.hpp"
#include "wq_coupling/fvwq_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvlog_mod::message;
constexpr std::string_view sub = "fvdomain_construct";

// The step's own check, then construction's (also where a signal stops the set-up).
bool step_failed(std::string_view step) {
  fvstop_mod::stop_setup(step);
  fverror_mod::fverrchk(step);
  if (!fverror_mod::errstat.load()) return false;
  fverror_mod::fverrchk(sub);
  return true;
}

// The structures as the face marking reads them: the faces of each of their own nodestring parts
// (the parts of FLOW samples only measure and leave their faces as they are).
std::vector<fvface_mod::struct_input> face_struct_inputs(const fvstruct_mod::struct_array& structs) {
  std::vector<fvface_mod::struct_input> list;
  if (!structs.allocated()) return list;
  for (const auto& s : structs) {
    fvface_mod::struct_input in;
    for (int32_t k = 1; k <= fvstruct_mod::own_nodestring_parts(s); ++k) {
      const auto& p = s.ns(k);
      std::vector<int32_t> faces;
      if (p.faces.allocated()) faces.assign(p.faces.begin(), p.faces.end());
      in.ns_faces.push_back(std::move(faces));
    }
    list.push_back(std::move(in));
  }
  return list;
}

void init_atmos(fvdomain& d, const fvctrl& ctrl) {
  message("Attempting to initialise atmospheric module:", "(a)");
  fvatmos_mod::fvatmos_construct(d.atmos, d.cell, ctrl);
  if (step_failed("init_atmos")) return;
  message("Successfully initialised atmospheric module.", "(a/)");
}

void init_turb(fvdomain& d, const fvctrl& ctrl) {
  if (ctrl.vert_mix_mod != 2) return;
  message("Attempting to initialise external turbulence model:", "(a)");
  fvturb_mod::construct_extern_turb(d.nl, ctrl.external_turbulence_model_dir);
  if (step_failed("init_turb")) return;
  message("Succesfully initialised external turbulence model.", "(a/)");
}

void init_struct(fvdomain& d, const fvctrl& ctrl) {
  message("Attempting to initialise model structural configurations:", "(a)");
  message("Constructing struct object...", "(a)");
  fvstruct_mod::fvstruct_construct(d.structs, ctrl, d.mesh, d.face, d.cell, d.node);
  if (step_failed("init_struct")) return;
  const std::vector<int32_t> cells = fvstruct_mod::fvstruct_attached_cells(d.structs);
  fvcell_mod::fvcell_set_struct(d.cell, cells);
  if (d.ext.cell.NC2 > 0) fvcell_mod::fvcell_set_struct(d.ext.cell, cells);
  if (step_failed("init_struct")) return;
  message("Finished constructing struct object", "(a)");
  message("Successfully initialised model structural configurations.", "(a/)");
}

void init_bc(fvdomain& d, const fvctrl& ctrl) {
  constexpr std::string_view step = "init_bc";
  message("Attempting to initialise model boundary conditions:", "(a)");
  message("Constructing fvbc object...", "(a/)");
  fvbc_mod::fvbc_construct(d.bc, ctrl, d.mesh, d.cell, d.node, *d.bcv.grids, &d.face);
  if (step_failed(step)) return;
  // The solver reads the boundaries through views that point into the boundary array.
  try {
    d.bcv.ghosts = std::make_unique<fvbc_mod::ghost_list>(d.bc);
    d.bcv.cell_terms = fvbc_mod::cellbc_items(d.bc);
    d.bcv.face_terms = fvbc_mod::bcflux_items(d.bc);
    d.bcv.grid_terms = fvbc_mod::grid_items(d.bc);
    d.bcv.relax = fvbc_mod::relax_item(d.bc);
    d.bcv.transport = fvbc_mod::transport_item(d.bc);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(step, "allocate error");
    step_failed(step);
    return;
  }
  message("Finished constructing fvbc object.", "(a/)");

  message("Initialising ghost cell boundary conditions...", "(a)");
  fvcell_mod::fvcell_set_ghost_bc(d.cell, d.bcv.ghosts.get(), d.mesh);
  if (step_failed(step)) return;
  if (d.ext.cell.NC2 > 0) {
    fvcell_mod::fvcell_set_ghost_bc(d.ext.cell, d.bcv.ghosts.get(), d.mesh);
    if (step_failed(step)) return;
  }
  message("Finished initialising ghost cell boundary conditions.", "(a/)");

  message("Initialising face object boundary conditions...", "(a)");
  const std::vector<fvface_mod::bc_input> bcs = fvbc_mod::face_bc_inputs(d.bc);
  const std::vector<fvface_mod::struct_input> structs = face_struct_inputs(d.structs);
  fvface_mod::fvface_setbc(d.face, &bcs, nullptr, &structs, d.cell.NC3);
  if (step_failed(step)) return;
  if (d.ext.face.NF2 > 0) {
    fvface_mod::fvface_setbc(d.ext.face, nullptr, &d.face, &structs);
    if (step_failed(step)) return;
  }
  // The faces' nodestring entries serve the boundary lists alone (24 bytes per cell of a
  // quadrilateral mesh), and the face centroids the cells' offsets and the geometry echo, and at
  // second order nothing later (the end-of-run CFL statistics work them out from the vertices:
  // 32 bytes per cell and face set): released before the initial conditions are read, the
  // set-up's peak.
  d.face.ns = {};
  if (d.cell.r.allocated()) {
    d.face.ctrd = {};
    d.ext.face.ctrd = {};
  }
  message("Finished initialising face object boundary conditions.", "(a/)");
  message("Successfully initialised model boundary conditions.", "(a/)");
}

void init_wq(fvdomain& d, const fvctrl& ctrl) {
  fvwq_mod::fvwq_mod_construct(d.wq, d.cell, d.atmos, d.ptm.get(), ctrl);
  step_failed("init_wq");
}

void init_out(fvdomain& d, const fvctrl& ctrl) {
  constexpr std::string_view step = "fvinitout";
  message("Attempting to initialise model output:", "(a/)");
  d.out_wq = d.wq ? fvout_mod::wq_model_of(*d.wq) : fvout_mod::wq_model{};
  const std::vector<int32_t> locations = fvstruct_mod::fvstruct_locations(d.structs);
  fvout_mod::fvout_construct(d.out, ctrl, d.mesh, d.face, d.cell, d.node, d.out_wq, locations);
  if (step_failed(step)) return;
  // Point and profile outputs take their values off the centroid through the cells' gradients.
  bool read = fvglobal_mod::debug;
  for (const fvout_type::fvout& o : d.out) read = read || o.type == fvout_type::POINTS || o.type == fvout_type::PROFILES;
  d.cell.gradients_read = read;
  fvout_mod::fvout_openout(d.out, d.mesh);
  if (step_failed(step)) return;
  message("Successfully initialised model output.", "(/a/)");
}

// The pages of the set-up's freed tables back to the system.  Once a large block has been freed,
// the allocator serves blocks up to its size (up to 32 MiB) from the heap, and the heap keeps the
// pages of what is freed there: the edge lists and row tables of the mesh's vertices stayed
// resident beside the run's records (some 50 bytes per cell of a million-cell mesh).
void release_free_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The mesh file's line numbers serve the set-up's messages alone, and the mesh's face table the
// building of the face, boundary and output records (some 56 bytes per cell of a quadrilateral
// mesh).
void release_setup_memory(fvdomain& d) {
  d.mesh.src.node_line = {};
  d.mesh.src.cell_line = {};
  d.mesh.face = fvgeo_type::meshface{};
  release_free_heap();
}

void init_cfl(fvdomain& d) {
  auto& c = d.cfl;
  // A run without mode splitting makes passes of mode 1 only, and only layered columns have a
  // vertical step: the statistics they would never update are not kept (the file of the internal
  // mode then holds its starting values).  The library's pass on a device indexes both modes.
  const int32_t modes = fvglobal_mod::mode_split || fvglobal_mod::hardware_target == 1 ? 2 : 1;
  const int32_t columns = d.cell.layered || fvglobal_mod::hardware_target == 1 ? d.nc2 : 0;
  try {
    c.face_dt_min.allocate(modes, d.nf2);
    c.face_dt_mean.allocate(modes, d.nf2);
    c.vert_dt_min.allocate(columns);
    c.vert_dt_mean.allocate(columns);
  } catch (const std::bad_alloc&) {
    // The statistics of every CFL pass need these arrays: refuse the run rather than skip them.
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  c.face_dt_min.fill(9999.0f);
  c.face_dt_mean.fill(0.0);
  c.vert_dt_min.fill(9999.0f);
  c.vert_dt_mean.fill(0.0);
  c.dt_min = {0.0f, 0.0f};
  c.face_min = {0.0f, 0.0f};
  c.vert_min = 0.0f;
  c.count = {0, 0};
}

/// The latest time of the schedule first + k dt (k >= 0) that is due at t (within the 1e-4 s of
/// the due tests); first itself when none is.
double last_due(double first, double dt, double t) {
  constexpr double tol = static_cast<double>(1.0e-4f);
  if (!(dt > 0.0) || !(t + tol > first)) return first;
  return first + std::floor((t + tol - first) / dt) * dt;
}

/// A run continued from a restart file whose time it took: the updates held for an interval (the
/// atmosphere, boundaries with an update interval, water quality) were scheduled from the control
/// file's start time, as in the run that wrote the file, and go on at those times instead of
/// falling due at once and again at the next step.  Where the restart time is one of an update's
/// times the continued run makes that update when the run that wrote the file made it.
void continue_schedules(fvdomain& d, const fvctrl& ctrl) {
  const double s = ctrl.t, t = fvglobal_mod::t;
  if (t == s) return;
  // the atmosphere updates at s, s + dt, ...: the first step updates when the restart time is one
  d.atmos.t_next = last_due(s, static_cast<double>(d.atmos.dt), t);
  // a boundary with an interval was last refreshed at the latest of s + k dt (k >= 1) due by the
  // restart time (the priming refreshed it at the restart time)
  for (int64_t i = 1; i <= d.bc.size(); ++i) {
    fvbc_type::fvbc& b = d.bc(i);
    if (b.update_dt > 0.0) b.tnext = std::max(b.tnext, last_due(s, b.update_dt, t) + b.update_dt);
  }
  // water quality updates at s + dt, s + 2 dt, ...: the run that wrote the file made, at the start
  // of its last step, every update due by then, and those that fell due during that step (several
  // when it was longer than the interval) at the restart's time.  A restart without the held length
  // of that step makes the latest update due by its time.
  if (d.wq && d.wq->dt_update > 0.0) {
    const double dtu = d.wq->dt_update;
    const double after = d.dt_held > 0.0f ? t - static_cast<double>(d.dt_held) + dtu : t;
    d.wq->t_update = last_due(s + dtu, dtu, after);
  }
}

}  // namespace

void continue_boundary_schedules(fvdomain& d, const fvctrl& ctrl) {
  const double s = ctrl.t, t = fvglobal_mod::t;
  d.atmos.t_next = last_due(s, static_cast<double>(d.atmos.dt), t);
  for (int64_t i = 1; i <= d.bc.size(); ++i) {
    fvbc_type::fvbc& b = d.bc(i);
    if (b.update_dt > 0.0) b.tnext = last_due(s, b.update_dt, t);
  }
}

namespace {

void init_time_control(fvdomain& d, const fvctrl& ctrl) {
  continue_schedules(d, ctrl);
  const double t = fvglobal_mod::t;
  // a continued run's first step reads the step of the run it continues, as that run's next step did
  d.dt = d.dt_held > 0.0f ? d.dt_held : ctrl.timestep;
  d.dt_ext = 0.0f;
  d.dt_acc = 0.0f;
  d.display_dt = ctrl.display_dt;
  d.restart_dt = ctrl.write_restart_dt;
  d.turb_dt = ctrl.turbulence_update_dt;
  d.next_display = t;
  // Restarts are due at start + k WRITE RESTART DT; a continued run keeps the schedule of the run
  // it continues (the sums as that run forms them, so both name and write the same times).
  const double rdt = static_cast<double>(d.restart_dt);
  d.next_restart = ctrl.t + rdt;
  if (rdt > 0.0 && t > ctrl.t) {
    while (d.next_restart <= t + static_cast<double>(1.0e-4f)) d.next_restart += rdt;
  } else if (!(rdt > 0.0)) {
    d.next_restart = t + rdt;
  }
  d.next_turb = t;
}

}  // namespace

void fvdomain_construct(fvdomain& d, int32_t rank, const fvctrl& ctrl) {
  // 1. Start-up checks, before any model input is read.
  fvcheck_mod::fvcheck_initial_checks(ctrl);
  if (fverror_mod::failed(sub)) return;
  // 2. Rank.
  d.rank = rank;
  // 3. Mesh objects.
  build_dmn(d, ctrl);
  if (fverror_mod::failed(sub)) return;
  release_free_heap();  // the mesh's edge and vertex tables
  // 4-7. Atmosphere, external turbulence, structures, boundaries.
  init_atmos(d, ctrl);
  if (fverror_mod::errstat) return;
  init_turb(d, ctrl);
  if (fverror_mod::errstat) return;
  init_struct(d, ctrl);
  if (fverror_mod::errstat) return;
  init_bc(d, ctrl);
  if (fverror_mod::errstat) return;
  // 8-10. Sediment, particles, water quality.
  init_sed(d, ctrl);
  if (fverror_mod::failed(sub)) return;
  init_ptm(d, ctrl);
  if (fverror_mod::failed(sub)) return;
  init_wq(d, ctrl);
  if (fverror_mod::errstat) return;
  // 11. Initial conditions.
  init_cond(d, ctrl);
  if (fverror_mod::failed(sub)) return;
  release_free_heap();  // the tables of the initial-condition files
  // 12. Outputs.
  init_out(d, ctrl);
  if (fverror_mod::errstat) return;
  // 13-14. CFL statistics and time control.
  init_cfl(d);
  if (fverror_mod::failed(sub)) return;
  init_time_control(d, ctrl);
  // Every file the run writes later must have a name the file layer can open.
  check_file_names(d, ctrl);
  if (fverror_mod::failed(sub)) return;
  // 15-16. Check layers of the built domain, then the GIS layers kept open while it was built.
  if (ctrl.write_check_files_on) fvdomain_gis::write_check_files(d, ctrl);
  if (ctrl.use_gis) fvgis_mod::fvgis_close_all();
  release_setup_memory(d);
}

void fvdomain_destruct(fvdomain& d) {
  constexpr std::string_view dsub = "fvdomain_destruct";
  message("De-allocating Domain Object:", "(a)");
  fvturb_mod::destruct_extern_turb();
  if (d.wq) {
    int32_t status = 0;
    std::string msg;
    d.wq->destruct(status, msg);
    if (status != 0) {
      fverror_mod::fverr(dsub, msg);
      return;
    }
  }
  if (d.grids.allocated()) {
    for (auto& g : d.grids) fvgrid_mod::fvgrid_destruct(g);
    d.grids.deallocate();
  }
  d.rhos.deallocate();
  fvatmos_mod::fvatmos_destruct(d.atmos);
  if (fverror_mod::failed(dsub)) return;
  if (d.sed) d.sed->destruct();
  if (fverror_mod::failed(dsub)) return;
  if (d.ptm) d.ptm->destruct();
  if (fverror_mod::failed(dsub)) return;
  fvout_mod::fvout_destruct(d.out);
  if (fverror_mod::failed(dsub)) return;
  d.bcv = fvdomain_type::bc_views{};
  fvbc_mod::fvbc_destruct(d.bc);
  if (fverror_mod::failed(dsub)) return;
  fvstruct_mod::fvstruct_destruct(d.structs);
  if (fverror_mod::failed(dsub)) return;
  fvface_mod::fvface_destruct(d.face);
  fvface_mod::fvface_destruct(d.ext.face);
  if (fverror_mod::failed(dsub)) return;
  fvcell_mod::fvcell_destruct(d.cell);
  fvcell_mod::fvcell_destruct(d.ext.cell);
  if (fverror_mod::failed(dsub)) return;
  fvnode_mod::fvnode_destruct(d.node);
  fvnode_mod::fvnode_destruct(d.ext.node);
  if (fverror_mod::failed(dsub)) return;
  fvgeo_mod::fvmesh_destruct(d.mesh);
  if (fverror_mod::failed(dsub)) return;
  message("Successful.", "(a/)");
}

// Sediment and particle set-up ----------------------------------------------------------------------

namespace {

// Per 2D face: bed load may cross it.  Module storage, kept for the run: the sediment model
// refers to it.
fv::farray<fv::flogical> bedload_status;

void build_bedload_status(const fvdomain& d) {
  bedload_status.allocate(d.nf2);
  bedload_status.fill(fv::ftrue);
  const auto& f = d.face;
  for (int32_t j = 1; j <= d.nf2; ++j) {
    const int32_t k = f.idx3(j);
    if (f.cell(1, k) == 0 || f.cell(2, k) == 0) bedload_status(j) = fv::ffalse;
    if (!fv::is_true(f.bcstat(j)) || !f.bc.allocated() || !f.bc(j).p) continue;
    const auto& ids = f.bc(j).p->bcid;
    if (!ids.allocated() || ids.size() == 0) continue;
    bool any = false;
    for (int32_t b : ids) any = any || (b >= 1 && b <= d.bc.extent() && d.bc(b).bedload);
    bedload_status(j) = fv::to_flogical(any);
  }
  if (!d.structs.allocated()) return;
  for (const auto& s : d.structs) {
    if (s.loc_type != fvstruct_type::LOC_NODESTRING || !s.ns.allocated() || s.ns.extent() < 1) continue;
    const auto& part = s.ns(1);
    if (!part.faces.allocated()) continue;
    for (int32_t j : part.faces) {
      if (j >= 1 && j <= d.nf2) bedload_status(j) = fv::to_flogical(s.bedload);
    }
  }
}

// Substitute fields for quantities the run does not simulate; the sediment model refers to them.
fv::farray<float> sed_temp0, sed_sal0, sed_nu0;
fv::farray<float, 2> sed_wave0;

// The host views the sediment model keeps for the run.
fvsed_class::host_arrays sediment_host(const fvdomain& d) {
  const auto& c = d.cell;
  const auto& f = d.face;
  const int32_t nc2 = d.nc2, nc3 = d.nc3, nu = c.NU, nsed = fvglobal_mod::nsed;
  fvsed_class::host_arrays h;
  h.nc2 = nc2;
  h.nc3 = nc3;
  h.nf = d.nf2;
  h.nf3 = f.NF3;
  h.idx3 = c.idx3.data();
  h.idx2 = c.idx2.data();
  h.nl = c.NL.data();
  h.mat = {c.material.data(), c.material.extent(1), nc2};
  h.faces = {c.faces.data(), 4, nc3};
  h.fsign = {c.Fsign.data(), 4, nc3};
  h.area = c.A.data();
  h.dz = c.dZ.data();
  h.face_idx3 = f.idx3.data();
  h.face_idx2 = f.idx2.data();
  h.face_cell = {f.cell.data(), 2, f.NF3};
  h.face_n = {f.n.data(), 2, f.NF3};
  h.face_l = f.L.data();
  h.cfl_dx = f.CFL_dx.data();
  h.lsmag = f.Lsmag.data();
  h.bedload_stat = bedload_status.data();
  h.h = {c.U.data(), nu};
  h.u = {c.Uprim.data() + 1, nu};
  h.v = {c.Uprim.data() + 2, nu};
  h.conc = {c.Uprim.data() + (fvglobal_mod::jsed1 - 1), nu, nc3};
  sed_temp0.allocate(nc3);
  sed_temp0.fill(fvglobal_mod::temp0);
  sed_sal0.allocate(nc3);
  sed_sal0.fill(fvglobal_mod::sal0);
  h.temp = fvglobal_mod::incl_temp[0] ? fvsed_class::strided<const float>{c.Uprim.data() + (fvglobal_mod::jtemp - 1), nu}
                                      : fvsed_class::strided<const float>{sed_temp0.data(), 1};
  h.sal = fvglobal_mod::incl_sal[0] ? fvsed_class::strided<const float>{c.Uprim.data() + (fvglobal_mod::jsal - 1), nu}
                                    : fvsed_class::strided<const float>{sed_sal0.data(), 1};
  h.zb = c.Zb.data();
  h.gradzb = {c.gradZb.data(), 2, nc2};
  h.mb = {c.sed.Mb.allocated() ? c.sed.Mb.data() : nullptr, nsed, nc2};
  h.dzb0 = c.sed.dZb0.allocated() ? c.sed.dZb0.data() : nullptr;
  if (c.wave.allocated()) {
    h.wave = {c.wave.data(), c.wave.extent(1), nc2};
  } else {
    sed_wave0.allocate(5, nc2);
    sed_wave0.fill(0.0f);
    h.wave = {sed_wave0.data(), 5, nc2};
  }
  const auto& Nu = c.zface.Nu;
  if (Nu.allocated() && Nu.extent(1) > 0 && nsed > 0) {
    h.nu = {Nu.data() + (fvglobal_mod::jsed1 - Nu.lbound(1)), Nu.extent(1)};
  } else {
    sed_nu0.allocate(nc2 + nc3);
    sed_nu0.fill(0.0f);
    h.nu = {sed_nu0.data(), 1};
  }
  return h;
}

}  // namespace

void init_sed(fvdomain& d, const fvctrl& ctrl) {
  constexpr std::string_view step = "init_sed";
  const bool active = fvsed_class::ctrl != nullptr && fvsed_class::ctrl->ctrl_isactivated();
  // every restart of a run follows one overwrite rule: the run's, unless the sediment control
  // file sets its own
  if (!fvsed_mod::ctrl.restart_overwrite_given) fvsed_mod::ctrl.restart_overwrite = ctrl.restart_overwrite;
  if (active && d.sed) {
    message("Attempting to intitialise Sediment Transport Module:", "(a)");
    try {
      build_bedload_status(d);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(step, "allocate error");
      fverror_mod::fverrchk(step);
      return;
    }
    // The sediment model takes its views of the cell and face arrays with its construction.
    fvsed_class::host_arrays host;
    try {
      host = sediment_host(d);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(step, "allocate error");
      fverror_mod::fverrchk(step);
      return;
    }
    d.sed->construct(host);
    if (fverror_mod::failed(step)) return;
    d.sed->initialise();
    if (fverror_mod::failed(step)) return;
    message("Succesfully initialised Sediment Transport Module.", "(a/)");
  }
  try {
    d.rhos.allocate(std::max(fvglobal_mod::nsed, 0));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(step, "allocate error");
    fverror_mod::fverrchk(step);
    return;
  }
  if (fvglobal_mod::nsed > 0 && d.sed) {
    d.sed->getdat_1d(std::span<float>(d.rhos.data(), static_cast<size_t>(d.rhos.size())), "rhos", {});
    fverror_mod::fverrchk(step);
  }
}

void init_ptm(fvdomain& d, const fvctrl& ctrl) {
  constexpr std::string_view step = "init_ptm";
  if (fvptm_class::ctrl == nullptr || !fvptm_class::ctrl->ctrl_isactivated() || !d.ptm) return;
  if (!fvptm_mod::ctrl.rstoverwrite_given) fvptm_mod::ctrl.rstoverwrite = ctrl.restart_overwrite;
  message("Attempting to intitialise Particle Tracking Module:", "(a)");
  // The particle model takes its views of the cell, vertex and forcing arrays, the adjacency
  // table, the nodestring list and the time window with its construction.
  const fvptm_class::host_arrays host = ptm_host_arrays(d, ctrl);
  if (fverror_mod::errstat) return;
  d.ptm->construct(host);
  if (fverror_mod::failed(step)) return;
  message("Succesfully initialised Particle Tracking Module.", "(a/)");
}

}  // namespace fvdomain_mod
