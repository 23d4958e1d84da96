// The compute-library hand-over of the GPU and GPUCPU targets: the start of the library with
// the run's parameters, the registration of the model's fields and field subsets, the kernel
// switches of the configured range, and at the end the finalisation.
//
// Before anything is registered or switched on, every kernel that the run's routines would pass
// to the library is checked against what this build can serve (fvdomain_fvc_kernels); a run that
// needs one that is missing is refused with a list of them, so that no routine computes on the
// host while its fields are meant to live with the library.
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "atmosphere/fvatmos_mod.hpp"
#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_fvc_kernels.hpp"
#include "main/fvdomain_fvc_objects.hpp"
#include "main/fvdomain_fvc_subsets.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvdomain_mod {

namespace {

constexpr std::string_view sub = "fvdomain_initFVC";
constexpr int32_t max_layers = 128;

using fvdomain_type::fvfieldsubset;
using fvdomain_type::fvfieldsubset_member;

/// Keeps the largest status of a series of registrations.
struct status_max {
  int32_t worst = 0;
  void take(int32_t s) { worst = s > worst ? s : worst; }
};

/// The integer and real parameter blocks of the library, in its order.  The gradient factors go
/// as the host's reconstruction uses them: horizontal water level, momentum and scalars, then
/// vertical momentum and scalars (the scalars' factors differ from the momentum's).
void set_params(int32_t& status) {
  namespace g = fvglobal_mod;
  const int32_t ib[8] = {g::incl_mslp ? 1 : 0, g::vert_mesh_typ, g::limiter[1], g::nsed,
                         g::jsed1,             g::ntrace,        g::jtra1,      g::bot_drag_mod};
  const auto& aw = g::autoweir_par;
  const float rb[34] = {g::g,           g::rho0,         g::sal0,         g::temp0,        g::hdry,
                        g::hwet,        g::h3d,          g::theta_bar,    g::theta_m,      g::theta_s,
                        g::kappa,       g::fcor,         g::mslpa,        g::dzmin,        g::alphar[0],
                        g::alphar[1],   g::alphar[2],    g::alphar[4],    g::alphar[5],    g::sedmin,
                        g::sedmax,      g::h_transp,     g::prandtl_0,    g::vert_mix_par[0],
                        g::vert_mix_par[1], g::nuw,      g::wave_par.hmin, aw[0],          aw[1],
                        aw[2],          aw[3],           aw[4],           aw[5],           g::alpha_bar};
  fvcSetParams(ib, rb, &g::fvcnullptrr, &g::fvcnullptrd, &status);
}

std::string range_text(int32_t lo, int32_t hi) {
  return gen_string::int2str_s(lo) + " " + gen_string::int2str_s(hi);
}

/// "kernel 501 fvcFluxExternalInviscid (fvface_flux_external_invisc)".
std::string name(const fvdomain_fvc_kernels::kernel_use& k) {
  return "kernel " + gen_string::int2str_s(k.id) + " " + k.entry + " (" + k.routine + ")";
}

/// Refuse the hand-over for the kernels the run needs and this build cannot serve: each is
/// listed in the log, the error names the first and their number (a whole list would not fit the
/// error report).
void refuse_missing(const std::vector<fvdomain_fvc_kernels::kernel_use>& missing, int32_t lo, int32_t hi) {
  const std::string range = range_text(lo, hi);
  fvlog_mod::message("Kernels of KERNEL LIMITS " + range + " that this run needs and this build cannot hand over:",
                     "(a)");
  for (const auto& k : missing) fvlog_mod::message("  " + name(k), "(a)");
  fverror_mod::fverr(sub, "the compute library cannot take over this run: " +
                              gen_string::int2str_s(static_cast<int64_t>(missing.size())) +
                              " kernels of KERNEL LIMITS " + range +
                              " are not available in this build (listed in the log), the first " +
                              name(missing.front()) +
                              "; narrow KERNEL LIMITS to leave them out or use HARDWARE == CPU");
}

/// Refuse a GPU run whose KERNEL LIMITS leave kernels of the run to the host loops: those write
/// the host copies of fields whose current values live on the device, and the field subsets
/// around them would bring back stale device values, so the run would go wrong without a sign.
void refuse_left_out(const std::vector<fvdomain_fvc_kernels::kernel_use>& left, int32_t lo, int32_t hi) {
  const std::string range = range_text(lo, hi);
  fvlog_mod::message("Kernels that this run needs outside KERNEL LIMITS " + range +
                         ", which HARDWARE == GPU cannot leave on the host:",
                     "(a)");
  for (const auto& k : left) fvlog_mod::message("  " + name(k), "(a)");
  fverror_mod::fverr(
      sub,
      "HARDWARE == GPU keeps the fields on the device and needs every kernel of the run: "
      "KERNEL LIMITS " +
          range + " leave " + gen_string::int2str_s(static_cast<int64_t>(left.size())) +
          " of them on the host (listed in the log), the first " + name(left.front()) +
          "; use the whole range (the default KERNEL LIMITS == 1, 1000) or HARDWARE == GPUCPU");
}

/// Registration of the domain's own arrays, each only when it exists.
void register_domain_arrays(fvdomain& d, const fvctrl& ctrl, status_max& st) {
  int32_t s = 0;
  fvdomain_fvc_objects::registrar g("", s);
  g.r("cfl%face_dt_min", d.cfl.face_dt_min);
  g.d("cfl%face_dt_mean", d.cfl.face_dt_mean);
  g.r("cfl%vert_dt_min", d.cfl.vert_dt_min);
  g.d("cfl%vert_dt_mean", d.cfl.vert_dt_mean);
  g.r("cfl%probe_face_min", d.cfl.probe_face_min);
  g.d("cfl%probe_face_sum", d.cfl.probe_face_sum);
  g.r("cfl%probe_vert_min", d.cfl.probe_vert_min);
  g.d("cfl%probe_vert_sum", d.cfl.probe_vert_sum);
  g.r("dmn%mesh%layer%z", d.mesh.layer.z);
  g.r("dmn%mesh%layer%dz", d.mesh.layer.dz);
  if (fvglobal_mod::nsed > 0) {
    g.r("dmn%rhos", d.rhos);
    // the sediment object's per-cell results, which the source and vertical kernels read
    if (auto* sed = dynamic_cast<fvsed_mod::fvsed*>(d.sed.get()); sed != nullptr && sed->constructed) {
      g.r("dmn%sed%beta", sed->beta);
      g.r("dmn%sed%diffactor", sed->difffactor);
      g.r("dmn%sed%pickup", sed->pickup);
      g.r("dmn%sed%depfactor", sed->depfactor);
      g.r("dmn%sed%ws", sed->ws);
    }
  }
  if (fvglobal_mod::ntrace > 0) {
    // The library only reads the tracer settings; its registration takes writable addresses.
    auto& tr = const_cast<fvctrl_type::tracer&>(ctrl.trace);
    g.r("ctrl%trace%ws", tr.ws);
    g.r("ctrl%trace%Kd", tr.Kd);
    g.l("ctrl%trace%water_age", tr.water_age);
  }
  g.r("wave_par%stokes_factor", fvglobal_mod::wave_par.stokes_factor.data(),
      static_cast<int64_t>(fvglobal_mod::wave_par.stokes_factor.size()));
  if (d.wq) g.d("dmn%wq%biodrag", d.wq->biodrag);
  st.take(g.worst());
}

/// The object registrations, layered objects first, then the external-mode copies.
void register_objects(fvdomain& d, status_max& st) {
  const auto reg = [&st](auto routine, auto& object) {
    int32_t s = 0;
    routine(object, s);
    st.take(s);
  };
  reg(fvnode_mod::fvnode_fvcregisterobject, d.node);
  reg(fvdomain_fvc_objects::register_face, d.face);
  reg(fvdomain_fvc_objects::register_cell, d.cell);
  reg(fvatmos_mod::fvatmos_fvcregisterobject, d.atmos);
  reg(fvbc_mod::fvbc_fvcregisterobject, d.bc);
  reg(fvstruct_mod::fvstruct_fvcregisterobject, d.structs);
  if (fvglobal_mod::mode_split) {
    reg(fvnode_mod::fvnode_fvcregisterobject, d.ext.node);
    reg(fvdomain_fvc_objects::register_face, d.ext.face);
    reg(fvdomain_fvc_objects::register_cell, d.ext.cell);
  }
  ravlen_fvc::fvcprocessmessages();
}

bool fail(int32_t status, const std::string& text) {
  if (status <= 0) return false;
  fverror_mod::fverr(sub, text);
  return true;
}

/// Register a subset's index lists and packed buffer, each when allocated, under name%<part>.
void register_fvfs(std::string_view name, fvfieldsubset& s, int32_t& status) {
  fvdomain_fvc_objects::registrar g(std::string(name), status);
  g.i("%cell_idx2", s.cell_idx2);
  g.i("%cell_idx3", s.cell_idx3);
  g.i("%face_idx2", s.face_idx2);
  g.i("%face_idx3", s.face_idx3);
  g.r("%dataR", s.dataR);
}

}  // namespace

