// The structures' held state for a restart: everything a structure carries from one step to the
// next (its schedule, its controls' states, windows and triggers, the flows and side states of
// its last update, the limiter's memory, the open fraction, crest and bed its controls set, the
// culvert's and energy loss's last values, the volume passed), so that a continued run updates
// and limits each structure as the run that wrote the restart would have.
#include "foundation/fvstate_mod.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvstate_mod::archive;
using namespace fvstruct_type;

void io(archive& a, fvstruct_flow_properties& p) {
  a.io(p.zb);
  a.io(p.zbm);
  a.io(p.U);
  a.io(p.Um);
  a.io(p.wl);
  a.io(p.wlm);
  a.io(p.C);
  a.io(p.Cm);
  a.io(p.wetw);
  a.io(p.weta);
  a.io(p.vwts);
  a.io(p.hs);
  a.io(p.hsm);
  a.io(p.tp);
  a.io(p.tpm);
  a.io(p.dir);
  a.io(p.dirm);
}

void io(archive& a, fvstruct_limit_memory& m) {
  a.io(m.started);
  a.io(m.Q);
  a.io(m.M);
  a.io(m.q);
  a.io(m.Mf);
}

void io(archive& a, fvstruct_flux& f) {
  a.io(f.fraction_open);
  a.io(f.min_flow);
  a.io(f.Q);
  a.io(f.Qlim);
  io(a, f.A);
  io(a, f.B);
  a.io(f.FA0);
  a.io(f.FB0);
  a.io(f.FA);
  a.io(f.FB);
  a.io(f.FAacc);
  a.io(f.FBacc);
  a.io(f.dQdD);
  a.io(f.Du);
  a.io(f.dFdD);
  a.io(f.Dfu);
  for (auto& m : f.mem) io(a, m);
  bool scal = f.scal_ts.has_value();
  a.io(scal);
  if (scal != f.scal_ts.has_value()) return a.fail();
  if (f.scal_ts) a.io(f.scal_ts->cval);
}

void io(archive& a, fvstruct_control& c) {
  int32_t kind = c.kind;
  a.io(kind);
  if (kind != c.kind) return a.fail();
  a.io(c.t_last);
  a.io(c.t_next);
  a.io(c.state);
  if (c.sample) {
    sample_typ& s = *c.sample;
    a.io(s.t_next);
    a.io(s.count);
    a.io(s.val);
    a.io(s.value);
    a.io(s.last);
  }
  if (c.trigger) {
    trigger_typ& g = *c.trigger;
    a.io(g.on);
    a.io(g.reset_on);
    a.io(g.t_on);
  }
}

/// One part that may be present: its presence must read back as written.
template <class T, class F>
void part(archive& a, std::optional<T>& p, F&& fields) {
  const bool here = p.has_value();
  bool was = here;
  a.io(was);
  if (was != here) return a.fail();
  if (p) fields(*p);
}

}  // namespace

void fvstruct_state(archive& a, struct_array& structs) {
  auto n = static_cast<int64_t>(structs.allocated() ? structs.extent() : 0);
  const int64_t have = n;
  a.io(n);
  if (a.reading() && n != have) return a.fail();
  for (int64_t k = 1; k <= have && a.ok(); ++k) {
    fvstruct& s = structs(k);
    a.expect(s.name);
    a.io(s.stat);
    a.io(s.t_next);
    auto np = static_cast<int64_t>(s.prop.allocated() ? s.prop.extent() : 0);
    a.io(np);
    if (a.reading() && np != (s.prop.allocated() ? s.prop.extent() : 0)) return a.fail();
    for (int64_t j = 1; j <= np; ++j) a.io(s.prop(j).val);
    part(a, s.flux, [&](fvstruct_flux& f) { io(a, f); });
    part(a, s.adjust_zb, [&](fvstruct_adjust_zb& z) {
      a.io(z.zb1);
      a.io(z.jdb);
    });
    part(a, s.blockage, [&](fvstruct_blockage& b) { a.io(b.factor); });
    part(a, s.energy_loss, [&](fvstruct_energy_loss& e) {
      a.io(e.vel);
      a.io(e.dh);
    });
    part(a, s.culvert, [&](fvstruct_culvert& c) {
      a.io(c.qc);
      a.io(c.aflow);
      a.io(c.vbar);
      a.io(c.vna);
      a.io(c.vnb);
      a.io(c.fa);
      a.io(c.fb);
      a.io(c.regime);
      a.io(c.vrat);
    });
    part(a, s.ss, [&](fvstruct_ss& x) { a.io(x.src); });
    part(a, s.destrat, [&](fvstruct_destrat& x) {
      a.io(x.ent);
      a.io(x.det);
    });
    part(a, s.vollim, [&](fvstruct_vollim& v) {
      a.io(v.vlim);
      a.io(v.vol);
      a.io(v.reached);
    });
    auto nc = static_cast<int64_t>(s.control.allocated() ? s.control.extent() : 0);
    a.io(nc);
    if (a.reading() && nc != (s.control.allocated() ? s.control.extent() : 0)) return a.fail();
    for (int64_t j = 1; j <= nc; ++j) io(a, s.control(j));
  }
}

}  // namespace fvstruct_mod
