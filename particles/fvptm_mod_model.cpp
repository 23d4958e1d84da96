// The particle model object: construction with its memory report and particle limit, teardown,
// the Eulerian fields, the update sequence with its clocks, and the water-quality exchange.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "particles/fvptm_detail.hpp"

namespace fvptm_mod {

namespace {

using detail::nan32;
using detail::nan64;
using fvlog_mod::message;
using gen_string::int2str_s;

// Allocate a table, or record "Allocate error." under sub; false on failure.
template <class A, class... N>
bool alloc(A& a, std::string_view sub, N... n) {
  // Negative sizes are taken as 0, giving an empty table. Only a lack of memory is caught and
  // turned into the module's error state; the caller has to test the result and stop.
  try {
    a.allocate(std::max<int32_t>(n, 0)...);
    return true;
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error.");
    return false;
  }
}

// A Lagrangian or Eulerian clock is due.
bool due(double tnext) { return tnext - 1e-4 < fvglobal_mod::t; }

}  // namespace

// Particle sets ----------------------------------------------------------------------------------

void fvptm_lagrangian_construct(fvptm_lagrangian& set, const fvptm_group_ctrl& grp, int32_t n, int32_t nwq) {
  constexpr std::string_view sub = "fvptm_lagrangian_construct";
  // Copies the group's settings into the set through its base class, so later steps read nmass and
  // the other controls from the set itself and not from the control record.
  static_cast<fvptm_group_ctrl&>(set) = grp;
  n = std::max(n, 0);
  // The chain stops at the first table that fails. np is set only after all five exist, so a
  // failed construction does not announce slots whose tables are missing.
  if (!alloc(set.istat, sub, 9, n) || !alloc(set.tpart, sub, 3, n) || !alloc(set.xyz, sub, 3, n) ||
      !alloc(set.prop, sub, std::max(nwq, 0) + 19, n) || !alloc(set.mass, sub, grp.nmass, n)) {
    return;
  }
  set.np = n;
  // The next slot to fill. A set with inext = 401 has used slots 1 to 400, which is how construct
  // counts a restart's particles.
  set.inext = 1;
  set.istat.fill(0);
  // Every slot starts with status -1, so the Eulerian update, which counts only status 1 and 3,
  // passes over slots not yet released.
  for (int32_t p = 1; p <= n; ++p) set.istat(ROW_STAT, p) = -1;
  set.tpart.fill(nan64);
  set.xyz.fill(nan64);
  set.prop.fill(nan32);
  // The initial masses are written to all slots in advance, released or not, so mass0 must hold at
  // least nmass values.
  for (int32_t p = 1; p <= n; ++p) {
    for (int32_t k = 1; k <= grp.nmass; ++k) set.mass(k, p) = grp.mass0[k - 1];
  }
  // The ids from the control file are turned into models once here, so the choice by id is not
  // repeated at each step.
  for (int32_t c = 0; c < NGROUPCAT; ++c) set.models[c] = group_model(c, grp.model_id[c]);
  set.motility_model.clear();
  for (int32_t id : grp.mot_ids) set.motility_model.push_back(motility_model(id));
}

// Eulerian record --------------------------------------------------------------------------------

void fvptm_eulerian_construct(fvptm_eulerian& eul, int32_t nscalar, const fvptm_class::host_arrays& h) {
  constexpr std::string_view sub = "fvptm_eulerian_construct";
  eul = {};
  // The host's column arrays run on into its ghost columns; the particles live in the real ones.
  const int32_t nc2 = h.idx3 != nullptr ? std::max(h.nc2, 0) : 0;
  int32_t nc3 = 0;
  // Counts the 3D cells of the real columns: columns with 3 and 5 layers give 8. The tables per 3D
  // cell are sized by this, and cell numbers above it are ignored in the update.
  for (int32_t c = 1; c <= nc2; ++c) nc3 += (*h.nl)(c);
  const int32_t ng = ctrl.ngroup;
  if (!alloc(eul.side, sub, 4, nc2) || !alloc(eul.cxy, sub, 2, 4, nc2) || !alloc(eul.conc, sub, ng, nc3) ||
      !alloc(eul.cwat, sub, nscalar, nc3, ng) || !alloc(eul.cbed, sub, nscalar, nc2, ng) ||
      !alloc(eul.adj, sub, 4, nc2)) {
    return;
  }
  eul.nc2 = nc2;
  eul.nc3 = nc3;
  eul.nscalar = nscalar;
  eul.ngroup = ng;
  // From here the record takes over the host's arrays as they are. idx3, nl, nv and cnode come as
  // pointers, so the host has to keep those arrays alive as long as this record is used.
  eul.idx3 = h.idx3;
  eul.nl = h.nl;
  eul.nv = h.nv;
  eul.cnode = h.cnode;
  eul.mat = h.mat;
  eul.area = h.area;
  eul.dz = h.dz;
  eul.h = h.h;
  eul.u = h.u;
  eul.v = h.v;
  eul.w = h.w;
  eul.zb = h.zb;
  eul.nu = h.nu;
  eul.sal = h.sal;
  eul.temp = h.temp;
  eul.light = h.light;
  eul.gradzb = h.gradzb;
  eul.wind = h.wind;
  eul.wave = h.wave;
  eul.wq = h.wq;
  eul.nwq = h.wq.empty() ? 0 : h.wq.rows;
  eul.side.fill(0);
  eul.cxy.fill(0.0);
  eul.conc.fill(0.0f);
  eul.cwat.fill(0.0f);
  eul.cbed.fill(0.0f);
  eul.adj.fill(0);
  for (int32_t c = 1; c <= nc2; ++c) {
    const int32_t nv = std::min((*h.nv)(c), 4);
    for (int32_t k = 1; k <= nv; ++k) {
      const int32_t a = h.adj != nullptr ? (*h.adj)(k, c) : 0;
      eul.adj(k, c) = a;
      // A side with a real column behind it gets -1, the same value that open boundary sides get
      // below. Sides facing a ghost column or nothing stay 0.
      if (a >= 1 && a <= nc2) eul.side(k, c) = -1;
      const int32_t n = (*h.cnode)(k, c);
      if (h.node_xy != nullptr && n >= 1 && n <= h.node_xy->extent(2)) {
        eul.cxy(1, k, c) = (*h.node_xy)(1, n);
        eul.cxy(2, k, c) = (*h.node_xy)(2, n);
      }
    }
  }
  // Open boundaries: the sides along the listed nodestrings let particles out.
  const std::span<const int32_t> ns = h.nodestrings;
  size_t i = 0;
  while (i < ns.size()) {
    // The list is packed: an id, then its nodes, the last one negative. 7, 12, 15, -18 is
    // nodestring 7 with nodes 12, 15 and 18, and the next entry is a new id.
    const int32_t id = ns[i++];
    std::vector<int32_t> nodes;
    while (i < ns.size()) {
      const int32_t n = ns[i++];
      nodes.push_back(std::abs(n));
      if (n < 0) break;
    }
    // Skipped only after its nodes have been read, since i must already stand on the next id.
    if (std::find(ctrl.obcns.begin(), ctrl.obcns.end(), id) == ctrl.obcns.end()) continue;
    for (size_t k = 0; k + 1 < nodes.size(); ++k) {
      bool done = false;
      for (int32_t c = 1; c <= nc2 && !done; ++c) {
        const int32_t nv = std::min((*h.nv)(c), 4);
        for (int32_t e = 1; e <= nv && !done; ++e) {
          // e % nv + 1 leads from the last corner back to the first: with nv = 4, side 4 joins
          // corners 4 and 1. The segment is matched in both directions because a nodestring may
          // run either way round the cell, and the search ends at the first side found.
          const int32_t a = (*h.cnode)(e, c), b = (*h.cnode)(e % nv + 1, c);
          if ((a == nodes[k] && b == nodes[k + 1]) || (a == nodes[k + 1] && b == nodes[k])) {
            eul.side(e, c) = -1;
            done = true;
          }
        }
      }
    }
  }
  fvptm_bed_construct(eul);
}

void fvptm_eulerian_update(fvptm_eulerian& eul, std::vector<fvptm_lagrangian>& lag) {
  // All sums are rebuilt from the particles on each call, so they are cleared first; otherwise
  // masses of earlier steps would add up.
  eul.conc.fill(0.0f);
  eul.cwat.fill(0.0f);
  eul.cbed.fill(0.0f);
  // The bed layers hold what the bed particles carry.
  for (auto& b : eul.bed) {
    for (auto& l : b.layers) std::fill(l.mass.begin(), l.mass.end(), 0.0f);
  }
  for (size_t gi = 0; gi < lag.size(); ++gi) {
    fvptm_lagrangian& s = lag[gi];
    const int32_t g = static_cast<int32_t>(gi) + 1;
    for (int32_t p = 1; p <= s.np; ++p) {
      const int32_t st = s.istat(ROW_STAT, p);
      const int32_t c = s.istat(ROW_ICELL, p), c3 = s.istat(ROW_ICELL3, p);
      // Particles outside the real columns count nowhere. This also protects the area and bed
      // lookups below, which are addressed by column.
      if (c < 1 || c > eul.nc2) continue;
      float m = 0.0f;
      for (int32_t k = 1; k <= s.nmass; ++k) m += s.mass(k, p);
      if (st == 1 && c3 >= 1 && c3 <= eul.nc3) {
        const float vol = eul.area(c) * eul.dz(c3);
        // Written as a negated test so that a NaN volume is skipped along with zero and negative
        // ones. For mass 2 in a column of area 100 and a cell 0.5 thick, the volume is 50 and the
        // cell gains 0.04.
        if (!(vol > 0.0f)) continue;
        eul.conc(g, c3) += m / vol;
        for (int32_t k = 1; k <= std::min(s.nmass, eul.nscalar); ++k) eul.cwat(k, c3, g) += s.mass(k, p) / vol;
      } else if (st == 3) {
        // A bed particle without a layer is put into layer 1, and this is written back to the
        // particle. Without it the index L - 1 below would be -1.
        if (s.istat(ROW_IBLAY, p) == 0) s.istat(ROW_IBLAY, p) = 1;
        if (static_cast<size_t>(c) <= eul.bed.size()) {
          fvsed_mod::fvsed_bed& b = eul.bed[c - 1];
          // A layer beyond the column's bed is its bottom layer.
          const int32_t L = std::min(s.istat(ROW_IBLAY, p), b.nlayers);
          // The layer's mass per area is held 1000 times smaller than cbed: 500 on an area of 50
          // adds 0.01 here and 10 in total to cbed.
          b.layers[L - 1].mass[gi] += m / eul.area(c) / 1000.0f;
        }
        for (int32_t k = 1; k <= std::min(s.nmass, eul.nscalar); ++k) eul.cbed(k, c, g) += s.mass(k, p) / eul.area(c);
      }
    }
  }
}

void fvptm::eulerian_density(std::span<float> result, int32_t group, bool bed) {
  // Group 0 asks for the sum over all groups, 1 to ngroup for a single one. Any other number fills
  // the result with NaN, which cannot be mistaken for an empty cell.
  if (group < 0 || group > ngroup) {
    std::fill(result.begin(), result.end(), nan32);
    return;
  }
  const int32_t n = bed ? eul.nc2 : eul.nc3;
  const int32_t g1 = group == 0 ? 1 : group, g2 = group == 0 ? ngroup : group;
  for (int32_t i = 1; i <= static_cast<int32_t>(result.size()); ++i) {
    float sum = 0.0f;
    // Entries of the result beyond the model's cells are set to 0, so a caller may pass an array
    // that includes ghost cells.
    if (i <= n) {
      for (int32_t g = g1; g <= g2; ++g) {
        for (int32_t k = 1; k <= eul.nscalar; ++k) sum += bed ? eul.cbed(k, i, g) : eul.cwat(k, i, g);
      }
    }
    result[i - 1] = sum;
  }
}

// Model construction -----------------------------------------------------------------------------

void fvptm::construct(const fvptm_class::host_arrays& host) {
  constexpr std::string_view sub = "fvptm_construct";
  // Clears any earlier model first, closing its outputs, so construct can be called again on the
  // same object.
  destruct();
  if (!ctrl.activated) {
    fverror_mod::fverr(sub, "PTM control file must first be read in order to activate module.");
    return;
  }
  message("Constructing Particle Tracking Module (PTM) object...", "(/a/)");
  // Domain bounds.
  ctrl.xmin = ctrl.ymin = std::numeric_limits<double>::max();
  ctrl.xmax = ctrl.ymax = -std::numeric_limits<double>::max();
  // The bounds start inverted, minimum at the largest and maximum at the smallest number, so the
  // first node replaces both.
  if (host.node_xy != nullptr) {
    for (int32_t n = 1; n <= host.node_xy->extent(2); ++n) {
      ctrl.xmin = std::min(ctrl.xmin, (*host.node_xy)(1, n));
      ctrl.xmax = std::max(ctrl.xmax, (*host.node_xy)(1, n));
      ctrl.ymin = std::min(ctrl.ymin, (*host.node_xy)(2, n));
      ctrl.ymax = std::max(ctrl.ymax, (*host.node_xy)(2, n));
    }
  }
  // On a spherical grid the node coordinates are in radians, and the bounds are turned into
  // degrees.
  if (fvglobal_mod::spherical) {
    ctrl.xmin *= detail::rad2deg;
    ctrl.xmax *= detail::rad2deg;
    ctrl.ymin *= detail::rad2deg;
    ctrl.ymax *= detail::rad2deg;
  }
  float zmin = std::numeric_limits<float>::max();
  for (int32_t c = 1; c <= host.zb.n; ++c) zmin = std::min(zmin, host.zb(c));
  ctrl.zmin = zmin;
  ctrl.zmax = fvglobal_mod::wl0 + 10.0f;

  // Has to come before the seeds and the particle sets: the seeds are built on this record, and
  // the sets take their number of water-quality rows from it.
  fvptm_eulerian_construct(eul, ctrl.nscalar, host);
  if (fverror_mod::failed(sub)) return;
  node_xy = host.node_xy;
  tend = host.window[1];

  // A restart that records its run's releases: the seeds are built on the window of the run that
  // wrote it, as they were there, and go on with what they have released.
  const int32_t ng = ctrl.ngroup;
  std::vector<int32_t> rst(static_cast<size_t>(ng), 0), seed(static_cast<size_t>(ng), 0), total(static_cast<size_t>(ng), 0);
  restart = {};
  if (!gen_string::is_blank(ctrl.rstfile)) {
    // Called without particle sets, which do not exist yet. This pass only gathers the slot count
    // per group and the release record needed to size them.
    fvptm_read_restart(nullptr, rst, ctrl.rstfile, &restart);
    if (fverror_mod::failed(sub)) return;
  }
  // Builds all seeds from nothing for a given start time, so it can be run a second time. A
  // failure only leaves the lambda, so each caller must test the error state afterwards.
  const auto build_seeds = [&](double w0) {
    const double window[2] = {w0, host.window[1]};
    window0 = w0;
    nseed = ctrl.nseed;
    seeds.assign(static_cast<size_t>(nseed), {});
    for (int32_t i = 1; i <= nseed; ++i) {
      message("Processing seed request " + int2str_s(i), "(/a)");
      fvptm_seed_construct(seeds[i - 1], ctrl.seeds[i - 1], eul, window);
      if (fverror_mod::failed(sub)) return;
      message("Finished processing seed request " + int2str_s(i), "(a)");
    }
  };
  const bool recorded = restart.present && static_cast<int32_t>(restart.seeds.size()) == ctrl.nseed && ctrl.nseed > 0;
  // Takes the earlier of the two start times, because the run that wrote the restart normally
  // began before this one.
  build_seeds(recorded ? std::min(restart.window0, host.window[0]) : host.window[0]);
  if (fverror_mod::failed(sub)) return;
  seeds_continue = recorded && fvptm_seeds_continue(seeds, restart);
  if (recorded && !seeds_continue) {
    fverror_mod::fvwarn("Particle restart file " + ctrl.rstfile +
                        " records the releases of other seeds than the particle control file: its seeds release "
                        "from the restart's time as new ones");
    // The first build used the recorded window, which does not suit seeds that start anew, so they
    // are built again on the host's own window.
    build_seeds(host.window[0]);
    if (fverror_mod::failed(sub)) return;
  } else if (restart.present && ctrl.nseed > 0 && !recorded) {
    fverror_mod::fvwarn("Particle restart file " + ctrl.rstfile + " records " + int2str_s(static_cast<int32_t>(restart.seeds.size())) +
                        " seeds and the particle control file gives " + int2str_s(ctrl.nseed) +
                        ": its seeds release from the restart's time as new ones");
  }

  // Particle slots per group: the restart file's plus every seed request's; a restart whose seeds
  // go on holds the slots they have filled, the seeds what they have still to release.
  for (size_t i = 0; i < seeds.size(); ++i) {
    const fvptm_seed& s = seeds[i];
    for (size_t j = 0; j < s.grpid.size(); ++j)
      seed[s.grpid[j] - 1] += s.ntot[j] - (seeds_continue ? restart.seeds[i].nseeded[j] : 0);
  }
  if (seeds_continue && static_cast<int32_t>(restart.groups.size()) == ng) {
    // With 1000 recorded slots and inext = 401, 400 slots are kept. A seed of 1000 that has
    // released 400 asks for 600 more, so the total is again 1000 and a restart does not enlarge
    // the tables.
    for (int32_t g = 1; g <= ng; ++g) rst[g - 1] = std::clamp(restart.groups[g - 1].inext - 1, 0, rst[g - 1]);
  }
  int64_t sum = 0;
  message("Reporting breakdown of particle memory allocation request...", "(/a)");
  for (int32_t g = 1; g <= ng; ++g) {
    total[g - 1] = rst[g - 1] + seed[g - 1];
    sum += total[g - 1];
    const std::string& name = ctrl.groups[g - 1].name;
    message("  Group \"" + name + "\":", "(a)");
    message("    Restart file allocation = " + int2str_s(rst[g - 1]), "(a)");
    message("    Seeding allocation = " + int2str_s(seed[g - 1]), "(a)");
    message("    Total group allocation = " + int2str_s(total[g - 1]), "(a)");
    message("  End group \"" + name + "\"", "(a)");
  }
  message("  Total particle allocation = " + int2str_s(sum), "(a)");
  message("Finished reporting memory allocation.", "(a)");
  // Tested before any particle table is allocated, so an excessive request ends with a message and
  // not in a lack of memory. The sum is 64 bits wide, as several groups together may exceed 32
  // bits.
  if (sum > ctrl.maxparticles) {
    message("Total particle allocation exceeds current limit of " + int2str_s(ctrl.maxparticles), "(a)");
    message("The default limit is 10,000,000.", "(a)");
    message("Limit can be set using 'MAXIMUM PARTICLES == NEW_LIMIT'", "(a)");
    fverror_mod::fverr(sub, "Total particle allocation exceeds current limit.");
    return;
  }

  ngroup = ng;
  lag.assign(static_cast<size_t>(ng), {});
  for (int32_t g = 1; g <= ng; ++g) {
    fvptm_lagrangian_construct(lag[g - 1], ctrl.groups[g - 1], total[g - 1], eul.nwq);
    if (fverror_mod::failed(sub)) return;
  }

  noutput = ctrl.noutput;
  outputs.assign(static_cast<size_t>(noutput), {});
  for (int32_t i = 1; i <= noutput; ++i) {
    message("Processing output request " + int2str_s(i), "(/a)");
    fvptm_output_construct(outputs[i - 1], ctrl.outputs[i - 1], total, host.window);
    if (fverror_mod::failed(sub)) return;
    message("Finished processing output request " + int2str_s(i), "(a)");
  }
  bedrough_model = root_model(BEDROUGH, ctrl.bedmodel.model_id[BEDROUGH]);
  bedshear_model = root_model(BEDSHEAR, ctrl.bedmodel.model_id[BEDSHEAR]);
  bedslump_model = root_model(BEDSLUMP, ctrl.bedmodel.model_id[BEDSLUMP]);
  message("Finished constructing PTM object.", "(/a/)");
}

void fvptm::destruct() {
  // The outputs are closed while their records still exist. On an empty model the loop does
  // nothing, so construct and the destructor can both call this freely.
  for (auto& o : outputs) fvptm_output_close(o);
  ngroup = nseed = noutput = 0;
  lag.clear();
  eul = {};
  node_xy = nullptr;
  seeds.clear();
  outputs.clear();
}

fvptm::~fvptm() { destruct(); }

// Update sequence ------------------------------------------------------------------------------

namespace {

// The run has reached its end time since the last Lagrangian step.
bool at_end(double tend) { return fvglobal_mod::t > tend - 1e-4 && fvglobal_mod::t > ctrl.tlast; }

}  // namespace

bool fvptm::will_update() {
  // Uses the same conditions as update, so the host can ask beforehand whether a call would do any
  // work. The end condition compares with the last Lagrangian step, so it holds once and not again
  // after that step.
  return ctrl.activated && (due(ctrl.tnextlag) || due(ctrl.tnexteul) || at_end(tend));
}

void fvptm::update() {
  constexpr std::string_view sub = "fvptm_update";
  // Every thread decides alike: the clocks change only in the master's section below, after
  // the barrier that follows every thread's reading of them.
  const bool end = ctrl.activated && at_end(tend);
  const bool lag_due = ctrl.activated && (due(ctrl.tnextlag) || end);
  const bool eul_due = ctrl.activated && (due(ctrl.tnexteul) || end);
  if (!lag_due && !eul_due) return;
  // The barrier comes before the read, so that all threads see the same error state and leave
  // together. Every thread must reach each call; one that returned alone would leave the others
  // waiting.
  const auto failed_all = [&] {
#pragma omp barrier
    return fverror_mod::errstat.load();
  };
#pragma omp barrier
#pragma omp master
  {
    // Releases come first, so new particles already move in this step. Each seed is brought up to
    // date once and then offered to every group's set.
    for (auto& s : seeds) {
      fvptm_seed_update(s);
      if (fverror_mod::failed(sub)) break;
      for (auto& set : lag) {
        fvptm_lagrangian_source(set, s, eul);
        if (fverror_mod::failed(sub)) break;
      }
      // The break inside the group loop leaves only that loop; this one stops the remaining seeds
      // as well.
      if (fverror_mod::errstat.load()) break;
    }
  }
  if (failed_all()) return;
  // Every thread calls this and the particle update. The bed fluxes are ready before the particles
  // move, and the bed masses are renewed after the particles have been summed.
  if (eul_due) fvptm_bed_flux_update(eul);
  if (failed_all()) return;
  if (lag_due) {
    for (auto& set : lag) fvptm_lagrangian_update(set, eul);
  }
  if (failed_all()) return;
  if (eul_due) {
#pragma omp master
    // A master section has no barrier of its own. The one that follows keeps the other threads
    // from starting on the bed masses before the sums are complete.
    fvptm_eulerian_update(eul, lag);
#pragma omp barrier
    fvptm_bed_mass_update(eul);
  }
  if (failed_all()) return;
#pragma omp master
  {
    for (auto& o : outputs) {
      fvptm_output_update(o, lag);
      if (fverror_mod::failed(sub)) break;
    }
    const double t = fvglobal_mod::t;
    if (lag_due) {
      ctrl.tlast = t;
      // A clock that has fallen behind does not repeat the missed steps. Due at 100 with a step of
      // 10, it moves to 110 when t is 100, but to 135 when t is already 135.
      ctrl.tnextlag = std::max(ctrl.tnextlag + ctrl.dtlag, t);
    }
    if (eul_due) ctrl.tnexteul = std::max(ctrl.tnexteul + ctrl.dteul, t);
    // (after the clocks: the restart holds them as the next update finds them)
    if (!fverror_mod::errstat.load() && !fvglobal_mod::test_mode && t > ctrl.tnextrst - 1e-4) {
      write_restart();
      ctrl.tnextrst += ctrl.dtrst;
      fverror_mod::fverrchk(sub);
    }
  }
#pragma omp barrier
}

// Water-quality exchange -------------------------------------------------------------------------

namespace {

bool qualifies(std::string_view model) {
  const std::string m = gen_string::trim_right(model);
  if (m == "BGM" || m == "BGM2") return true;
  // Both sides are padded to 30 characters and compared in character order, so this is a range and
  // not a prefix test. "RAVLEN WQ: ABC" lies inside it, while "RAVLEN WQ: abc" does not, as small
  // letters sort after Z.
  const std::string p = gen_string::pad(m, 30);
  return p >= gen_string::pad("RAVLEN WQ:", 30) && p <= gen_string::pad("RAVLEN WQ: ZZZZZZZZZZZZZZZZZ", 30);
}

}  // namespace

void fvptm::wq_copy(std::string_view wqmod, int32_t nwat, int32_t& npart, fv::farray<int32_t, 2>& part_istat,
                    fv::farray<double, 2>& part_tstat, fv::farray<double, 2>& part_prop,
                    fv::farray<double, 2>& part_mass, int32_t& status) {
  constexpr std::string_view sub = "fvptm_wq_copy";
  status = 0;
  const bool ok = qualifies(wqmod) && !gen_string::is_blank(wqmod) && gen_string::trim_right(wqmod) != "Stubs";
  // Arrays from an earlier call are kept and their width gives npart. Otherwise all slots of all
  // groups are counted, and this count is returned even for a model that gets no arrays.
  if (part_istat.allocated() && part_prop.allocated() && part_mass.allocated()) {
    npart = static_cast<int32_t>(part_istat.extent(2));
  } else {
    npart = 0;
    part_istat.deallocate();
    part_tstat.deallocate();
    part_prop.deallocate();
    part_mass.deallocate();
    for (const auto& s : lag) npart += s.np;
    if (ok) {
      try {
        part_istat.allocate(4, npart);
        part_tstat.allocate(2, npart);
        part_prop.allocate(6, npart);
        part_mass.allocate(std::max(nwat, 0), npart);
      } catch (const std::bad_alloc&) {
        fverror_mod::fverr(sub, "Allocate error");
        status = -1;
        return;
      }
    }
  }
  if (!ok) return;
  int32_t n = 0;
  for (size_t g = 0; g < lag.size(); ++g) {
    const fvptm_lagrangian& s = lag[g];
    // Slots are copied group by group, unreleased ones included, so column n stands for a fixed
    // slot. wq_update counts in the same order, and the sets must not be resized between the two
    // calls.
    for (int32_t p = 1; p <= s.np && n < npart; ++p) {
      ++n;
      part_istat(1, n) = static_cast<int32_t>(g) + 1;
      part_istat(2, n) = s.istat(ROW_STAT, p);
      part_istat(3, n) = s.istat(ROW_ICELL, p);
      part_istat(4, n) = s.istat(ROW_ICELL3, p);
      part_tstat(1, n) = s.tpart(ROW_TSTATE, p);
      part_tstat(2, n) = s.tpart(ROW_TDEV, p);
      for (int32_t k = 1; k <= 3; ++k) part_prop(k, n) = s.xyz(k, p);
      // Rows 8 to 10 of the particle's properties go to rows 4 to 6, behind the three coordinates.
      for (int32_t k = 0; k < 3; ++k) part_prop(4 + k, n) = s.prop(8 + k, p);
      // A group carrying fewer masses than the model's constituents exchanges zeros for the rest.
      for (int32_t k = 1; k <= part_mass.extent(1); ++k) part_mass(k, n) = k <= s.nmass ? s.mass(k, p) : 0.0;
    }
  }
}

void fvptm::wq_update(const fv::farray<double, 2>& part_mass) {
  if (!part_mass.allocated()) return;
  const int32_t rows = static_cast<int32_t>(part_mass.extent(1)), cols = static_cast<int32_t>(part_mass.extent(2));
  int32_t n = 0;
  for (auto& s : lag) {
    for (int32_t p = 1; p <= s.np && n < cols; ++p) {
      ++n;
      // Only masses that the group really carries are written back, so the zeros that wq_copy
      // added for missing constituents are dropped.
      for (int32_t k = 1; k <= std::min(rows, s.nmass); ++k) s.mass(k, p) = static_cast<float>(part_mass(k, n));
    }
  }
}

}  // namespace fvptm_mod