void fvdomain_initfvc(fvdomain& d, const fvctrl& ctrl) {
  // 1. Version banner and usable devices.
  int32_t major = 0, minor = 0, patch = 0;
  fvcDLLVersion(&major, &minor, &patch);
  ravlen_fvc::fvcprocessmessages();
  int32_t ngpu = 0;
  fvcCheckGPUs(&ngpu);
  ravlen_fvc::fvcprocessmessages();

  // 2. Hardware.
  int32_t status = 0;
  const int32_t one = 1;
  if (ctrl.hardware_target == 1) {
    if (ngpu < 1) {
      fverror_mod::fverr(sub,
                         "No cuda enabled GPUs detected. Check that (a) NVidia cuda enabled GPU is installed, and "
                         "(b) GPU driver is up to date");
      return;
    }
    // Without a DEVICE ID or -GPU number the first device is taken.
    const int32_t option = FVC_HARDWARE_GPU, device = std::max(ravlen_fvc::fvcdeviceid, 0);
    fvcSetHardware(&option, &one, &device, &status);
    ravlen_fvc::fvcprocessmessages();
    if (fail(status, "Failed to select GPU device " + gen_string::int2str_s(device))) return;
  } else {
    const int32_t option = FVC_HARDWARE_CPU, device = 0;
    fvcSetHardware(&option, &one, &device, &status);
    ravlen_fvc::fvcprocessmessages();
    if (fail(status, "Failed to select GPUCPU option")) return;
  }

  // 3. Layer limit of the library.
  if (d.cell.NL_max > max_layers) {
    fverror_mod::fverr(sub, "GPU Hardware target currently only supports up to " + gen_string::int2str_s(max_layers) +
                                " vertical cell layers");
    return;
  }

  // The kernels of the range that this run would hand over must all be servable.
  const int32_t lo = ctrl.kernel_limits[0], hi = ctrl.kernel_limits[1];
  const auto missing = fvdomain_fvc_kernels::kernels_missing(fvdomain_fvc_kernels::view_of(d), lo, hi);
  if (!missing.empty()) {
    refuse_missing(missing, lo, hi);
    return;
  }
  if (ctrl.hardware_target == 1) {
    const auto left = fvdomain_fvc_kernels::kernels_left_out(fvdomain_fvc_kernels::view_of(d), lo, hi);
    if (!left.empty()) {
      refuse_left_out(left, lo, hi);
      return;
    }
  }

  // 4-5. Parameters and the library's scratch arrays.
  set_params(status);
  ravlen_fvc::fvcprocessmessages();
  if (fail(status, "Failed to set global param data on GPU")) return;
  const int32_t nc2 = d.cell.NC2, nc3 = d.cell.NC3;
  fvcInitialiseGPU(&nc2, &nc3, &status);
  ravlen_fvc::fvcprocessmessages();
  if (fail(status, "Failed to initialise GPU")) return;

  // 6-8. Fields.  On a device the CFL passes need their scratch statistics.
  if (ctrl.hardware_target == 1) {
    auto& c = d.cfl;
    c.probe_face_min.allocate(c.face_dt_min.extent(1), c.face_dt_min.extent(2));
    c.probe_face_sum.allocate(c.face_dt_mean.extent(1), c.face_dt_mean.extent(2));
    c.probe_vert_min.allocate(c.vert_dt_min.extent());
    c.probe_vert_sum.allocate(c.vert_dt_mean.extent());
    c.probe_face_min.fill(9999.0f);
    c.probe_face_sum.fill(0.0);
    c.probe_vert_min.fill(9999.0f);
    c.probe_vert_sum.fill(0.0);
  }
  status_max st;
  register_objects(d, st);
  register_domain_arrays(d, ctrl, st);
  ravlen_fvc::fvcprocessmessages();
  if (fail(st.worst, "Oops ... looks like not enough GPU memory")) return;

  // 9. Subsets.
  namespace fs = fvdomain_fvc_subsets;
  int32_t sstat = 0;
  fvstruct_mod::construct_fvfs_struct_update(d.structs, d.cell, d.face, d.struct_update);
  register_fvfs("struct_update", d.struct_update, sstat);
  if (fvglobal_mod::mode_split) {
    fvstruct_mod::construct_fvfs_struct_update(d.structs, d.ext.cell, d.ext.face, d.struct_update_external);
    register_fvfs("struct_update_external", d.struct_update_external, sstat);
  }
  fs::build_structflux(d.face, d.struct_update, d.structflux);
  register_fvfs("structflux", d.structflux, sstat);
  if (fvglobal_mod::mode_split) {
    fs::build_structflux(d.ext.face, d.struct_update_external, d.structflux_external);
    register_fvfs("structflux_external", d.structflux_external, sstat);
  }
  fs::build_struct_source(d.cell, d.structs, d.struct_source);
  register_fvfs("struct_source", d.struct_source, sstat);
  fs::build_bc_update(d.bc, d.cell, d.bc_update);
  register_fvfs("bc_update", d.bc_update, sstat);
  fs::build_cellbc(d.cell, d.bc_update, d.cellBC);
  register_fvfs("cellBC", d.cellBC, sstat);
  fs::build_ghostbc(d.cell, d.ghostBC);
  register_fvfs("ghostBC", d.ghostBC, sstat);
  if (fvglobal_mod::mode_split) {
    fs::build_ghostbc(d.ext.cell, d.ghostBC_external);
    register_fvfs("ghostBC_external", d.ghostBC_external, sstat);
  }
  ravlen_fvc::fvcprocessmessages();

  // 10. Pre-run step.
  fvcPreRun(&status);
  ravlen_fvc::fvcprocessmessages();
  if (fail(status, "Oops ... internal error ... please contact support@ravlenfv.org")) return;

  // 11. Kernel range.
  if (lo > 1 || hi < ravlen_fvc::kernel_switches::size) {
    std::printf("%s\n", fortran_io::write_list({std::string("kernel limits = "), lo, hi}).c_str());
    std::fflush(stdout);
  }
  for (int32_t k = std::max(lo, 1); k <= std::min(hi, ravlen_fvc::kernel_switches::size); ++k) {
    ravlen_fvc::fvckernelactive(k) = true;
  }

  // The library serves each thread from its own device row and keeps scratch arrays for the
  // main thread's row only, so the library's CPU kernels run on one thread, as on the GPU.
  if (ctrl.hardware_target == 2) omp_set_num_threads(1);
}

