// Curtain and profile boundaries from NetCDF files: a vertically resolved state along an open
// boundary (curtains: by chainage along the nodestring; profiles: one profile for the whole
// boundary), interpolated in time, along the line and onto the layer centres of every face's
// boundary cell, or onto the layers of the cells of a point or polygon source.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_nc.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

using detail::nan_bc;
using fvbc_type::fvbc;

// Sets up and evaluates vertically resolved boundaries: the init routines size the arrays and
// convert the time axis once, and the update routines refill them for the current model time. An
// update reads the two records around that time, blends them, applies scale and offset, and then
// interpolates onto the layer centres of each cell. The result goes to dat2d(1), one row per
// quantity and one column per layer, with NaN wherever nothing was written. Header position, data
// slot and output row are tied by fixed offsets, so the name lists in the init routines determine
// where values end up.
constexpr std::string_view curtain_sub = "init_bc_curtain";
constexpr std::string_view profile_sub = "init_bc_profile";

// Supplies the default header name only; the codes must agree with the cases of
// calculate_profile_z, since levels read under this name are compared with the heights computed
// there.
const char* vertical_name(int32_t vcoord) {
  switch (vcoord) {
    case 1:
      return "DEPTH";
    case 2:
      return "SIGMA";
    case 3:
      return "HEIGHT";
    default:
      return "ELEVATION";
  }
}

// Slot 2 of dat2d is header 4, which for these two codes is the water level. It has no vertical
// extent, so it is stored with one level and skips the vertical interpolation.
bool is_curtain_line(const fvbc& bc, int64_t k) { return k == 2 && (bc.code == 108 || bc.code == 112); }

/// Row of the primitive vector that the first data item of a nodestring kind fills.
int32_t first_row(int32_t code) { return (code == 107 || code == 109) ? 4 : 1; }

std::string trimmed(const std::string& s) { return gen_string::trim_right(s); }

/// The layer centres of the boundary cell's column whose top 3D cell is k3.
std::vector<float> layer_centres(const fvbc& bc, const fvcell_type::fvcell& cell, int32_t k3, int32_t nl) {
  std::vector<float> z(static_cast<size_t>(nl), 0.0f);
  // The layers of a column lie one after another from k3 downwards, so a span over dZ covers the
  // column without copying. The first row of Uprim serves as the water level from which elevations
  // are counted.
  calculate_profile_z(z, bc.vcoord, cell.Uprim(1, k3), std::span<const float>(cell.dZ.ptr(k3), static_cast<size_t>(nl)));
  return z;
}

/// A shape the updates can read: timed variables (line, [level,] time), untimed ones (line[, level])
/// for curtains; (level, time) or (level) for profiles, a time series without level standing for
/// one value at every level.
bool shape_ok(int32_t nd, bool timed, bool curtain) {
  if (curtain) return timed ? (nd == 2 || nd == 3) : (nd == 1 || nd == 2);
  return timed ? (nd == 1 || nd == 2) : nd == 1;
}

bool check_shapes(const fvbc& bc, const detail::nc_tables& nc, int64_t first_pos, bool curtain,
                  std::string_view sub) {
  for (int64_t h = first_pos; h <= bc.header.size(); ++h) {
    const size_t k = static_cast<size_t>(h - 1);
    // A missing variable has no shape to check; the updates fill it with its default.
    if (nc.varid[static_cast<size_t>(h - 1)] == 0) continue;
    const int32_t nd = nc.ndims(k);
    if (!shape_ok(nd, nc.tstat[k - 1] == 0, curtain)) {
      fverror_mod::fverr(sub, trimmed(bc.header(h)) + " variable of file " + trimmed(bc.file) + " has " +
                                  gen_string::int2str_s(nd) + " dimensions, which this boundary cannot read");
      return false;
    }
  }
  return true;
}

}  // namespace

