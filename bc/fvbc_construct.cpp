// Boundary-condition construction and teardown: one record per BC block, in block order, with
// its type code, the block settings its type uses, its place on the mesh and its data.
#include <netcdf.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "bc/fvbc_detail.hpp"
#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

using detail::construct_sub;
using fvbc_type::fvbc;
using gen_string::int2str_s;

struct keyword {
  std::string_view name;
  int32_t code;
};

/// The type keywords in the order they are tried (each comparison is exact, so the order never
/// changes the result).
constexpr keyword keywords[] = {
    {"RS", 1},
    {"RNS", 2},
    {"ZG", 3},
    {"QN", 4},
    {"Q", 101},
    {"WL", 102},
    {"WLS", 103},
    {"OBC", 104},
    {"SCALAR", 105},
    {"OBC_PROF", 106},
    {"SCALAR_PROF", 107},
    {"WL_CURT", 112},
    {"OBC_CURT", 108},
    {"SCALAR_CURT", 109},
    {"OBC_GRID", 110},
    {"SCALAR_GRID", 111},
    {"HQ", 113},
    {"QH", 113},
    {"W10", 201},
    {"PRECIP", 204},
    {"AIR_TEMP", 205},
    {"REL_HUM", 206},
    {"SW_RAD", 207},
    {"LW_RAD", 208},
    {"CLOUD", 209},
    {"LW_NET", 210},
    {"SURF_TEMP", 211},
    {"SNOW", 212},
    {"QG", 202},
    {"QC", 301},
    {"FC", 302},
    {"FB", 303},
    {"FORCE", 304},
    {"TKE", 305},
    {"QC_PROF", 311},
    {"FC_PROF", 312},
    {"FORCE_PROF", 314},
    {"TKE_PROF", 315},
    {"QC_POLY", 351},
    {"FC_POLY", 352},
    {"FB_POLY", 353},
    {"FORCE_POLY", 354},
    {"TKE_POLY", 355},
    {"QC_POLY_PROF", 361},
    {"FC_POLY_PROF", 362},
    {"FORCE_POLY_PROF", 364},
    {"TKE_POLY_PROF", 365},
    {"CYC_HOLLAND", 401},
    {"WAVE", 501},
    {"W10_GRID", 502},
    {"MSLP_GRID", 503},
    {"PRECIP_GRID", 504},
    {"AIR_TEMP_GRID", 505},
    {"REL_HUM_GRID", 506},
    {"SW_RAD_GRID", 507},
    {"LW_RAD_GRID", 508},
    {"CLOUD_GRID", 509},
    {"LW_NET_GRID", 510},
    {"SURF_TEMP_GRID", 511},
    {"SNOW_GRID", 512},
    {"HD_GRID", 521},
    {"QC_GRID", 551},
    {"FC_GRID", 552},
    {"CP", 601},
    {"CP_POLY", 651},
    {"QCM", 701},
    {"FCM", 702},
    {"FBM", 703},
    {"FORCEM", 704},
    {"TKEM", 705},
    {"WAVE_COUPLED", 1101},
    {"TRANSPORT", 1201},
};

int32_t code_of(std::string_view type) {
  const std::string t = gen_string::fit(type, 15);
  for (const auto& k : keywords) {
    if (t == k.name) return k.code;
  }
  return 0;
}

/// The source types fed by a NetCDF profile.
bool is_profile_source(int32_t code) {
  return code == 311 || code == 312 || code == 314 || code == 315 || code == 361 || code == 362 || code == 364 ||
         code == 365;
}
bool is_curtain(int32_t code) { return code == 108 || code == 109 || code == 112; }
bool is_profile(int32_t code) { return code == 106 || code == 107 || is_profile_source(code); }

/// A set-up warning for a type the reader accepts but nothing in the model applies.
void warn_no_effect(const fvbc& b, int32_t i) {
  std::string what;
  if (b.code == 109 || b.code == 651) {
    what = "of type " + b.type;
  } else if (b.code == 113 && (b.subtype == 2 || b.subtype == 4)) {
    what = "of type " + b.type + " with subtype " + int2str_s(b.subtype);
  } else if (is_profile_source(b.code)) {
    what = "of type " + b.type;
  } else if ((b.code == 305 || b.code == 355 || b.code == 705) && fvglobal_mod::vert_mix_mod != 2) {
    what = "of type " + b.type + " without the EXTERNAL vertical mixing model";
  } else {
    return;
  }
  fverror_mod::fvwarn("Boundary condition (bc_id=" + int2str_s(i) + ") " + what +
                      " has no effect: no part of the model applies it");
}

