// The sediment model object: construction from the host arrays, the beds, teardown, the update
// sequence and the bed mass and layer update.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "fvc/include/fvcell_arith.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

// An id below 0 or past the end of the table selects entry 0. With five models, both -1 and 7 give
// entry 0, so the lookup cannot read outside cat. The table must have at least one entry.
template <typename M, size_t N>
M pick(const std::array<M, N>& cat, int32_t id) {
  return cat[id >= 0 && static_cast<size_t>(id) < N ? static_cast<size_t>(id) : 0];
}

/// The update tolerance: 1e-4 s in single precision, widened.
constexpr double due_tol = static_cast<double>(1.0e-4f);

/// Mass d [kg m-2] added to fraction j of a layer, with the layer's carry of what its
/// single-precision masses could not take: a bed of 3200 kg m-2 loses every change below 1.2e-4
/// kg m-2, and bed load updated every step moves less than that.  An emptied fraction carries
/// nothing.
void change(fvsed_bedlayer& L, size_t j, float d) {
  float& m = L.mass[j];
  // A layer whose carry has not been sized takes the plain sum instead of indexing past the end of
  // the carry.
  if (j >= L.mass_carry.size()) {
    m += d;
    return;
  }
  float& c = L.mass_carry[j];
  // Taking out exactly what the fraction holds must leave a true zero. Clearing the carry as well
  // keeps a later change from bringing back a remnant of the removed mass. Callers pass the
  // negated mass itself when they empty a fraction, so the equality test is exact.
  if (d == -m) {
    m = 0.0f;
    c = 0.0f;
    return;
  }
  m = fvcell_arith::carried_add(m, d, c);
}

}  // namespace

// Beds -------------------------------------------------------------------------------------------

void fvsed_bed_construct(std::vector<fvsed_bed>& beds, int32_t nfrac, const std::vector<fvsed_material_ctrl>& materials,
                         const fvsed_material_ctrl& default_material, const fvsed_class::matrix<const int32_t>& mat,
                         int32_t nc2, int32_t n_external_results) {
  constexpr std::string_view sub = "fvsed_bed_construct";
  try {
    beds.assign(static_cast<size_t>(nc2), fvsed_bed{});
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return;
  }
  // The rows of mat are the material groups and its columns the cells, both counted from 1.
  const int64_t nrows = mat.ld;
  for (int32_t c = 1; c <= nc2; ++c) {
    fvsed_bed& b = beds[static_cast<size_t>(c - 1)];
    bool matched = false;
    int32_t id = 0;
    // The search does not stop at the first match, so when several blocks list a cell's material
    // the last one in the control file's order decides its bed.
    for (const fvsed_material_ctrl& m : materials) {
      // A material group below 1 is read as group 1.
      const int32_t g = std::max(m.material_group, 1);
      // Checked before mat is read, since row g would lie outside the array.
      if (g > nrows) {
        fverror_mod::fverr(sub, "Error processing material group specification.");
        return;
      }
      id = mat(g, c);
      if (std::find(m.ids.begin(), m.ids.end(), id) != m.ids.end()) {
        // The assignment goes through the control base, so it replaces only the settings the block
        // supplies. The remaining members of the bed keep their fresh state.
        static_cast<fvsed_bed_ctrl&>(b) = m.bed;
        matched = true;
      }
    }
    // With no material blocks the loop above looked nothing up, so the id is read here for the
    // error message below.
    if (materials.empty() && nrows >= 1) id = mat(1, c);
    if (matched) continue;
    // A first id of -1 marks a default block that may be used. Any other value makes an unmatched
    // cell an error.
    if (default_material.ids[0] != -1) {
      fverror_mod::fverr(sub, "Material ID " + gen_string::int2str_s(id) + " is not specified in control file.");
      fvlog_mod::message(
          "Consider using default material block ('MATERIAL == DEFAULT') or ensure that all materials are "
          "explicitly specified.",
          "(a)");
      return;
    }
    static_cast<fvsed_bed_ctrl&>(b) = default_material.bed;
  }
  // The per-fraction arrays are sized here, but the mass and dry_density of the layers are not.
  // The mass update indexes both up to the number of fractions, so they must already be that long.
  const size_t nf = static_cast<size_t>(std::max(nfrac, 0));
  bool failed = false;
  for (fvsed_bed& b : beds) {
    try {
      // The critical stress starts as NaN, unlike the rates, which start at zero, and depf, which
      // starts at one.
      b.taucr.assign(nf, nan32);
      b.pickrate.assign(nf, 0.0f);
      b.wsbed.assign(nf, 0.0f);
      b.depf.assign(nf, 1.0f);
      b.blvec.assign(nf, {0.0f, 0.0f});
      b.extres.assign(static_cast<size_t>(std::max(n_external_results, 0)), 0.0f);
      // The layers in use; a block with a count below 1 keeps its one layer record.
      b.nlayers = std::clamp<int32_t>(b.nlayers, 1, static_cast<int32_t>(b.layers.size()));
      for (fvsed_bedlayer& l : b.layers) {
        l.laywork.assign(nf, {0.0f, 0.0f});
        l.laypick.assign(nf, 0.0f);
        l.consol.assign(nf, 0.0f);
        l.mass_carry.assign(nf, 0.0f);
        // Fractions the reader gave no value keep none.
        for (float& m : l.mass)
          if (std::isnan(m)) m = 0.0f;
      }
    } catch (const std::bad_alloc&) {
      // Failure is only noted here and reported once after the loop, instead of once per cell.
      failed = true;
    }
  }
  if (failed) fverror_mod::fverr(sub, "Allocate error.");
}

