// The particle bed: a sediment bed in every column, built by the sediment bed builder from the
// particle control's MATERIAL blocks and updated with the sediment module's column passes
// (roughness, shear, deposition, erosion, bed load, consolidation, layer totals), the particle
// groups standing in for the sediment fractions and the Eulerian record for the sediment cells.
// Also the checks of the bed settings and the settling laws taken from the sediment module.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "particles/fvptm_detail.hpp"

namespace fvptm_mod {

namespace {

using detail::nan32;
using gen_string::int2str_s;

// The sediment registry, whose routines the particle bed and the sediment settling laws call.
const fvsed_mod::model_library& sed_library() {
  static const fvsed_mod::model_library lib = [] {
    fvsed_mod::model_library l;
    fvsed_mod::npars_table np;
    int32_t nres = 0;
    fvsed_mod::fvsed_initialise_model_library(l, np, nres);
    return l;
  }();
  return lib;
}

template <class M, size_t N>
const M& pick(const std::array<M, N>& cat, int32_t id) {
  return cat[static_cast<size_t>(id >= 0 && static_cast<size_t>(id) < N ? id : 0)];
}

// A parameter list that is not complete is replaced whole by its source, as the sediment
// material check does.
std::vector<float> completed(const std::vector<float>& v, const std::vector<float>& source) {
  if (std::none_of(v.begin(), v.end(), [](float x) { return std::isnan(x); })) return v;
  return source;
}

// The sediment part of a particle group: its grain and the model choices and parameters of the
// six sediment categories.
fvsed_mod::fvsed_group_ctrl as_fraction(const fvptm_group_ctrl& g) {
  using F = fvsed_mod::fvsed_group_ctrl;
  struct field {
    int32_t cat;
    int32_t F::*id;
    std::vector<float> F::*pars;
  };
  static constexpr field fields[] = {
      {SETTLING, &F::settling_model, &F::settling_pars},
      {EROSION, &F::erosion_model, &F::erosion_pars},
      {DEPOSITION, &F::deposition_model, &F::deposition_pars},
      {BEDLOAD, &F::bedload_model, &F::bedload_pars},
      {CONSOLIDATION, &F::consolidation_model, &F::consolidation_pars},
      {CRITICALSTRESS, &F::critical_stress_model, &F::critical_stress_pars},
  };
  F f;
  f.name = g.name;
  f.id = g.id;
  f.d50 = g.d50;
  f.rhos = g.rhos;
  for (const field& x : fields) {
    f.*x.id = g.model_id[x.cat];
    f.*x.pars = g.pars[x.cat];
  }
  return f;
}

// A completed particle MATERIAL block as a sediment one.  What the block leaves unset comes from
// the groups (layer and deposition parameters) and the root keys (roughness parameters and the
// armour-layer limits); a missing non-erodable mass is none.  Particle layers take no
// critical-stress parameters: those are the group's.
fvsed_mod::fvsed_material_ctrl as_sed_material(const fvptm_material_ctrl& m, const std::vector<fvptm_group_ctrl>& grp) {
  fvsed_mod::fvsed_material_ctrl s;
  s.ids = m.ids;
  s.material_group = m.matgroup;
  fvsed_mod::fvsed_bed_ctrl& b = s.bed;
  b.za = m.za;
  b.suspended_load_scale = m.sus_scale;
  b.bedload_scale = m.bl_scale;
  b.armour_thickness = ctrl.bedmodel.armour;
  b.bedrough_pars = completed(m.bedrough_pars, ctrl.bedmodel.pars[BEDROUGH]);
  b.bedslump_pars = completed(m.bedslump_pars, ctrl.bedmodel.pars[BEDSLUMP]);
  b.nlayers = std::clamp<int32_t>(m.nlayer, 1, std::max<int32_t>(1, static_cast<int32_t>(m.layers.size())));
  const size_t ng = grp.size();
  b.groups.resize(ng);
  for (size_t g = 0; g < ng; ++g) {
    const std::vector<float> none;
    b.groups[g].deposition_pars = completed(g < m.deposition.size() ? m.deposition[g] : none, grp[g].pars[DEPOSITION]);
  }
  for (const fvptm_layer_ctrl& l : m.layers) {
    fvsed_mod::fvsed_bedlayer L;
    L.dry_density = l.drydens;
    L.mass = l.mass;
    L.dry_density.resize(ng, nan32);
    L.mass.resize(ng, 0.0f);
    L.non_erodible_mass = std::isnan(l.nemass) ? 0.0f : l.nemass;
    L.groups.resize(ng);
    for (size_t g = 0; g < ng; ++g) {
      const auto layer_list = [&](const std::vector<std::vector<float>>& v, int32_t cat) {
        return completed(g < v.size() ? v[g] : std::vector<float>{}, grp[g].pars[cat]);
      };
      L.groups[g].erosion_pars = layer_list(l.erosion, EROSION);
      L.groups[g].bedload_pars = layer_list(l.bedload, BEDLOAD);
      L.groups[g].consolidation_pars = layer_list(l.consolidation, CONSOLIDATION);
      L.groups[g].critical_stress_pars = grp[g].pars[CRITICALSTRESS];
    }
    b.layers.push_back(std::move(L));
  }
  return s;
}

// A view of n values with stride s, or of zeros (at least n) when the host has no such field.
fvsed_class::strided<const float> strided_of(const fvptm_class::view& v, const std::vector<float>& zeros) {
  if (v.empty()) return {zeros.data(), 0};
  return {v.p, v.stride};
}
// A table view, or zeros of rows values per column when the host has no such field.
fvsed_class::matrix<const float> matrix_of(const fvptm_class::table_view& t, const std::vector<float>& zeros,
                                           int32_t rows, int32_t nc2) {
  if (t.empty()) return {zeros.data(), rows, nc2};
  return {t.p, t.ld > 0 ? t.ld : t.rows, t.cols};
}

// The cells 1..n of the calling thread: equal contiguous blocks, the last threads one fewer.
template <class F>
void each_cell_shared(int32_t n, F&& f) {
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= n; ++i) f(i);
}

std::string where(int32_t line, std::string_view file) {
  return " on line " + int2str_s(line) + " of file " + std::string(file);
}

}  // namespace

