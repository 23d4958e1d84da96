// Report sections of oxygen, carbon, silicate, inorganic nitrogen and inorganic phosphorus, with
// the completion of their parameters from the catalogue just before the lines that show them.
#include "libwqm-core/fvwq_report.hpp"

namespace ravlenfv_wq::fvwq_report {
namespace {

using fvwq_cfg_util::int_txt;

// Supplies the label text alone; it converts nothing, so the values printed with it must already
// be in the user's units.
const char* conc_unit(const report_ctx& rc) { return rc.mgl ? "mg/L" : "mmol/m3"; }

}  // namespace

// Completes the gas-exchange choices before printing them. The limits have no catalogue default: a
// missing pair is reported as disabled checking.
bool section_oxygen(report_ctx& rc) {
  auto& oxy = rc.m.oxygen;
  line("    Oxygen:");
  // Choice 0 is the one accepted; the refusal comes before any catalogue access.
  if (rc.p(1) != 0) return rc.fail(-3, "ERROR: invalid dissolved oxygen model specified ");
  line("        Constituent model == O2");

  const auto& v = rc.ctrl.model_library.pelagic_oxygen_model(oxy.pelagic_model_id);
  // The Schmidt model is taken from the catalogue whatever was set, whereas a piston model of 0 or
  // more from the control file is kept and a negative one means not chosen.
  oxy.schmidt_model_id(1) = v.default_intflags(3);
  if (oxy.piston_model_id(1) < 0) oxy.piston_model_id(1) = v.default_intflags(2);
  const auto& pistons = rc.ctrl.model_library.surface_oxygen_piston_model;
  const int32_t piston = oxy.piston_model_id(1);
  // Model numbers run one above the table index, and a number without an entry is printed as
  // digits. With a table bounded 0 to 2, model 3 shows the name at index 2 and model 4 shows 4.
  line("        Oxygen piston model == ", piston - 1 >= pistons.lbound() && piston - 1 <= pistons.ubound()
                                              ? gen_string::trim_right(pistons(piston - 1).name)
                                              : int_txt(piston));
  pair_lines(oxy.pelagic_realparams, 1, 2,
             "        Minimum concentration == ", "        Maximum concentration == ",
             "        Minimum and maximum concentrations not specified - checking disabled", conc_unit(rc));
  // The first number is a fixed position in the class's limit lists, shared by all sections:
  // oxygen uses 1, carbon 2 to 4, silicate 6, nitrogen 7 to 10 and phosphorus 11 and 12. Two
  // sections must not use the same one.
  store_limits(rc, 1, oxy.pelagic_realparams, 1, 2);
  return true;
}

bool section_carbon(report_ctx& rc) {
  const int32_t pc = rc.p(2);
  if (pc < 0) {
    // Only the carbon class (1) requires carbon, so -1 is refused there; in the other classes a
    // negative choice leaves the section out without an error.
    if (pc == -1 && rc.cls == 1) return rc.fail(-3, "ERROR: Carbon model turned off in carbon simulation ");
    return true;
  }
  auto& car = rc.m.carbon;
  auto& a = car.pelagic_realparams;
  line("    Carbon:");
  if (pc == 0)
    line("        Pelagic carbon model == CO2");
  else if (pc == 1)
    line("        Pelagic carbon model == CH4");
  else
    return rc.fail(-3, "ERROR: invalid carbon model specified ");
  // From here on the choice is 0 or 1, and this flag gates the methane slots 11 to 17 as well as
  // the second Schmidt and piston entries.
  const bool ch4 = pc > 0;

  const auto& v = rc.ctrl.model_library.pelagic_carbon_model(car.pelagic_model_id);
  const auto d = [&](int k) { return v.default_params(k); };
  // Schmidt and piston models of both gases come from the catalogue unconditionally, unlike the
  // oxygen piston model, which yields to the control file. Entry 1 is carbon dioxide and entry 2
  // methane.
  car.schmidt_model_id(1) = v.default_intflags(4);
  if (ch4) car.schmidt_model_id(2) = v.default_intflags(6);
  car.piston_model_id(1) = v.default_intflags(3);
  if (ch4) car.piston_model_id(2) = v.default_intflags(5);
  // Positions 2, 3 and 4 take carbon dioxide, pH and methane; the last is left unwritten when
  // methane is not simulated.
  store_limits(rc, 2, a, 1, 2);
  store_limits(rc, 3, a, 4, 5);
  if (ch4) store_limits(rc, 4, a, 11, 12);
  // Ionic strength and partial pressure do not depend on the concentration unit, so no factor is
  // applied.
  fill(a, 7, d(7));
  fill(a, 8, d(8));
  // The value -1 means not given; other codes from the control file are kept.
  if (geti(car.pelagic_intflags, 1) == -1) seti(car.pelagic_intflags, 1, v.default_intflags(1));
  if (geti(car.pelagic_intflags, 2) == -1) seti(car.pelagic_intflags, 2, v.default_intflags(2));
  if (ch4) {
    fill(a, 14, d(14));
    // The oxidation parameters are replaced as a set when one of the three is missing. Slot 16 is
    // an oxygen concentration and so is divided by the oxygen factor, not the carbon one: with a
    // factor of 31.25, 62.5 mmol/m3 becomes 2 mg/L.
    if (any_missing(a, {15, 16, 17})) {
      set(a, 15, d(15));
      set(a, 16, d(16) / rc.f.cO);
      set(a, 17, d(17));
    }
  }

  const char* conc = conc_unit(rc);
  line("        Surface carbon dioxide schmidt model == ", int_txt(car.schmidt_model_id(1)));
  if (ch4) line("        Surface methane schmidt model == ", int_txt(car.schmidt_model_id(2)));
  line("        Surface carbon dioxide piston model == ", int_txt(car.piston_model_id(1)));
  if (ch4) line("        Surface methane piston model == ", int_txt(car.piston_model_id(2)));
  pair_lines(a, 1, 2, "        Pelagic carbon dioxide minimum concentration == ",
             "        Pelagic carbon dioxide maximum concentration == ",
             "        Pelagic carbon dioxide min and max concentrations not specified - checking disabled",
             conc);
  // The unit is left empty because pH has none in either mode.
  pair_lines(a, 4, 5, "        Pelagic pH minimum  == ", "        Pelagic pH maximum  == ",
             "        Pelagic pH min and max not specified - checking disabled", {});
  if (ch4)
    pair_lines(a, 11, 12, "        Pelagic methane minimum concentration == ",
               "        Pelagic methane maximum concentration == ",
               "        Pelagic methane min and max concentrations not specified - checking disabled", conc);
  line("        Carbon dioxide ionic strength (0.0 - 1.0) == ", long_val(get(a, 7)));
  line("        Atmospheric carbon dioxide partial pressure (0.0 - 1.0) == ",
       long_val(get(a, 8), " carbon dioxide mm Hg / 760 mm Hg"));
  const int32_t co2_model = geti(car.pelagic_intflags, 1);
  // Codes other than 1 and 2 print no model line.
  if (co2_model == 1) line("        Carbon dioxide model == ", "HALTAFALL");
  if (co2_model == 2) line("        Carbon dioxide model == ", "BUTLER");
  line("        Alkaliity mode == ", int_txt(geti(car.pelagic_intflags, 2)));
  if (ch4) {
    line("        Atmospheric methane partial pressure (0.0 - 1.0) == ",
         long_val(get(a, 14), " methane mm Hg / 760 mm Hg"));
    line("        Maximum proportion of methane oxidation (0.0 - 1.0) == ", long_val(get(a, 15)));
    line("        Methane oxidation oxygen half saturation concentration == ", short_val(get(a, 16), conc));
    line("        Methane oxidation temperature coefficient == ", long_val(get(a, 17)));
  }
  return true;
}

// Takes nothing from the catalogue: the silicate section checks the choice, stores the limits and
// reports them.
bool section_silica(report_ctx& rc) {
  auto& sil = rc.m.silica;
  line("    Silicate:");
  if (rc.p(3) != 0) return rc.fail(-3, "ERROR: invalid silica constituent model specified ");
  line("        Constituent model == si");
  store_limits(rc, 6, sil.pelagic_realparams, 1, 2);
  pair_lines(sil.pelagic_realparams, 1, 2,
             "        Minimum concentration == ", "        Maximum concentration == ",
             "        Minimum and maximum concentrations not specified - checking disabled", conc_unit(rc));
  // The benthic section reads the same flag to decide whether the silica half-saturation is shown
  // or noted as ignored.
  line(getb(sil.pelagic_boolflags, 1) ? "        Silicate oxygen model == on"
                                      : "        Silicate oxygen model == off");
  return true;
}

// Completes every parameter group before the first value line, because the lines read the same
// array. Choices build on each other: above 0 adds nitrous oxide, above 1 adds nitrite as well.
bool section_nitrogen(report_ctx& rc) {
  auto& nit = rc.m.nitrogen;
  auto& a = nit.pelagic_realparams;
  const int32_t pn = rc.p(4);
  const auto& f = rc.f;
  line("    Inorganic nitrogen:");
  if (pn == 0) line("        Constituent model == ammoniumnitrate");
  if (pn == 1) line("        Constituent model == nitrous oxide");
  if (pn == 2) line("        Constituent model == nitrite");

  const auto& v = rc.ctrl.model_library.pelagic_nitrogen_model(nit.pelagic_model_id);
  const auto d = [&](int k) { return v.default_params(k); };
  // Ammonium and nitrate limits are stored for every choice; positions 9 and 10 are written only
  // when nitrous oxide and nitrite are simulated.
  store_limits(rc, 7, a, 1, 2);
  store_limits(rc, 8, a, 4, 5);
  if (pn > 0) store_limits(rc, 9, a, 22, 23);
  if (pn > 1) store_limits(rc, 10, a, 27, 28);
  // All or nothing: if one slot of the group is missing, every slot takes its catalogue value.
  // With slots 7 and 9 given and 8 missing, all three are overwritten.
  auto fill_group = [&](std::initializer_list<int> slots, std::initializer_list<float> values) {
    if (!any_missing(a, slots)) return;
    auto val = values.begin();
    // Values are matched to slots by order and read without a length check, so both lists must
    // have the same length.
    for (int s : slots) set(a, s, *val++);
  };
  // The oxygen half-saturations in slots 8, 11 and 17 are divided by the oxygen factor; the rates
  // and temperature coefficients beside them are the same in both unit modes.
  fill_group({7, 8, 9}, {d(7), d(8) / f.cO, d(9)});
  fill_group({10, 11, 12}, {d(10), d(11) / f.cO, d(12)});
  fill_group({13, 14, 15}, {d(13) / f.cN, d(14) / f.cN, d(15) / f.cN});
  fill_group({16, 17}, {d(16), d(17) / f.cO});
  // Three kinds of quantity in one group: a concentration in rain (concentration factor), a
  // deposition per area (mass factor) and a proportion (no factor).
  fill_group({18, 19, 20}, {d(18) / f.cN, d(19) / f.mN, d(20)});
  const bool o2 = getb(nit.pelagic_boolflags, 5);
  // The form of the denitrification oxygen term matters only when the oxygen flag is on, so its
  // default is filled only then; a negative code means not given.
  if (o2 && geti(nit.pelagic_intflags, 2) < 0) seti(nit.pelagic_intflags, 2, v.default_intflags(2));
  if (pn > 0) {
    nit.schmidt_model_id(1) = v.default_intflags(3);
    // A piston model from the control file is kept when it is 0 or more, while the Schmidt model
    // above is overwritten.
    if (nit.piston_model_id(1) < 0) nit.piston_model_id(1) = v.default_intflags(4);
    // The atmospheric nitrous-oxide concentration is in ppm in both unit modes.
    fill_group({25, 26}, {d(25), d(26)});
  }
  // Only the first two slots are oxygen concentrations and need converting; the three rates are
  // taken as they stand.
  if (pn > 1) fill_group({30, 31, 32, 33, 34}, {d(30) / f.cO, d(31) / f.cO, d(32), d(33), d(34)});

  const char* conc = conc_unit(rc);
  pair_lines(a, 1, 2,
             "        Minimum ammonium concentration == ", "        Maximum ammonium concentration == ",
             "        Minimum and maximum ammonium concentrations not specified - checking disabled", conc);
  pair_lines(a, 4, 5,
             "        Minimum nitrate concentration == ", "        Maximum nitrate concentration == ",
             "        Minimum and maximum nitrate concentrations not specified - checking disabled", conc);
  if (pn > 0)
    pair_lines(
        a, 22, 23,
        "        Minimum nitrous oxide concentration == ", "        Maximum nitrous oxide concentration == ",
        "        Minimum and maximum nitrous oxide concentrations not specified - checking disabled", conc);
  if (pn > 1)
    pair_lines(a, 27, 28,
               "        Minimum nitrite concentration == ", "        Maximum nitrite concentration == ",
               "        Minimum and maximum nitrite concentrations not specified - checking disabled", conc);

  const char* flux = rc.mgl ? "mg/m2/d" : "mmol/m2/d";
  const char* srate = rc.mgl ? "/d/mg/mg" : "/d/mmol/mmol";
  line("        Nitrification rate at 20oC with no influence of oxygen == ", short_val(get(a, 7), "/d"));
  // With the oxygen flag off nitrification gets a line saying the half-saturation is ignored,
  // whereas the denitrification line further down is simply left out.
  if (o2)
    line("        Nitrification oxygen half saturation concentration == ", short_val(get(a, 8), conc));
  else
    line("        Nitrification oxygen half saturation concentration is ignored");
  line("        Nitrification temperature coefficient == ", short_val(get(a, 9)));
  line("        Denitrification rate at 20oC with no influence of oxygen or nitrate == ",
       short_val(get(a, 10), "/d"));
  if (o2)
    line("        Denitrification oxygen half saturation concentration == ", short_val(get(a, 11), conc));
  line("        Denitrification temperature coefficient == ", short_val(get(a, 12)));
  line("        Anammox rate with no influence of ammonium or nitrate == ", short_val(get(a, 13), srate));
  line("        Anammox ammonium half saturation concentration == ", short_val(get(a, 14), conc));
  line("        Anammox nitrate half saturation concentration == ", short_val(get(a, 15), conc));
  line("        DRNA rate with no influence of oxygen == ", short_val(get(a, 16), "/d"));
  line("        DRNA oxygen half saturation concentration == ", short_val(get(a, 17), conc));
  line("        Inorganic nitrogen concentraion in precipitation == ", short_val(get(a, 18), conc));
  line("        Inorganic nitrogen dry atmospheric deposition rate == ", short_val(get(a, 19), flux));
  line("        Proportion of dry and precipitation nitrogen that is nitrate == ", short_val(get(a, 20)));
  // The ammonium share is not stored but derived as the remainder: a nitrate proportion of 0.25
  // prints 0.75 here.
  line("        Proportion of dry and precipitation nitrogen that is ammonium == ",
       short_val(1.0f - get(a, 20)));
  if (o2) {
    line("        Nitrogen oxygen model == on");
    // Code 1 is Michaelis-Menten; any other code is reported as exponential.
    line(geti(nit.pelagic_intflags, 2) == 1 ? "        Denitrification oxygen model = michaelis menten"
                                            : "        Denitrification oxygen model = exponential");
  }
  if (pn > 0) {
    line("        Surface nitrous oxide schmidt model == ", int_txt(nit.schmidt_model_id(1)));
    line("        Surface nitrous oxide piston model == ", int_txt(nit.piston_model_id(1)));
    line("        Maximum denitrification rate of nitrous oxide == ", short_val(get(a, 25), srate));
    line("        Atmospheric nitrous oxide concentration == ", short_val(get(a, 26), "ppm"));
  }
  if (pn > 1) {
    line("        Deammonification oxygen half saturation concentration == ", short_val(get(a, 30), conc));
    line("        Nitritation and nitrousation oxygen half saturation concentration == ",
         short_val(get(a, 31), conc));
    line("        Maximum nitritation rate == ", short_val(get(a, 32), srate));
    line("        Maximum ammonium oxidation rate == ", short_val(get(a, 33), srate));
    line("        Maximum deammonification rate == ", short_val(get(a, 34), srate));
  }
  return true;
}

bool section_phosphorus(report_ctx& rc) {
  auto& phs = rc.m.phosphorus;
  auto& a = phs.pelagic_realparams;
  const int32_t pp = rc.p(5);
  // A reference into the configuration, so the assignment further down changes the isotherm choice
  // for everything that reads it later.
  auto& padsmod = rc.ctrl.wq_model_ids.padsmod;
  line("    Inorganic phosphorus:");
  if (pp == 0)
    line("        Constituent model == frp");
  else if (pp == 1)
    line("        Constituent model == frpads");
  else
    return rc.fail(-3, "Invalid phosphorus model specified ");
  // True for choice 1 alone, as others have been refused; it gates the adsorbed limits, the
  // isotherm parameters and their lines.
  const bool ads = pp > 0;

  const auto& v = rc.ctrl.model_library.pelagic_phosphorus_model(phs.pelagic_model_id);
  const auto d = [&](int k) { return v.default_params(k); };
  store_limits(rc, 11, a, 1, 2);
  if (ads) store_limits(rc, 12, a, 6, 7);
  // Rain concentration and dry deposition are completed with or without adsorption, each with its
  // own factor, although the deposition line is printed only with adsorption.
  fill(a, 4, d(4) / rc.f.cP);
  fill(a, 5, d(5) / rc.f.mP);
  // Has to be copied before the branches below, which turn 0 into 1.
  const int32_t chosen = padsmod;  // the lines show the choice of the control file
  if (ads) {
    // The linear isotherm needs one ratio in slot 9; the quadratic one needs a ratio and a maximum
    // in slots 10 and 11, which are replaced together when either is missing.
    if (padsmod == 1) {
      fill(a, 9, d(9));
    } else if (padsmod == 2) {
      if (any_missing(a, {10, 11})) {
        set(a, 10, d(10));
        set(a, 11, d(11));
      }
    } else if (padsmod == 0) {
      // No ADSORPTION command: the linear isotherm with its default ratio.
      fill(a, 9, d(9));
      // Written back so that later readers find an explicit linear choice; the saved copy still
      // holds 0 and selects the last adsorption line below.
      padsmod = 1;
    }
    fill(a, 12, d(12));
  }

  const char* conc = conc_unit(rc);
  pair_lines(a, 1, 2, "        Minimum FRP concentration == ", "        Maximum FRP concentration == ",
             "        Minimum and maximum FRP concentrations not specified - checking disabled", conc);
  if (ads)
    pair_lines(
        a, 6, 7,
        "        Minimum adsorbed FRP concentration == ", "        Maximum adsorbed FRP concentration == ",
        "        Minimum and maximum adsorbed FRP concentrations not specified - checking disabled", conc);
  line("        FRP inorganic concentration in precipitation == ", short_val(get(a, 4), conc));
  if (ads) {
    line("        FRP inorganic atmospheric dry deposition rate == ",
         short_val(get(a, 5), rc.mgl ? "mg/m2/d" : "mmol/m2/d"));
    // Tests the saved choice, so a defaulted isotherm gets its own wording: padsmod 0 on entry is
    // 1 by now, yet the branch for 0 is taken, and both print the ratio of slot 9.
    if (chosen == 1) {
      line("        FRP linear model adsorption ratio == ", short_val(get(a, 9)));
    } else if (chosen == 2) {
      line("        FRP quadratic model adsorption ratio == ", short_val(get(a, 10)));
      line("        FRP adsorption max == ", short_val(get(a, 11)));
    } else if (chosen == 0) {
      line("        FRP linear adsorption ratio == ", short_val(get(a, 9)));
    }
  }
  return true;
}

}  // namespace ravlenfv_wq::fvwq_report