// Finds the mean and percentile diameters of a layer from its fraction masses. The fractions are
// sorted by d50 and each is placed at the midpoint of its share of the cumulative mass. Two
// fractions of size 1 and 3 with equal mass sit at 0.25 and 0.75, so d50 interpolates to 2, while
// d10 and d90 fall outside the midpoints and take the end values 1 and 3.
void calculate_bedlayer_grainsize(fvsed_bedlayer& layer, groups_t grp) {
  const size_t n = grp.size();
  if (n == 0) return;
  std::vector<float> d(n);
  std::vector<size_t> order(n);
  for (size_t k = 0; k < n; ++k) d[k] = grp[k].d50;
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting an index list leaves the groups and masses in their own order. The stable sort keeps
  // groups of equal d50 in input order, so the result is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return d[a] < d[b]; });
  std::vector<float> ds(n), w(n);
  float total = 0.0f;
  for (size_t k = 0; k < n; ++k) {
    ds[k] = d[order[k]];
    // A group without a mass entry in the layer counts as empty.
    w[k] = order[k] < layer.mass.size() ? layer.mass[order[k]] : 0.0f;
    total += w[k];
  }
  if (total > eps32) {
    float dm = 0.0f;
    std::vector<float> c(n);
    for (size_t k = 0; k < n; ++k) {
      w[k] /= total;
      dm += w[k] * ds[k];
      // Uses w[k - 1] after it was normalised in the previous pass and w[k] just normalised above,
      // so the normalising and the summing can share one loop.
      c[k] = k == 0 ? 0.5f * w[0] : c[k - 1] + 0.5f * (w[k - 1] + w[k]);
    }
    // Linear in the cumulative midpoints, held at the end values outside them.
    const auto at = [&](float x) {
      if (x <= c[0]) return ds[0];
      for (size_t k = 1; k < n; ++k) {
        if (x <= c[k]) return c[k] > c[k - 1] ? ds[k - 1] + (x - c[k - 1]) / (c[k] - c[k - 1]) * (ds[k] - ds[k - 1]) : ds[k];
      }
      return ds[n - 1];
    };
    layer.dm = dm;
    layer.d10 = at(0.1f);
    layer.d50 = at(0.5f);
    layer.d90 = at(0.9f);
  } else {
    // An empty layer has no weights to use. It gets the smallest and largest group sizes as d10
    // and d90 and the unweighted mean for the other two, which avoids dividing by a zero total.
    float mean = 0.0f;
    for (float x : ds) mean += x;
    mean /= static_cast<float>(n);
    layer.d10 = ds[0];
    layer.d90 = ds[n - 1];
    layer.d50 = layer.dm = mean;
  }
}