// Settling laws of the sediment registry --------------------------------------------------------

namespace detail {

// The group's sediment settling routine for the particle's column bed (an empty bed without the
// particle bed) and 3D cell.
void do_settling_sediment(const proc_args& a, std::array<float, 3>& out) {
  static const fvsed_mod::fvsed_bed no_bed;
  const fvptm_eulerian& e = a.eul;
  const int32_t g = a.set.id;
  if (g < 1 || static_cast<size_t>(g) > e.sedgrp.size()) {
    out[0] = 0.0f;
    return;
  }
  const fvsed_mod::fvsed_bed& b = a.c >= 1 && static_cast<size_t>(a.c) <= e.bed.size() ? e.bed[a.c - 1] : no_bed;
  int32_t c3 = a.set.istat(ROW_ICELL3, a.p);
  if (c3 < 1 || c3 > e.nc3) c3 = (*e.idx3)(a.c);
  const auto& m = pick(sed_library().settling, a.set.model_id[SETTLING]);
  float ws = 0.0f;
  m.proc(e.sedgrp[g - 1], b, e.sedcell, c3, g, ws);
  out[0] = ws;
}

}  // namespace detail

// Construction ----------------------------------------------------------------------------------

bool fvptm_bed_needed() {
  if (ctrl.bed_on) return true;
  for (const auto& g : ctrl.groups) {
    if (g.model_id[VELPROFILE] == 1 || g.model_id[VDISP] == 2) return true;
  }
  return false;
}

