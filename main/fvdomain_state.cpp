// The held-state restart file of the domain ("<restart>_state.rst", foundation/fvstate_mod.hpp):
// written beside every hydrodynamic restart, read while the initial conditions are set.  Its
// sections: "structures" (fvstruct_mod::fvstruct_state), "boundaries" (the carries of the inflows
// held over an UPDATE DT), "rain" (the carries of the rain held between atmosphere updates) and
// "step" (the length of the step that ended on the restart, which the next step's sediment update
// and cell terms read before that step's own length is chosen) and, in a layered run, "mixing"
// (the vertical diffusivities of the last step, which the next step's sediment and particle updates
// read before the step's own mixing update).
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvstate_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvstate_mod::archive;

void io(archive& a, fvbc_type::rate_hold& h) {
  a.io(h.started);
  a.io(h.t_origin);
  a.io(h.t_last);
  a.io(h.delivered);
  a.io(h.rate);
}

void boundaries(archive& a, fv::farray<fvbc_type::fvbc>& bc) {
  const int64_t have = bc.allocated() ? bc.size() : 0;
  int64_t n = have;
  a.io(n);
  if (n != have) return a.fail();
  for (int64_t i = 1; i <= have && a.ok(); ++i) {
    a.expect(bc(i).type);
    io(a, bc(i).hold);
  }
}

void rain(archive& a, std::vector<fvbc_type::rate_hold>& holds) {
  auto n = static_cast<int64_t>(holds.size());
  a.io(n);
  if (!a.ok() || n < 0 || n > 100000) return a.fail();
  if (a.reading()) holds.resize(static_cast<size_t>(n));
  for (auto& h : holds) io(a, h);
}

/// Read one section into the records through a scratch copy first, so that a section of another
/// model leaves them as they are; false when it does not fit.
template <class T, class F>
bool restore(const std::string& bytes, T& records, F&& fields) {
  T scratch = records;
  archive check(bytes);
  fields(check, scratch);
  if (!check.ok() || !check.at_end()) return false;
  archive in(bytes);
  fields(in, records);
  return true;
}

bool has_structures(const fvdomain& d) { return d.structs.allocated() && d.structs.extent() > 0; }

/// The structures' face fluxes, which the compute library may hold: fetched before writing,
/// flagged as changed on the host after reading.
void sync_struct_fluxes(fvdomain& d, bool to_host) {
  if (!has_structures(d)) return;
  for (fvstruct_type::fvstruct& s : d.structs) {
    if (!s.flux) continue;
    for (float* p : {s.flux->FA.data(), s.flux->FB.data()}) {
      if (p == nullptr) continue;
      if (to_host) fvcPullFieldR(p);
      else fvcFlagFieldHostModifiedR(p);
    }
  }
}

}  // namespace

void write_held_state(fvdomain& d, bool overwrite) {
  fvstate_mod::state_file f;
  f.t = fvglobal_mod::t;
  sync_struct_fluxes(d, true);
  archive s;
  fvstruct_mod::fvstruct_state(s, d.structs);
  f.sections.emplace_back("structures", s.bytes());
  archive b;
  boundaries(b, d.bc);
  f.sections.emplace_back("boundaries", b.bytes());
  archive r;
  rain(r, d.atmos.rain_hold);
  f.sections.emplace_back("rain", r.bytes());
  archive st;
  st.io(d.dt);
  f.sections.emplace_back("step", st.bytes());
  if (d.cell.layered && d.cell.zface.Nu.allocated()) {
    fvcPullFieldR(d.cell.zface.Nu.data());
    archive m;
    m.io(d.cell.zface.Nu);
    f.sections.emplace_back("mixing", m.bytes());
  }
  fvstate_mod::write_state_file(fvstate_mod::state_file_name(fvcell_mod::restart_file_name(overwrite)), f,
                                "write_held_state");
}

