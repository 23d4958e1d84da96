// Equilibrium solver: the update of one cell.  The cell's concentrations become component totals
// and start activities, a speciation (and, with pure phases, a batch reaction) is solved, and the
// result is written back with the derived values.
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_gcsolver.hpp"

namespace bgm_gcsolver {

namespace {

constexpr double ln10 = 2.302585092994046;
/// Start-value passes before the refinement gives up and leaves the rest to the Newton solve.
constexpr int32_t max_refine_passes = 100;

std::string trim(std::string_view s) { return gen_string::trim_right(s); }

// Returns null for an entry without a master species, so callers test the pointer before using it.
gcspecies* master_of(int32_t entry) {
  const int32_t m = allcomponents(entry).master;
  return m > 0 ? &allspecies(m) : nullptr;
}

/// mol per unit of the cell's concentration.  Pure phases use the same unit as the components
/// (a phase has no molar weight of its own, so a mass concentration counts as mmol there).
double divisor(int32_t concmode, const gcunknowns& e) {
  // setcomponenttotalconc divides by this and updatewqarray multiplies by it, so both must be
  // given the same mode. In mode 2 a value of 250 becomes 0.00025; in mode 1 a molar weight of 40
  // turns 80 into 0.002.
  switch (concmode) {
    case 0:
      return 1000.0;
    case 1:
      return e.comptype == 1 || e.molweight <= 0.0 ? 1000.0 : 1000.0 * e.molweight;
    case 2:
      return 1000000.0;
    default:
      std::printf(" setComponentTotalConc:  concentration mode %d is not one of 0, 1 or 2\n", concmode);
      bgm_core::bgm_stop("setComponentTotalConc:  unknown concentration mode");
  }
}

[[noreturn]] void stop_numbering(const char* what) {
  std::printf(" %s:  equation numbering does not match the variable list\n", what);
  bgm_core::bgm_stop(std::string(what) + ":  inconsistent equilibrium set-up");
}

/// Raises the start activities of the listed components until each balance is within a factor of
/// 1.5 of its total, so that the Newton solve starts near the answer.
void refine_start_values(const fv::farray<int32_t>& list, int32_t nlist, bool report) {
  bool fail = false;
  for (int32_t pass = 1;; ++pass) {
    // From this pass on, a sum that is merely too low is accepted, and only sums more than 1.5
    // times the total are still corrected.
    if (pass == 10) {
      fail = true;
      if (report)
        std::printf("%s\n",
                    fortran_io::write_list({std::string("Did not converge in set iteration"), 10}).c_str());
    }
    if (pass > max_refine_passes) return;
    // The sums compared below must reflect the activities changed in the previous pass.
    updatespeciesmoles();
    molebalancesums();
    bool again = false;
    for (int32_t j = 1; j <= nlist; ++j) {
      gcunknowns& e = allcomponents(list(j));
      // The list also holds entries such as the ionic strength, which have no mole balance to
      // match here.
      if (e.comptype != 2) continue;
      gcspecies* m = master_of(list(j));
      if (!m) continue;
      // Traces, negative ones included, count as absent, and the changed total stays in the
      // component for the later solve.
      if (std::abs(e.total) < 1e-30) e.total = 0.0;
      const double t = e.total, v = e.value;
      // A zero sum cannot be used in the ratio t / v, so the activity is raised by five decades
      // and tried again. The floor of -30 for an absent component needs no further pass.
      if (v == 0.0) {
        if (t == 0.0)
          m->logactivity = -30.0;
        else {
          m->logactivity += 5.0;
          again = true;
        }
      } else if (fail && 1.5 * std::abs(t) > std::abs(v)) {
      } else if (std::abs(v) > 1.5 * std::abs(t) || std::abs(v) < 1e-5 * std::abs(t)) {
        // The logarithm needs a positive total; a component without one goes straight to the
        // floor.
        if (t <= 0.0)
          m->logactivity = -30.0;
        else {
          // Sums that are too high get the full correction: v = 4e-3 against t = 1e-3 lowers the
          // activity by 0.6 decades. Sums that are far too low are damped: v = 1e-10 is seven
          // decades short but moves only 2.1, which limits overshoot where species depend steeply
          // on the activity.
          const double w = std::abs(v) < 1e-5 * std::abs(t) ? 0.3 : 1.0;
          m->logactivity += w * std::log10(std::abs(t / v));
          again = true;
        }
      }
    }
    if (!again) return;
  }
}

// A positive code is a species index, -1 to -5 ask for the saturation index of the phase with that
// equation number, -998 is the non-convergence flag and -999 the CO2 pressure. After a failure
// only the flag changes, so the other entries keep their previous values.
void set_derived(bool success) {
  for (int32_t i = 1; i <= ngcderivedvars; ++i) {
    const int32_t code = derivedgclist(i);
    if (!success) {
      if (code == -998) derivedgcvals(i) = 1.0;
      continue;
    }
    if (code > 0)
      derivedgcvals(i) = allspecies(code).moles;
    else if (code >= -5 && code <= -1)
      derivedgcvals(i) = calcsiforpp(-code);
    else if (code == -998)
      derivedgcvals(i) = 0.0;
    else if (code == -999)
      derivedgcvals(i) = calcpco2(celltemp, cellsal);
  }
}

/// Speciation list, totals, start values and activity coefficients of one cell.
void prepare_speciation(const fv::farray<double>& dissconcs, const fv::farray<double>& partconcs,
                        int32_t concmode, int32_t n, fv::farray<int32_t>& list, bool keep_charge,
                        bool report) {
  // The order matters: the totals feed the first ionic strength, which feeds the activity
  // coefficients used while refining. The refined speciation then gives a better ionic strength,
  // and the coefficients are renewed from it. celltemp must be set before the call.
  solvewithpp = false;
  seteqindiciesforspeciation(n, list);
  neqleqs = n - 1;
  nopteqs = 1;
  ninqeqs = 0;
  setcomponenttotalconc(dissconcs, partconcs, concmode);
  allcomponents(ionstrength).total = initialionicstrength();
  // The charge imbalance stored by initialisegcproperties becomes the total that the hydrogen ion
  // equation has to reproduce.
  if (keep_charge) allcomponents(hydrogenion).total = dissconcs(chargebalcol);
  updatelogk(celltemp);
  updategammas(allcomponents(ionstrength).total);
  refine_start_values(list, n, report);
  allcomponents(ionstrength).total = updateionicstrength();
  updategammas(allcomponents(ionstrength).total);
}

}  // namespace

void setcomponenttotalconc(const fv::farray<double>& dissolvedconcs, const fv::farray<double>& particleconcs,
                           int32_t concmode) {
  for (int32_t i = 1; i <= ncomponents; ++i) {
    gcunknowns& e = allcomponents(i);
    gcspecies* m = master_of(i);
    switch (e.comptype) {
      case 1:
        // Phases are balanced in natural logarithms, hence the factor ln10 on the constant.
        e.total = ln10 * e.ppdata->logk;
        e.ppdata->moles = std::max(0.0, particleconcs(e.wqindex) / divisor(concmode, e));
        break;
      case 2:
        e.total = std::max(0.0, dissolvedconcs(e.wqindex) / divisor(concmode, e));
        // The start value treats the whole total as free master species with activity coefficient
        // 1: a total of 0.001 gives -3. Zero has no logarithm and gets the floor of -30.
        if (m) m->logactivity = e.total > 0.0 ? std::log10(e.total) : -30.0;
        break;
      case 4:
        if (m) {
          // This column holds a negative decimal logarithm, so 7.5 gives an activity of 10^-7.5,
          // about 3.2e-8.
          m->logactivity = -dissolvedconcs(e.wqindex);
          m->moles = std::pow(10.0, m->logactivity);
          e.total = m->moles;
        }
        break;
      case 5:
        e.total = 0.0;
        if (m) m->moles = waq / molwgth2o;
        break;
      case 6:
        e.total = waq / molwgth2o;
        break;
      case 7:
        if (m) m->logactivity = -8.0;
        break;
      default:
        break;
    }
  }
}

void updatelogk(double temp) {
  // van 't Hoff with the enthalpy in kJ/mol: 1/298.15 and ln 10 times R [kJ mol-1 K-1].
  auto corrected = [temp](double logk25, double dh) {
    // An enthalpy the database does not give (-9999) means no temperature dependence.
    if (dh == -9999.0) return logk25;
    // At 25 degrees the correction vanishes. With an enthalpy of 50 and 20 degrees it is 50 *
    // (-5.72e-5) / 0.01914, so the constant drops by about 0.15.
    return logk25 + dh * (0.0033540164346805303 - 1.0 / (temp + 273.15)) / 0.019144383238680392;
  };
  // Each call starts from the 25 degree value, so repeated updates do not accumulate.
  for (int32_t k = 1; k <= nspecies; ++k)
    allspecies(k).logk = corrected(allspecies(k).logkat25, allspecies(k).deltah);
  for (int32_t i = 1; i <= ncomponents; ++i) {
    gcunknowns& e = allcomponents(i);
    if (e.comptype == 1) e.ppdata->logk = corrected(e.ppdata->logkat25, e.ppdata->deltah);
  }
}

// Half the sum of concentration times charge squared, taking each total as its master species
// because no speciation exists yet. Two ions of charge +1 and -1 at 0.5 each give 0.5. The lower
// bound keeps the result positive for a cell without ions.
double initialionicstrength() {
  double s = 0.0;
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    const gcspecies* m = master_of(i);
    if ((e.comptype == 2 || e.comptype == 4) && m) s += e.total / waq * double(m->charge) * double(m->charge);
  }
  return std::max(0.5 * s, 1e-8);
}