void fvptm_bed_construct(fvptm_eulerian& eul) {
  constexpr std::string_view sub = "fvptm_eulerian_construct";
  const int32_t nc2 = eul.nc2, nc3 = eul.nc3, ng = eul.ngroup;
  try {
    // Zeros for the fields a run may lack: 12 wave values per column is the most any routine reads.
    eul.zeros.assign(static_cast<size_t>(std::max({12 * nc2, nc3 + nc2, 1})), 0.0f);
    eul.sedgrp.clear();
    for (const auto& g : ctrl.groups) eul.sedgrp.push_back(as_fraction(g));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return;
  }
  fvsed_mod::fvsed_cell& c = eul.sedcell;
  c = {};
  c.nc2 = nc2;
  c.nc3 = nc3;
  c.nsed = ng;
  if (eul.idx3 == nullptr || eul.nl == nullptr) return;  // no columns
  c.idx3 = {eul.idx3->data(), 1};
  c.nl = {eul.nl->data(), 1};
  if (eul.mat != nullptr && eul.mat->allocated()) {
    c.mat = {eul.mat->data(), eul.mat->extent(1), eul.mat->extent(2)};
  }
  c.area = strided_of(eul.area, eul.zeros);
  c.dz = strided_of(eul.dz, eul.zeros);
  c.h = strided_of(eul.h, eul.zeros);
  c.u = strided_of(eul.u, eul.zeros);
  c.v = strided_of(eul.v, eul.zeros);
  c.temp = strided_of(eul.temp, eul.zeros);
  c.sal = strided_of(eul.sal, eul.zeros);
  c.zb = strided_of(eul.zb, eul.zeros);
  c.nu = strided_of(eul.nu, eul.zeros);
  c.conc = {eul.conc.data(), std::max(ng, 1), nc3};
  c.gradzb = matrix_of(eul.gradzb, eul.zeros, 2, nc2);
  c.wave = matrix_of(eul.wave, eul.zeros, 12, nc2);

  // The chosen sediment routines: the root ones of the control, each group's own.
  const fvsed_mod::model_library& lib = sed_library();
  eul.bedrough = pick(lib.bedrough, ctrl.bedmodel.model_id[BEDROUGH]);
  eul.bedshear = pick(lib.bedshear, ctrl.bedmodel.model_id[BEDSHEAR]);
  eul.erosion.clear();
  eul.deposition.clear();
  eul.bedload.clear();
  eul.consolidation.clear();
  eul.criticalstress.clear();
  for (const auto& g : ctrl.groups) {
    eul.erosion.push_back(pick(lib.erosion, g.model_id[EROSION]));
    eul.deposition.push_back(pick(lib.deposition, g.model_id[DEPOSITION]));
    eul.bedload.push_back(pick(lib.bedload, g.model_id[BEDLOAD]));
    eul.consolidation.push_back(pick(lib.consolidation, g.model_id[CONSOLIDATION]));
    eul.criticalstress.push_back(pick(lib.criticalstress, g.model_id[CRITICALSTRESS]));
  }

  eul.bed.clear();
  if (!fvptm_bed_needed()) return;
  if (c.mat.empty()) {
    fverror_mod::fverr(sub, "The particle bed needs the material ids of the cells.");
    return;
  }
  std::vector<fvsed_mod::fvsed_material_ctrl> mats;
  fvsed_mod::fvsed_material_ctrl def;
  try {
    for (const auto& m : ctrl.materials) mats.push_back(as_sed_material(m, ctrl.groups));
    def = as_sed_material(ctrl.defmat, ctrl.groups);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return;
  }
  fvsed_mod::fvsed_bed_construct(eul.bed, ng, mats, def, c.mat, nc2, 0);
  if (fverror_mod::failed(sub)) return;
  // Every column's roughness model must have its parameters: NaN roughness would give NaN
  // velocities and stresses everywhere in the column.
  const fvptm_model_type& rough = root_model(BEDROUGH, ctrl.bedmodel.model_id[BEDROUGH]);
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_mod::fvsed_bed& b = eul.bed[i - 1];
    bool ok = static_cast<int32_t>(b.bedrough_pars.size()) >= rough.npars;
    for (int32_t k = 0; ok && k < rough.npars; ++k) ok = !std::isnan(b.bedrough_pars[k]);
    if (!ok) {
      fverror_mod::fverr(sub, "Bed roughness model " + rough.name + " expects " + int2str_s(rough.npars) +
                                  " BED ROUGHNESS PARAMETERS, which the material of cell " + int2str_s(i) +
                                  " (material id " + int2str_s(c.mat(1, i)) +
                                  ") does not give in file " + ctrl.ctrlfile);
      return;
    }
  }
  for (fvsed_mod::fvsed_bed& b : eul.bed) fvsed_mod::recompute_bed(b, eul.sedgrp);
}

