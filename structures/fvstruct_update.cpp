// The per-step structure update: which structures are due, their operating controls applied to
// the fraction open, crest, minimum flow or bed, then their side fluxes or destratification unit;
// and the bed levels set by the controls of bed-adjustment structures.
#include <algorithm>
#include <limits>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using namespace fvstruct_type;

// Inside the external sub-loop only the nodestring structures that asked for it take part, and
// never the zone structures.
bool takes_part(const fvstruct& s, bool external) {
  if (!external) return true;
  switch (s.loc_type) {
    case LOC_NODESTRING:
    case LOC_LINKEDNODESTRINGS:
      return s.ext_update > 0;
    case LOC_ZB_ADJUST:
    case LOC_DESTRAT:
    case LOC_LINKEDZONES:
      return false;
    default:
      return true;
  }
}

// The control's new state acts on the structure.  Construction refused controls whose part is
// missing; the tests here only keep a structure from being touched where it has nothing to act on.
void apply_control(fvstruct& s, int32_t k) {
  const fvstruct_control& c = s.control(k);
  const float v = c.state;
  switch (c.param) {
    case CP_FRACTION_OPEN: {
      if (!s.flux) return;
      float& fo = s.flux->fraction_open;
      if (c.subtype == 1) {
        fo *= v;
      } else if (c.subtype == 2) {
        fo = k == 1 ? v : std::max(fo, v);
      } else if (c.subtype == 3) {
        fo = k == 1 ? v : std::min(fo, v);
      }
      return;
    }
    case CP_WEIR_CREST:
    case CP_WEIR_DZ:
      if (s.prop.allocated() && s.prop.extent() >= 1 && s.prop(1).val.allocated()) s.prop(1).val(1) = v;
      return;
    case CP_ZB:
    case CP_DZB:
      if (s.adjust_zb) do_adjust_bathy(s);
      return;
    case CP_MIN_FLOW:
      if (s.flux) s.flux->min_flow = std::max(s.flux->min_flow, v);
      return;
    case CP_BATHY_CONTROL:
      if (s.adjust_zb && s.adjust_zb->zb_db.allocated()) do_bathy_database(s);
      return;
    default:
      return;
  }
}

}  // namespace

void fvstruct_update(struct_array& structs, const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                     const fvatmos_type::fvatmos& atmos) {
  if (!structs.allocated() || structs.extent() == 0 || fvglobal_mod::disable_hydros) return;
#pragma omp master
  {
    const double t = fvglobal_mod::t;
    // The 4-byte due tolerance widened to 8 bytes.
    const double tol = static_cast<double>(1.0e-5f);
    for (fvstruct& s : structs) {
      if (!takes_part(s, cell.is_ext)) continue;
      if (s.t_next > t + tol) {
        s.stat = false;
        continue;
      }
      s.stat = true;
      if (s.flux) {
        s.flux->fraction_open = 1.0f;
        s.flux->min_flow = -huge_r;
      }
      for (int32_t k = 1; k <= s.ncontrol; ++k) {
        do_control(s.control(k), s.name, cell, face);
        apply_control(s, k);
      }
      if (fvstruct_detail::is_flow(s.loc_type)) {
        do_flux(s, cell, face);
      } else if (s.loc_type == LOC_DESTRAT) {
        do_destrat(s, cell, atmos);
        if (fverror_mod::errstat.load()) break;
      }
      s.t_next = std::max(s.t_next + s.dt, t);
    }
    fverror_mod::fverrchk("fvstruct_update");
  }
}

void fvstruct_update_silent(struct_array& structs, const fvcell_type::fvcell& cell,
                            const fvface_type::fvface& face, const fvatmos_type::fvatmos& atmos) {
  const bool was = logging;
  logging = false;
  fvstruct_update(structs, cell, face, atmos);
  logging = was;
}

void fvstruct_restart_schedule(struct_array& structs) {
  if (!structs.allocated()) return;
  const double t = fvglobal_mod::t;
  for (fvstruct& s : structs) {
    s.t_next = t;
    s.stat = false;
    for (int32_t k = 1; k <= s.ncontrol; ++k) {
      fvstruct_control& c = s.control(k);
      c.t_last = c.t_next = t;
      c.state = c.state0;
      if (c.sample) {
        sample_typ& sm = *c.sample;
        sm.t_next = t;
        sm.count = 0;
        sm.val.fill(std::numeric_limits<float>::quiet_NaN());
        sm.value = sm.last = 0.0f;
      }
      if (c.trigger) {
        c.trigger->on = false;
        c.trigger->t_on = std::numeric_limits<double>::max();
      }
    }
  }
}

void do_adjust_bathy(fvstruct& s) {
  fvstruct_adjust_zb& a = *s.adjust_zb;
  const fvstruct_zone& z = s.zn(1);
  for (int32_t j = 1; j <= z.ncells; ++j) {
    for (int32_t k = 1; k <= s.ncontrol; ++k) {
      a.zb1(j) = a.zbtype == 1 ? s.control(k).state : a.zb0(j) + s.control(k).state;
    }
  }
}

void do_bathy_database(fvstruct& s) {
  fvstruct_adjust_zb& a = *s.adjust_zb;
  const int32_t n = fvstruct_detail::count_of(a.bathy_control);
  const int32_t nc = fvstruct_detail::count_of(a.zb1);
  if (n < 1) return;
  for (int32_t k = 1; k <= s.ncontrol; ++k) {
    const float v = s.control(k).state;
    util_gen_mod::hunt_r(fvstruct_detail::view(a.bathy_control), v, a.jdb);
    int32_t j = a.jdb, j2 = 1;
    float w = 0.0f;
    if (j < 1) {
      j = j2 = 1;
    } else if (j < n) {
      j2 = j + 1;
      w = (v - a.bathy_control(j)) / (a.bathy_control(j2) - a.bathy_control(j));
    } else {
      j = j2 = n;
    }
    for (int32_t i = 1; i <= nc; ++i) a.zb1(i) = (1.0f - w) * a.zb_db(i, j) + w * a.zb_db(i, j2);
  }
}

}  // namespace fvstruct_mod