// Numbers the mole balances first, then ionic strength, water activity and, with free pH, the
// hydrogen ion. Everything else keeps equation 0, phases included. The count must equal
// ncomps2process, which is nmbeqs + 2 with fixed pH and nmbeqs + 3 otherwise.
void seteqindiciesforspeciation(int32_t ncomps2process, fv::farray<int32_t>& componentlist) {
  componentlist.allocate(ncomps2process);
  int32_t at = 0;
  auto take = [&](int32_t i) {
    allcomponents(i).eqindex = ++at;
    // Tested before the store, so a surplus entry stops the run instead of writing past the list.
    if (at > ncomps2process) stop_numbering("SetEqIndiciesForSpeciation");
    componentlist(at) = i;
  };
  for (int32_t i = 1; i <= ncomponents; ++i) {
    allcomponents(i).eqindex = 0;
    if (allcomponents(i).comptype == 2) take(i);
  }
  take(ionstrength);
  take(activitywater);
  if (!phisfixed) take(hydrogenion);
  if (at != ncomps2process) stop_numbering("SetEqIndiciesForSpeciation");
}

// Equation numbers and list order differ here: phases are numbered first but listed last. With two
// phases and three balances, the phases get 1-2, the balances 3-5 and the five fixed entries 6-10,
// while the list begins with the balances.
void seteqindiciesforbatchrxn(int32_t ncomps2process, fv::farray<int32_t>& componentlist) {
  int32_t b = 0;
  for (int32_t i = 1; i <= ncomponents; ++i) allcomponents(i).eqindex = 0;
  for (int32_t i = 1; i <= ncomponents; ++i)
    if (allcomponents(i).comptype == 1) allcomponents(i).eqindex = ++b;
  std::vector<int32_t> list;
  for (int32_t i = 1; i <= ncomponents; ++i)
    if (allcomponents(i).comptype == 2) {
      allcomponents(i).eqindex = ++b;
      list.push_back(i);
    }
  ++b;
  const int32_t fixed[5] = {ionstrength, activitywater, hydrogenion, masshydrogen, masswater};
  for (int32_t j = 0; j < 5; ++j) {
    allcomponents(fixed[j]).eqindex = b + j;
    list.push_back(fixed[j]);
  }
  for (int32_t i = 1; i <= ncomponents; ++i)
    if (allcomponents(i).comptype == 1) list.push_back(i);
  const int32_t len = static_cast<int32_t>(list.size());
  // b is the number of the first fixed entry, so b + 4 is the last equation; it, the list length
  // and the caller's count must agree.
  if (b + 4 != ncomps2process || len != ncomps2process) {
    std::printf("%s\n", fortran_io::write_list({std::string("Problem setting eqIndex for Batch Rxn:"), b + 4,
                                                ncomps2process, len})
                            .c_str());
    stop_numbering("SetEqIndiciesForBatchRxn");
  }
  componentlist.allocate(len);
  for (int32_t j = 1; j <= len; ++j) componentlist(j) = list[size_t(j - 1)];
}

