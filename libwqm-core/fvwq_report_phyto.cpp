// Report section of the phytoplankton groups, with the completion of each group's parameters
// and options from its catalogue variant just before the lines that show them.
#include "libwqm-core/fvwq_report.hpp"

namespace ravlenfv_wq::fvwq_report {
namespace {

using fvwq_cfg_util::full_num;
using fvwq_cfg_util::int_txt;
using fvwq_cfg_util::left_num;
using fvwq_cfg_util::long_num;
using fvwq_cfg_util::with_unit;

/// Group report lines: the label and a value text.
void full_line(std::string_view label, float v, std::string_view suffix) {
  line(label, full_num(v) + std::string(suffix));
}
// Callers pass the bare unit here, whereas those of full_line put the leading blank into the
// suffix themselves.
void full_unit(std::string_view label, float v, std::string_view unit) {
  line(label, with_unit(full_num(v), unit));
}

// The option decides what slots 9 to 11 mean, so they cannot be read without it. Options 1 to 3
// keep the optimal salinity in 9 and a limitation value in 11, while option 4 keeps a power
// coefficient in 9, the optimum in 10 and the maximum in 11. The array is only read, so
// group_block completes it first. Another option prints nothing.
void salinity_lines(int32_t option, const fv::farray<float>& a) {
  constexpr const char* opt = "                Optimal salinity == ";
  constexpr const char* max = "                Maximum salinity == ";
  constexpr const char* ppt = " g/L (ppt)";
  constexpr const char* surplus =
      "                    WARNING: three salinity limitation parameters specified when only two are needed";
  switch (option) {
    case 1:
      full_line(opt, get(a, 9), ppt);
      full_line(max, get(a, 10), ppt);
      full_line("                Salinity limitation at optimal salinity == ", 1.0f, " (fixed)");
      full_line("                Salinity limitation at maximum salinity == ", get(a, 11), " (0.0 - 1.0)");
      break;
    case 2:
      full_line(opt, get(a, 9), ppt);
      full_line("                Salinity limitation at zero salinity == ", get(a, 11), " (0.0 - 1.0)");
      full_line("                Salinity limitation at and above optimal salinity == ", 1.0f, " (fixed)");
      // Option 2 needs only slots 9 and 11. group_block leaves slot 10 out of the completion for
      // this option, so that a catalogue value put there does not raise the warning.
      if (fvwq_cfg_util::given(get(a, 10))) line(surplus);
      break;
    case 3:
      // Estuarine: optimal (9) and maximum (10) salinity, and the limitation (11) at zero salinity
      // and at their sum; no limitation from the optimal to the maximum salinity.
      full_line(opt, get(a, 9), ppt);
      full_line(max, get(a, 10), ppt);
      // With an optimum of 10 and a maximum of 30, the value in slot 11 applies at salinity 0 and
      // at 40.
      full_line("                Salinity limitation at zero salinity and (optimal + maximum) salinity == ",
                get(a, 11), " (0.0 - 1.0)");
      full_line("                Salinity limitation at optimal salinity to maximum salinity == ", 1.0f,
                " (fixed)");
      break;
    case 4:
      full_line(opt, get(a, 10), ppt);
      full_line(max, get(a, 11), ppt);
      line("                Power coefficient  == ", long_num(get(a, 9)));
      break;
    default:
      break;
  }
}

// Completes and prints one group, option by option. Each option is settled first through flag,
// because its value selects the slots that are completed and the lines that follow. Defaults are
// converted while they are filled in, so the values read back already fit the unit texts. At the
// end the group's concentration limits are passed on to the simulation. g counts from 1 and must
// not exceed the number of groups or of concentration factors, which the loop in section_phyto
// ensures.
void group_block(report_ctx& rc, int32_t g) {
  auto& ctrl = rc.ctrl;
  auto& phytos = rc.m.phytos;
  auto& grp = phytos(g);
  auto& a = grp.phyto_realparams;
  auto& flags = grp.phyto_intflags;
  const auto& lib = ctrl.model_library;
  // An id outside the catalogue cannot be looked up, so the group gets two lines with the raw
  // number and nothing is completed. Its limits then keep the -1 that section_phyto has put there.
  if (grp.phy_model_id < lib.pelagic_phyto_model.lbound() ||
      grp.phy_model_id > lib.pelagic_phyto_model.ubound()) {
    line("        Phytoplankton group " + int_txt(g) + ": ", gen_string::lower_s(grp.name));
    line("            Constituent model:  ", int_txt(grp.phy_model_id));
    return;
  }
  const auto& P = lib.pelagic_phyto_model(grp.phy_model_id);
  const auto d = [&](int k) { return P.default_params(k); };
  // The factors sit in a zero-based container while groups count from 1, so group 1 reads element
  // 0.
  const float fpc = rc.factor_phy_conc[static_cast<size_t>(g - 1)];
  const bool mgl = rc.mgl;
  const float mN = rc.f.mN, mP = rc.f.mP, mC = rc.f.mC;
  const std::string conc_grp = mgl ? "micg chla/L" : "mmol C/m3";
  const std::string atten = mgl ? "1/((micg chla/L)*m)" : "1/((mmol C/m3)*m)";
  const std::string n_rate = mgl ? "mg N/mg chla/d" : "mmol N/mmol C/d";
  const std::string p_rate = mgl ? "mg P/mg chla/d" : "mmol P/mmol C/d";
  const std::string nut = mgl ? "mg/L" : "mmol/m3";
  // Returns the option in force. Any negative value counts as open and is replaced by the
  // catalogue's choice, which is also stored in the group, so later readers see the same option as
  // the report.
  auto flag = [&](int k) {
    if (geti(flags, k) < 0) seti(flags, k, P.default_intflags(k));
    return geti(flags, k);
  };

  line("        Phytoplankton group " + int_txt(g) + ": ", gen_string::lower_s(grp.name));
  line("            Constituent model:  ", gen_string::lower_s(P.name));
  // The minimum is a concentration and is divided by the group factor, while the self shading
  // coefficient further down is per concentration and is multiplied by it. With a factor of 0.5, a
  // minimum of 0.03 becomes 0.06 and a coefficient of 0.02 becomes 0.01.
  fill(a, 1, d(1) / fpc);
  line("            Minimum concentration == ", with_unit(long_num(get(a, 1)), conc_grp));
  // The maximum is not completed from the catalogue here, so it appears only if the slot already
  // holds a value.
  if (fvwq_cfg_util::given(get(a, 39)))
    line("            Maximum concentration == ", with_unit(long_num(get(a, 39)), conc_grp));
  else
    line("            Minimum and maximum concentrations not specified - checking disabled");

  const int32_t temp = flag(1);
  line("            Temperature limitation == ", option_name(lib.ordered_phy_temp_model_names, temp));
  // The three temperatures are completed even when the limitation is off. Only their lines depend
  // on the option.
  for (int k : {6, 7, 8}) fill(a, k, d(k));
  if (temp > 0) {
    line("                Standard temperature == ", left_num(get(a, 6)) + " degrees celcius");
    line("                Optimum temperature == ", left_num(get(a, 7)) + " degrees celcius");
    line("                Maximum temperature == ", left_num(get(a, 8)) + " degrees celcius");
  }

  const int32_t sal = flag(2);
  line("            Salinity limitation == ", option_name(lib.ordered_phy_sal_model_names, sal));
  if (sal == 1 || sal == 3 || sal == 4) {
    for (int k : {9, 10, 11}) fill(a, k, d(k));
  } else if (sal == 2) {
    // Slot 10 is left alone on purpose, since salinity_lines takes a value there as a surplus
    // parameter.
    fill(a, 9, d(9));
    fill(a, 11, d(11));
  }
  salinity_lines(sal, a);

  const int32_t light = flag(3);
  line("            Light limitation == ", option_name(lib.ordered_phy_lght_model_names, light));
  fill(a, 3, fpc * d(3));
  full_unit("            Specific attenuation (self shading) coefficient == ", get(a, 3), atten);
  // Light models 2 and from 6 up work with a saturating intensity in slot 5, the others with a
  // half saturation constant in slot 4. Only the slot in use is completed.
  if (light == 2 || light >= 6) {
    fill(a, 5, d(5));
    full_line("            Saturating light intensity == ", get(a, 5), " watts/m2");
  } else {
    fill(a, 4, d(4));
    full_line("            Half saturation light constant for growth == ", get(a, 4), " watts/m2");
  }

  const int32_t settling = flag(4);
  line("            Settling model == ", option_name(lib.ordered_phy_sett_model_names, settling));
  // Slot 2 serves as settling or motility velocity depending on the model. It is completed for all
  // models, including stokes, which does not show it.
  fill(a, 2, d(2));
  if (settling >= 0 && settling <= 2) {
    full_line("                Settling velocity == ", get(a, 2), " m/d");
  } else if (settling == 4) {
    full_line("                Motility velocity == ", get(a, 2), " m/d");
  } else if (settling == 3) {
    if (ctrl.nwq_phy_setup(4, g) == 1 && ctrl.nwq_phy_setup(5, g) == 1)
      line(
          "                WARNING: half saturation constant for light limitation of phyto growth specified "
          "in "
          "stokes settling model will be ignored. using value specified in light model.");
    // Slot 4 is the one that the light limitation block above completes when its model uses a half
    // saturation constant.
    full_line("                Half saturation constant for light limitation of phyto growth == ", get(a, 4),
              " watts/m2");
    // The cell densities hold for all groups; a later Stokes group's pair replaces group 1's.
    if (g != 1 && fvwq_cfg_util::given(get(a, 37)) && fvwq_cfg_util::given(get(a, 38))) {
      set(phytos(1).phyto_realparams, 37, get(a, 37));
      set(phytos(1).phyto_realparams, 38, get(a, 38));
    }
  }

  const int32_t nfix = flag(5);
  line("            Nitrogen fixing == ", option_name(lib.ordered_phy_nfix_model_names, nfix));
  if (nfix > 0) {
    // Dividing by the reciprocal of m_nitrogen is the same as multiplying by it. With a factor of
    // 2 and a mass of 14, a default of 0.01 becomes 0.01 * 2 * 14 = 0.28. Outside mg/L mode the
    // default goes in as it is.
    fill(a, 24, mgl ? d(24) * fpc / (1.0f / fvwq_cfg_util::m_nitrogen) : d(24));
    fill(a, 25, d(25));
    full_unit("                Nitrogen fixation rate == ", get(a, 24), n_rate);
    full_line("                Growth rate reductive multiplier under maximum nitrogen fixation == ",
              get(a, 25), " /d  (0.0 - 1.0)");
  }

  const int32_t intn = flag(6);
  line("            Internal nutrient model == ", option_name(lib.ordered_phy_intn_model_names, intn));
  // The minimum lines are hidden only if three things hold together: flag 1 is set in the first
  // group, cls is 3, and flag 1 is set in this group as well. For group 1 the first and last tests
  // read the same flag.
  const bool hide_min = getb(phytos(1).phyto_boolflags, 1) && rc.cls == 3 && getb(grp.phyto_boolflags, 1);
  const float cN = rc.f.cN, cP = rc.f.cP;
  // The minimum-uptake concentrations are completed even where their lines are hidden: the
  // parameter file needs them, and an unset one would reach the model as NaN.
  fill(a, 12, d(12) / cN);
  fill(a, 18, d(18) / cP);
  if (!hide_min) {
    full_unit("            Minimum inorganic nitrogen (NH4 + NO3) concentration for nitrogen uptake == ",
              get(a, 12), nut);
  }
  // The default half-saturation is split between ammonium and nitrate, which share one factor.
  fill(a, 13, (d(13) * 0.5f) / cN + (d(13) * 0.5f) / cN);
  full_unit(
      "            Half saturation inorganic nitrogen (NH4 + NO3) concentration for nitrogen uptake == ",
      get(a, 13), nut);
  if (!hide_min) {
    full_unit("            Minimum inorganic phosphorus (FRP) concentration for phosphorus uptake == ",
              get(a, 18), nut);
  }
  fill(a, 19, d(19) / cP);
  full_unit("            Half saturation inorganic phosphorus (FRP) concentration for phosphorus uptake == ",
            get(a, 19), nut);
  // The silica slots 27, 28 and 29 are shown as they stand and are not completed from the
  // catalogue in this function.
  const bool silica = ctrl.nwq_phy_setup(6, g) == 1;
  if (silica) {
    full_unit("            Minimum silica concentration for uptake == ", get(a, 27), nut);
    full_unit("            Half saturation silica concentration for silica uptake == ", get(a, 28), nut);
  } else {
    line("            Silica uptake == off");
  }

  // Ratios and rates per unit chlorophyll a in mg/L mode: (1/12) * Xcc * default / (1/M).
  const float xcc = get(a, 26);
  // In mg/L mode, a ratio of 50, an mC of 1/12 and a mass of 1/14 turn a default of 0.15 into 50 /
  // 12 * 0.15 * 14 = 8.75. In the other mode the default is returned unchanged, being per unit of
  // carbon already.
  auto per_chla = [&](int k, float mass) { return mgl ? mC * xcc * d(k) / mass : d(k); };
  // Model 0 holds one constant ratio per nutrient, in slots 14 and 20. Model 2 uses an uptake rate
  // with a maximum and a minimum ratio instead. Any other value completes and prints none of
  // these.
  if (intn == 0) {
    fill(a, 14, per_chla(14, mN));
    fill(a, 20, per_chla(20, mP));
    if (mgl) {
      full_line("            Constant internal nitrogen / chlorophyll a concentration ratio == ", get(a, 14),
                " mg N/mg chla");
      full_line("            Constant internal phosphorus  / chlorophyll a concentration ratio == ",
                get(a, 20), " mg P/mg chla");
    } else {
      full_line("            Constant internal nitrogen / internal carbon concentration ratio == ",
                get(a, 14), " mmol N/mmol C");
      full_line("            Constant internal phosphorus  / internal carbon concentration ratio == ",
                get(a, 20), " mmol P/mmol C");
    }
  } else if (intn == 2) {
    // Within each triple the order is uptake rate, maximum, minimum, so the lines below read the
    // last slot before the middle one. Nitrogen and phosphorus differ only in the mass passed on.
    for (int k : {15, 16, 17}) fill(a, k, per_chla(k, mN));
    for (int k : {21, 22, 23}) fill(a, k, per_chla(k, mP));
    full_unit("            Maximum internal nitrogen uptake rate == ", get(a, 15), n_rate);
    if (mgl) {
      full_line("            Minimum internal nitrogen / chlorophyll a concentration ratio == ", get(a, 17),
                " mg N/mg chla");
      full_line("            Maximum internal nitrogen / chlorophyll a concentration ratio == ", get(a, 16),
                " mg N/mg chla");
    } else {
      full_line("            Minimum internal nitrogen / carbon concentration ratio == ", get(a, 17),
                " mmol N/mmol C");
      full_line("            Maximum internal nitrogen / carbon concentration ratio == ", get(a, 16),
                " mmol N/mmol C");
    }
    full_unit("            Maximum internal phosphorus uptake rate == ", get(a, 21), p_rate);
    if (mgl) {
      full_line("            Minimum internal phosphorus / chlorophyll a mass ratio == ", get(a, 23),
                " mg P/mg chla");
      full_line("            Maximum internal phosphorus / chlorophyll a mass ratio == ", get(a, 22),
                " mg P/mg chla");
    } else {
      full_line("            Minimum internal phosphorus / carbon molar ratio == ", get(a, 23),
                " mmol P/mmol C");
      full_line("            Maximum internal phosphorus / carbon molar ratio == ", get(a, 22),
                " mmol P/mmol C");
    }
  }
  // The silica ratio belongs to the same two nutrient models and also needs silica to be switched
  // on for the group.
  if ((intn == 0 || intn == 2) && silica)
    line(mgl ? "            Constant internal silica / chlorophyll a concentration ratio == "
             : "            Constant internal silica / carbon concentration ratio == ",
         long_num(get(a, 29)));

  line("            mg carbon / mg chlorophyll mass ratio == ", long_num(get(a, 26)));
  // Rates per day, temperature coefficients and fractions do not depend on the concentration unit,
  // so these defaults go in without a factor.
  for (int k : {30, 31, 32, 33, 34, 35, 36}) fill(a, k, d(k));
  line("            Growth rate at 20oC with no limitation applied == ", long_val(get(a, 30), " /d"));
  line("            Growth rate temperature coefficient == ", long_num(get(a, 31)));
  line("            Respiration rate at 20oC == ", long_val(get(a, 32), " /d"));
  line("            Respiration rate temperature coefficient == ", long_num(get(a, 33)));
  line("            Fraction of metabolism that is true respiration == ",
       long_val(get(a, 34), " (0.0 - 1.0)"));
  line("            Fraction of primary prod lost to exudation == ", long_val(get(a, 36), " (0.0 - 1.0)"));
  line("            Fraction of metabolism that is dissolved organic matter == ",
       long_val(get(a, 35), " (0.0 - 1.0)"));

  auto& s = rc.sim();
  // The completed minimum is stored in the unit of the report. The size test skips the store when
  // the array has no element for this group.
  if (g <= s.wqphyvarmins.size()) s.wqphyvarmins(g) = get(a, 1);
  // A maximum is stored only if one was given. Otherwise the element keeps the -1 set in
  // section_phyto.
  if (g <= s.wqphyvarmaxs.size() && fvwq_cfg_util::given(get(a, 39))) s.wqphyvarmaxs(g) = get(a, 39);
}

}  // namespace

// Prepares what the groups share and then runs group_block for each. The cell densities of group 1
// are completed first, because the lines for all groups read them before any group block has run.
// The limit arrays are also reset before the loop, since the blocks write into them.
void section_phyto(report_ctx& rc) {
  auto& phytos = rc.m.phytos;
  auto& s = rc.sim();
  if (phytos.size() >= 1) {
    auto& first = phytos(1);
    const auto& table = rc.ctrl.model_library.pelagic_phyto_model;
    // Group 1 gets the same catalogue range test as in group_block, because this lookup happens
    // before that one.
    if (first.phy_model_id >= table.lbound() && first.phy_model_id <= table.ubound()) {
      fill(first.phyto_realparams, 37, table(first.phy_model_id).default_params(37));
      fill(first.phyto_realparams, 38, table(first.phy_model_id).default_params(38));
    }
  }
  // With -1 in every element beforehand, a group that stores no limit leaves a recognisable value
  // rather than one from an earlier run.
  s.wqphyvarmins.fill(-1.0f);
  s.wqphyvarmaxs.fill(-1.0f);

  line("    Phytoplankton:");
  line("        All groups:  ");
  // An empty array takes the place of group 1's parameters when there are no groups, so phytos(1)
  // is not touched in that case.
  const fv::farray<float> none;
  const auto& first_params = phytos.size() >= 1 ? phytos(1).phyto_realparams : none;
  full_line("            Minimum cell density (fixed):  ", get(first_params, 37), " kg/m3");
  full_line("            Maximum cell density (fixed):  ", get(first_params, 38), " kg/m3");
  // The loop stops at the smallest of three counts: the number of groups in the control data, the
  // configured groups and the concentration factors. With 4, 3 and 5 of them, groups 1 to 3 are
  // reported. The cast keeps the comparison signed.
  for (int32_t g = 1;
       g <= rc.ctrl.nwq_phy && g <= phytos.size() && g <= static_cast<int32_t>(rc.factor_phy_conc.size());
       ++g)
    group_block(rc, g);
}

}  // namespace ravlenfv_wq::fvwq_report
