// Equilibrium solver: the constrained least-absolute-deviation simplex of Barrodale and Roberts
// (ACM Algorithm 552, "CL1").  Given K equations A x = b, L equations C x = d and M inequalities
// E x <= f, it finds x meeting the last two and minimising sum |b - A x|, with optional sign
// restrictions on single variables and on the residuals of the K equations.  Two phases with
// bounded costs; labels of the basis are kept in the tableau as reals (row KLM+2 for columns,
// column N+2 for rows), a negative label marking a flipped sign.
#include <cmath>
#include <cstdint>
#include <vector>

#include "libbgm-water/bgm_gcsolver.hpp"

namespace bgm_gcsolver {

namespace {

/// target(i) += xmlt * source(i) for i = 1..k except notrow (columns of the tableau).
void colvec(fv::farray<double, 2>& q, int32_t target, int32_t source, double xmlt, int32_t notrow,
            int32_t k) {
  // Here k is the last row to update, not the number of equations. The pivot step passes KLM+1, so
  // the marginal costs follow along while the column labels in row KLM+2 stay untouched.
  for (int32_t i = 1; i <= k; ++i)
    if (i != notrow) q(i, target) += xmlt * q(i, source);
}

void swap_rows(fv::farray<double, 2>& q, int32_t a, int32_t b, int32_t ncols) {
  for (int32_t j = 1; j <= ncols; ++j) std::swap(q(a, j), q(b, j));
}

// Labels are only swapped or negated, so the stored reals remain whole numbers.
int32_t label(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// On entry iter is the pivot limit, and a non-zero kode activates the signs in x and res: a
// negative entry keeps that quantity <= 0, a positive one >= 0, zero leaves it free. On return
// iter counts the pivots and q, x and res are overwritten, so refill them before another call.
// kode returns 0 for an optimum, 1 for infeasible constraints, 2 for an unbounded problem and 3
// when the limit is reached.
void simplexalgorithm(int32_t k, int32_t l, int32_t m, int32_t n, int32_t klmd, int32_t nklmd,
                      fv::farray<double, 2>& q, int32_t& kode, double toler, int32_t& iter,
                      fv::farray<double>& x, fv::farray<double>& res, double& error) {
  // The limit must be saved before iter is zeroed below. With k=3, l=2, m=1, n=2, labels 1-2 are
  // variables, 3-5 equation residuals, 6-7 equalities and 8 the inequality; marginal costs sit in
  // row 7.
  const int32_t maxit = iter, n1 = n + 1, n2 = n + 2, nk = n + k, nk1 = nk + 1, nkl = nk + l, nkl1 = nkl + 1;
  const int32_t klm = k + l + m, klm1 = klm + 1, klm2 = klm + 2, nklm = n + klm;
  const int32_t ncost = std::max(nklmd, nklm);
  // cu: costs of the positive and negative part of each variable and residual; iu: 1 forbids it.
  fv::farray<double, 2> cu(2, ncost);
  fv::farray<int32_t, 2> iu(2, ncost);
  std::vector<int32_t> s(size_t(std::max(klmd, klm)) + 1, 0);
  std::vector<double> ratio(size_t(std::max(klmd, klm)) + 1, 0.0);
  // Columns left of js are retired, the first ia rows are basic on a forbidden part, and kforce =
  // 1 lets only labels up to n enter.
  int32_t kforce = 1, js = 1, ia = 0, iphase = 2, in = 0, iout = 0;
  double pivot = 0.0;
  iter = 0;
  error = 0.0;

  auto cost = [&](int32_t lab) { return lab >= 0 ? cu(1, lab) : cu(2, -lab); };

  // Start: labels, and every row with a non-negative right-hand side.
  for (int32_t j = 1; j <= n; ++j) q(klm2, j) = j;
  // The label flips with its row: right-hand side -4 with label 7 becomes 4 with label -7, the
  // negative part of residual 7.
  for (int32_t i = 1; i <= klm; ++i) {
    q(i, n2) = n + i;
    if (q(i, n1) < 0.0)
      for (int32_t j = 1; j <= n2; ++j) q(i, j) = -q(i, j);
  }
  // Phase-1 costs.
  for (double& v : cu) v = 0.0;
  for (int32_t& v : iu) v = 0;
  if (l > 0)
    for (int32_t j = nk1; j <= nkl; ++j) {
      cu(1, j) = cu(2, j) = 1.0;
      iu(1, j) = iu(2, j) = 1;
      iphase = 1;
    }
  // f - E x may not go negative, so phase 1 is needed only if such a row was flipped above.
  if (m > 0)
    for (int32_t j = nkl1; j <= nklm; ++j) {
      cu(2, j) = 1.0;
      iu(2, j) = 1;
      if (q(j - n, n2) < 0.0) iphase = 1;
    }
  if (kode != 0) {
    for (int32_t j = 1; j <= n; ++j) {
      if (x(j) < 0.0) {
        cu(1, j) = 1.0;
        iu(1, j) = 1;
      } else if (x(j) > 0.0) {
        cu(2, j) = 1.0;
        iu(2, j) = 1;
      }
    }
    for (int32_t j = 1; j <= k; ++j) {
      const int32_t jj = n + j;
      if (res(j) < 0.0) {
        cu(1, jj) = 1.0;
        iu(1, jj) = 1;
        if (q(j, n2) > 0.0) iphase = 1;
      } else if (res(j) > 0.0) {
        cu(2, jj) = 1.0;
        iu(2, jj) = 1;
        if (q(j, n2) < 0.0) iphase = 1;
      }
    }
  }

  enum class at { costs, marginal, enter, optimality, end, output };
  at step = iphase == 2 ? at::costs : at::marginal;
  for (;;) {
    switch (step) {
      case at::costs: {  // phase-2 costs; rows whose part is forbidden move to the top
        iphase = 2;
        for (int32_t j = 1; j <= nklm; ++j) cu(1, j) = cu(2, j) = 0.0;
        for (int32_t j = n1; j <= nk; ++j) cu(1, j) = cu(2, j) = 1.0;
        // ia never exceeds i, so the row swapped down to i has already been examined.
        for (int32_t i = 1; i <= klm; ++i) {
          int32_t ii = label(q(i, n2));
          if (ii > 0) {
            if (iu(1, ii) != 1) continue;
            cu(1, ii) = 0.0;
          } else {
            ii = -ii;
            if (iu(2, ii) != 1) continue;
            cu(2, ii) = 0.0;
          }
          ++ia;
          swap_rows(q, ia, i, n2);
        }
        step = at::marginal;
        break;
      }
      case at::marginal: {
        for (int32_t j = js; j <= n1; ++j) {
          double sum = 0.0;
          for (int32_t i = 1; i <= klm; ++i) sum += q(i, j) * cost(label(q(i, n2)));
          q(klm1, j) = sum;
        }
        // Column n1 has no label and therefore no cost to subtract; its sum is the current
        // objective.
        for (int32_t j = js; j <= n; ++j) q(klm1, j) -= cost(label(q(klm2, j)));
        step = at::enter;
        break;
      }
      case at::enter: {
        double xmax = 0.0;
        if (js > n) {
          step = at::optimality;
          break;
        }
        for (int32_t j = js; j <= n; ++j) {
          // Each column offers both signs of its variable. With both costs 1 and a stored marginal
          // of -2.5, the opposite part scores 2.5 - 2 = 0.5 and may enter.
          double zu = q(klm1, j), zv = 0.0;
          int32_t ii = label(q(klm2, j));
          if (ii > 0) {
            zv = -zu - cu(1, ii) - cu(2, ii);
          } else {
            ii = -ii;
            zv = zu;
            zu = -zv - cu(1, ii) - cu(2, ii);
          }
          if (kforce == 1 && ii > n) continue;
          if (iu(1, ii) != 1 && zu > xmax) {
            xmax = zu;
            in = j;
          }
          if (iu(2, ii) != 1 && zv > xmax) {
            xmax = zv;
            in = j;
          }
        }
        if (xmax <= toler) {
          step = at::optimality;
          break;
        }
        // The opposite part won, so the whole column changes sign, label included. Negation alone
        // would give the wrong marginal (2.5 instead of 0.5 in the case above), hence the explicit
        // store.
        if (q(klm1, in) != xmax) {
          for (int32_t i = 1; i <= klm2; ++i) q(i, in) = -q(i, in);
          q(klm1, in) = xmax;
        }
        // Leaving row: first among the rows fixed at the top in phase 2.
        bool have_pivot = false;
        // These rows have right-hand sides of about zero, so a pivot of either sign is acceptable;
        // the largest one is taken for accuracy.
        if (iphase != 1 && ia > 0) {
          double big = 0.0;
          for (int32_t i = 1; i <= ia; ++i) {
            const double z = std::abs(q(i, in));
            if (z > big) {
              big = z;
              iout = i;
            }
          }
          if (big > toler) {
            swap_rows(q, ia, iout, n2);
            iout = ia;
            --ia;
            pivot = q(iout, in);
            have_pivot = true;
          }
        }
        if (!have_pivot) {
          // Ratio test with bypassing of vertices whose cost allows it.
          int32_t kk = 0;
          for (int32_t i = 1; i <= klm; ++i) {
            const double z = q(i, in);
            if (z > toler) {
              ++kk;
              ratio[size_t(kk)] = q(i, n1) / z;
              s[size_t(kk)] = i;
            }
          }
          for (;;) {
            if (kk <= 0) {
              kode = 2;
              step = at::output;
              break;
            }
            double xmin = ratio[1];
            iout = s[1];
            int32_t jsel = 1;
            for (int32_t i = 2; i <= kk; ++i)
              if (ratio[size_t(i)] < xmin) {
                jsel = i;
                xmin = ratio[size_t(i)];
                iout = s[size_t(i)];
              }
            ratio[size_t(jsel)] = ratio[size_t(kk)];
            s[size_t(jsel)] = s[size_t(kk)];
            --kk;
            pivot = q(iout, in);
            int32_t ii = label(q(iout, n2));
            // Passing a vertex flips the sign of its basic variable, which phase 2 must not do
            // when the other part is forbidden.
            if (iphase != 1) {
              if (ii < 0 ? iu(1, -ii) == 1 : iu(2, ii) == 1) break;
            }
            ii = std::abs(ii);
            const double cuv = cu(1, ii) + cu(2, ii);
            // Marginal 3, pivot 1 and summed cost 2 leave 1, so the vertex is passed; a next pivot
            // of 0.5 leaves 0 and is used.
            if (q(klm1, in) - pivot * cuv <= toler) break;
            // The flipped row has a right-hand side <= 0 for now; pivoting at a later, larger
            // ratio makes it non-negative again.
            for (int32_t j = js; j <= n1; ++j) {
              const double z = q(iout, j);
              q(klm1, j) -= z * cuv;
              q(iout, j) = -z;
            }
            q(iout, n2) = -q(iout, n2);
          }
          // The break inside the loop left only that loop; this one leaves the switch case before
          // any pivot is made.
          if (step == at::output) break;
        }
        // Pivot.
        if (iter >= maxit) {
          kode = 3;
          step = at::output;
          break;
        }
        ++iter;
        for (int32_t j = js; j <= n1; ++j)
          if (j != in) q(iout, j) /= pivot;
        // colvec needs the old entering column, so that column is rescaled only afterwards. With
        // pivot 2, a pivot-row entry 4 becomes 2, and a row holding 10 and 3 becomes 10 - 3*2 = 4
        // and -1.5.
        for (int32_t j = js; j <= n1; ++j)
          if (j != in) colvec(q, j, in, -q(iout, j), iout, klm1);
        for (int32_t i = 1; i <= klm1; ++i)
          if (i != iout) q(i, in) /= -pivot;
        q(iout, in) = 1.0 / pivot;
        std::swap(q(iout, n2), q(klm2, in));
        // An equality residual that has left the basis may not return, so its column is moved to
        // js and retired.
        const int32_t ii = std::abs(label(q(klm2, in)));
        if (iu(1, ii) == 1 && iu(2, ii) == 1) {
          for (int32_t i = 1; i <= klm2; ++i) std::swap(q(i, in), q(i, js));
          ++js;
        }
        step = at::enter;
        break;
      }
      case at::optimality:
        if (kforce == 0) {
          step = at::end;
          break;
        }
        // The variables alone have removed the infeasibility, so phase 2 can begin; otherwise
        // residuals are allowed to enter as well.
        if (iphase == 1 && q(klm1, n1) <= toler) {
          step = at::costs;
          break;
        }
        kforce = 0;
        step = at::enter;
        break;
      case at::end:
        if (iphase == 1) {
          if (q(klm1, n1) <= toler) {
            step = at::costs;
            break;
          }
          kode = 1;
        } else {
          kode = 0;
        }
        step = at::output;
        break;
      case at::output: {
        for (int32_t j = 1; j <= n; ++j) x(j) = 0.0;
        for (int32_t i = 1; i <= klm; ++i) res(i) = 0.0;
        for (int32_t i = 1; i <= klm; ++i) {
          int32_t ii = label(q(i, n2));
          double sn = 1.0;
          if (ii < 0) {
            ii = -ii;
            sn = -1.0;
          }
          if (ii <= n) {
            x(ii) = sn * q(i, n1);
          } else {
            res(ii - n) = sn * q(i, n1);
            // Right-hand sides hold magnitudes, the sign being in the label, so they add up
            // directly to the sum of absolute residuals.
            if (ii >= n1 && ii <= nk) error += q(i, n1);
          }
        }
        return;
      }
    }
  }
}

}  // namespace bgm_gcsolver