// Reverses setcomponenttotalconc: phases return their moles, balances their totals, and the
// logarithmic entries their negated activity. Components without a column are skipped.
void updatewqarray(fv::farray<double>& dissolvedconcs, fv::farray<double>& particleconcs, int32_t concmode) {
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    if (e.wqindex <= 0) continue;
    const gcspecies* m = master_of(i);
    if (e.comptype == 1)
      particleconcs(e.wqindex) = e.ppdata->moles * divisor(concmode, e);
    else if (e.comptype == 2)
      dissolvedconcs(e.wqindex) = e.total * divisor(concmode, e);
    else if ((e.comptype == 4 || e.comptype == 7) && m)
      dissolvedconcs(e.wqindex) = -m->logactivity;
  }
}

double calcpco2(double temp, double salinity) {
  double co2 = 0.0, h2co3 = 0.0;
  for (int32_t k = 1; k <= nspecies; ++k) {
    const std::string nm = trim(allspecies(k).name);
    if (nm == "CO2") co2 = allspecies(k).moles;
    if (nm == "H2CO3") h2co3 = allspecies(k).moles;
  }
  // Solubility of CO2 in sea water (Weiss 1974) [mol kg-1 atm-1].
  const double tk = temp + 273.15, t100 = tk / 100.0;
  // At 20 degrees and salinity 0 this is about 0.039, so a CO2 sum of 1e-5 gives a pressure near
  // 2.6e-4.
  const double k0 = std::exp(-58.0931 + 90.5069 * (100.0 / tk) + 22.294 * std::log(t100) +
                             salinity * (0.027766 - 0.025888 * t100 + 0.0050578 * t100 * t100));
  return (co2 + h2co3) / k0;
}