// Updates ---------------------------------------------------------------------------------------

void fvptm_bed_flux_update(fvptm_eulerian& eul) {
  if (eul.bed.empty()) return;
  const fvsed_mod::groups_t grp(eul.sedgrp);
  const fvsed_mod::fvsed_cell& cell = eul.sedcell;
  // The pickup interval: the EULERIAN TIMESTEP, or the time since the last bed flux update when
  // that is longer (with the default step of 0 an interval of 0 would never erode anything).
  const double t = fvglobal_mod::t;
  const float dt = std::isnan(eul.tbedflux) ? ctrl.dteul
                                            : std::max(ctrl.dteul, static_cast<float>(t - eul.tbedflux));
  each_cell_shared(eul.nc2, [&](int32_t i) {
    fvsed_mod::fvsed_bed& b = eul.bed[i - 1];
    const float hb = cell.h(cell.bottom(i));
    eul.bedrough.proc(b, cell, grp, i, b.top);
    eul.bedshear.proc(b, cell, grp, i);
    fvsed_mod::fvsed_update_deposition(b, eul.deposition, i, hb, ctrl.depdepth, grp, cell);
    fvsed_mod::fvsed_update_erosion(b, eul.erosion, i, hb, ctrl.erodepth, grp, cell, dt);
    fvsed_mod::fvsed_update_bedload(b, eul.bedload, eul.criticalstress, i, hb, ctrl.erodepth, grp, cell);
    fvsed_mod::fvsed_update_consolidation(b, eul.consolidation, i, grp, cell);
  });
#pragma omp single
  eul.tbedflux = t;
}

void fvptm_bed_mass_update(fvptm_eulerian& eul) {
  if (eul.bed.empty()) return;
  each_cell_shared(eul.nc2, [&](int32_t i) { fvsed_mod::recompute_bed(eul.bed[i - 1], eul.sedgrp); });
}

// Checks ----------------------------------------------------------------------------------------

void fvptm_check_bed_parameters(std::string_view file) {
  constexpr std::string_view sub = "fvptm_check_bed_parameters";
  if (!fvptm_bed_needed()) return;
  for (const fvptm_material_ctrl& m : ctrl.materials) {
    if (!std::isnan(m.za) && m.za < 0.0f) {
      fverror_mod::fverr(sub, "ZA must not be negative" + where(m.za_line, file));
      return;
    }
    for (size_t k = 0; k < m.layers.size(); ++k) {
      const fvptm_layer_ctrl& l = m.layers[k];
      const std::string layer = " in layer " + int2str_s(static_cast<int64_t>(k) + 1);
      for (size_t g = 0; g < ctrl.groups.size(); ++g) {
        const std::string of = " of group \"" + ctrl.groups[g].name + "\"" + layer;
        const float rho = g < l.drydens.size() ? l.drydens[g] : nan32;
        const float mass = g < l.mass.size() ? l.mass[g] : nan32;
        if (!std::isnan(rho) && !(rho > 0.0f)) {
          fverror_mod::fverr(sub, "Dry density" + of + " must be positive" + where(l.lines[0], file));
          return;
        }
        if (!std::isnan(mass) && mass < 0.0f) {
          fverror_mod::fverr(sub, "Mass" + of + " must not be negative" + where(l.lines[1], file));
          return;
        }
      }
      if (!std::isnan(l.nemass) && l.nemass < 0.0f) {
        fverror_mod::fverr(sub, "Non erodable mass" + layer + " must not be negative" + where(l.lines[2], file));
        return;
      }
    }
  }
}

}  // namespace fvptm_mod