/// The cell sources relax towards the time scales of the last OBC_GRID boundary alone, so an
/// earlier one's INCLUDE RELAXATION would be silently dropped: say so at set-up.
void warn_unused_relaxation(const bc_array& bc) {
  int64_t last = 0;
  for (int64_t i = 1; i <= bc.size(); ++i)
    if (bc(i).code == 110) last = i;
  for (int64_t i = 1; i < last; ++i) {
    if (bc(i).code != 110 || !bc(i).relax) continue;
    fverror_mod::fvwarn("Boundary condition (bc_id=" + int2str_s(static_cast<int32_t>(i)) +
                        ") of type OBC_GRID: its INCLUDE RELAXATION has no effect: the cells relax only towards "
                        "the last OBC_GRID boundary (bc_id=" + int2str_s(static_cast<int32_t>(last)) + ")");
  }
}

void log_subtype(const fvbc& b) { fvlog_mod::message("Subtype=" + int2str_s(b.subtype), "(a)"); }
void log_update_dt(const fvbc& b) {
  fvlog_mod::message("Update dt=" + gen_string::pad(gen_string::dbl2str_s(b.update_dt), 15) + "s", "(a)");
}

std::string seconds(double s) { return gen_string::strtrim(gen_string::dbl2str_s(s)); }

/// A series in seconds or minutes read as hours runs 3600 or 60 times too slow, and nothing else
/// shows it: the run sees the first interval or two of a series far longer than itself.  Warned
/// when the series spans at least 1000 times the run, or 30 times while the run meets at most two
/// of its rows; a constant pair of rows is no series.  Under the date format and with BC TIME
/// UNITS the times say what they are.
void warn_time_span(const fvbc& b, int32_t i, const fvctrl_type::boundary& blk, const fvctrl_type::fvctrl& ctrl) {
  const int64_t n = b.time.allocated() ? b.time.extent() : 0;
  const double run = ctrl.end_time - ctrl.t;
  if (ctrl.tform != 0 || blk.bc_time_units_given || n < 3 || !(run > 0.0)) return;
  const double span = b.time(n) - b.time(1);
  int64_t met = 0;
  for (int64_t r = 1; r <= n; ++r) met += b.time(r) >= ctrl.t && b.time(r) <= ctrl.end_time ? 1 : 0;
  const double ratio = span / run;
  if (!(ratio >= 1000.0 || (ratio >= 30.0 && met <= 2))) return;
  // Up to d decimals, without trailing zeros: 3600 hours, 0.01 hours, 360000 times.
  const auto plain = [](double v, int d) {
    std::string t = gen_string::strtrim(fortran_io::edit_f(v, 30, d));
    if (t.find('.') != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
    }
    return t;
  };
  const auto hours = [&](double s) { return plain(s / 3600.0, 2); };
  fverror_mod::fvwarn("The times of boundary data file " + gen_string::trim_right(b.file) + " (bc " + int2str_s(i) +
                      ", " + gen_string::trim_right(b.type) + ", BC block on " + blk.header_at + ") span " +
                      hours(span) + " hours, " + plain(ratio, 0) +
                      " times the run's " + hours(run) + " hours, and the run meets " + int2str_s(met) + " of its " +
                      int2str_s(n) + " rows: if its TIME column is in seconds or minutes, give BC TIME UNITS == "
                      "SECONDS (or MINUTES) in the BC block");
}

/// When the atmosphere applies a forcing boundary: at its own interval, ATMOS UPDATE DT, and in
/// every step in which a boundary with an update interval of its own is refreshed.  A boundary's
/// "Update dt= 0" (refreshed every step) thus reaches the model at the atmosphere's interval.
void log_atmos_dt(const fvbc& b, double atmos_dt) {
  std::string line = "Forcing applied every ";
  if (b.update_dt > 0.0 && b.update_dt != atmos_dt) line += seconds(b.update_dt) + " s (UPDATE DT) and every ";
  line += seconds(atmos_dt) + " s (ATMOS UPDATE DT)";
  fvlog_mod::message(line, "(a)");
}