// The argument is an equation number, not a component position as in calciapforpp. Both terms are
// natural logarithms: a log10 product of -8 against a constant of -8.5 gives 0.5, a supersaturated
// phase. Phases are numbered only for the batch reaction, so after a plain speciation the result
// is -999.
double calcsiforpp(int32_t pichmindex) {
  double si = -999.0;
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    if (e.comptype == 1 && e.eqindex == pichmindex) si = (e.value - e.total) / ln10;
  }
  return si;
}

double calciapforpp(int32_t pichmindex) {
  if (pichmindex < 1 || pichmindex > ncomponents || allcomponents(pichmindex).comptype != 1) return -999.0;
  return allcomponents(pichmindex).value / ln10;  // log10 of the ion-activity product
}

void initialisegcproperties(fv::farray<double>& dissconcs, fv::farray<double>& partconcs, int32_t concmode,
                            const double* intemp) {
  std::printf("%s\n",
              fortran_io::write("(11x,a)", {std::string("Initialise geochemical properties...")}).c_str());
  celltemp = intemp ? *intemp : 20.0;
  const int32_t n = nmbeqs + 2;
  phisfixed = true;
  fv::farray<int32_t> list;
  prepare_speciation(dissconcs, partconcs, concmode, n, list, false, true);
  bool failed = false;
  solveequilibriumreactions(list, n, failed);
  updatewqarray(dissconcs, partconcs, concmode);
  // With the pH held, the charge balance need not close. Its remainder is kept in its own column,
  // after updatewqarray so that it is not overwritten, and updateequilibration later holds it
  // constant while the pH moves.
  dissconcs(chargebalcol) = allcomponents(hydrogenion).value;
  if (concmode != 0)
    for (int32_t i = 1; i <= ngcderivedvars; ++i) {
      const int32_t code = derivedgclist(i);
      if (code > 0)
        derivedgcvals(i) = allspecies(code).moles;
      else if (code == -999)
        derivedgcvals(i) = calcpco2(celltemp, cellsal);
    }
}

