// Equilibrium solver: Newton iteration over the listed entries, with each step found by the
// constrained L1 simplex so that pure phases enter as equations that may hold with slack and as
// bounds on how much of a phase may dissolve.  Activity coefficients: WATEQ Debye-Hueckel for the
// hydrogen ion, Davies for other charged species, a salting term 0.1 I for neutral ones.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_gcsolver.hpp"

namespace bgm_gcsolver {

namespace {

// The Newton unknowns are natural logs of activity while the species store base-10 logs, so this
// factor converts between them.
constexpr double ln10 = 2.302585092994046;
int32_t itmax = 150;

// Trailing blanks are trimmed first, so a padded species name still matches the plain literal.
bool named(const gcspecies& s, const char* nm) { return gen_string::trim_right(s.name) == nm; }

// Base-10 log activity of the entry's master species. An entry without one gives 0, that is an
// activity of 1, and so adds nothing to a mass-action sum.
double master_logact(int32_t entry) {
  const int32_t m = allcomponents(entry).master;
  return m > 0 ? allspecies(m).logactivity : 0.0;
}

gcspecies* master_of(int32_t entry) {
  const int32_t m = allcomponents(entry).master;
  return m > 0 ? &allspecies(m) : nullptr;
}

/// ln of the ion-activity product of a pure phase.
double phase_lniap(const gcunknowns& e) {
  // Summed in base-10 logs and converted at the end. The natural log matters: the derivative with
  // respect to ln activity is then just the stoichiometric coefficient, which is what
  // buildjacobian enters for a phase row.
  double s = 0.0;
  for (int32_t k = 1; k <= ncomponents; ++k) {
    const int32_t kind = allcomponents(k).comptype;
    if (kind == 2 || kind == 4 || kind == 5) s += e.ppdata->stoich(k) * master_logact(k);
  }
  return ln10 * s;
}

// Positive means the target exceeds the present sum. For a pure phase that is undersaturation, the
// sign the solver's phase tests rely on.
double residual(const gcunknowns& e) { return e.total - e.value; }

}  // namespace

// Returns log10 of the activity coefficient: an extended Debye-Hueckel term with ion size 9 plus a
// linear term of 0.1 I.
double gammawateqdh(int32_t speciescharge, double ionicstrength, double aa, double bb) {
  const double z2 = double(speciescharge) * double(speciescharge), si = std::sqrt(ionicstrength);
  return 0.1 * ionicstrength - aa * z2 * si / (1.0 + 9.0 * bb * si);
}

// Derivative of ln gamma, not log10 gamma, with respect to ionic strength, hence the factor ln10.
// It divides by the square root of the ionic strength, which must therefore be above zero.
double delgammawateqdh(int32_t speciescharge, double ionicstrength, double aa, double bb) {
  const double z2 = double(speciescharge) * double(speciescharge), si = std::sqrt(ionicstrength);
  const double d = 1.0 + 9.0 * bb * si;
  return ln10 * (0.1 - aa * z2 / (2.0 * si * d * d));
}

// Returns log10 gamma, scaling with the charge squared. With A = 0.51 and I = 0.01, charge 1 gives
// -0.51 (0.0909 - 0.003) = -0.045 and charge 2 gives four times that, -0.179.
double gammadavies(int32_t speciescharge, double ionicstrength, double aa) {
  const double z2 = double(speciescharge) * double(speciescharge), si = std::sqrt(ionicstrength);
  return -aa * z2 * (si / (1.0 + si) - 0.3 * ionicstrength);
}

// Derivative of ln gamma with respect to ionic strength; as in the WATEQ form, the ionic strength
// must be above zero.
double delgammadavies(int32_t speciescharge, double ionicstrength, double aa) {
  const double z2 = double(speciescharge) * double(speciescharge), si = std::sqrt(ionicstrength);
  return -ln10 * aa * z2 * (1.0 / (2.0 * si * (1.0 + si) * (1.0 + si)) - 0.3);
}

void debye_hueckel_constants(double temp, double& aconst, double& bconst) {
  // Density term and dielectric constant of water as in WATEQ4F.
  const double s1 = 374.11 - temp, s2 = std::cbrt(s1);
  const double s3 = std::sqrt((1.0 + 0.1342489 * s2 - 0.003946263 * s1) /
                              (3.1975 - 0.3151548 * s2 - 0.001203374 * s1 + 7.48908e-13 * s1 * s1 * s1 * s1));
  const double tk = temp + 273.15;
  // Dielectric constant, from one fit at or above 373.15 K and another below. At 25 degC the lower
  // fit gives about 78.4, so c is about 153, A about 0.51 and B about 0.33.
  const double d1 = tk >= 373.15 ? 5321.0 / tk + 233.76 - tk * (tk * (8.292e-7 * tk - 0.001417) + 0.9297)
                                 : 2727.586 + 0.6224107 * tk - 466.9151 * std::log(tk) - 52000.87 / tk;
  const double c = std::sqrt(d1 * tk);
  aconst = 1824827.7 * s3 / (c * c * c);
  bconst = 50.2905 * s3 / c;
}

// Sets log10 gamma and, in delgamma, the derivative of ln gamma times the species' moles, ready
// for the Jacobian sums. The moles used are those present at the call, so in the Newton loop they
// date from before updatespeciesmoles.
void updategammas(double ionicstrength) {
  double a = 0.0, b = 0.0;
  debye_hueckel_constants(celltemp, a, b);
  for (int32_t k = 1; k <= nspecies; ++k) {
    gcspecies& s = allspecies(k);
    switch (s.gflag) {
      case 0:
        s.loggamma = 0.1 * ionicstrength;
        s.delgamma = 0.2302585092994046 * s.moles;
        break;
      case 1:
        s.loggamma = gammadavies(s.charge, ionicstrength, a);
        s.delgamma = delgammadavies(s.charge, ionicstrength, a) * s.moles;
        break;
      case 2:
        s.loggamma = gammawateqdh(s.charge, ionicstrength, a, b);
        s.delgamma = delgammawateqdh(s.charge, ionicstrength, a, b) * s.moles;
        break;
      default:
        s.loggamma = s.delgamma = 0.0;
    }
  }
}

double updateionicstrength() {
  double s = 0.0;
  for (int32_t k = 1; k <= nspecies; ++k) {
    const gcspecies& sp = allspecies(k);
    // Moles are divided by the water mass to give molalities. For 0.1 mol each of two singly
    // charged ions in 1 kg the result is 0.5 (0.1 + 0.1) = 0.1.
    if (!named(sp, "e-")) s += sp.moles / waq * double(sp.charge) * double(sp.charge);
  }
  // The floor keeps the value positive, as the gamma derivatives divide by its square root.
  return std::max(0.5 * s, 1e-8);
}

// Mass action: log molality is log K minus log gamma plus the stoichiometric sum of master log
// activities, and the water mass turns it into moles. Gammas, master activities and waq must be
// current before the call.
void updatespeciesmoles() {
  for (int32_t k = 1; k <= nspecies; ++k) {
    gcspecies& s = allspecies(k);
    double b = s.logk - s.loggamma;
    for (int32_t i = 1; i <= ncomponents; ++i) {
      const int32_t kind = allcomponents(i).comptype;
      if (kind == 2 || kind == 4 || kind == 5 || kind == 7) b += s.stoich(i) * master_logact(i);
    }
    // Water is skipped because its moles follow from waq in updateunknownswithdx; the electron
    // keeps the moles it has.
    if (!named(s, "H2O") && !named(s, "e-")) s.moles = bgm_gclib::antilog(b, 10.0) * waq;
  }
}

// Recomputes the value side of each entry's equation from the current species, so it must run
// after updatespeciesmoles. The hydrogen-ion entry is weighted by charge, which makes its equation
// the charge balance.
void molebalancesums() {
  for (int32_t i = 1; i <= ncomponents; ++i) {
    gcunknowns& e = allcomponents(i);
    double v = 0.0;
    switch (e.comptype) {
      case 1:
        v = phase_lniap(e);
        break;
      case 3:
        v = updateionicstrength();
        break;
      case 5:
        for (int32_t k = 1; k <= nspecies; ++k)
          if (!named(allspecies(k), "H2O") && !named(allspecies(k), "e-")) v += allspecies(k).moles;
        // Matches the target (aw - 1) waq, so the equation reads aw = 1 - 0.017 times the summed
        // molality. With 1.1 mol of solutes in 1 kg the value is -0.0187 and aw settles at 0.9813.
        v *= -0.017;
        break;
      default:
        for (int32_t k = 1; k <= nspecies; ++k) {
          const gcspecies& s = allspecies(k);
          const double w = e.comptype == 2   ? s.stoich(i)
                           : e.comptype == 4 ? double(s.charge)
                           : e.comptype == 6 ? s.h2ostoich
                           : e.comptype == 7 ? s.hstoich
                                             : 0.0;
          v += w * s.moles;
        }
    }
    e.value = v;
  }
}

// Rows follow the equation numbers, columns the order of clist. Unknowns are ln activity for
// master species, ln waq for water mass, ionic strength itself, and moles dissolved for a phase.
void buildjacobian(fv::farray<double, 2>& jacobian, const fv::farray<int32_t>& clist,
                   int32_t ncomps2process) {
  for (double& v : jacobian) v = 0.0;
  // Pure-phase rows first, then the others, each in list order; the numbering must agree with
  // the equation numbers the caller gave.
  std::vector<int32_t> row(size_t(ncomps2process) + 1, 0);
  int32_t r = 0;
  for (int32_t j = 1; j <= ncomps2process; ++j)
    if (allcomponents(clist(j)).comptype == 1) row[size_t(j)] = ++r;
  for (int32_t j = 1; j <= ncomps2process; ++j)
    if (allcomponents(clist(j)).comptype != 1) row[size_t(j)] = ++r;
  // Setting r to -1 makes the count test below fail too, so a wrong number, a row beyond the
  // matrix and a wrong equation count share one stop.
  for (int32_t j = 1; j <= ncomps2process; ++j)
    if (row[size_t(j)] != allcomponents(clist(j)).eqindex || row[size_t(j)] > jacobian.ubound(1)) r = -1;
  if (r != nopteqs + neqleqs) {
    std::printf(" BuildJacobian:  equation numbers do not match the variable list\n");
    bgm_core::bgm_stop("BuildJacobian:  inconsistent equilibrium set-up");
  }
  const double aw = bgm_gclib::antilog(master_logact(activitywater), 10.0);
  const double ionic = allcomponents(ionstrength).total;
  for (int32_t a = 1; a <= ncomps2process; ++a) {
    const int32_t pi = clist(a), ki = allcomponents(pi).comptype, ri = row[size_t(a)];
    for (int32_t b = 1; b <= ncomps2process; ++b) {
      const int32_t pk = clist(b), kk = allcomponents(pk).comptype;
      double v = 0.0;
      if (ki == 1) {
        if (kk == 2 || kk == 4 || kk == 5) v = allcomponents(pi).ppdata->stoich(pk);
        jacobian(ri, b) = v;
        continue;
      }
      if (kk == 1) {
        // Dissolving a phase raises the component's target, so the term moves to the left side
        // with a minus sign: coefficient 2 and a step of 0.01 mol add 0.02 mol to the total.
        if (ki == 2 || ki == 6 || ki == 7) v = -allcomponents(pk).ppdata->stoich(pi);
        jacobian(ri, b) = v;
        continue;
      }
      // Sums over the species of (row weight) x (column factor).
      double sum_ck = 0.0, sum_g = 0.0, sum_m = 0.0, sum_ck_nowater = 0.0, sum_m_nowater = 0.0, all_m = 0.0;
      for (int32_t k = 1; k <= nspecies; ++k) {
        const gcspecies& s = allspecies(k);
        const double z = double(s.charge);
        const double wgt = ki == 2   ? s.stoich(pi)
                           : ki == 3 ? 0.5 * z * z
                           : ki == 4 ? z
                           : ki == 5 ? 1.0
                           : ki == 6 ? s.h2ostoich
                                     : s.hstoich;
        // A species' moles vary as activity to the power of its coefficient, so their derivative
        // with respect to ln activity is coefficient times moles.
        const double ck = s.stoich(pk);
        sum_ck += wgt * ck * s.moles;
        sum_g += wgt * s.delgamma;
        sum_m += wgt * s.moles;
        all_m += s.moles;
        if (!named(s, "H2O")) {
          sum_ck_nowater += wgt * ck * s.moles;
          sum_m_nowater += wgt * s.moles;
        }
      }
      switch (ki) {
        case 2:
        case 4:
        case 7:
          // Higher gamma lowers moles at fixed activity, hence -sum_g in the ionic strength
          // column. Moles grow in proportion to water mass, hence the plain sum in the ln waq
          // column.
          v = kk == 3 ? -sum_g : kk == 6 ? sum_m : (kk == 5 && ki == 2 && phisfixed) ? 0.0 : sum_ck;
          if (ki == 4 && kk == 7) v = 0.0;
          break;
        case 3:
          v = kk == 3                  ? -waq - sum_g
              : kk == 6                ? ionic - sum_m
              : kk == 7                ? 0.0
              : (kk == 5 && phisfixed) ? 0.0
                                       : sum_ck;
          break;
        case 5:
          // Here the target (aw - 1) waq itself depends on the unknowns, so its derivatives, aw
          // waq and (aw - 1) waq, are carried over to the left side.
          v = kk == 3   ? 0.017 * sum_g
              : kk == 5 ? -aw * waq
              : kk == 6 ? -(0.017 * sum_m_nowater + (aw - 1.0) * waq)
                        : -0.017 * sum_ck;
          break;
        case 6:
          v = kk == 3 ? -sum_g : kk == 6 ? all_m : kk == 5 ? sum_ck_nowater : sum_ck;
          break;
        default:
          break;
      }
      jacobian(ri, b) = v;
    }
  }
}

void updateunknownswithdx(fv::farray<double>& deltaconc, const fv::farray<int32_t>& clist,
                          int32_t ncomps2process) {
  if (solvewithpp) {
    // One common factor shrinks the phase steps so that no phase gives up more than it holds and
    // none already present gains over 100 mol at once. Holding 0.002 mol with a step of 0.01 gives
    // factor 5 and a step of 0.002. An absent phase cannot dissolve, so its step is dropped.
    double factor = 1.0;
    for (int32_t j = 1; j <= ncomps2process; ++j) {
      const gcunknowns& e = allcomponents(clist(j));
      if (e.comptype != 1) continue;
      const double u = e.ppdata->moles, v = deltaconc(j);
      if (u > 0.0 && v > u)
        factor = std::max(factor, v / u);
      else if (v > 0.0 && u <= 0.0)
        deltaconc(j) = 0.0;
      else if (u > 0.0 && v < -100.0)
        factor = std::max(factor, -v / 100.0);
    }
    // Collects what the phase steps add to each component, water and hydrogen total. Steps and
    // sums are then divided by the same factor, so that the solution gains just what the phases
    // lose.
    for (int32_t i = 1; i <= ncomps2process; ++i) {
      gcunknowns& e = allcomponents(clist(i));
      e.delta = 0.0;
      if (e.comptype != 2 && e.comptype != 6 && e.comptype != 7) continue;
      for (int32_t j = 1; j <= ncomps2process; ++j) {
        const gcunknowns& p = allcomponents(clist(j));
        if (p.comptype == 1) e.delta += p.ppdata->stoich(clist(i)) * deltaconc(j);
      }
    }
    for (int32_t i = 1; i <= ncomps2process; ++i) {
      gcunknowns& e = allcomponents(clist(i));
      e.delta /= factor;
      if (e.comptype == 1) deltaconc(i) /= factor;
    }
  }
  // A second common factor limits the other unknowns, preserving the direction of their step. An
  // activity may rise by ln 100 (2 decades) or fall by 2.6 decades; a step of 9.21 thus gives
  // factor 2 and halves them all.
  double factor = 1.0;
  const double ionic = allcomponents(ionstrength).total;
  for (int32_t j = 1; j <= ncomps2process; ++j) {
    double up = std::log(100.0), down = std::log(100.0);
    switch (allcomponents(clist(j)).comptype) {
      case 2:
      case 4:
        up = 4.605170185988092;
        down = 5.98672124178452;
        break;
      case 3:
        up = 100.0 * ionic;
        // A fall is capped at the present ionic strength, so the limited step cannot take it below
        // zero.
        down = ionic;
        break;
      case 7:
        up = 2.302585092994046;
        down = 2.99336062089226;
        break;
      case 6:
        up = 2.302585092994046;
        down = 1.3862943611198906;
        break;
      default:
        up = down = 4.605170185988092;
    }
    const double dx = deltaconc(j);
    factor = dx > 0.0 ? std::max(factor, dx / up) : std::max(factor, -dx / down);
  }
  // Phase steps are left out: their contributions to the totals are already fixed in delta, and
  // scaling only one side would break the mass balance.
  for (int32_t j = 1; j <= ncomps2process; ++j)
    if (allcomponents(clist(j)).comptype != 1) deltaconc(j) *= 1.0 / factor;
  for (int32_t j = 1; j <= ncomps2process; ++j) {
    gcunknowns& e = allcomponents(clist(j));
    gcspecies* m = master_of(clist(j));
    double dx = deltaconc(j);
    switch (e.comptype) {
      case 1:
        e.ppdata->moles -= dx;
        break;
      case 2:
      case 4:
      case 7:
        if (m) m->logactivity += dx / ln10;
        break;
      case 3: {
        const double i0 = e.total;
        double d = i0 + dx;
        if (d < 1e-7) {
          const double mu_calc = 0.5 * e.value / waq;
          d = std::sqrt(mu_calc * i0);
          dx = d - i0;
        }
        e.total = std::max(d, 1e-8);
        break;
      }
      case 5:
        if (m) {
          // The activity of water is held at 0.1 or above, and the target is rebuilt because it
          // depends on that activity.
          m->logactivity = std::max(-1.0, m->logactivity + dx / ln10);
          e.total = (bgm_gclib::antilog(m->logactivity, 10.0) - 1.0) * waq;
        }
        break;
      case 6: {
        // The step is in ln waq, so the mass stays positive; the limits above allow at most a
        // tenfold rise or a fall to a quarter.
        waq *= std::exp(dx);
        gcspecies* water = master_of(activitywater);
        if (water) water->moles = waq / molwgth2o;
        if (waq < 1e-10) {
          std::printf(" UpdateUnknownsWithDx:  mass of water fell below 1e-10 kg\n");
          bgm_core::bgm_stop("UpdateUnknownsWithDx:  mass of water lost");
        }
        break;
      }
      default:
        break;
    }
  }
  if (solvewithpp)
    for (int32_t j = 1; j <= ncomps2process; ++j) {
      gcunknowns& e = allcomponents(clist(j));
      if (e.comptype == 2 || e.comptype == 6 || e.comptype == 7) e.total += e.delta;
    }
}

// The first residuals are read from the stored values, so the species, their gammas and the
// mole-balance sums must be up to date on entry, and eqindex and the tableau counts must fit
// clist.
void solveequilibriumreactions(const fv::farray<int32_t>& clist, int32_t ncomps2process, bool& failed) {
  const int32_t n = ncomps2process, kk = nopteqs, ll = neqleqs, mm = ninqeqs, klm = kk + ll + mm;
  itmax = nppeqs < 2 ? 150 : 500;
  const int32_t residcolumn = n + 1;
  fv::farray<double, 2> inequalityarray(klm + 2, n + 2), jacobian(kk + ll, n);
  fv::farray<double> deltaconc(n + 2), res(std::max(klm, 1)), normal(n);
  std::vector<double> last_r(size_t(n) + 1, 0.0);
  std::vector<bool> idle(size_t(n) + 1, false);
  // A phase with no moles in an undersaturated solution has nothing to dissolve, so its nonzero
  // residual is an acceptable end state.
  auto is_absent_undersaturated = [](const gcunknowns& e, double r) {
    return e.comptype == 1 && e.ppdata->moles <= 0.0 && r > 1e-8;
  };
  int32_t iterations = 0;
  for (int32_t it = 1; it <= itmax; ++it) {
    iterations = it;
    for (double& v : inequalityarray) v = 0.0;
    for (double& v : deltaconc) v = 0.0;
    for (double& v : res) v = 0.0;
    // Leaving the loop needs small residuals both before and after the step. Phases are judged
    // only in this first test, on the state the previous step left.
    bool converged = true;
    for (int32_t j = 1; j <= n; ++j) {
      const gcunknowns& e = allcomponents(clist(j));
      const double r = residual(e);
      inequalityarray(e.eqindex, residcolumn) = r;
      if (std::abs(r) > 1e-12 && !is_absent_undersaturated(e, r)) converged = false;
    }
    buildjacobian(jacobian, clist, n);
    for (int32_t i = 1; i <= kk + ll; ++i)
      for (int32_t j = 1; j <= n; ++j) inequalityarray(i, j) = jacobian(i, j);
    // One bound row per phase. A phase holding 0.003 mol gets step <= 0.003; an absent one gets
    // the sign restriction -1, meaning it may only precipitate.
    if (mm >= 1) {
      int32_t q = 0;
      for (int32_t j = 1; j <= n; ++j) {
        const gcunknowns& e = allcomponents(clist(j));
        if (e.comptype != 1) continue;
        const int32_t brow = kk + ll + (++q);
        const double moles = e.ppdata->moles, r = residual(e);
        if (moles > 0.0) {
          inequalityarray(brow, j) = 1.0;
          inequalityarray(brow, residcolumn) = moles;
        } else {
          deltaconc(j) = -1.0;
        }
        if (r <= 1e-8 || moles > 0.0)
          res(e.eqindex) = 1.0;
        else {
          inequalityarray(brow, residcolumn) = 0.0;
          res(e.eqindex) = 0.0;
        }
      }
    }
    // Column scaling keeps tiny columns above the simplex's zero tolerance.
    for (int32_t j = 1; j <= n; ++j) {
      normal(j) = 1.0;
      gcunknowns& ej = allcomponents(clist(j));
      double mx = 0.0;
      if (ej.comptype == 2) {
        for (int32_t k = 1; k <= n; ++k)
          mx = std::max(mx, std::abs(inequalityarray(allcomponents(clist(k)).eqindex, j)));
        // A component that touches no equation would leave an empty column; a small diagonal entry
        // keeps it solvable.
        if (mx == 0.0) {
          inequalityarray(ej.eqindex, j) = 1e-5 * ej.total;
          mx = std::abs(inequalityarray(ej.eqindex, j));
        }
      } else if (ej.comptype == 7) {
        bool zero = true;
        for (int32_t k = 1; k <= n && zero; ++k)
          zero = inequalityarray(allcomponents(clist(k)).eqindex, j) == 0.0;
        idle[size_t(j)] = zero;
        double& d = inequalityarray(ej.eqindex, j);
        d += 1e-25;
        if (std::abs(d) < 1e-25) d = 1e-25;
        for (int32_t k = 1; k <= n; ++k) {
          const int32_t kind = allcomponents(clist(k)).comptype;
          if (kind == 2 || kind == 6 || kind == 7)
            mx = std::max(mx, std::abs(inequalityarray(allcomponents(clist(k)).eqindex, j)));
        }
      }
      // Example: a largest entry of 1e-13 is multiplied by 1000. The simplex then returns a step
      // 1000 times too small, which normal(j) restores afterwards.
      if (mx > 0.0 && mx < 1e-10) {
        for (int32_t k = 1; k <= n; ++k) inequalityarray(allcomponents(clist(k)).eqindex, j) *= 1e-10 / mx;
        normal(j) = 1e-10 / mx;
      }
    }
    if (nppeqs > 0)
      for (int32_t j = 1; j <= n; ++j) {
        const gcunknowns& e = allcomponents(clist(j));
        if (!is_absent_undersaturated(e, residual(e))) continue;
        // With an empty column the phase cannot influence any balance in this step.
        for (int32_t k = 1; k <= n; ++k) inequalityarray(allcomponents(clist(k)).eqindex, j) = 0.0;
      }
    // On entry kode 1 tells the simplex to read the sign restrictions placed in deltaconc and res;
    // both are then overwritten with the solution.
    int32_t kode = 1, iter = 80;
    double error = 0.0;
    simplexalgorithm(kk, ll, mm, n, klm, ncomponents + klm, inequalityarray, kode, 1e-14, iter, deltaconc,
                     res, error);
    // An electron that no species uses leaves its column empty but for the tiny diagonal that
    // keeps the tableau regular; a rounding-level residual of its balance would then ask for an
    // arbitrarily large step, which through the common step limit would stall every other
    // unknown.  Such an electron takes no step.
    for (int32_t j = 1; j <= n; ++j) deltaconc(j) = idle[size_t(j)] ? 0.0 : deltaconc(j) * normal(j);
    // The order matters: gammas need the new ionic strength, moles need the new gammas and
    // activities, and the sums need the new moles.
    updateunknownswithdx(deltaconc, clist, n);
    updategammas(allcomponents(ionstrength).total);
    updatespeciesmoles();
    molebalancesums();
    for (int32_t j = 1; j <= n; ++j) {
      const gcunknowns& e = allcomponents(clist(j));
      last_r[size_t(j)] = residual(e);
      if (std::abs(last_r[size_t(j)]) > 1e-12 && e.comptype != 1) converged = false;
    }
    if (converged) break;
  }
  failed = false;
  if (iterations == itmax) {
    std::printf("%s\n",
                fortran_io::write_list({std::string("Non-convergence by ITMAX: "), iterations}).c_str());
    for (int32_t j = 1; j <= n; ++j) {
      const gcunknowns& e = allcomponents(clist(j));
      if (std::abs(last_r[size_t(j)]) <= 1e-12) continue;
      const int32_t kind = e.comptype;
      // Reaching the limit counts as failure only when a residual stays above 1e-12 for a phase
      // holding at least 1e-20 mol, a dissolved component, the ionic strength or the charge
      // balance.
      if ((kind == 1 && e.ppdata->moles >= 1e-20) || kind == 2 || kind == 3 || kind == 4) failed = true;
    }
  }
}

}  // namespace bgm_gcsolver
