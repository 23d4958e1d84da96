// Face material properties: the horizontal eddy viscosity and scalar diffusivity (values of the
// CONSTANT models, coefficients and limits of the others) of every face, the mean of the settings
// that apply to its two cells.  Runs once, on one thread, while the domain is built.
#include <cmath>

#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

/// One quantity as a pair: the global pair, and per MATERIAL block its own pair (NaN in the
/// first member when the block leaves the quantity unset; the first member decides for both).
struct setting {
  std::array<float, 2> global;
  std::array<float, 2> (*of)(const fvctrl_type::material&);
};

/// The pair that applies to 2D cell c: the last MATERIAL block listing one of c's material ids
/// wins; a block that leaves the quantity unset puts the global pair back.
std::array<float, 2> side_value(const setting& s, const fvcell_type::fvcell& cell, int32_t c,
                                const fvctrl_type::fvctrl& ctrl) {
  std::array<float, 2> v = s.global;
  const auto& mats = ctrl.material;
  if (!mats.allocated()) return v;
  for (int64_t b = mats.lbound(1); b <= mats.ubound(1); ++b) {
    const auto& m = mats(b);
    // The cell materials have already refused a group outside 1..G; never read past the array.
    if (m.material_group < 1 || m.material_group > cell.material.extent(1)) continue;
    const int32_t id = cell.material(m.material_group, c);
    // An empty id slot (0) is not a material, so it never matches (as for the cell properties).
    bool hit = false;
    for (const int32_t mid : m.id) hit = hit || (mid != 0 && mid == id);
    if (!hit) continue;
    const std::array<float, 2> own = s.of(m);
    v = std::isnan(own[0]) ? s.global : own;
  }
  return v;
}

std::array<float, 2> mean(const std::array<float, 2>& a, const std::array<float, 2>& b) {
  return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
}

}  // namespace

void fvface_matprops(fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                     const fvctrl_type::fvctrl& ctrl) {
  const setting visc{{ctrl.global_horizontal_eddy_viscosity, ctrl.global_horizontal_eddy_viscosity},
                     [](const fvctrl_type::material& m) {
                       return std::array<float, 2>{m.horizontal_eddy_viscosity, m.horizontal_eddy_viscosity};
                     }};
  const setting visc_lim{ctrl.global_horizontal_eddy_viscosity_limits,
                         [](const fvctrl_type::material& m) { return m.horizontal_eddy_viscosity_limits; }};
  const setting diff{ctrl.global_horizontal_scalar_diffusivity,
                     [](const fvctrl_type::material& m) { return m.horizontal_scalar_diffusivity; }};
  const setting diff_lim{
      ctrl.global_horizontal_scalar_diffusivity_limits,
      [](const fvctrl_type::material& m) { return m.horizontal_scalar_diffusivity_limits; }};

  const bool dv = face.Dv.allocated() && fvglobal_mod::mom_mix_mod == 1;
  const bool ds = face.Ds.allocated() && fvglobal_mod::scal_mix_mod == 1;
  const bool dv_coef = face.Dv_coef.allocated() && face.Dv_limits.allocated();
  const bool ds_coef = face.Ds_coef.allocated() && face.Ds_limits.allocated();
  if (!dv && !ds && !dv_coef && !ds_coef) return;

  for (int32_t i = 1; i <= face.NF2; ++i) {
    const int32_t f = face.idx3(i);
    int32_t cl = fvcell_type::fvcell_idx2(cell, face.cell(1, f));
    int32_t cr = fvcell_type::fvcell_idx2(cell, face.cell(2, f));
    if (cl == 0) cl = cr;
    if (cr == 0) cr = cl;
    if (cl == 0) continue;
    const auto pair = [&](const setting& s) {
      return mean(side_value(s, cell, cl, ctrl), side_value(s, cell, cr, ctrl));
    };
    if (dv) {
      const float nu = pair(visc)[0];
      for (int32_t k = f; k < f + face.NL(i); ++k) face.Dv(k) = nu;
    }
    if (dv_coef) {
      face.Dv_coef(i) = pair(visc)[0];
      const auto lim = pair(visc_lim);
      face.Dv_limits(1, i) = lim[0];
      face.Dv_limits(2, i) = lim[1];
    }
    if (ds) {
      const float kappa = pair(diff)[0];
      for (int32_t k = f; k < f + face.NL(i); ++k) face.Ds(1, k) = face.Ds(3, k) = kappa;
    }
    if (ds_coef) {
      const auto co = pair(diff);
      face.Ds_coef(1, i) = co[0];
      face.Ds_coef(2, i) = co[1];
      const auto lim = pair(diff_lim);
      face.Ds_limits(1, i) = lim[0];
      face.Ds_limits(2, i) = lim[1];
    }
  }
}

}  // namespace fvface_mod