// Layers are ordered from the top down, and each centre is the mean of its two faces. For a level
// of 2 and thicknesses {1, 3} the codes 0 to 3 give elevations {1.5, -0.5}, depths {0.5, 2.5},
// sigma {0.875, 0.375} and heights {3.5, 1.5}. Any other code leaves z untouched.
void calculate_profile_z(std::span<float> z, int32_t vcoord, float wl, std::span<const float> dz) {
  const size_t nl = std::min(z.size(), dz.size());
  switch (vcoord) {
    case 0: {
      float top = wl;
      for (size_t k = 0; k < nl; ++k) {
        const float bot = top - dz[k];
        z[k] = (top + bot) / 2.0f;
        top = bot;
      }
      break;
    }
    case 1: {
      float top = 0.0f;
      for (size_t k = 0; k < nl; ++k) {
        const float bot = top + dz[k];
        z[k] = (top + bot) / 2.0f;
        top = bot;
      }
      break;
    }
    case 2: {
      float d = 0.0f;
      for (size_t k = 0; k < nl; ++k) d += dz[k];
      // A column of no thickness has no sigma coordinate: every layer is put at mid-depth.
      if (!(d > 0.0f)) {
        for (size_t k = 0; k < nl; ++k) z[k] = 0.5f;
        break;
      }
      float top = 1.0f;
      for (size_t k = 0; k < nl; ++k) {
        const float bot = top - dz[k] / d;
        z[k] = (top + bot) / 2.0f;
        top = bot;
      }
      break;
    }
    case 3: {
      float bot = 0.0f;
      // Heights build up from the bed, so the loop runs backwards; testing before decrementing
      // lets the unsigned index stop after 0 without wrapping.
      for (size_t k = nl; k-- > 0;) {
        const float top = bot + dz[k];
        z[k] = (bot + top) / 2.0f;
        bot = top;
      }
      break;
    }
    default:
      break;
  }
}

// Curtains -----------------------------------------------------------------------------------