bool read_held_state(fvstate_mod::state_file& f, const fvctrl& ctrl) {
  f = {};
  if (gen_string::is_blank(ctrl.restart_file)) return false;
  const std::string name = fvstate_mod::state_file_name(ctrl.restart_file);
  switch (fvstate_mod::read_state_file(name, f)) {
    case fvstate_mod::read_result::missing:
      // a restart written before the held state was kept: the structures and carries start afresh
      fvlog_mod::message("Held state not in the restart (no " + name +
                             "): structures, held inflows and rain start their schedules afresh.",
                         "(a)");
      return false;
    case fvstate_mod::read_result::unreadable:
      fverror_mod::fvwarn("Held-state restart file " + name +
                          " is not one this program reads: structures, held inflows and rain start their schedules "
                          "afresh");
      return false;
    case fvstate_mod::read_result::cut_short:
      // begun as a held state and cut short (a copy or a disk that failed): refused, as a
      // restart file cut short is
      fverror_mod::fverr("read_held_state", restart_values::cut_short("Held-state restart file", name, f.size,
                                                                      f.needed, "section table"));
      f = {};
      return false;
    case fvstate_mod::read_result::ok:
      break;
  }
  if (f.t != fvglobal_mod::t) {
    fverror_mod::fvwarn("Held-state restart file " + name +
                        " does not belong to the restart file (another time): structures, held inflows and rain start "
                        "their schedules afresh");
    f = {};
    return false;
  }
  return true;
}

void restore_carries(fvdomain& d, const fvstate_mod::state_file& f, const fvctrl& ctrl) {
  if (f.sections.empty()) return;
  const std::string name = fvstate_mod::state_file_name(ctrl.restart_file);
  if (const std::string* b = f.find("boundaries"); b != nullptr && !restore(*b, d.bc, boundaries)) {
    fverror_mod::fvwarn("Held-state restart file " + name +
                        " holds other boundaries than the model: the held inflows start afresh");
  }
  if (const std::string* r = f.find("rain"); r != nullptr && !restore(*r, d.atmos.rain_hold, rain)) {
    fverror_mod::fvwarn("Held-state restart file " + name + " holds other rain than the model: the rain starts afresh");
  }
  // (a file without it, of an earlier version, leaves the first step the control file's)
  if (const std::string* s = f.find("step"); s != nullptr) {
    float dt = 0.0f;
    if (restore(*s, dt, [](archive& a, float& v) { a.io(v); }) && dt > 0.0f) d.dt_held = dt;
  }
}

void restore_mixing(fvdomain& d, const fvstate_mod::state_file& f, const fvctrl& ctrl) {
  fv::farray<float, 2>& nu = d.cell.zface.Nu;
  const std::string* m = f.find("mixing");
  if (m == nullptr || !d.cell.layered || !nu.allocated()) return;
  if (!restore(*m, nu, [](archive& a, fv::farray<float, 2>& v) { a.io(v); })) {
    fverror_mod::fvwarn("Held-state restart file " + fvstate_mod::state_file_name(ctrl.restart_file) +
                        " holds the mixing of other layers than the model: the first step's sediment and particles "
                        "read the mixing of the restart's state");
    return;
  }
  fvcFlagFieldHostModifiedR(nu.data());
}

bool restore_structures(fvdomain& d, const fvstate_mod::state_file& f, const fvctrl& ctrl) {
  if (!has_structures(d)) return false;
  const std::string* s = f.find("structures");
  if (s == nullptr) return false;
  const bool ok = restore(*s, d.structs, fvstruct_mod::fvstruct_state);
  if (ok) sync_struct_fluxes(d, false);
  if (!ok) {
    fverror_mod::fvwarn("Held-state restart file " + fvstate_mod::state_file_name(ctrl.restart_file) +
                        " holds other structures than the model: the structures start their schedules and controls "
                        "afresh");
    return false;
  }
  return true;
}

}  // namespace fvdomain_mod