/// A block's own BC UPDATE DT that its type does not use would pass unnoticed: say so at set-up,
/// with what decides when the boundary is refreshed instead.
void warn_update_dt_unused(const fvbc& b, int32_t i, const fvctrl_type::fvctrl& ctrl) {
  std::string why;
  if (b.code <= 4 || b.code == 601 || b.code == 651) {
    why = "it holds no time series";
  } else if (b.code == 1201) {
    why = "it is refreshed at the record times of its transport file";
  } else if (b.code >= 201 && b.code <= 212 && b.code != 202) {
    why = "it is refreshed every step, and the atmosphere takes it every " +
          seconds(static_cast<double>(ctrl.atmospheric_update_dt)) + " s (ATMOS UPDATE DT)";
  } else {
    return;
  }
  fverror_mod::fvwarn("BC UPDATE DT has no effect on boundary condition (bc_id=" + int2str_s(i) + ") of type " +
                      gen_string::trim_right(b.type) + ": " + why);
}

/// The block's settings a type uses (letters as in the type table: F file, N next time, D update
/// interval, S subtype, M pressure switch, B bed load, V vertical distribution, L layer).
struct copied {
  bool F = false, N = false, D = false, S = false, M = false, B = false, V = false, L = false;
};

copied settings_of(int32_t code) {
  copied c;
  if (code <= 4) {
    c.B = true;
    c.S = code == 4;
  } else if (code < 200) {
    c.S = c.F = c.N = c.D = true;
    c.B = code != 110 && code != 111;
    c.M =
        code == 102 || code == 103 || code == 104 || code == 106 || code == 108 || code == 110 || code == 112;
    if (code == 111) c.S = false;
  } else if (code < 300) {
    c.F = c.N = true;
    c.S = code == 202 || code == 204;
    c.D = c.L = code == 202;
  } else if (code < 400 || (code >= 701 && code <= 799)) {
    c.S = c.F = c.N = c.D = c.V = true;
  } else {
    c.F = c.N = true;
    c.D = code != 1201;
    c.S = code == 501 || code == 504 || code == 1101;
    c.V = code == 551 || code == 552;
  }
  return c;
}

/// A nodestring boundary acts through the ghost cells behind the faces of the mesh's edge (a Q or
/// HQ boundary of subtype 2 or 4 through the cells along it instead): one that has no faces, or
/// none on the edge, would do nothing, and an inflow would lose the share of the faces off the
/// edge.  False after the error.
bool check_on_edge(const fvbc& b, const fvbc_type::bc_nodestring& ns, const fvgeo_type::fvmesh& mesh, int32_t i) {
  const std::string where = "Nodestring " + gen_string::trim_right(ns.id) + " of bc " + int2str_s(i) + " (" +
                            gen_string::trim_right(b.type) + ")";
  if (ns.nface < 1) {
    fverror_mod::fverr(construct_sub, where + " has a single node: the boundary needs a nodestring of two or "
                                              "more nodes along the edge of the mesh");
    return false;
  }
  const bool flow = b.code == 101 || b.code == 113;
  if (flow && (b.subtype == 2 || b.subtype == 4)) return true;  // cell sources along the line
  // A segment is on the edge when its face has a cell on one side only (the locator may give a
  // segment inside the mesh the ghost of a neighbouring edge face of the same cell).
  int32_t off = 0;
  for (int32_t k = 1; k <= ns.nface; ++k) {
    const int32_t f = ns.faces(k);
    const bool known = mesh.face.cl.allocated() && f >= 1 && f <= mesh.face.cl.extent(2);
    const bool edge = ns.ghost(k) != 0 && (!known || mesh.face.cl(1, f) == 0);
    off += edge ? 0 : 1;
  }
  if (off == ns.nface) {
    fverror_mod::fverr(construct_sub, where + " is not on the mesh boundary: the boundary acts only through "
                                              "faces on the edge of the mesh");
    return false;
  }
  if (flow && off > 0) {
    fverror_mod::fverr(construct_sub, where + " leaves the mesh boundary: " + int2str_s(off) + " of its " +
                                          int2str_s(ns.nface) +
                                          " faces are not on the edge of the mesh, and their share of the "
                                          "flow would be lost");
    return false;
  }
  return true;
}

bool allocate_ns(fvbc& b) {
  try {
    b.ns.allocate(1);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "Allocate error");
    return false;
  }
  return true;
}

