// Global mass CSV: per due time the total water volume, the water-column mass of every
// transported scalar and the bed mass of every sediment fraction.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

void fvout_wrtmass(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const sediment_access& sed) {
  constexpr std::string_view sub = "fvout_wrtmass";
  if (!out.header_written) {
    out.header_written = true;
    std::string line = "TIME";
    for (int32_t ip = 1; ip <= out.nparam; ++ip) {
      const fvout_type::param_typ& p = out.params(ip);
      line += "," + gen_string::trim_right(p.name) + " [" +
              gen_string::trim_right(out.imperial ? p.imperial_units : p.units) + "]";
    }
    if (const int32_t ios = fvfile_mod::write_line(out.unit, line)) {
      fverror_mod::fverr(sub, fvfile_mod::write_failed(out.unit, ios));
      return;
    }
  }

  // Positional values: volume, the scalars in conserved-vector order, the bed masses.  Summed
  // in double precision: a single-precision sum over many cells drifts in the fifth digit, which
  // would hide the conservation the file is read for.
  const int32_t N = out.nparam;
  const int32_t nsed = std::max(fvglobal_mod::nsed, 0);
  std::vector<double> val(static_cast<size_t>(std::max(N, 0)), 0.0);
  const int32_t nscalar = std::min<int32_t>(N - nsed - 1, static_cast<int32_t>(cell.U.ubound(1)) - 3);
  for (int32_t c = 1; c <= cell.NC2 && N > 0; ++c) {
    const int32_t top = cell.idx3(c);
    const float h = cell.U(1, top);
    if (!(h > zero_threshold)) continue;
    const double area = cell.A(c);
    val[0] += area * h;
    for (int32_t k = top; k <= top + cell.NL(c) - 1; ++k) {
      const double share = static_cast<double>(cell.dZ(k)) / h * area;
      for (int32_t i = 1; i <= nscalar; ++i) val[i] += cell.U(3 + i, k) * share;
    }
  }
  if (fvglobal_mod::incl_sed[0] && nsed > 0 && N >= nsed && sed.global_bed_mass) {
    std::vector<float> bed(static_cast<size_t>(nsed), 0.0f);
    sed.global_bed_mass(bed);
    std::copy(bed.begin(), bed.end(), val.end() - nsed);
  }
  if (out.imperial && N > 0) val[0] /= 0.028316847641901045;

  const int32_t tf = fvglobal_mod::tform;
  std::string row = tf == 0 ? util_gen_mod::convert_time_out(detail::record_time(out), tf, fvglobal_mod::tzero)
                            : detail::row_time_text(out, tf);
  for (double v : val) row += "," + fortran_io::edit_e(v, 15, 7);
  int32_t ios = fvfile_mod::write_line(out.unit, row);
  if (ios == 0) ios = fvfile_mod::flush(out.unit);
  if (ios != 0) fverror_mod::fverr(sub, fvfile_mod::write_failed(out.unit, ios));
}

}  // namespace fvout_mod