// Transfers ---------------------------------------------------------------------------------------

namespace {

int32_t count_of(const fvfieldsubset_member& m) { return static_cast<int32_t>(m.idx->size()); }

bool empty_member(const fvfieldsubset_member& m) {
  return m.idx == nullptr || (m.fieldL == nullptr && m.fieldR == nullptr && m.fieldRNU == nullptr);
}

}  // namespace

void pullsubsetfields(fvfieldsubset& s) {
  if (fvglobal_mod::hardware_target != 1 || !s.dataR.allocated()) return;
  float* buf = s.dataR.data();
  int32_t k = 0;
  for (fvfieldsubset_member& m : s.inputs) {
    if (empty_member(m)) continue;
    const int32_t n = count_of(m);
    if (m.fieldL != nullptr) {
      fvcVectorPackL(buf, m.fieldL->data(), m.idx->data(), &k, &n);
      k += n;
    } else if (m.fieldR != nullptr) {
      fvcVectorPackR(buf, m.fieldR->data(), m.idx->data(), &k, &n);
      k += n;
    } else {
      const int32_t nu = static_cast<int32_t>(m.fieldRNU->extent(1));
      fvcVectorPackRNU(buf, m.fieldRNU->data(), m.idx->data(), &k, &nu, &n);
      k += nu * n;
    }
  }
  if (k < 1) return;
  fvcPullFieldR(buf);
  k = 0;
  for (fvfieldsubset_member& m : s.inputs) {
    if (empty_member(m)) continue;
    const int32_t n = count_of(m);
    const fv::farray<int32_t>& idx = *m.idx;
    if (m.fieldRNU != nullptr) {
      const int32_t nu = static_cast<int32_t>(m.fieldRNU->extent(1));
      const int64_t l0 = m.fieldRNU->lbound(1) - 1;  // the first row need not be 1 (Fv, Sb)
      for (int32_t j = 1; j <= n; ++j) {
        if (idx(j) < 1) continue;
        for (int32_t l = 1; l <= nu; ++l) (*m.fieldRNU)(l0 + l, idx(j)) = s.dataR(k + (j - 1) * nu + l);
      }
      k += nu * n;
      continue;
    }
    for (int32_t j = 1; j <= n; ++j) {
      if (idx(j) < 1) continue;
      if (m.fieldL != nullptr) {
        // true travels as -1.0: an odd integer part reads back as true
        (*m.fieldL)(idx(j)) = fv::to_flogical((static_cast<int64_t>(s.dataR(k + j)) & 1) != 0);
      } else {
        (*m.fieldR)(idx(j)) = s.dataR(k + j);
      }
    }
    k += n;
  }
}