void init_bc_curtain(fvbc& bc, const fvctrl_type::boundary& block) {
  // Positions 1 to 3 are the axes, and the data start at 4. Header h is stored in dat2d(h - 2),
  // and as dat2d(1) is the output, slots 2 and up hold the data. The order after position 3 fixes
  // the output rows, so a new name cannot be inserted without changing the row mapping in
  // curtain_update.
  std::vector<std::string> names = {"TIME", "CHAINAGE", vertical_name(bc.vcoord)};
  if (bc.code == 108 || bc.code == 112) names.push_back("WL");
  if (bc.code == 108) {
    names.push_back("U");
    names.push_back("V");
  }
  if (bc.code == 108 || bc.code == 109) {
    for (auto& s : detail::nc_scalar_names("", "SAL", "TEMP")) names.push_back(s);
  }
  const int64_t nvar = static_cast<int64_t>(names.size());
  if (!detail::nc_block_setup(bc, block, names, true, curtain_sub)) return;
  detail::nc_tables nc;
  if (!detail::nc_resolve(bc, nc)) return;
  // The dimension table starts at the first data variable, header 2, hence the h - 2.
  auto len = [&](int64_t h, int d) { return nc.dimlen[static_cast<size_t>(h - 2)][static_cast<size_t>(d)]; };
  auto maxlen = [&](int64_t h) { return *std::max_element(nc.dimlen[static_cast<size_t>(h - 2)].begin(), nc.dimlen[static_cast<size_t>(h - 2)].end()); };
  bc.nx = maxlen(2);
  // A missing vertical axis still gets one level, which keeps the buffers and the level loops from
  // being empty.
  bc.nz = std::max(maxlen(3), 1);
  // Without chainage points nothing along the nodestring can be interpolated.
  if (bc.nx < 1) {
    fverror_mod::fverr(curtain_sub, "Curtain file " + trimmed(bc.file) + " has no " + trimmed(bc.header(2)) +
                                        " points along the nodestring");
    return;
  }

  // Shapes: the water level along (chainage, time), profile variables along (chainage, level, time).
  const std::string c = trimmed(bc.header(2)), z = trimmed(bc.header(3)), t = trimmed(bc.header(1));
  int64_t h0 = 4;
  if (bc.code == 108 || bc.code == 112) {
    // The water level is checked for WL_CURT too: a level shorter than the chainage or with
    // fewer records would otherwise fail only in the middle of the run.
    h0 = 5;
    // A zero length means that the water level is missing or has fewer than two dimensions, as an
    // untimed one does. Such cases pass here, and check_shapes decides whether the number of
    // dimensions is acceptable.
    if (len(4, 0) != 0 && len(4, 1) != 0 && (len(4, 0) != bc.nx || len(4, 1) != bc.nt)) {
      fverror_mod::fverr(curtain_sub, trimmed(bc.header(4)) + " size is not compatible with " + c + " &/or " + t +
                                          " dimensions.");
      return;
    }
  }
  if (bc.code != 112) {
    for (int64_t h = h0; h <= nvar; ++h) {
      // Only variables with all three dimensions are compared. Those without levels or without
      // time have a 0 in the third place and are left to check_shapes.
      if (len(h, 0) == 0 || len(h, 1) == 0 || len(h, 2) == 0) continue;
      if (len(h, 0) != bc.nx || len(h, 1) != bc.nz || len(h, 2) != bc.nt) {
        fverror_mod::fverr(curtain_sub, trimmed(bc.header(h)) + " size is not compatible with " + z + ", " + c +
                                            " &/or " + t + " dimensions.");
        return;
      }
    }
  }
  if (!check_shapes(bc, nc, 4, true, curtain_sub)) return;

  // One output column per layer of each face, summed over the nodestring; without a nodestring the
  // output has no columns.
  const int32_t nface3 = bc.ns.size() > 0 ? bc.ns(1).nface3 : 0;
  try {
    bc.dat1d.allocate(2);
    bc.dat1d(1).name = bc.header(2);
    bc.dat1d(1).x.allocate(bc.nx);
    bc.dat1d(2).name = bc.header(3);
    bc.dat1d(2).x.allocate(bc.nz);
    bc.dat2d.allocate(nvar - 2);
    bc.dat2d(1).name = "ns_Uprim";
    bc.dat2d(1).x.allocate(fvglobal_mod::nu, nface3);
    for (int64_t k = 2; k <= nvar - 2; ++k) {
      bc.dat2d(k).name = bc.header(k + 2);
      // Slot k belongs to header k + 2, whose entry in the table is k when counted from 0. A
      // missing variable is also marked stationary, but the update tests for it first.
      bc.dat2d(k).stationary = nc.tstat[static_cast<size_t>(k)] != 0;
      bc.dat2d(k).x.allocate(bc.nx, is_curtain_line(bc, k) ? 1 : bc.nz);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(curtain_sub, "allocate error");
    return;
  }
  if (!detail::nc_shift_time(bc, nc, curtain_sub)) return;

  // The axes, as stored; a missing one stays zero.
  for (int64_t h = 2; h <= 3; ++h) {
    // The axes are read once here, so they cannot vary in time, and the block's scales and offsets
    // are not applied to them.
    const int32_t v = nc.varid[static_cast<size_t>(h - 1)];
    fv::farray<float>& ax = bc.dat1d(h - 1).x;
    if (v == 0 || ax.size() == 0) continue;
    if (nc.ndims(static_cast<size_t>(h - 1)) > 1) {
      fverror_mod::fverr(curtain_sub, trimmed(bc.header(h)) + " variable of file " + trimmed(bc.file) +
                                          " must have one dimension");
      return;
    }
    const size_t start[1] = {1}, count[1] = {static_cast<size_t>(ax.size())};
    if (!detail::get_slab(bc.ncid, v, start, count, ax.data())) return;
  }
  if (fvglobal_mod::is_imperial) {
    for (int64_t j = 1; j <= bc.dat1d(1).x.size(); ++j) bc.dat1d(1).x(j) *= detail::foot;
    // Sigma is a fraction of the depth and has no unit, so only the other vertical coordinates are
    // converted from feet.
    if (bc.vcoord != 2) {
      for (int64_t j = 1; j <= bc.dat1d(2).x.size(); ++j) bc.dat1d(2).x(j) *= detail::foot;
    }
  }
  detail::nc_log_found(bc, nc.found);
}

// Works in two stages: first every data slot is brought to the model time on the file's own
// chainages and levels, then each face takes its values from those slots. An error in the first
// stage returns before the output is touched, leaving the values of the previous call.
void curtain_update(fvbc& bc, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "curtain_update";
  int32_t j1 = 1, j2 = 1;
  float w = 0.0f;
  detail::bracket_now(bc, j1, j2, w);
  const int64_t nvar = bc.header.size();
  const size_t nx = static_cast<size_t>(bc.nx), nz = static_cast<size_t>(bc.nz);
  std::vector<float> A(nx * nz), B(nx * nz);
  for (int64_t k = 2; k <= nvar - 2; ++k) {
    const int64_t h = k + 2;
    fvbc_type::data_2d& it = bc.dat2d(k);
    int v = 0;
    int32_t nd = 0;
    if (!detail::lookup(bc, bc.header(h), sub, v, nd)) return;
    if (v == 0) {
      // The default is taken as the final value, without scale or offset. A water level default
      // still passes through the foot conversion below.
      it.x.fill(bc.defaults(h - 1));
      continue;
    }
    const int64_t levels = it.x.extent(2);
    const float f = bc.fills(h - 1);
    // Values of one record (or the whole untimed variable) into buf: nx points by the levels
    // stored; a variable stored without levels gives the same value at every level.
    auto read = [&](std::vector<float>& buf, size_t rec) -> bool {
      std::fill(buf.begin(), buf.end(), nan_bc);
      // The number of dimensions apart from time: 1 means chainage only, 2 means chainage and
      // level.
      const int32_t spatial = it.stationary ? nd : nd - 1;
      std::vector<size_t> start(static_cast<size_t>(nd), 1), count(static_cast<size_t>(nd), 1);
      count[0] = nx;
      if (spatial == 2) count[1] = nz;
      // The record is the last dimension in fastest-first order. Its count stays 1, so exactly one
      // record is read.
      if (!it.stationary) start.back() = rec;
      if (!detail::get_slab(bc.ncid, v, start, count, buf.data())) return false;
      if (spatial == 1) {
        // Only the first nx places were filled by the read; copying them to each further level
        // lets the loops below treat both kinds of variable alike.
        for (size_t l = 1; l < nz; ++l) std::copy_n(buf.begin(), nx, buf.begin() + static_cast<long>(l * nx));
      }
      // Has to happen before scaling, because the fill value is compared with the numbers as
      // stored in the file.
      detail::mark_fills(buf, f);
      return true;
    };
    if (it.stationary) {
      if (!read(A, 1)) return;
      for (int64_t l = 1; l <= levels; ++l)
        for (size_t i = 1; i <= nx; ++i) it.x(static_cast<int64_t>(i), l) = A[(i - 1) + static_cast<size_t>(l - 1) * nx];
    } else {
      if (!read(A, static_cast<size_t>(j1)) || !read(B, static_cast<size_t>(j2))) return;
      for (int64_t l = 1; l <= levels; ++l) {
        for (size_t i = 1; i <= nx; ++i) {
          const size_t q = (i - 1) + static_cast<size_t>(l - 1) * nx;
          // A value missing in either record gives a missing result, since NaN survives the
          // multiplication even at weight 0.
          it.x(static_cast<int64_t>(i), l) = A[q] * (1.0f - w) + B[q] * w;
        }
      }
    }
    const float sc = bc.scales(h - 1), of = bc.offsets(h - 1);
    for (int64_t q = 0; q < it.x.size(); ++q) it.x.data()[q] = it.x.data()[q] * sc + of;
  }
  // Runs after scale and offset, so a block's offset for the water level is in feet as well: 10 +
  // 1 ft ends as 3.3528 m.
  if (fvglobal_mod::is_imperial && (bc.code == 108 || bc.code == 112) && bc.dat2d.size() >= 2) {
    for (int64_t q = 0; q < bc.dat2d(2).x.size(); ++q) bc.dat2d(2).x.data()[q] *= detail::foot;
  }

  fv::farray<float, 2>& out = bc.dat2d(1).x;
  // Clearing first means that skipped faces and rows without a variable read as missing instead of
  // keeping values from the previous step.
  out.fill(nan_bc);
  if (bc.ns.size() < 1) return;
  const fvbc_type::bc_nodestring& ns = bc.ns(1);
  const fv::farray<float>& chain = bc.dat1d(1).x;
  const fv::farray<float>& levels = bc.dat1d(2).x;
  const std::span<const float> ch(chain.data(), static_cast<size_t>(chain.size()));
  const std::span<const float> zc(levels.data(), static_cast<size_t>(levels.size()));
  const int32_t r0 = first_row(bc.code);
  // Carried from face to face as the starting guess of the search, since neighbouring faces
  // usually fall into the same or the next chainage interval.
  int32_t jlo = 1;
  for (int32_t i = 1; i <= ns.nface; ++i) {
    int32_t c1 = 1, c2 = 1;
    float wc = 0.0f;
    util_gen_mod::hunt_r(ch, ns.chain(i), jlo);
    // Index 0 means that the face lies before the first point. c1 and c2 are then both 1, so the
    // first point's values are held; past the end the last point's values are held in the same
    // way.
    if (jlo < 1) {
      jlo = 1;
    } else if (jlo >= bc.nx) {
      c1 = c2 = jlo = bc.nx;
    } else {
      c1 = jlo;
      c2 = jlo + 1;
      // With points at 0, 100 and 250 and a face at 130, c1 = 2, c2 = 3 and the weight is (130 -
      // 100) / 150 = 0.2.
      wc = (ns.chain(i) - chain(c1)) / (chain(c2) - chain(c1));
    }
    const int32_t nl = ns.nl(i), cc = ns.cells(i);
    if (cc < 1 || nl < 1) continue;
    const int32_t k3 = cell.idx3(cc);
    // Computed once per face and shared by its variables; it has to be redone in every update
    // because the water level and layer thicknesses change.
    const std::vector<float> z = layer_centres(bc, cell, k3, nl);
    for (int64_t k = 2; k <= nvar - 2; ++k) {
      const fv::farray<float, 2>& x = bc.dat2d(k).x;
      // For code 108 slot 2 goes to row 1 (water level) and slot 5, the first scalar, to row 4.
      // For code 109 slot 2 already is a scalar, and first_row puts it in row 4 as well.
      const int32_t r = r0 + static_cast<int32_t>(k) - 2;
      if (r > out.extent(1)) continue;
      if (is_curtain_line(bc, k)) {
        const float v = x(c1, 1) * (1.0f - wc) + x(c2, 1) * wc;
        // Each layer of the face receives the same water level; the columns of face i begin at
        // ns.first(i).
        for (int32_t l = 1; l <= nl; ++l) out(r, ns.first(i) + l - 1) = v;
      } else {
        // The levels of one curtain point are strided by the chainage count.
        std::vector<float> p1(static_cast<size_t>(bc.nz)), p2(p1.size());
        for (int32_t l = 1; l <= bc.nz; ++l) {
          p1[static_cast<size_t>(l - 1)] = x(c1, l);
          p2[static_cast<size_t>(l - 1)] = x(c2, l);
        }
        // Each of the two chainage points is first interpolated to the layer centres, and only
        // then are they blended along the line, so both columns are compared at the same height.
        const std::vector<float> a = util_gen_mod::interp1_rv(zc, p1, z);
        const std::vector<float> b = util_gen_mod::interp1_rv(zc, p2, z);
        for (int32_t l = 1; l <= nl; ++l) {
          const size_t q = static_cast<size_t>(l - 1);
          out(r, ns.first(i) + l - 1) = a[q] * (1.0f - wc) + b[q] * wc;
        }
      }
    }
  }
}

// Profiles -----------------------------------------------------------------------------------

void init_bc_profile(fvbc& bc, const fvctrl_type::boundary& block) {
  // With no chainage axis the data begin at position 3. Header h is stored in dat1d(h - 1), which
  // makes dat1d(1) the vertical coordinate and leaves dat2d free for the output alone.
  std::vector<std::string> names = {"TIME", vertical_name(bc.vcoord)};
  auto add = [&](std::vector<std::string> v) {
    for (auto& s : v) names.push_back(std::move(s));
  };
  switch (bc.code) {
    case 106:
      add({"WL", "U", "V"});
      add(detail::nc_scalar_names("", "SAL", "TEMP"));
      break;
    case 107:
      add(detail::nc_scalar_names("", "SAL", "TEMP"));
      break;
    case 311:
    case 361:
      add({"Q"});
      add(detail::nc_scalar_names("", "SAL", "TEMP"));
      break;
    case 312:
    case 362:
      add(detail::nc_scalar_names("FLUX_", "SAL", "HEAT"));
      break;
    case 314:
    case 364:
      add({"FORCEX", "FORCEY"});
      break;
    default:  // 315, 365
      add({"TKE_RATE"});
      break;
  }
  const int64_t nvar = static_cast<int64_t>(names.size());
  if (!detail::nc_block_setup(bc, block, names, false, profile_sub)) return;
  detail::nc_tables nc;
  if (!detail::nc_resolve(bc, nc)) return;
  // The levels are the vertical coordinate's first dimension; a coordinate that changes with
  // time has the records as its second, which must not count as levels.
  bc.nz = std::max(nc.dimlen[0][0], 1);
  // Starts at position 2, so the vertical coordinate itself is checked as well; unlike a
  // curtain's, it may vary with time.
  if (!check_shapes(bc, nc, 2, false, profile_sub)) return;

  const bool nodestring = bc.code == 106 || bc.code == 107;
  int64_t rows = 0, cols = 0;
  if (nodestring) {
    rows = fvglobal_mod::nu;
    cols = bc.ns.size() > 0 ? bc.ns(1).nface3 : 0;
  } else {
    const int32_t c = bc.code % 50;  // 311 / 361 -> 11, 312 / 362 -> 12, ...
    // The primitive vector has three rows before the scalars. A flow source replaces them with the
    // single row Q, giving nu - 2, and a flux source has the scalars alone, giving nu - 3; for nu
    // = 5 that is 3 and 2 rows. Forces need two rows, the remaining kind one.
    rows = c == 11 ? fvglobal_mod::nu - 2 : c == 12 ? fvglobal_mod::nu - 3 : c == 14 ? 2 : 1;
    if (bc.cell) {
      // One column per layer, summed over the cells of the source; no cell set means no columns.
      for (int64_t k = 1; k <= bc.cell->nl.size(); ++k) cols += bc.cell->nl(k);
    }
  }
  try {
    bc.dat1d.allocate(nvar - 1);
    for (int64_t k = 1; k <= nvar - 1; ++k) {
      bc.dat1d(k).name = bc.header(k + 1);
      bc.dat1d(k).stationary = nc.tstat[static_cast<size_t>(k - 1)] != 0;
      bc.dat1d(k).x.allocate(bc.nz);
    }
    if (!detail::nc_shift_time(bc, nc, profile_sub)) return;
    bc.dat2d.allocate(1);
    bc.dat2d(1).name = nodestring ? "ns_Uprim" : "source_array";
    bc.dat2d(1).x.allocate(std::max<int64_t>(rows, 0), cols);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(profile_sub, "allocate error");
    return;
  }
  detail::nc_log_found(bc, nc.found);
}

// Follows the same two stages as curtain_update, without the chainage: slots are brought to the
// model time, then interpolated to the layers of the nodestring's cells or of the source's cells.
// The file and the error state are used in the same way.
void profile_update(fvbc& bc, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "profile_update";
  int32_t j1 = 1, j2 = 1;
  float w = 0.0f;
  detail::bracket_now(bc, j1, j2, w);
  const int64_t nvar = bc.header.size();
  const size_t nz = static_cast<size_t>(bc.nz);
  std::vector<float> A(nz), B(nz);
  // Slot 1 is included, so the vertical coordinate is read again in every update, which is what
  // allows levels that move with time.
  for (int64_t k = 1; k <= nvar - 1; ++k) {
    fvbc_type::data_1d& it = bc.dat1d(k);
    int v = 0;
    int32_t nd = 0;
    if (!detail::lookup(bc, bc.header(k + 1), sub, v, nd)) return;
    if (v == 0) {
      it.x.fill(bc.defaults(k));
      continue;
    }
    const float f = bc.fills(k);
    // A timed series without levels is one value per record, held at every level.
    auto read = [&](std::vector<float>& buf, size_t rec) -> bool {
      // check_shapes admits timed variables with one or two dimensions, so exactly the timed
      // one-dimensional case has no levels.
      const bool levels = it.stationary || nd == 2;
      std::vector<size_t> start(static_cast<size_t>(nd), 1), count(static_cast<size_t>(nd), 1);
      if (levels) count[0] = nz;
      if (!it.stationary) start.back() = rec;
      if (!detail::get_slab(bc.ncid, v, start, count, buf.data())) return false;
      // One value was read into buf[0]; spreading it before mark_fills turns every level missing
      // when that value is the fill. With one level the range is empty.
      if (!levels) std::fill(buf.begin() + 1, buf.end(), buf[0]);
      detail::mark_fills(buf, f);
      return true;
    };
    if (it.stationary) {
      if (!read(A, 1)) return;
      for (size_t l = 0; l < nz; ++l) it.x.data()[l] = A[l];
    } else {
      if (!read(A, static_cast<size_t>(j1)) || !read(B, static_cast<size_t>(j2))) return;
      for (size_t l = 0; l < nz; ++l) it.x.data()[l] = A[l] * (1.0f - w) + B[l] * w;
    }
    const float sc = bc.scales(k), of = bc.offsets(k);
    for (size_t l = 0; l < nz; ++l) it.x.data()[l] = it.x.data()[l] * sc + of;
  }

  fv::farray<float, 2>& out = bc.dat2d(1).x;
  out.fill(nan_bc);
  const std::span<const float> zc(bc.dat1d(1).x.data(), nz);
  auto item = [&](int64_t k) { return std::span<const float>(bc.dat1d(k).x.data(), nz); };
  if (bc.code == 106 || bc.code == 107) {
    if (bc.ns.size() < 1) return;
    const fvbc_type::bc_nodestring& ns = bc.ns(1);
    const int32_t r0 = first_row(bc.code);
    for (int32_t i = 1; i <= ns.nface; ++i) {
      const int32_t nl = ns.nl(i), cc = ns.cells(i);
      if (cc < 1 || nl < 1) continue;
      const std::vector<float> z = layer_centres(bc, cell, cell.idx3(cc), nl);
      for (int64_t k = 2; k <= nvar - 1; ++k) {
        const int32_t r = r0 + static_cast<int32_t>(k) - 2;
        if (r > out.extent(1)) continue;
        // The stored profile is the same for all faces, but the result differs because each cell
        // has its own layer centres.
        const std::vector<float> p = util_gen_mod::interp1_rv(zc, item(k), z);
        for (int32_t l = 1; l <= nl; ++l) out(r, ns.first(i) + l - 1) = p[static_cast<size_t>(l - 1)];
      }
    }
    return;
  }
  if (!bc.cell) return;
  const fvbc_type::bc_cell& part = *bc.cell;
  // Flows are shared by plan area; every other row is the profile itself.
  const bool flow = bc.code == 311 || bc.code == 361;
  for (int32_t R = 1; R <= part.ncell; ++R) {
    // A zero entry marks a cell to be skipped; its columns keep the NaN set above.
    if (part.cells(R) == 0) continue;
    const int32_t nl = part.nl(R);
    if (nl < 1) continue;
    const std::vector<float> z = layer_centres(bc, cell, part.idx3(R), nl);
    // A cell of 25 out of a total area of 100 gets 0.25, so a Q of 8 at some level gives 2 in the
    // layer there. A total area of 0 gives a share of 0 rather than a division by zero.
    const float share = part.total_area > 0.0f ? part.area(R) / part.total_area : 0.0f;
    for (int64_t k = 2; k <= nvar - 1; ++k) {
      // Source rows start at 1 for each kind, unlike the nodestring rows, so slot 2 always goes to
      // row 1.
      const int32_t r = static_cast<int32_t>(k) - 1;
      if (r > out.extent(1)) continue;
      const std::vector<float> p = util_gen_mod::interp1_rv(zc, item(k), z);
      for (int32_t l = 1; l <= nl; ++l) {
        const float v = p[static_cast<size_t>(l - 1)];
        // Only the Q row is multiplied by the share. The scalars of a flow source describe the
        // water itself and do not depend on how the flow is divided.
        out(r, part.first(R) + l - 1) = (flow && r == 1) ? v * share : v;
      }
    }
  }
}

}  // namespace fvbc_mod
