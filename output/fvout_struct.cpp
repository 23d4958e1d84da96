// Structure flux and structure check CSV outputs: per listed structure the flow and the scalar
// fluxes through it, taken from the side its total flow leaves; and for the check output the
// flows and flow-weighted concentrations of both sides, with the levels and flow regime of a
// culvert.
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;
using fvstruct_type::fvstruct;
using gen_string::trim_right;

std::string unit_text(const fvout& out, const fvout_type::param_typ& p) {
  return trim_right(out.imperial ? p.imperial_units : p.units);
}

/// One side of a structure as the writers read it: its number of flux entries.
struct side {
  int32_t n = 0;
};

side nodestring_side(const fvstruct& s, int32_t part) {
  if (!s.ns.allocated() || s.ns.extent() < part) return {};
  return {s.ns(part).nfaces};
}

side zone_side(const fvstruct& s, int32_t part) {
  if (!s.zn.allocated() || s.zn.extent() < part) return {};
  return {s.zn(part).ncells};
}

/// Add sign x F(component, j) over the entries of one side into v (v(1) the flow, v(1+i) the
/// scalar of component 3 + i).  The entries of FA and FB are already totals over their face or
/// cell (m3 s-1, and scalar times m3 s-1), so they add up without a weight: weighted by the face
/// lengths or cell areas, a check reported 5 m3/s for a weir passing 1 m3/s over 5 m faces.
void add_side(std::vector<float>& v, const fv::farray<float, 2>& F, const side& sd, float sign) {
  const int32_t N = static_cast<int32_t>(v.size());
  if (!F.allocated()) return;
  for (int32_t j = 1; j <= sd.n && j <= F.ubound(2); ++j) {
    if (N >= 1) v[0] = v[0] + sign * F(1, j);
    for (int32_t i = 1; i < N && 3 + i <= F.ubound(1); ++i)
      v[static_cast<size_t>(i)] = v[static_cast<size_t>(i)] + sign * F(3 + i, j);
  }
}

const fvstruct* listed(const fvout& out, const fv::farray<fvstruct>& structs, int64_t k) {
  const int32_t s = out.lists(1).ids(k);
  return s >= 1 && s <= structs.extent() ? &structs(s) : nullptr;
}

}  // namespace

bool structure_outputs_available(std::string* why) {
  (void)why;
  return true;
}

void fvout_wrtstructflux(fvout& out, const fv::farray<fvstruct>& structs) {
  constexpr std::string_view sub = "fvout_wrtstructflux";
  const int64_t ns = out.lists.allocated() ? out.lists(1).ids.extent() : 0;
  const int32_t N = out.nparam;
  if (!out.header_written) {
    out.header_written = true;
    std::string h = "TIME";
    for (int64_t k = 1; k <= ns; ++k) {
      const fvstruct* s = listed(out, structs, k);
      const std::string name = s != nullptr ? trim_right(s->name) : "";
      for (int32_t ip = 1; ip <= N; ++ip)
        h += "," + name + "_" + trim_right(out.params(ip).name) + " [" + unit_text(out, out.params(ip)) + "]";
    }
    if (!detail::write_csv_line(out.unit, h, sub)) return;
  }
  std::string row = detail::row_time_text(out, fvglobal_mod::tform);
  std::vector<float> v(static_cast<size_t>(std::max(N, 0)));
  for (int64_t k = 1; k <= ns; ++k) {
    std::fill(v.begin(), v.end(), 0.0f);
    const fvstruct* s = listed(out, structs, k);
    if (s != nullptr && s->flux) {
      const auto& f = *s->flux;
      const bool lines = s->loc_type == fvstruct_type::LOC_NODESTRING || s->loc_type == fvstruct_type::LOC_LINKEDNODESTRINGS;
      const bool zones = s->loc_type == fvstruct_type::LOC_LINKEDZONES;
      if (lines || zones) {
        // The flux is taken from the side the total flow leaves.
        if (f.Q > 0.0f) add_side(v, f.FB, lines ? nodestring_side(*s, 2) : zone_side(*s, 2), -1.0f);
        else add_side(v, f.FA, lines ? nodestring_side(*s, 1) : zone_side(*s, 1), 1.0f);
      }
    }
    if (out.imperial && N >= 1) v[0] = static_cast<float>(v[0] / detail::m3_per_ft3);
    for (float x : v) row += "," + detail::e15(x);
  }
  detail::write_csv_line(out.unit, row, sub);
}