// Derives the thickness, density, total mass and grain sizes of each layer in use from its masses,
// then the bed thickness and top layer. Call it after any change of mass, since none of these
// values follow the masses by themselves.
void recompute_bed(fvsed_bed& b, groups_t grp) {
  b.thick = 0.0f;
  b.top = 0;
  for (int32_t l = 1; l <= b.nlayers; ++l) {
    fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
    float sm = 0.0f, smd = 0.0f, th = 0.0f;
    for (size_t j = 0; j < L.mass.size(); ++j) {
      sm += L.mass[j];
      smd += L.mass[j] * L.dry_density[j];
      // Skipping empty fractions avoids 0/0 where a fraction has neither mass nor density. One NaN
      // here would spread to the bed thickness.
      if (L.mass[j] != 0.0f) th += L.mass[j] / L.dry_density[j];
    }
    // Mass-weighted dry density: 100 kg m-2 at 500 and 300 kg m-2 at 1500 give 500000 / 400 =
    // 1250. The floor on the divisor keeps an empty layer at zero.
    L.rhob = L.mass.empty() ? 0.0f : smd / std::max(sm, 0.001f);
    // The non-erodible mass counts towards the total, and so towards finding the top layer, but
    // not towards the thickness.
    L.totmass = sm + L.non_erodible_mass;
    if (L.totmass > 0.001f && b.top == 0) b.top = l;
    L.thick = th;
    calculate_bedlayer_grainsize(L, grp);
    b.thick += L.thick;
  }
  // A bed with no mass in any layer reports layer 1, so that top stays a valid index counted from
  // 1.
  b.top = std::max(b.top, 1);
}

// Construction and teardown -----------------------------------------------------------------------