void updateequilibration(fv::farray<double>& dissconcs, fv::farray<double>& partconcs, int32_t concmode,
                         const double* intemp, const double* insalt, const bool* stoeq,
                         fv::farray<double>* iap, const bool* upderv) {
  // Without stoeq the earlier setting stays in force, whereas the other optional arguments fall
  // back to fixed defaults.
  if (stoeq) solvepptoequilibrium = *stoeq;
  updatederivedvars = upderv ? *upderv : false;
  celltemp = intemp ? *intemp : 20.0;
  cellsal = insalt ? *insalt : 0.0;

  int32_t n = nmbeqs + 3;
  phisfixed = false;
  fv::farray<int32_t> list;
  prepare_speciation(dissconcs, partconcs, concmode, n, list, true, false);
  bool failed = false;
  solveequilibriumreactions(list, n, failed);

  if (nppeqs > 0 && solvepptoequilibrium) {
    phisfixed = false;
    ninqeqs = nopteqs = nppeqs;
    neqleqs = nmbeqs + 5;
    n = nmbeqs + 5 + nppeqs;
    solvewithpp = true;
    seteqindiciesforbatchrxn(n, list);
    gcspecies* water = master_of(activitywater);
    allcomponents(activitywater).total = (water ? bgm_gclib::antilog(water->logactivity, 10.0) : 1.0) - 1.0;
    // The plain speciation has fixed these amounts; they become the conserved totals of the batch
    // reaction, in which phases may dissolve or form. The next lines read the new water total, so
    // it has to be set first.
    allcomponents(masswater).total = allcomponents(masswater).value;
    allcomponents(hydrogenion).total = allcomponents(hydrogenion).value;
    molwgth2o = 1.0 / allcomponents(masswater).total;
    allcomponents(ionstrength).total = updateionicstrength();
    double sh = 0.0, sw = 0.0;
    for (int32_t k = 1; k <= nspecies; ++k) {
      sh += allspecies(k).hstoich * allspecies(k).moles;
      sw += allspecies(k).h2ostoich * allspecies(k).moles;
    }
    // Total hydrogen is that of the water plus that in the species, less the two hydrogens of each
    // water molecule the species took up.
    allcomponents(masshydrogen).total = 2.0 * allcomponents(masswater).total + sh - 2.0 * sw;
    solveequilibriumreactions(list, n, failed);
  }

  // After a failure the caller's concentrations stay as they came in.
  if (failed) {
    if (updatederivedvars) set_derived(false);
  } else {
    updatewqarray(dissconcs, partconcs, concmode);
    for (double& v : partconcs)
      if (v < 0.0) v = 0.0;
    if (updatederivedvars) set_derived(true);
  }
  if (nppeqs > 0 && iap) {
    iap->allocate(nppeqs);
    // The phases are taken to be the last nppeqs components: with 12 components and 2 phases,
    // positions 11 and 12 are read. A position that holds no phase yields -999.
    for (int32_t j = 1; j <= nppeqs; ++j) (*iap)(j) = calciapforpp(ncomponents - nppeqs + j);
  }
}

}  // namespace bgm_gcsolver
