// CSV time series of output points and nodestring fluxes, ordinary and plot variants: a header
// line at the first write, then one row per output time.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;
using gen_string::trim_right;

// The choice follows the object's own unit system, not a global one.
std::string unit_text(const fvout& out, const fvout_type::param_typ& p) {
  return trim_right(out.imperial ? p.imperial_units : p.units);
}

/// Start of a row: the time text, or for a plot output the write count and hours.
std::string row_start(const fvout& out) {
  // The plot variant uses time form 0 whatever form the run has chosen for its ordinary files.
  if (out.plot_output) return gen_string::int2str_s(out.record) + "," + detail::time_text(detail::record_time(out), 0);
  return detail::row_time_text(out, fvglobal_mod::tform);
}

}  // namespace

// Writes the header once, then builds one row by taking each point's profile through
// fvout_get_profile and reducing it over depth with fvout_vertav_profile. Header and row loop over
// points first and parameters second; changing one without the other would put values under the
// wrong titles.
void fvout_wrtpts(fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrtpts";
  if (state.cell == nullptr || !out.lists.allocated() || out.data2d.extent() < 3) {
    fverror_mod::fverr(sub, "cell record and point lists are needed to write " + out.file);
    return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  const fv::farray<int32_t>& cells = out.lists(1).ids;
  const int64_t npts = cells.extent();
  const std::string run = trim_right(fvglobal_mod::fvc);
  const std::string comp = out.component == ' ' ? "" : std::string(1, out.component);
  if (!out.header_written) {
    // Set before the write, so a header that fails isn't tried again on the next call.
    out.header_written = true;
    std::string h = out.plot_output ? run + ",TIME" : "TIME";
    for (int64_t i = 1; i <= npts; ++i) {
      const std::string label = gen_string::strtrim(out.lists(1).names(i));
      for (int32_t ip = 1; ip <= out.nparam; ++ip) {
        const fvout_type::param_typ& p = out.params(ip);
        const std::string P = trim_right(p.name), u = unit_text(out, p);
        // A plot object carries one component of a vector, so it gets one column where the
        // ordinary file gets an X and a Y column. For label PT_3 and parameter V the latter are
        // PT_3_VX and PT_3_VY.
        if (out.plot_output) {
          h += "," + P + comp + " " + label + " [" + run + "]";
        } else if (p.is_vector) {
          h += "," + label + "_" + P + "X [" + u + "]," + label + "_" + P + "Y [" + u + "]";
        } else {
          h += "," + label + "_" + P + " [" + u + "]";
        }
      }
    }
    if (!detail::write_csv_line(out.unit, h, sub)) return;
  }

  std::string row = row_start(out);
  fv::farray<float, 2> profile;
  fv::farray<float> value;
  for (int64_t i = 1; i <= npts; ++i) {
    const int32_t c = cells(i);
    const float dx = static_cast<float>(out.data2d(2).dat(1, i)), dy = static_cast<float>(out.data2d(2).dat(2, i));
    for (int32_t ip = 1; ip <= out.nparam; ++ip) {
      const fvout_type::param_typ& p = out.params(ip);
      // Called for points without a cell too, because the number of rows in the profile sizes the
      // missing values below.
      fvout_get_profile(profile, p, state, c, dx, dy, out.imperial);
      if (fverror_mod::failed(sub)) return;
      // Cell 0 marks a point that lies in no cell. It keeps its columns, filled with the missing
      // value, so the row stays aligned with the header.
      if (c == 0) {
        value.allocate(profile.extent(1));
        value.fill(missing_value);
      } else {
        // The column's layers are contiguous from its first 3D index, so the thicknesses can be
        // passed as a view of nl values starting there.
        const int32_t top = cell.idx3(c), nl = cell.NL(c);
        const float lim[2] = {static_cast<float>(out.data2d(3).dat(1, i)), static_cast<float>(out.data2d(3).dat(2, i))};
        fvout_vertav_profile(value, profile, out.vert_method, lim, p.at_layer_faces, cell.Uprim(1, top),
                             cell.U(1, top), std::span<const float>(&cell.dZ(top), static_cast<size_t>(nl)));
      }
      // Guards against a result with fewer rows than the columns expect; the gap is written as
      // missing.
      auto v = [&](int64_t r) { return r <= value.extent() ? value(r) : missing_value; };
      if (p.is_vector && !out.plot_output) {
        row += "," + detail::e15(v(1)) + "," + detail::e15(v(2));
      } else if (p.is_vector) {
        row += "," + detail::e15(out.component == 'X' ? v(1) : v(2));
      } else {
        row += "," + detail::e15(v(1));
      }
    }
  }
  detail::write_csv_line(out.unit, row, sub);
}

// Sums the face fluxes along each nodestring over the active layers, then adds bedload from the
// sediment accessor. Values sit by position: val[0] is flow, val[1] to val[nu - 3] the scalars,
// and bedload starts at val[nu - 2].
void fvout_wrtflux(fvout& out, const fvface_type::fvface& face, const sediment_access& sed) {
  constexpr std::string_view sub = "fvout_wrtflux";
  if (!out.lists.allocated() || out.lists.extent() < 1) {
    fverror_mod::fverr(sub, "nodestring lists are needed to write " + out.file);
    return;
  }
  // The last list holds the nodestrings' names and numbers, not faces.
  const int64_t n = out.lists.extent() - 1;  // nodestrings
  const fvout_type::object_list& names = out.lists(n + 1);
  const std::string run = trim_right(fvglobal_mod::fvc);
  const int32_t N = out.nparam;
  if (!out.header_written) {
    out.header_written = true;
    std::string h = out.plot_output ? run + ",TIME" : "TIME";
    for (int64_t k = 1; k <= n; ++k) {
      const std::string NAME = trim_right(names.names(k));
      for (int32_t ip = 1; ip <= N; ++ip) {
        const fvout_type::param_typ& p = out.params(ip);
        const std::string P = trim_right(p.name);
        if (out.plot_output) {
          h += "," + (P == "FLOW" ? std::string("Q") : P) + " NS" + NAME + " [" + run + "]";
        } else {
          // A name of one character is too short for a title, so the number is used: the third
          // nodestring, named "A", becomes NS3.
          const std::string title = NAME.size() > 1 ? NAME : "NS" + gen_string::int2str_s(names.ids(k));
          h += "," + title + "_" + P + " [" + unit_text(out, p) + "]";
        }
      }
    }
    if (!detail::write_csv_line(out.unit, h, sub)) return;
  }

  std::string row = row_start(out);
  const int32_t nu = fvglobal_mod::nu;
  std::vector<float> val(static_cast<size_t>(std::max(N, 0)));
  for (int64_t k = 1; k <= n; ++k) {
    // The buffer is shared by all nodestrings; without this each sum would include the previous
    // one.
    std::fill(val.begin(), val.end(), 0.0f);
    const fv::farray<int32_t>& list = out.lists(k).ids;
    for (int32_t e : list) {
      // The sign of an entry gives the face's direction relative to the nodestring: -12 subtracts
      // the flux of face 12. Zero and numbers beyond NF2 are skipped.
      const int32_t j = std::abs(e);
      if (j < 1 || j > face.NF2) continue;
      const float s = e >= 0 ? 1.0f : -1.0f;
      // Visits the face's own layers: idx3 = 11 with NL = 3 covers 11 to 13.
      for (int32_t m = face.idx3(j); m <= face.idx3(j) + face.NL(j) - 1; ++m) {
        if (!fv::is_true(face.stat(m))) continue;
        if (!out.plot_output) {
          if (N >= 1) val[0] = val[0] + s * face.FL(1, m);
          // Flux rows 2 and 3 are passed over: the i-th scalar comes from row 3 + i, which ends at
          // row nu.
          for (int32_t i = 1; i <= nu - 3 && i < N; ++i)
            val[static_cast<size_t>(i)] = val[static_cast<size_t>(i)] + s * face.FL(3 + i, m);
        } else if (!out.bedload_plot && N >= 1 && out.plot_index >= 1 && out.plot_index <= face.FL.ubound(1)) {
          val[0] = val[0] + s * face.FL(out.plot_index, m);
        }
      }
    }
    if (out.imperial && N >= 1) val[0] = static_cast<float>(val[0] / detail::m3_per_ft3);
    const std::span<const int32_t> faces(list.data(), static_cast<size_t>(list.extent()));
    if (out.plot_output && out.bedload_plot && N >= 1) {
      // Bedload isn't in the face flux array, so the value comes from the accessor alone, and
      // stays zero when there is none.
      val[0] = 0.0f;
      if (sed.getdat_1d)
        sed.getdat_1d(std::span<float>(val.data(), 1),
                      "nodestring_bedload_flux_sed_" + gen_string::int2str_s(out.bedload_index), faces);
    } else if (!out.plot_output && fvglobal_mod::incl_sed[0] && sed.getdat_1d && N >= nu - 1 && nu >= 2) {
      // Fills the tail after flow and scalars: nu = 7 and N = 7 leave two values from val[5] on.
      // The guard on N keeps the span from having a negative length.
      sed.getdat_1d(std::span<float>(val.data() + (nu - 2), static_cast<size_t>(N - (nu - 2))),
                    "nodestring_bedload_flux", faces);
    }
    for (float v : val) row += "," + detail::e15(v);
  }
  detail::write_csv_line(out.unit, row, sub);
}

}  // namespace fvout_mod