void fvsed::construct(const fvsed_class::host_arrays& host) {
  constexpr std::string_view sub = "fvsed_construct";
  // Starting from a cleared object lets construct run again. The per-group model lists below are
  // filled by appending and would otherwise keep the entries of the previous run. It also leaves
  // constructed false, so any early return below gives an object that update ignores.
  destruct();
  const fvsed_ctrl& c = ctrl;
  if (!c.ctrl_isactivated()) {
    fverror_mod::fverr(sub, "SED control file must first be read in order to activate module.");
    return;
  }
  updated = false;
  nsed = c.ngroups;
  nc2 = host.nc2;
  nc3 = 0;
  // nc3 is the sum of the layer counts of all columns, and it sizes the arrays held per 3D cell.
  for (int32_t i = 0; i < nc2; ++i) nc3 += host.nl[i];
  morfac = c.morfac;
  ero_depth_lims = c.erosion_depth_limits;
  dep_depth_lims = c.deposition_depth_limits;
  wave_depth_lims = c.wave_depth_limits;
  try {
    pickup.allocate(nsed, nc2);
    depfactor.allocate(nsed, nc3);
    difffactor.allocate(nsed, nc3);
    ws.allocate(nsed, nc3);
    beta.allocate(nsed, nc3);
    deltazb.allocate(nc2);
    depfactor.fill(1.0f);
    difffactor.fill(1.0f);
    beta.fill(1.0f);
    grp = c.groups;
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return;
  }
  fvsed_bed_construct(bed, nsed, c.materials, c.default_material, host.mat, nc2, c.n_external_results);
  // The bed construction has no return value and reports its errors through the error module, so
  // they are picked up here.
  if (fverror_mod::failed(sub)) return;
  // Per-cell record.
  cell.nc2 = nc2;
  cell.nc3 = nc3;
  cell.nsed = nsed;
  cell.idx3 = {host.idx3, 1};
  cell.idx2 = {host.idx2, 1};
  cell.nl = {host.nl, 1};
  cell.mat = host.mat;
  cell.faces = host.faces;
  cell.fsign = host.fsign;
  cell.area = {host.area, 1};
  cell.dz = {host.dz, 1};
  cell.h = host.h;
  cell.u = host.u;
  cell.v = host.v;
  cell.conc = host.conc;
  cell.temp = host.temp;
  cell.sal = host.sal;
  cell.zb = {host.zb, 1};
  cell.gradzb = host.gradzb;
  cell.mb = host.mb;
  cell.dzb0 = {host.dzb0, 1};
  cell.wave = host.wave;
  cell.nu = host.nu;
  try {
    cell.bedload.allocate(2, nsed, nc2);
    cell.bldiv.allocate(nsed, nc2);
    cell.dmass.allocate(nsed, nc2);
    cell.bedout.allocate(nsed, nc2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("fvsed_cell_construct", "Allocate error");
    fverror_mod::fverrchk(sub);
    return;
  }
  // Per-face record.
  face.nf = host.nf;
  face.nf3 = host.nf3;
  face.idx3 = {host.face_idx3, 1};
  face.idx2 = {host.face_idx2, 1};
  face.bedload_stat = {host.bedload_stat, 1};
  face.cell = host.face_cell;
  face.n = host.face_n;
  face.l = {host.face_l, 1};
  face.cfl_dx = {host.cfl_dx, 1};
  face.lsmag = {host.lsmag, 1};
  try {
    face.bedload_flux.allocate(nsed, face.nf);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("fvsed_face_construct", "Allocate error");
    fverror_mod::fverrchk(sub);
    return;
  }
  // The chosen process models.
  const model_library& lib = c.library;
  const fvsed_model_ctrl& m = c.model;
  bedrough_model = pick(lib.bedrough, m.bedrough_model);
  bedshear_model = pick(lib.bedshear, m.bedshear_model);
  bedslump_model = pick(lib.bedslump, m.bedslump_model);
  bool needs_vr04 = bedrough_model.name == "VANRIJN04" || bedshear_model.name == "VANRIJN04";
  for (const fvsed_group_ctrl& g : grp) {
    // Each list receives one entry per group in the order of grp, so the same index selects a
    // group and its models.
    settling_model.push_back(pick(lib.settling, g.settling_model));
    erosion_model.push_back(pick(lib.erosion, g.erosion_model));
    deposition_model.push_back(pick(lib.deposition, g.deposition_model));
    bedload_model.push_back(pick(lib.bedload, g.bedload_model));
    consolidation_model.push_back(pick(lib.consolidation, g.consolidation_model));
    criticalstress_model.push_back(pick(lib.criticalstress, g.critical_stress_model));
    // The total-load variant reads the external results too.
    needs_vr04 = needs_vr04 || settling_model.back().name == "VANRIJN04" || erosion_model.back().name == "VANRIJN04" ||
                 bedload_model.back().name == "VANRIJN04" || bedload_model.back().name == "VANRIJN04_TOTAL";
  }
  external_model = pick(lib.external, m.external_model);
  // The VANRIJN04 variants take inputs that the external model writes into extres during
  // update_external. Without that model nothing here would refresh those values, so the
  // combination is refused.
  if (needs_vr04 && external_model.name != "VANRIJN04") {
    fverror_mod::fverr(sub,
                       "VanRijn04 external model must be enabled in order to provide variable inputs into VanRijn04 "
                       "bedrough/bedshear/settling/erosion/bedload model/s");
    return;
  }
  // Set last, because update runs only on an object that got through every step above.
  constructed = true;
}

// Returns the object to its empty state. The control data in ctrl is left as it was read, so
// construct can follow.
void fvsed::destruct() {
  constructed = false;
  updated = false;
  bedrough_model = {};
  bedshear_model = {};
  bedslump_model = {};
  external_model = {};
  settling_model.clear();
  erosion_model.clear();
  deposition_model.clear();
  bedload_model.clear();
  consolidation_model.clear();
  criticalstress_model.clear();
  cell = fvsed_cell{};
  face = fvsed_face{};
  bed.clear();
  grp.clear();
  pickup.deallocate();
  depfactor.deallocate();
  difffactor.deallocate();
  ws.deallocate();
  beta.deallocate();
  deltazb.deallocate();
  nsed = nc2 = nc3 = 0;
}

// The update sequence ---------------------------------------------------------------------------

bool fvsed::will_update(float) {
  // The argument is not used; the decision rests on the global time. The tolerance lets a time
  // that rounding left just short of the target count as due: with a target of 100, a time of
  // 99.99995 passes.
  const fvsed_ctrl& c = ctrl;
  const double t = fvglobal_mod::t;
  return t > c.next_update_time - due_tol && t > c.morph_start_time - due_tol;
}

// Gives the result of the due test in the last update that reached it, even if a later step of
// that update failed.
bool fvsed::isupdated() const { return updated; }

void fvsed::update_bedshear() {
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    // Each process is optional, and an unset one is skipped. The roughness takes b.top, which
    // recompute_bed last set.
    if (bedshear_model.proc) bedshear_model.proc(b, cell, grp, i);
    if (bedrough_model.proc) bedrough_model.proc(b, cell, grp, i, b.top);
    if (bedslump_model.proc) bedslump_model.proc(b);
  }
}

