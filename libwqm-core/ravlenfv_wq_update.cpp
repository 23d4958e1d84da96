// The library's water-quality step: unit conversion of the constituents into the molar system the
// biogeochemistry works in, one column-driver step, conversion of state and diagnostics back, the
// phytoplankton community sums, and the reset of concentrations that left their configured range.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"
#include "libwqm-core/fvwq_entry.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

using fvwq_type_mod::fvwq_sim_type;
using table = fv::farray<double, 2>;

void scale_row(table& a, int64_t row, double f) {
  if (row < 1 || row > a.extent(1)) return;
  for (int64_t k = 1; k <= a.extent(2); ++k) a(row, k) *= f;
}

// Back from the molar system by the factor the state came in with: the two single-precision
// factors of a pair are not exact inverses, and multiplying by the second would change every
// concentration by their rounding in every step, unchanged ones too.
void unscale_row(table& a, int64_t row, double in, double out) {
  if (row < 1 || row > a.extent(1)) return;
  if (in == 0.0 || !std::isfinite(in)) {
    scale_row(a, row, out);
    return;
  }
  for (int64_t k = 1; k <= a.extent(2); ++k) a(row, k) /= in;
}

// Every value of a row becomes its magnitude times the factor, whose sign the value takes.
void signed_magnitude(table& a, int64_t row, double f) {
  if (row < 1 || row > a.extent(1)) return;
  for (int64_t k = 1; k <= a.extent(2); ++k) a(row, k) = std::fabs(a(row, k)) * f;
}

struct step {
  fvwq_ravlen& wq;
  const fvwq_ctrl_ravlen& ctrl;
  const fvwq_sim_type& s;
  const fvwq_type_mod::fvwq_model_library& lib;

  int32_t setup(int row, int32_t g) const { return ctrl.nwq_phy_setup(row, g); }
  bool phyto() const { return ctrl.ravlen_wq_model_id >= 2; }

  // Diagnostics of group g that carry a factor of the group's variant.
  int32_t group_diags(int32_t g) const {
    const int32_t v = setup(3, g);
    const auto& t = lib.pelagic_phyto_model;
    return v >= t.lbound() && v <= t.ubound() ? t(v).nwqphydiag : 0;
  }
  // Rows of group g in diag: its variant's diagnostics, and the vertical velocity of a Stokes or
  // motile group, which the class lists give it as well.
  int32_t group_rows(int32_t g) const { return group_diags(g) + (setup(1, g) >= 3 ? 1 : 0); }

  // The state rows of the phytoplankton groups, each with its per-group factor.
  template <typename F>
  void each_phyto_state_row(const fv::farray<float, 2>& factors, F&& apply) const {
    int64_t row = s.nwqpelvars + 1;
    for (int32_t g = 1; g <= ctrl.nwq_phy && g <= factors.extent(1); ++g) {
      int32_t rows = 1 + (setup(1, g) == 3 ? 1 : 0) + (setup(2, g) > 0 ? 2 : 0);
      for (int32_t k = 1; k <= rows && k <= factors.extent(2); ++k) apply(row++, static_cast<double>(factors(g, k)));
    }
  }

  void convert_state(bool to_molar) {
    const auto& in = lib.ordered_pel_var_conv_mg_to_mm;
    const auto& out = lib.ordered_pel_var_conv_mm_to_mg;
    for (int32_t i = 1; i <= s.nwqpelvars; ++i) {
      const int32_t v = s.wqpelvarpos(i);
      if (to_molar)
        scale_row(wq.cc, i, in(v));
      else
        unscale_row(wq.cc, i, in(v), out(v));
    }
    if (!phyto()) return;
    if (to_molar) {
      each_phyto_state_row(lib.ordered_phy_var_conv_ug_to_mm,
                           [&](int64_t row, double f) { scale_row(wq.cc, row, f); });
      return;
    }
    // The two factor tables walk the same rows in the same order.
    std::vector<double> in_phy;
    each_phyto_state_row(lib.ordered_phy_var_conv_ug_to_mm, [&](int64_t, double f) { in_phy.push_back(f); });
    size_t n = 0;
    each_phyto_state_row(lib.ordered_phy_var_conv_mm_to_ug,
                         [&](int64_t row, double f) { unscale_row(wq.cc, row, in_phy[n++], f); });
  }