/// Build boundary i from its block.  Returns false when construction must stop.
bool construct_one(fvbc& b, int32_t i, const fvctrl_type::boundary& blk, const fvctrl_type::fvctrl& ctrl,
                   const fvgeo_type::fvmesh& mesh, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                   const fvgrid_view::grid_list& grids, const fvface_type::fvface* face) {
  std::string head = "BC " + int2str_s(i) + ", Type=" + gen_string::trim_right(blk.type);
  if (!gen_string::is_blank(blk.id)) head += ", ID=" + gen_string::trim_right(blk.id);
  fvlog_mod::message(head, "(a)");
  b.type = gen_string::fit(blk.type, 15);
  b.code = code_of(b.type);
  if (b.code == 0) {
    fverror_mod::fverr(construct_sub, "Unrecognised boundary condition type");
    return false;
  }
  const int32_t code = b.code;
  const copied c = settings_of(code);
  if (c.F) b.file = blk.file;
  if (c.N) b.tnext = ctrl.t;
  if (c.D) b.update_dt = static_cast<double>(blk.bc_update_dt);
  b.hold.t_end = ctrl.end_time;
  if (c.S) b.subtype = blk.sub_type;
  if (c.M) b.mslp = blk.includes_mslp;
  if (c.B) b.bedload = blk.bedload_transport;
  if (c.V) {
    b.vfile = blk.vertical_distribution_file;
    b.vcoord = blk.vertical_coordinate_type;
  }
  if (c.L) b.layer = blk.layer;
  if (code == 106 || code == 107) b.vcoord = blk.vertical_coordinate_type;
  if (code == 101) b.diffuse = false;

  // Subtype checks and the Subtype / Update dt lines.
  if (code == 4 && b.subtype != 1 && b.subtype != 2) {
    fverror_mod::fverr(construct_sub, "Unexpected subtype for QN bc");
    return false;
  }
  if ((code == 101 || code == 113) && (b.subtype < 1 || b.subtype > 4)) {
    fverror_mod::fverr(construct_sub, "Unexpected subtype for Q bc");
    return false;
  }
  const bool logs_subtype = code == 4 || code == 101 || code == 102 || code == 113 || code == 202 ||
                            code == 204 || code == 504 || (code >= 301 && code <= 399);
  const bool logs_dt =
      code == 105 || (code >= 107 && code <= 113) || code == 401 || (code >= 501 && code <= 599);
  if (logs_subtype) log_subtype(b);
  if (logs_dt) log_update_dt(b);
  if (fvbc_type::is_atmospheric_forcing(code)) log_atmos_dt(b, static_cast<double>(ctrl.atmospheric_update_dt));


  // Locator.
  if (code == 110 || code == 111) {
    detail::process_obc_grid_nodestrings(b.ns, blk.bc_nodestrings, mesh, i);
    if (fverror_mod::failed(construct_sub)) return false;
    for (int64_t k = 1; k <= b.ns.size(); ++k) {
      if (!check_on_edge(b, b.ns(k), mesh, i)) return false;
    }
  } else if (code < 200) {
    if (!allocate_ns(b)) return false;
    detail::process_nodestring(b.ns(1), blk.id, mesh, i, blk.header_at);
    if (fverror_mod::failed(construct_sub)) return false;
    if (!check_on_edge(b, b.ns(1), mesh, i)) return false;
    if (code == 102) {
      detail::process_nodestring_cells(b.cell, b.ns(1), cell);
      if (fverror_mod::failed(construct_sub)) return false;
    }
  } else if ((code >= 301 && code <= 349) || code == 601) {
    detail::process_bc_cell(b.cell, blk.id, blk.coordinates[0], blk.coordinates[1], cell, node, mesh, i);
    if (fverror_mod::failed(construct_sub)) return false;
  } else if ((code >= 351 && code <= 399) || code == 651) {
    detail::process_bc_polygon(b.cell, blk.polygon_file, blk.id, cell, mesh);
    if (fverror_mod::failed(construct_sub)) return false;
  } else if (code >= 701 && code <= 799) {
    detail::allocate_single_cell_object(b.cell);
    if (fverror_mod::failed(construct_sub)) return false;
  }

  // Data made here, or read from the CSV file.
  const int32_t nu = cell.NU > 0 ? cell.NU : fvglobal_mod::nu;
  try {
    if (code == 3 || code == 4) {
      b.varmask.allocate(nu);
      for (int32_t m = 1; m <= nu; ++m) {
        b.varmask(m) = fv::to_flogical(code == 4 || (m <= 100 && blk.bc_flag[static_cast<size_t>(m - 1)]));
      }
    }
    if (code == 4) {
      b.dat1d.allocate(2);
      b.dat1d(1).name = "specified friction slope";
      b.dat1d(1).x.allocate(1);
      b.dat1d(1).x(1) = blk.parameters[0];
      const fvbc_type::bc_nodestring& ns = b.ns(1);
      b.dat1d(2).name = "bed roughness value";
      b.dat1d(2).x.allocate(ns.nface);
      for (int32_t k = 1; k <= ns.nface; ++k) {
        const int32_t cc = ns.cells(k);
        b.dat1d(2).x(k) = (cc > 0 && cell.bot_rough.allocated()) ? cell.bot_rough(cc)
                                                                 : std::numeric_limits<float>::quiet_NaN();
      }
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "Allocate error");
    return false;
  }
  bool csv_series = false;
  if (code == 110 || code == 111) {
    init_bc_grid(b, blk, grids);
    if (fverror_mod::failed(construct_sub)) return false;
    init_bc_obc_grid(b, blk, grids, mesh);
  } else if (code == 551 || code == 552) {
    init_bc_source_grid(b, blk, grids, cell);
  } else if (code >= 501 && code <= 599) {
    init_bc_grid(b, blk, grids);
  } else if (code == 1101) {
    try {
      b.grid.emplace();
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(construct_sub, "Allocate error");
      return false;
    }
    b.grid->label = gen_string::fit(blk.id, 30);
    init_iw(b, blk.id, ctrl.grid_specs, blk.bc_header);
  } else if (code == 1201) {
    if (face == nullptr) {
      fverror_mod::fverr(construct_sub, "TRANSPORT boundary needs the face object");
      return false;
    }
    init_bc_transport(b, cell, *face);
  } else if (is_curtain(code)) {
    init_bc_curtain(b, blk);
  } else if (is_profile(code)) {
    init_bc_profile(b, blk);
  } else if (code > 4) {
    init_bc_csv(b, blk, cell);
    csv_series = true;
  }
  if (fverror_mod::failed(construct_sub)) return false;
  warn_no_effect(b, i);
  if (csv_series) warn_time_span(b, i, blk, ctrl);
  if (blk.bc_update_dt_given && blk.bc_update_dt != 0.0f) warn_update_dt_unused(b, i, ctrl);
  return true;
}

}  // namespace