void fvsed::update_external() {
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    // Called without a test, so the caller must first make sure that the external model has a
    // procedure.
    external_model.proc(b, grp, cell, i, b.extres);
    // Shear and roughness are evaluated again because their models may read the external results
    // just written.
    if (bedshear_model.proc) bedshear_model.proc(b, cell, grp, i);
    if (bedrough_model.proc) bedrough_model.proc(b, cell, grp, i, b.top);
  }
}

void fvsed::update(float dt) {
  constexpr std::string_view sub = "fvsed_update";
  fvsed_ctrl& c = ctrl;
  if (!c.ctrl_isactivated() || !constructed) return;
  updated = will_update(dt);
  if (!updated) return;
  const double t = fvglobal_mod::t;
  if (c.display_update && (c.time_format == 0 || c.time_format == 1)) {
    const std::string tt = gen_string::strtrim(
        gen_string::fit(util_gen_mod::convert_time_out(t, c.time_format, c.reference_time), 19));
    fvlog_mod::message("    Updating sediment object. t = " + tt + (c.time_format == 0 ? " hrs." : "."), "(a)");
  }
  // The bed mass is advanced over the time since the last completed update, which may span many
  // calls, while the flux step is the larger of the call's step and the update interval.
  const float dt_mass = static_cast<float>(t - c.last_update_time);
  const float dt_flux = std::max(dt, c.update_dt);
  update_bedshear();
  update_bed_mass(dt_mass);
  if (fverror_mod::failed(sub)) return;
  if (external_model.proc) update_external();
  update_water_column();
  if (fverror_mod::failed(sub)) return;
  update_bed_flux(dt_flux);
  if (fverror_mod::failed(sub)) return;
  update_profile_model();
  if (fverror_mod::failed(sub)) return;
  // The times move on only when every step has succeeded.
  c.last_update_time = t;
  // Stepping from the scheduled time, not from t, keeps the schedule from drifting. With a target
  // of 100 and an interval of 10, an update at 104 sets 110. After a jump to 150 the target
  // becomes 150, so missed updates are not made up one by one.
  c.next_update_time = std::max(c.next_update_time + static_cast<double>(c.update_dt), t);
}

// Bed mass and layers ---------------------------------------------------------------------------

