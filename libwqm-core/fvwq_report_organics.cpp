// Report section of organic matter, with the completion of its parameters from the catalogue.
#include "libwqm-core/fvwq_report.hpp"

namespace ravlenfv_wq::fvwq_report {

// Settles the choice of organic matter model first, because that choice decides which parameters
// are completed and shown afterwards. It then walks through limits, denitrification, hydrolysis,
// mineralisation, light attenuation, settling and photolysis. In each step the catalogue value
// goes into the parameter array before the line that reads it back, so the report shows what the
// array holds. Options and flags are written back into the configuration held by rc, so a call
// changes the model as well as printing it. A failed check ends the section early, with the lines
// and changes made up to then left in place.
bool section_organics(report_ctx& rc) {
  auto& org = rc.m.organics;
  auto& a = org.pelagic_realparams;
  auto& ids = rc.ctrl.wq_model_ids;
  const auto& f = rc.f;
  line("    Organics:");

  // This is a reference into the control data, so the zero assigned below for a negative id is
  // stored there too.
  int32_t& pm = ids.pelagic(6);
  if (pm <= 0) {
    pm = 0;
    setb(org.pelagic_boolflags, 2, false);
    setb(org.pelagic_boolflags, 3, false);
    line("        Constituent model == labile");
  } else if (pm == 1) {
    setb(org.pelagic_boolflags, 2, true);
    setb(org.pelagic_boolflags, 3, false);
    line("        Constituent model == refractory");
  } else if (pm == 2) {
    setb(org.pelagic_boolflags, 2, true);
    setb(org.pelagic_boolflags, 3, true);
    line("        Constituent model == refractory (with photolysis)");
  } else {
    return rc.fail(-3, "ERROR: invalid organic model specified");
  }
  // Read after the id has been normalised, so it is true for models 1 and 2 only. It gates the
  // refractory parts below.
  const bool ref = pm > 0;
  // These texts only name the unit. The numbers are brought to it by the factors in f where a
  // default is completed.
  const char* conc = rc.mgl ? "mg/L" : "mmol/m3";
  const char* rate = rc.mgl ? "mg/L/d" : "mmol/m3/d";
  const char* atten = rc.mgl ? "1/((mg C/L)*m)" : "1/((mmol C/m3)*m)";

  // lo and hi are slots of the parameter array, while pos is the position under which store_limits
  // receives the pair.
  struct pair_text {
    int lo, hi, pos;
    const char* what;
  };
  static constexpr pair_text pairs[] = {
      {1, 2, 13, "dissolved organic carbon"},
      {4, 5, 14, "particulate organic carbon"},
      {7, 8, 15, "dissolved organic nitrogen"},
      {10, 11, 16, "particulate organic nitrogen"},
      {13, 14, 17, "dissolved organic phosphorus"},
      {16, 17, 18, "particulate organic phosphorus"},
      {48, 49, 19, "dissolved refractory organic carbon"},
      {51, 52, 20, "dissolved refractory organic nitrogen"},
      {54, 55, 21, "dissolved refractory organic phosphorus"},
      {57, 58, 22, "coarse organic matter"},
  };
  for (const auto& pt : pairs) {
    // Positions from 19 up are the refractory pools, so the labile model skips the last four rows.
    // The test relies on the numbering: a row for a labile pool has to keep its position below 19.
    if (pt.pos >= 19 && !ref) continue;
    const std::string w = pt.what;
    pair_lines(a, pt.lo, pt.hi,
               "        Minimum " + w + " concentration == ", "        Maximum " + w + " concentration == ",
               "        Minimum and maximum " + w + " concentrations not specified - checking disabled",
               conc);
    store_limits(rc, pt.pos, a, pt.lo, pt.hi);
  }

  const auto& v = rc.ctrl.model_library.pelagic_organics_model(org.pelagic_model_id);
  // Returns the catalogue value unconverted. Each use below applies the factor that suits the
  // quantity.
  const auto d = [&](int k) { return v.default_params(k); };
  // A value of -1 stands for a choice left open. The catalogue's choice is stored in its place, so
  // the report and the stored flag agree.
  if (geti(org.pelagic_intflags, 1) == -1) seti(org.pelagic_intflags, 1, v.default_intflags(1));
  const int32_t denit = geti(org.pelagic_intflags, 1);
  // Model 2 is refused before any of its parameters are completed.
  if (denit == 2)
    return rc.fail(
        -3,
        "ERROR: Organic matter denitrification model == advanced is not yet supported. Use \"off\" or "
        "\"simple\" ");
  if (denit == 0 || denit == 1) {
    line("        Organic matter denitrification model == ", denit == 0 ? "off" : "simple");
    // The model line is already written at this point, so the report names the chosen model before
    // this check can end the section.
    if (rc.p(4) > 0)
      return rc.fail(
          -3,
          "ERROR: inorganic nitrogen model must be set to ammoniumnitrate, or use \"advanced\" organic "
          "denitrification model ");
  }
  if (geti(org.pelagic_intflags, 6) == -1) seti(org.pelagic_intflags, 6, v.default_intflags(6));
  const int32_t settling = geti(org.pelagic_intflags, 6);
  static constexpr const char* settling_names[] = {"off", "constant", "thermal", "stokes"};
  // The range test keeps the index inside the four names. A value outside it prints no line here,
  // and none in settling_lines either.
  if (settling >= 0 && settling <= 3)
    line("        Organic matter settling model == ", settling_names[settling]);

  for (int k : {19, 20, 21}) fill(a, k, d(k));
  // A concentration is divided by its factor: a default of 4 with a factor of 2 is completed as 2.
  // The rates and the temperature coefficient around it go in without conversion.
  fill(a, 23, d(23) / f.cO);
  fill(a, 24, d(24));
  // The flag selects the wording of the oxygen lines only. Slot 23 is completed whether or not it
  // is set.
  const bool o2 = getb(org.pelagic_boolflags, 4);
  line("        Particulate organic carbon hydrolysis rate at 20oC with no influence of oxygen == ",
       short_val(get(a, 19), rate));
  line("        Particulate organic nitrogen hydrolysis rate at 20oC with no influence of oxygen == ",
       short_val(get(a, 20), rate));
  line("        Particulate organic phosphorus hydrolysis rate at 20oC with no influence of oxygen == ",
       short_val(get(a, 21), rate));
  if (o2)
    line("        Particulate organic matter hydrolysis oxygen half saturation concentration == ",
         short_val(get(a, 23), conc));
  else
    line("        Particulate organic matter hydrolysis oxygen half saturation concentration is ignored");
  line("        Particulate organic matter hydrolysis temperature coefficient == ", short_val(get(a, 24)));
  if (ref) {
    for (int k : {60, 61, 62}) fill(a, k, d(k));
    line("        Coarse refractory matter breakdown rate at 20oC with no influence of oxygen == ",
         short_val(get(a, 60), rate));
    // The coarse refractory pool has no oxygen constant of its own and shows slot 23 again.
    if (o2)
      line("        Coarse refractory organic matter hydrolysis oxygen half saturation concentration == ",
           short_val(get(a, 23), conc));
    else
      line(
          "        Coarse refractory organic matter hydrolysis oxygen half saturation concentration is "
          "ignored");
    line("        Fraction of coarse refractory matter as nitrogen == ", short_val(get(a, 61)));
    line("        Fraction of coarse refractory matter as phosphorus == ", short_val(get(a, 62)));
  }
  // Slot 29 is an oxygen half-saturation, given in the oxygen unit of the control file.
  for (int k : {28, 30, 31}) fill(a, k, d(k));
  fill(a, 29, d(29) / f.cO);
  line("        Dissolved organic matter mineralisation rate at 20oC with no influence of oxygen == ",
       short_val(get(a, 28), rate));
  line("        Dissolved organic matter mineralisation oxygen half saturation concentration == ",
       short_val(get(a, 29), conc));
  line("        Dissolved organic matter mineralisation temperature coefficient == ", short_val(get(a, 30)));
  line(
      "        Factor applied to weight the anaerobic component of dissolved organic matter mineralisation "
      "== ",
      short_val(get(a, 31)));
  if (ref) {
    fill(a, 63, d(63));
    line(
        "        Dissolved refractory organic matter mineralisation rate at 20oC with no influence of oxygen "
        "== ",
        short_val(get(a, 63), rate));
  }
  // With denitrification off, slot 32 is neither completed nor shown.
  if (denit > 0) {
    fill(a, 32, d(32) / f.cN);
    line("        Dissolved organic matter nitrification nitrate half saturation concentration == ",
         short_val(get(a, 32), conc));
  }
  if (denit > 1) {
    for (int k : {33, 34, 35}) fill(a, k, d(k) / f.cO);
    fill(a, 42, d(42) / f.cN);
    fill(a, 43, d(43) / f.cN2O);
    fill(a, 44, d(44) / f.cN);
    line("        Dissolved organic matter denitratation oxygen half saturation concentration == ",
         short_val(get(a, 33), conc));
    line("        Dissolved organic matter denitritation oxygen half saturation concentration == ",
         short_val(get(a, 34), conc));
    line("        Dissolved organic matter denitrousation oxygen half saturation concentration == ",
         short_val(get(a, 35), conc));
    line("        Dissolved organic matter denitritation no2 limit concentration == ",
         short_val(get(a, 42), conc));
    line("        Dissolved organic matter denitrousation n2o limit concentration == ",
         short_val(get(a, 43), conc));
    line("        Particulate organic matter denitritation no2 half saturation concentration == ",
         short_val(get(a, 44), conc));
  }
  // An attenuation coefficient is per unit of concentration, so it is multiplied where a
  // concentration would be divided. With a factor of 12, a default of 0.01 becomes 0.12 and a
  // concentration of 6 becomes 0.5. Their product stays 0.06 either way.
  fill(a, 36, d(36) * f.cC);
  fill(a, 37, d(37) * f.cC);
  line("        Particulate organic matter self shading light attenuation coefficient == ",
       short_val(get(a, 36), atten));
  line("        Dissolved organic matter self shading light attenuation coefficient == ",
       short_val(get(a, 37), atten));
  if (ref) {
    fill(a, 66, d(66) * f.cC);
    fill(a, 67, d(67));
    line("        Particulate refractory organic matter self shading light attenuation coefficient == ",
         short_val(get(a, 66), atten));
    line("        CDOM multiplier == ", short_val(get(a, 67), atten));
  }

  // The velocity slot is completed for every settling model, but diameter and density only for
  // stokes, the one model whose lines read them.
  fill(a, 38, d(38));
  if (settling == 3) {
    fill(a, 39, d(39));
    fill(a, 40, d(40));
  }
  // Slots 68, 69 and 70 are the refractory counterparts of 38, 39 and 40, under the same
  // conditions.
  if (ref) {
    fill(a, 68, d(68));
    if (settling == 3) {
      fill(a, 69, d(69));
      fill(a, 70, d(70));
    }
  }
  // Serves both pools through their slot numbers and reads the array only, so it has to run after
  // the completion above. The pool text carries its own trailing blank, since it is joined
  // directly to the next word.
  auto settling_lines = [&](const char* pool, int velocity, int diameter, int density) {
    const std::string p = std::string("        Particulate ") + pool + "organic matter ";
    switch (settling) {
      case 0:
        line(p + "settling velocity == ", "off");
        break;
      case 1:
        line(p + "constant settling velocity == ", short_val(get(a, velocity), "m/s"));
        break;
      case 2:
        line(p + "base settling velocity == ", short_val(get(a, velocity), "m/s"));
        break;
      case 3:
        line("        Particulate organic matter stokes diameter == ", short_val(get(a, diameter), "m"));
        line("        Particulate organic matter dry density == ", short_val(get(a, density), "kg/m3"));
        break;
      default:
        break;
    }
  };
  settling_lines("", 38, 39, 40);
  if (ref) {
    settling_lines("refractory ", 68, 69, 70);
    // Slot 64 is not completed from the catalogue in this section. Its mere presence switches
    // photolysis on, and this result replaces the value that the model choice gave flag 3 at the
    // top.
    const bool photolysis = fvwq_cfg_util::given(get(a, 64));
    setb(org.pelagic_boolflags, 3, photolysis);
    if (photolysis) {
      line("        Dissolved refractory organic matter photolysis == on");
      line("        Fraction of dissolved refractory carbon photolysis to dissolved organics == ",
           short_val(get(a, 64)));
      // The two fractions add up to one, so only the first is stored: 0.25 in slot 64 shows 0.75
      // here.
      line("        Fraction of dissolved refractory carbon photolysis to dissolved inorganics == ",
           short_val(1.0f - get(a, 64)));
    } else {
      line("        Dissolved refractory organic matter photolysis == off");
    }
  }
  return true;
}

}  // namespace ravlenfv_wq::fvwq_report