void fvout_wrtstructcheck(fvout& out, const fv::farray<fvstruct>& structs) {
  constexpr std::string_view sub = "fvout_wrtcheck";
  const int64_t ns = out.lists.allocated() ? out.lists(1).ids.extent() : 0;
  const int32_t N = out.nparam;
  auto is_culvert = [](const fvstruct* s) {
    return s != nullptr && s->flux && s->flux->func == fvstruct_type::FF_CULVERT;
  };
  if (!out.header_written) {
    out.header_written = true;
    std::string h = "TIME";
    for (int64_t k = 1; k <= ns; ++k) {
      const fvstruct* s = listed(out, structs, k);
      const std::string name = s != nullptr ? trim_right(s->name) : "";
      for (int32_t ip = 1; ip <= N; ++ip) {
        const std::string P = trim_right(out.params(ip).name), u = unit_text(out, out.params(ip));
        h += "," + name + "_" + P + " A [" + u + "]," + name + "_" + P + " B [" + u + "]";
      }
      if (is_culvert(s)) {
        const std::string lu = out.imperial ? "FT" : "M";
        h += "," + name + "_LEVEL A [" + lu + "]," + name + "_LEVEL B [" + lu + "]," + name + "_REGIME [-]";
      }
    }
    if (!detail::write_csv_line(out.unit, h, sub)) return;
  }
  std::string row = detail::row_time_text(out, fvglobal_mod::tform);
  std::vector<float> a(static_cast<size_t>(std::max(N, 0))), b(a.size());
  for (int64_t k = 1; k <= ns; ++k) {
    std::fill(a.begin(), a.end(), 0.0f);
    std::fill(b.begin(), b.end(), 0.0f);
    const fvstruct* s = listed(out, structs, k);
    if (s != nullptr && s->flux) {
      const auto& f = *s->flux;
      if (s->ns.allocated() && s->ns.extent() >= 1) {
        add_side(a, f.FA, nodestring_side(*s, 1), 1.0f);
        add_side(b, f.FB, nodestring_side(*s, 2), -1.0f);
      } else if (s->zn.allocated() && s->zn.extent() >= 1) {
        add_side(a, f.FA, zone_side(*s, 1), 1.0f);
        add_side(b, f.FB, zone_side(*s, 2), -1.0f);
      }
    }
    // Flow-weighted concentrations; a flow at or below 2^-23 counts as 2^-23.
    for (int32_t i = 2; i <= N; ++i) {
      a[static_cast<size_t>(i - 1)] = a[static_cast<size_t>(i - 1)] / std::max(a[0], zero_threshold);
      b[static_cast<size_t>(i - 1)] = b[static_cast<size_t>(i - 1)] / std::max(b[0], zero_threshold);
    }
    if (out.imperial && N >= 1) {
      a[0] = static_cast<float>(a[0] / detail::m3_per_ft3);
      b[0] = static_cast<float>(b[0] / detail::m3_per_ft3);
    }
    if (N >= 1) row += "," + detail::e15(a[0]) + "," + detail::e15(b[0]);
    for (int32_t i = 2; i <= N; ++i)
      row += "," + detail::e15(a[static_cast<size_t>(i - 1)]) + "," + detail::e15(b[static_cast<size_t>(i - 1)]);
    if (is_culvert(s)) {
      float la = s->flux->A.wlm, lb = s->flux->B.wlm;
      if (out.imperial) {
        la = static_cast<float>(la / detail::ft);
        lb = static_cast<float>(lb / detail::ft);
      }
      // a two-character field, blanks kept (a culvert not yet flowing has a blank regime)
      const std::string regime = s->culvert ? gen_string::pad(gen_string::fit(s->culvert->regime, 2), 2) : "  ";
      row += "," + detail::e15(la) + "," + detail::e15(lb) + "," + regime;
    }
  }
  detail::write_csv_line(out.unit, row, sub);
}

}  // namespace fvout_mod