void fvsed::update_bed_mass(float dt) {
  // Returning on a very short interval leaves the masses and deltazb as they are.
  if (dt < 0.001f) return;
  bedload_slump_flux(dt);
  bedload_spaceint();
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    const int32_t nl = b.nlayers;
    auto& layers = b.layers;
    for (int32_t j = 1; j <= nsed; ++j) {
      const float mbv = cell.mb.empty() ? 0.0f : cell.mb(j, i);
      // dmass is kept in g m-2 without the morphological factor; the factor and the change to kg
      // m-2 come in the next line. A bldiv of 2 over 10 s with mb of 5 gives 25 g m-2, or 0.1 kg
      // m-2 with a factor of 4.
      cell.dmass(j, i) = cell.bldiv(j, i) * dt + mbv;
      float remaining = cell.dmass(j, i) / 1000.0f * morfac;
      for (int32_t l = 1; l <= nl; ++l) {
        fvsed_bedlayer& L = layers[static_cast<size_t>(l - 1)];
        const size_t jj = static_cast<size_t>(j - 1);
        float& m = L.mass[jj];
        // A gain goes wholly into the top layer, and a loss works its way down. With masses 2 and
        // 5 and a loss of 3, layer 1 gives 2 and is emptied, then layer 2 gives the remaining 1.
        // The limit at -m keeps any mass from going negative.
        const float d = std::max(-m, remaining);
        change(L, jj, d);
        remaining -= d;
      }
    }
    if (nl > 1) {
      // The layers are taken from the top down, so mass just received from above is part of what a
      // layer can pass on in the same update. The last layer has none below it and is left out.
      for (int32_t l = 1; l <= nl - 1; ++l) {
        fvsed_bedlayer& L = layers[static_cast<size_t>(l - 1)];
        fvsed_bedlayer& B = layers[static_cast<size_t>(l)];
        for (int32_t j = 1; j <= nsed; ++j) {
          const size_t jj = static_cast<size_t>(j - 1);
          const float r = L.consol[jj];
          // The time to move the layer's mass [kg m-2] at the rate [g m-2 s-1].
          const float limit = morfac * r <= eps32 ? 9999.0f : 1000.0f * L.mass[jj] / (morfac * r);
          const float amount = std::min(r / 1000.0f * std::min(limit, dt), L.mass[jj]);
          if (amount > 0.0f) {
            change(L, jj, -amount);
            change(B, jj, amount);
          }
        }
      }
      // Keep the top layer within its thickness limits.
      fvsed_bedlayer& top = layers[0];
      // The thickness is summed again from the masses, because the stored one dates from before
      // this update's changes.
      float t1 = 0.0f;
      for (int32_t j = 0; j < nsed; ++j)
        if (top.mass[static_cast<size_t>(j)] != 0.0f) t1 += top.mass[static_cast<size_t>(j)] / top.dry_density[static_cast<size_t>(j)];
      if (t1 < b.armour_thickness[0]) {
        float deficit = b.armour_thickness[0] - t1;
        for (int32_t l = 2; l <= nl && deficit >= eps32; ++l) {
          fvsed_bedlayer& L = layers[static_cast<size_t>(l - 1)];
          float S = 0.0f;
          // Measured with the top layer's densities, since that is the thickness the mass will
          // have once it has moved.
          for (int32_t j = 0; j < nsed; ++j) S += L.mass[static_cast<size_t>(j)] / top.dry_density[static_cast<size_t>(j)];
          // Passes over empty layers. Written as a negation, the test also catches a NaN.
          if (!(S > 0.0f)) continue;
          // One share for all fractions keeps the grain mix of the source layer. A deficit of 0.02
          // against an available 0.05 takes 40 percent of each fraction.
          const float share = S <= deficit ? 1.0f : deficit / S;
          float moved_th = 0.0f;
          for (int32_t j = 0; j < nsed; ++j) {
            const size_t jj = static_cast<size_t>(j);
            // A layer used up completely hands over its exact masses, so change recognises the
            // emptying and clears the carry too.
            const float mv = S <= deficit ? L.mass[jj] : share * L.mass[jj];
            change(top, jj, mv);
            change(L, jj, -mv);
            moved_th += mv / top.dry_density[jj];
          }
          deficit -= moved_th;
        }
      } else if (t1 > b.armour_thickness[1]) {
        // The excess goes to layer 2 as an equal share of each fraction: 0.3 thick with a limit of
        // 0.2 moves one third.
        const float share = std::max(t1 - b.armour_thickness[1], 0.0f) / t1;
        for (int32_t j = 0; j < nsed; ++j) {
          const size_t jj = static_cast<size_t>(j);
          const float mv = share * top.mass[jj];
          change(top, jj, -mv);
          change(layers[1], jj, mv);
        }
      }
    }
    // Must follow all mass moves and precede deltazb, which is taken from the new thickness
    // relative to thick0.
    recompute_bed(b, grp);
    deltazb(i) = b.thick - b.thick0;
  }
  for (int32_t i = 1; i <= nc2; ++i) {
    // A NaN in any mass or density that enters the thickness ends up here, so this one test per
    // cell covers the layers in use.
    if (std::isnan(deltazb(i))) {
      fverror_mod::fverr("fvsed_update_bed_mass", "floating point error returned by bed mass update");
      return;
    }
  }
}

// Stores for each layer but the last the rates at which its fractions move down; update_bed_mass
// turns them into mass. A fraction's model rate is scaled by its share of the layer mass: a rate
// of 3 with masses 1 and 2 gives the first fraction 1.
void fvsed_update_consolidation(fvsed_bed& b, std::span<const fvsed_consolidation_model> models, int32_t i,
                                groups_t grp, const fvsed_cell& cell) {
  if (b.nlayers < 2) return;
  for (int32_t l = 1; l <= b.nlayers - 1; ++l) {
    fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
    float total = 0.0f;
    for (float m : L.mass) total += m;
    // The floor keeps the division below finite for an empty layer, whose rates then come out as
    // zero.
    total = std::max(total, eps32);
    for (size_t j = 0; j < models.size() && j < L.mass.size(); ++j) {
      // A fraction without a consolidation model keeps this zero and stays in its layer.
      float r = 0.0f;
      if (models[j].proc) models[j].proc(b, grp[j], cell, i, l, static_cast<int32_t>(j + 1), r);
      L.consol[j] = r * L.mass[j] / total;
    }
  }
}

}  // namespace fvsed_mod