void pushsubsetfields(fvfieldsubset& s) {
  if (fvglobal_mod::hardware_target != 1 || !s.dataR.allocated()) return;
  int32_t k = 0;
  for (fvfieldsubset_member& m : s.outputs) {
    if (empty_member(m)) continue;
    const int32_t n = count_of(m);
    const fv::farray<int32_t>& idx = *m.idx;
    if (m.fieldRNU != nullptr) {
      const int32_t nu = static_cast<int32_t>(m.fieldRNU->extent(1));
      const int64_t l0 = m.fieldRNU->lbound(1) - 1;
      for (int32_t j = 1; j <= n; ++j) {
        if (idx(j) < 1) continue;
        for (int32_t l = 1; l <= nu; ++l) s.dataR(k + (j - 1) * nu + l) = (*m.fieldRNU)(l0 + l, idx(j));
      }
      k += nu * n;
      continue;
    }
    for (int32_t j = 1; j <= n; ++j) {
      if (idx(j) < 1) continue;
      s.dataR(k + j) =
          m.fieldL != nullptr ? static_cast<float>((*m.fieldL)(idx(j))) : (*m.fieldR)(idx(j));
    }
    k += n;
  }
  if (k < 1) return;
  float* buf = s.dataR.data();
  fvcFlagFieldHostModifiedR(buf);
  k = 0;
  for (fvfieldsubset_member& m : s.outputs) {
    if (empty_member(m)) continue;
    const int32_t n = count_of(m);
    if (m.fieldL != nullptr) {
      fvcVectorUnpackL(m.fieldL->data(), buf, m.idx->data(), &k, &n);
      k += n;
    } else if (m.fieldR != nullptr) {
      fvcVectorUnpackR(m.fieldR->data(), buf, m.idx->data(), &k, &n);
      k += n;
    } else {
      const int32_t nu = static_cast<int32_t>(m.fieldRNU->extent(1));
      fvcVectorUnpackRNU(m.fieldRNU->data(), buf, m.idx->data(), &k, &nu, &n);
      k += nu * n;
    }
  }
}

void pulllistfields(fvdomain& d) {
  if (fvglobal_mod::hardware_target != 1) return;
  for (float*& p : d.pull_list) {
    if (p == nullptr) break;
    fvcPullFieldR(p);
    p = nullptr;
  }
}

void pullinputfieldswrtout(fvdomain& d, fvout_mod::record_kind which) {
  if (fvglobal_mod::hardware_target != 1) return;
  if (fvout_mod::fvout_any_due(d.out, fvglobal_mod::t, which)) fvcPullAll();
}

// Finalisation --------------------------------------------------------------------------------------

void destruct_fvfieldsubset(fvfieldsubset& s) { s = fvfieldsubset{}; }

void fvdomain_finalisefvc(fvdomain& d) {
  fvcFinalise();
  ravlen_fvc::fvcprocessmessages();
  ravlen_fvc::fvckernelactive.set_all(false);
  for (fvfieldsubset* s : {&d.struct_update, &d.struct_update_external, &d.structflux, &d.structflux_external,
                           &d.struct_source, &d.bc_update, &d.cellBC, &d.ghostBC, &d.ghostBC_external}) {
    destruct_fvfieldsubset(*s);
  }
}

}  // namespace fvdomain_mod