  // Group diagnostics take the sign of their factor; a Stokes or motile group's vertical velocity
  // is the same in both systems and keeps its own sign.
  void convert_group_diags(const fv::farray<float, 2>& factors) {
    int64_t row = s.nwqpeldiag + 1;
    for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
      const int32_t n = group_diags(g);
      for (int32_t k = 1; k <= n; ++k, ++row) {
        if (g <= factors.extent(1) && k <= factors.extent(2)) signed_magnitude(wq.diag, row, factors(g, k));
      }
      row += group_rows(g) - n;
    }
  }

  void community() {
    const int64_t start = s.nwqpeldiag + s.nwqphydiag + 1;
    // Sedimentation, primary production and respiration within a group's block, and the rows of
    // the community sedimentation, primary production and net production.
    static constexpr int phy_ind[3] = {12, 8, 9};
    const int64_t com[3] = {start, start + 5, start + 6};
    if (com[2] > wq.diag.extent(1)) return;
    const int64_t cells = wq.diag.extent(2);
    for (int64_t r : com)
      for (int64_t k = 1; k <= cells; ++k) wq.diag(r, k) = 0.0;
    for (int i = 0; i < 3; ++i) {
      int64_t first = s.nwqpeldiag + 1;
      for (int32_t g = 1; g <= ctrl.nwq_phy; ++g) {
        const int64_t row = first + phy_ind[i] - 1;
        if (row < com[0])
          for (int64_t k = 1; k <= cells; ++k) wq.diag(com[i], k) += wq.diag(row, k);
        first += group_rows(g);
      }
    }
    for (int64_t k = 1; k <= cells; ++k) wq.diag(com[2], k) = std::fabs(wq.diag(com[1], k)) - std::fabs(wq.diag(com[2], k));
    for (int64_t r = start; r <= wq.diag.extent(1); ++r) {
      if (r == com[0] || r == com[1] || r == com[2]) continue;
      const int64_t j = r - start + 1;
      if (j > fvwq_type_mod::n_phy_sum_diags) break;  // the mass-balance rows carry no factor
      signed_magnitude(wq.diag, r, lib.ordered_phy_sum_diag_conv_mm_to_ug(s.wqphysumdiagpos(j)));
    }
  }

  void convert_back() {
    convert_state(false);
    const int32_t b = s.nwqbenflxdiag;
    for (int32_t r = b + 1; r <= s.nwqpeldiag; ++r) {
      scale_row(wq.diag, r, lib.ordered_pel_diag_conv_mm_to_mg(s.wqpeldiagpos(r - b)));
    }
    if (phyto()) {
      convert_group_diags(lib.ordered_phy_diag_conv_mm_to_ug);
      community();
    }
    for (int32_t i = 1; i <= b; ++i) scale_row(wq.diag, i, lib.ordered_ben_flux_diag_conv_mm_to_mg(s.wqbenflxdiagpos(i)));
  }

  // Values of one row outside [lo, hi] are set to the bound, each with a warning.
  void reset_pel_min_max(const std::string& name, int64_t row, float lo, float hi) {
    if (row < 1 || row > wq.cc.extent(1)) return;
    bool heading = false;
    std::vector<int64_t> cells;
    for (int b = 1; b <= 2; ++b) {
      const double bound = b == 1 ? lo : hi;
      cells.clear();
      for (int64_t k = 1; k <= wq.cc.extent(2); ++k) {
        const double v = wq.cc(row, k);
        if (b == 1 ? v < bound : v > bound) cells.push_back(k);
      }
      if (cells.empty()) continue;
      if (!heading) {
        heading = true;
        if (ctrl.tform_fv == 0) {
          write_msg("At time t = " + gen_string::trim_right(util_gen_mod::convert_time_out(wq.t_update, 0)) + " hrs:");
        } else if (ctrl.tform_fv == 1) {
          write_msg("At time t = " + util_gen_mod::convert_time_out(wq.t_update, 1, ctrl.tzero_fv) + ":");
        }
      }
      const std::string bound_text = gen_string::pad(gen_string::real2str_s(b == 1 ? lo : hi), 15);
      for (int64_t k : cells) {
        write_msg("    WARNING: " + name + " = " + gen_string::pad(gen_string::dbl2str_s(wq.cc(row, k)), 15) +
                  " is outside range at  3D cell: " + gen_string::int2str_s(k) + ". Concentration reset to " +
                  bound_text + " and mass may not be conserved");
        wq.cc(row, k) = bound;
      }
    }
  }

  static bool no_limit(float v) { return v == -1.0f || std::isnan(v); }

  void range_checks() {
    for (int32_t j = 1; j <= s.nwqpelvars; ++j) {
      const float lo = s.wqpelvarmins(j), hi = s.wqpelvarmaxs(j);
      if (no_limit(lo) || no_limit(hi)) continue;
      reset_pel_min_max(gen_string::pad(gen_string::trim_right(s.wqpelvarnames(j)), 30), j, lo, hi);
    }
    if (!phyto()) return;
    int64_t p = 1;
    for (int32_t j = 1; j <= s.nwqphyvars; ++j) {
      const std::string name = gen_string::trim_right(s.wqphyvarnames(j));
      if (name.size() < 5 || name.compare(name.size() - 5, 5, "_CONC") != 0) continue;
      if (p <= s.wqphyvarmaxs.size() && s.wqphyvarmaxs(p) >= 0.0f) {
        reset_pel_min_max(gen_string::pad(name, 30), s.nwqpelvars + j, s.wqphyvarmins(p), s.wqphyvarmaxs(p));
      }
      ++p;
    }
  }
};

}  // namespace

}  // namespace ravlenfv_wq

using namespace ravlenfv_wq;

extern "C" {

RAVLENFV_WQ_API void FVWQ_UPDATE_RAVLEN(fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t& st, std::string& msg) {
    if (!wq || !wq->init) {
      screen_and_host_log("ERROR: RAVLEN FV WQ Module not initialised");
      // A model that was never constructed cannot be stepped; the run ends as a failed run.
      std::fflush(nullptr);
      std::exit(EXIT_FAILURE);
    }
    const fvwq_ctrl_ravlen& ctrl = RWQ_CTRL;
    step u{*wq, ctrl, ctrl.model_library.wq_simulation(ctrl.ravlen_wq_model_id), ctrl.model_library};
    const bool mass = gen_string::trim_right(ctrl.wq_units) == "MGL";
    if (!fv_wq::built()) {
      st = fv_wq::not_built_status;
      msg = fv_wq::not_built_message;
      return;
    }
    if (mass) u.convert_state(true);
    fv_wq::fvwq_do_models(wq->nc3, wq->nc2);
    if (mass) {
      u.convert_back();
    } else if (u.phyto()) {
      u.convert_group_diags(ctrl.model_library.ordered_phy_diag_conv_mm_to_mm);
    }
    u.range_checks();
  });
}

}  // extern "C"