void fvbc_construct(bc_array& bc, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                    const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node) {
  fvbc_construct(bc, ctrl, mesh, cell, node, fvgrid_view::no_grids{}, nullptr);
}

void fvbc_construct(bc_array& bc, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                    const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                    const fvgrid_view::grid_list& grids, const fvface_type::fvface* face) {
  fvbc_destruct(bc);
  const int32_t n = std::max(ctrl.nbc, 0);
  try {
    bc.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "allocate error");
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    fvbc& b = bc(i);
    b.tref = fvglobal_mod::tzero;
    b.tunits = fvglobal_mod::tform != 0 ? "ISOTIME" : "HOURS";
  }
  for (int32_t i = 1; i <= n; ++i) {
    if (!construct_one(bc(i), i, ctrl.boundary(i), ctrl, mesh, cell, node, grids, face)) return;
    if (fverror_mod::failed(construct_sub)) return;
    fvlog_mod::message("BC " + int2str_s(i) + " is OK", "(a/)");
  }
  warn_unused_relaxation(bc);
}

void fvbc_destruct(bc_array& bc) {
  if (!bc.allocated()) return;
  for (int64_t i = 1; i <= bc.size(); ++i) {
    fvbc& b = bc(i);
    // Every NetCDF boundary file is closed, not only the gridded ones, so that no reader
    // leaves its file open past the run.
    const bool netcdf = (b.code >= 501 && b.code <= 599) || is_curtain(b.code) || is_profile(b.code) ||
                        b.code == 110 || b.code == 1201;
    if (netcdf && b.ncid != 0) {
      fvfile_mod::checkncstatus(nc_close(b.ncid), false, "nf90_close");
      if (fverror_mod::errstat.load()) return;
      b.ncid = 0;
      fvlog_mod::message("Closing file, " + gen_string::trim_right(b.file), "(a)");
    }
    if (b.code == 1101) {
      destruct_iw(b);
      if (fverror_mod::errstat.load()) return;
    }
  }
  bc.deallocate();
}

}  // namespace fvbc_mod
