// Shared state and helpers of the completion and configuration report: the unit factors, the
// catalogue record of the class, slot access that tolerates arrays of other sizes, and the
// report's line forms.  Internal to the completion and its report sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libwqm-core/fvwq_cfg_util.hpp"

namespace ravlenfv_wq::fvwq_report {

/// Unit factors of one call: concentration (mg/L to mmol/m3) and mass (mg to mmol) per
/// constituent, all 1 in model-unit mode.
struct unit_factors {
  float cO = 1, mO = 1, cC = 1, mC = 1, cSi = 1, mSi = 1, cN = 1, mN = 1, cN2O = 1, mN2O = 1, cP = 1, mP = 1;
  explicit unit_factors(bool mgl);
};

/// Context of one completion and report.
struct report_ctx {
  report_ctx(fvwq_ctrl_ravlen& c, int32_t& e, std::string& em);

  fvwq_ctrl_ravlen& ctrl;
  fvwq_type_mod::fvwq_model_ctrl& m;
  int32_t cls;  ///< simulation class 0 DO, 1 CARBON, 2 INORGANICS, 3 ORGANICS
  bool mgl;     ///< mg/L mode
  unit_factors f;
  std::vector<float> factor_phy_conc;  ///< per group g at g - 1: chlorophyll-a to carbon units
  int32_t& err;
  std::string& errmsg;

  /// The catalogue record of the class.
  fvwq_type_mod::fvwq_sim_type& sim() const;
  /// Model choice of constituent j (1 oxygen ... 6 organic matter).
  int32_t p(int j) const { return ctrl.wq_model_ids.pelagic(j); }
  /// A failed check: status and message set, the message written; the caller stops.
  bool fail(int32_t status, std::string message);
};

using fvwq_cfg_util::any_missing;
using fvwq_cfg_util::fill;
using fvwq_cfg_util::get;
using fvwq_cfg_util::getb;
using fvwq_cfg_util::geti;
using fvwq_cfg_util::set;
using fvwq_cfg_util::setb;
using fvwq_cfg_util::seti;

// Report lines.
inline void line(std::string_view text, std::string_view value = " ") { fvwq_cfg_util::msg(text, value); }
inline void blank() { fvwq_cfg_util::msg(" ", " "); }

/// A short number followed, when a unit is given, by one blank and the unit.
std::string short_val(float v, std::string_view unit = {});
/// A long number followed directly by a suffix (which brings its own blank).
inline std::string long_val(float v, std::string_view suffix = {}) {
  return fvwq_cfg_util::long_num(v) + std::string(suffix);
}

/// A range-checking pair: the minimum and maximum lines when both are given, else the one
/// disabled line.
void pair_lines(const fv::farray<float>& a, int imin, int imax, std::string_view min_label,
                std::string_view max_label, std::string_view disabled_label, std::string_view unit);

/// Store a pair of slots into position pos of the class's pelagic limit lists.
void store_limits(report_ctx& rc, int pos, const fv::farray<float>& a, int imin, int imax);

/// Lower-case name from an option list: entry code + 1, or the code itself when it names none.
std::string option_name(const fv::farray<std::string>& names, int32_t code);

// Sections, in report order; each returns false after a failed check (the report ends).
void report_header(report_ctx& rc, int64_t n_host_ptm_groups);
bool section_oxygen(report_ctx& rc);
bool section_carbon(report_ctx& rc);
bool section_silica(report_ctx& rc);
bool section_nitrogen(report_ctx& rc);
bool section_phosphorus(report_ctx& rc);
bool section_organics(report_ctx& rc);
void compact_limits(report_ctx& rc);
void section_phyto(report_ctx& rc);
bool section_benthic(report_ctx& rc);

}  // namespace ravlenfv_wq::fvwq_report
