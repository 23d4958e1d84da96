// Completion of the parsed configuration and the frame of the configuration report: update step
// and particle-group checks, header, model classes, computed variables with their
// initial-condition order, diagnostics, then the constituent sections in report order.
#include "libwqm-core/fvwq_check_processed_control_file.hpp"

#include "libwqm-core/fvwq_build_mod.hpp"
#include "libwqm-core/fvwq_report.hpp"

namespace ravlenfv_wq {
namespace fvwq_report {

using fvwq_cfg_util::conc_factor;
using fvwq_cfg_util::int_txt;
using fvwq_cfg_util::mass_factor;

// Completes a parsed configuration and writes it to the library log as it goes. The entry function
// at the end builds one report context on the caller's configuration and error outputs, so a
// failing check fills these and stops the rest by returning false. The header has to run before
// the constituent sections, because it clears the class's limit lists that are then filled anew.
// The unit factors are worked out once per context: in mg/L mode an oxygen concentration is
// multiplied by 1000/32 = 31.25, in model units by 1.
unit_factors::unit_factors(bool mgl)
    : cO(conc_factor(mgl, fvwq_cfg_util::m_oxygen)),
      mO(mass_factor(mgl, fvwq_cfg_util::m_oxygen)),
      cC(conc_factor(mgl, fvwq_cfg_util::m_carbon)),
      mC(mass_factor(mgl, fvwq_cfg_util::m_carbon)),
      cSi(conc_factor(mgl, fvwq_cfg_util::m_silica)),
      mSi(mass_factor(mgl, fvwq_cfg_util::m_silica)),
      cN(conc_factor(mgl, fvwq_cfg_util::m_nitrogen)),
      mN(mass_factor(mgl, fvwq_cfg_util::m_nitrogen)),
      cN2O(conc_factor(mgl, fvwq_cfg_util::m_n2o)),
      mN2O(mass_factor(mgl, fvwq_cfg_util::m_n2o)),
      cP(conc_factor(mgl, fvwq_cfg_util::m_phosphorus)),
      mP(mass_factor(mgl, fvwq_cfg_util::m_phosphorus)) {}

// The configuration must already have its model, which is dereferenced here. Members initialise in
// the order the class declares them, so mgl has to be declared ahead of the factors built from it.
report_ctx::report_ctx(fvwq_ctrl_ravlen& c, int32_t& e, std::string& em)
    : ctrl(c),
      m(*c.model),
      cls(c.ravlen_wq_model_id),
      mgl(fvwq_cfg_util::mgl_mode(c.wq_units)),
      f(mgl),
      err(e),
      errmsg(em) {}

// The catalogue entry is looked up by class number on each call, so call this only after the entry
// function has confirmed a class of 0 to 3.
fvwq_type_mod::fvwq_sim_type& report_ctx::sim() const { return ctrl.model_library.wq_simulation(cls); }

// Returns false in every case, so that a check can store the status, log the message and leave
// with a single return statement. The log line is taken from errmsg because message has been moved
// from by then.
bool report_ctx::fail(int32_t status, std::string message) {
  err = status;
  errmsg = std::move(message);
  line(errmsg);
  return false;
}

std::string short_val(float v, std::string_view unit) {
  return unit.empty() ? fvwq_cfg_util::short_num(v)
                      : fvwq_cfg_util::with_unit(fvwq_cfg_util::short_num(v), unit);
}

// Both limits must be given for either to be reported: with a minimum of 5 and a maximum of NaN,
// only the disabled label is written.
void pair_lines(const fv::farray<float>& a, int imin, int imax, std::string_view min_label,
                std::string_view max_label, std::string_view disabled_label, std::string_view unit) {
  const float lo = get(a, imin);
  const float hi = get(a, imax);
  if (fvwq_cfg_util::given(lo) && fvwq_cfg_util::given(hi)) {
    line(min_label, short_val(lo, unit));
    line(max_label, short_val(hi, unit));
  } else {
    line(disabled_label);
  }
}

// A limit that was not given is stored as NaN, which differs from the -1.0 that report_header puts
// in every position beforehand. That difference lets compact_limits tell an unset limit from a
// position no section has filled. The position is not range-checked here, so the caller must pass
// one inside both lists.
void store_limits(report_ctx& rc, int pos, const fv::farray<float>& a, int imin, int imax) {
  auto& s = rc.sim();
  s.wqpelvarmins(pos) = get(a, imin);
  s.wqpelvarmaxs(pos) = get(a, imax);
}

// Codes count from 0 and the names from 1, so code 0 gives names(1). A code with no name, such as
// -1, is reported as its number.
std::string option_name(const fv::farray<std::string>& names, int32_t code) {
  if (code >= 0 && code + 1 <= names.size())
    return gen_string::trim_right(gen_string::lower_s(names(code + 1)));
  return int_txt(code);
}

void compact_limits(report_ctx& rc) {
  // Limits of positions the class does not compute (-1.0) drop out, so that the lists follow
  // the class's computed variables; a NaN (limit not given) keeps its place.
  auto compact = [](fv::farray<float>& a) {
    std::vector<float> kept;
    for (int64_t i = 1; i <= a.size(); ++i)
      if (!(a(i) == -1.0f)) kept.push_back(a(i));
    // Refilling the whole array before writing back leaves the freed tail at -1.0: the list 0, -1,
    // 5, NaN becomes 0, 5, NaN, -1.
    a.fill(-1.0f);
    for (size_t i = 0; i < kept.size(); ++i) a(static_cast<int64_t>(i) + 1) = kept[i];
  };
  // The two lists are compacted separately, so a minimum stays beside its maximum only if both
  // hold -1.0 at the same positions.
  compact(rc.sim().wqpelvarmins);
  compact(rc.sim().wqpelvarmaxs);
}

namespace {

// An index outside the list gives an empty name, so a variable count larger than the name list
// still yields a numbered line instead of a read past the end.
std::string upper_name(const fv::farray<std::string>& names, int64_t i) {
  return i >= 1 && i <= names.size() ? gen_string::trim_right(gen_string::upper_s(names(i))) : std::string();
}

/// Computed variables of one phytoplankton group: its variant's count, plus the density of
/// Stokes settling.
int32_t group_variable_count(const report_ctx& rc, int32_t g) {
  const auto& s = rc.sim();
  const auto& table = rc.ctrl.model_library.pelagic_phyto_model;
  // A group without a model id, or with an id outside the catalogue table, counts as 0 variables
  // and so adds no lines to the initial-condition order.
  if (g > s.phyto_model_ids.size()) return 0;
  const int32_t id = s.phyto_model_ids(g);
  if (id < table.lbound() || id > table.ubound()) return 0;
  return table(id).nwqphyvars + (rc.ctrl.nwq_phy_setup(1, g) == 3 ? 1 : 0);
}

/// Each particle-biogeochemistry group names a particle group of the host; its position among
/// the host's groups is the number the bio-particles model addresses it by.
bool link_particle_groups(report_ctx& rc, std::span<const std::string> ptm_g_nms) {
  auto& oxy = rc.m.oxygen;
  // With particle biogeochemistry off, no host groups, or no second column to hold the position,
  // there is nothing to link; this counts as success and leaves the ids as they were.
  if (!rc.m.wq_do_particle_bgc || ptm_g_nms.empty() || oxy.ptmfv_grp_ids.extent(2) < 2) return true;
  for (int32_t k = 1; k <= rc.ctrl.num_bio_ptm_grps && k <= oxy.ptmfv_grp_ids.extent(1); ++k) {
    const std::string& name = oxy.ptmbgc_grp_names(k);
    // 0 means not found, since positions count from 1. The first match ends the search, so of two
    // host groups with the same name the earlier one is used: with hosts "sand" and "algae", the
    // name "ALGAE" gives 2.
    int32_t pos = 0;
    for (size_t i = 0; i < ptm_g_nms.size() && pos == 0; ++i)
      if (gen_string::equal_nocase(ptm_g_nms[i], name)) pos = static_cast<int32_t>(i) + 1;
    if (pos == 0)
      return rc.fail(-3, "ERROR: particle bgc group " + gen_string::trim_right(name) +
                             " of BIOPARTICLEDO is not a particle group of the RAVLEN FV ptm module");
    oxy.ptmfv_grp_ids(k, 1) = k;
    oxy.ptmfv_grp_ids(k, 2) = pos;
  }
  return true;
}

}  // namespace

void report_header(report_ctx& rc, int64_t n_host_ptm_groups) {
  const auto& ctrl = rc.ctrl;
  const auto& m = rc.m;
  auto& s = rc.sim();
  const auto& stars = fvwq_cfg_util::asterisks();

  blank();
  line(stars);
  line("WATER QUALITY MODEL CONFIGURATION");
  line(stars);
  blank();
  line("Using RAVLEN FV Water Quality (WQ) Module version ",
       gen_string::trim_right(fvwq_build_mod::build_version));
  blank();
  line("Simulation class:");
  blank();
  line("    " + gen_string::trim_right(gen_string::upper_s(ctrl.ravlen_wq_model)));
  blank();
  line("Simulation units:");
  blank();
  line("    " + gen_string::trim_right(gen_string::lower_s(ctrl.wq_units)));
  blank();
  line("Simulation flags: ");
  blank();
  if (m.wq_do_particle_bgc) {
    line("    Do particle bgc simulation == true");
  } else {
    line("    Do particle bgc simulation == false");
    if (n_host_ptm_groups >= 1) line("    COMMENT: RAVLEN ptm activated without wq bgc");
  }
  blank();

  line("Constituent model classes: ");
  blank();
  line("    Number of constituent model classes == ", int_txt(s.nwqpelmods + s.nwqphymods));
  for (int32_t i = 1; i <= s.nwqpelmods && i <= s.wqpelmodnames.size(); ++i)
    line("        Model class " + int_txt(i) + " == ", gen_string::lower_s(s.wqpelmodnames(i)));
  // Phytoplankton classes continue the numbering after the pelagic ones: with 5 pelagic classes
  // the first of them is number 6.
  for (int32_t i = 1; i <= s.nwqphymods && i <= s.wqphymodnames.size(); ++i)
    line("        Model class " + int_txt(s.nwqpelmods + i) + " == ",
         gen_string::lower_s(s.wqphymodnames(i)));
  blank();
  line("Constituent models instances are included in the below descriptions of model classes ");
  blank();

  line("Computed variables: ");
  blank();
  line("    Number of computed variables == ", int_txt(m.nwqpelvar + m.nwqphyvar));
  for (int32_t i = 1; i <= m.nwqpelvar; ++i)
    line("        Computed variable " + int_txt(i) + " == ", upper_name(s.wqpelvarnames, i));
  for (int32_t j = 1; j <= m.nwqphyvar; ++j)
    line("        Computed variable " + int_txt(m.nwqpelvar + j) + " == ", upper_name(s.wqphyvarnames, j));

  // The completion sets the class's limits anew from the constituent sections below.
  s.wqpelvarmins.fill(-1.0f);
  s.wqpelvarmaxs.fill(-1.0f);

  blank();
  line("    Expected order of computed variable initial conditions (if not using restart):");
  auto ic_line = [](int32_t n, const std::string& name) {
    line("        " + int_txt(n) + (n <= 9 ? ":  " : ": ") + name);
  };
  int32_t n = 0;
  for (int32_t i = 1; i <= m.nwqpelvar; ++i) ic_line(++n, upper_name(s.wqpelvarnames, i));
  // j runs on across the groups and is not reset, because the phytoplankton names form one flat
  // list. With 7 pelagic variables and two groups of 2, the groups take numbers 8 to 9 and 10 to
  // 11. The test against nwqphyvar keeps the group counts from running past the computed
  // variables.
  int32_t j = 0;
  for (int32_t g = 1; g <= ctrl.nwq_phy && j < m.nwqphyvar; ++g) {
    const int32_t count = group_variable_count(rc, g);
    for (int32_t v = 1; v <= count && j < m.nwqphyvar; ++v) ic_line(++n, upper_name(s.wqphyvarnames, ++j));
  }

  blank();
  line("Computed diagnostic variables: ");
  blank();
  line("    Number of computed diagnostic variables == ",
       int_txt(m.nwqpeldiag + m.nwqphydiag + m.nwqphysumdiag));
  auto diag_line = [](int32_t num, const std::string& name) {
    line("        Computed diagnostic variable " + int_txt(num) + " == ", name);
  };
  for (int32_t i = 1; i <= m.nwqbenflxdiag && i <= s.wqbenflxdiagvarnames.size(); ++i)
    diag_line(i, upper_name(s.wqbenflxdiagvarnames, i));
  // The pelagic diagnostic count includes the benthic flux ones, which come first and are
  // subtracted here. With 4 benthic flux out of 10 pelagic diagnostics, these lines are numbered 5
  // to 10 and the phytoplankton diagnostics start at 11.
  for (int32_t i = 1; i <= m.nwqpeldiag - m.nwqbenflxdiag && i <= s.wqpeldiagvarnames.size(); ++i)
    diag_line(m.nwqbenflxdiag + i, upper_name(s.wqpeldiagvarnames, i));
  for (int32_t i = 1; i <= m.nwqphydiag && i <= s.wqphydiagvarnames.size(); ++i)
    diag_line(m.nwqpeldiag + i, upper_name(s.wqphydiagvarnames, i));
  for (int32_t i = 1; i <= m.nwqphysumdiag && i <= s.wqphysumdiagvarnames.size(); ++i)
    diag_line(m.nwqpeldiag + m.nwqphydiag + i, upper_name(s.wqphysumdiagvarnames, i));
  if (ctrl.nwqphysummassdiag > 0) {
    blank();
    line("    Additional mass balance diagnostics will reported ");
  }

  blank();
  line("Constituent model parameters:");
  blank();
}

}  // namespace fvwq_report

void fvwq_check_processed_control_file(fvwq_ctrl_ravlen& ctrl, std::span<const std::string> ptm_g_nms,
                                       int32_t& err, std::string& errmsg) {
  using namespace fvwq_report;
  report_ctx rc(ctrl, err, errmsg);
  auto& m = rc.m;

  // Chlorophyll-a to carbon units of each group, from its carbon-to-chlorophyll ratio.
  for (int32_t g = 1; g <= ctrl.nwq_phy && g <= m.phytos.size(); ++g) {
    auto& p = m.phytos(g).phyto_realparams;
    const int32_t id = ctrl.nwq_phy_setup(3, g);
    const auto& table = ctrl.model_library.pelagic_phyto_model;
    // Only an unset ratio takes the catalogue default; one from the control file is kept. This has
    // to come before the factor below, which would otherwise be NaN in mg/L mode.
    if (id >= table.lbound() && id <= table.ubound()) fill(p, 26, table(id).default_params(26));
    // One entry is added per group in group order, so group g is found at index g - 1. In mg/L
    // mode a ratio of 60 gives a factor of about 60/12 = 5.
    rc.factor_phy_conc.push_back(rc.mgl ? get(p, 26) * (1.0f / fvwq_cfg_util::m_carbon) : 1.0f);
  }

  ravlenfv_wq::open_log();
  blank();

  if (ctrl.dt_update < 0.0) {
    // This is a notice and not a failure: errmsg is filled while err keeps the caller's value, so
    // success has to be judged by err alone.
    errmsg = "WQ Module update dt not specified in water quality driver file. default applied: ";
    line(errmsg, fvwq_cfg_util::long_num_d(900.0) + " seconds");
  } else {
    if (rc.cls < 0) {
      rc.fail(-5, "Water quality simulation not specified");
      return;
    }
    // The empty list is tested before the group count so that an inactive particle module is
    // reported as -9; the count test below would otherwise report it as -10.
    if (ctrl.model->wq_do_particle_bgc && ptm_g_nms.empty()) {
      rc.fail(
          -9,
          "Water quality simulation with ptm bgc has been specified but RAVLEN FV ptm module has not been "
          "activated");
      return;
    }
    if (ctrl.model->wq_do_particle_bgc && static_cast<int64_t>(ptm_g_nms.size()) < ctrl.num_bio_ptm_grps) {
      rc.fail(
          -10,
          "Water quality simulation with ptm bgc has been specified with more groups than available in the "
          "RAVLEN FV ptm module");
      return;
    }
  }
  // The report indexes the catalogue by the class, so a class outside 0 to 3 stops here
  // whichever way the update step was given.
  if (rc.cls < 0 || rc.cls > 3) {
    rc.fail(-5, "Water quality simulation not specified");
    return;
  }
  if (!link_particle_groups(rc, ptm_g_nms)) return;

  report_header(rc, static_cast<int64_t>(ptm_g_nms.size()));

  // Each class adds to the one below it: 0 has oxygen alone, 1 adds carbon, 2 adds silica,
  // nitrogen, phosphorus and phytoplankton, and 3 adds organics. The benthic section runs for
  // every class.
  if (!section_oxygen(rc)) return;
  if (rc.cls >= 1) {
    if (!section_carbon(rc)) return;
    if (rc.cls >= 2) {
      if (!section_silica(rc) || !section_nitrogen(rc) || !section_phosphorus(rc)) return;
      if (rc.cls > 2) {
        if (!section_organics(rc)) return;
        // Compaction shifts limits to new positions, so a section that stores limits by catalogue
        // position must run before it.
        compact_limits(rc);
      }
      section_phyto(rc);
    }
  }
  if (!section_benthic(rc)) return;
  ravlenfv_wq::close_log();
}

}  // namespace ravlenfv_wq
