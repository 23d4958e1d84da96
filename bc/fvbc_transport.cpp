// Transport-file boundary: a transport-mode run replays the cell state, face fluxes and, with
// the external vertical mixing model, the vertical diffusivities stored by an earlier run.  The
// file is opened and checked against the mesh once; each record change reads the records that
// bracket the model time (at a one-record advance only the new upper one).
#include <netcdf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_nc.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvbc_mod {

namespace {

constexpr std::string_view init_sub = "init_bc_transport";

using detail::nc_ok;

/// Dimension lengths of variable varid (1-based), fastest first; empty after an error.
std::vector<size_t> lengths(int32_t ncid, int32_t varid) {
  // NetCDF's C interface numbers variables from 0 while the ids kept here start at 1, hence varid
  // - 1. A scalar variable also gives an empty result, so callers tell it from a failed query by
  // testing errstat.
  int nd = 0;
  if (!nc_ok(nc_inq_varndims(ncid, varid - 1, &nd), "nf90_inquire_variable", ncid)) return {};
  std::vector<int> ids(static_cast<size_t>(nd));
  if (nd > 0 && !nc_ok(nc_inq_vardimid(ncid, varid - 1, ids.data()), "nf90_inquire_variable", ncid)) return {};
  std::vector<size_t> len(static_cast<size_t>(nd));
  for (int d = 0; d < nd; ++d) {
    // The C interface lists the slowest dimension first, so the order is turned round: a variable
    // stored as (time, face) comes back as {faces, records}.
    if (!nc_ok(nc_inq_dimlen(ncid, ids[static_cast<size_t>(nd - 1 - d)], &len[static_cast<size_t>(d)]),
            "nf90_inquire_dimension"))
      return {};
  }
  return len;
}

}  // namespace

// Runs once before any transport_update, which relies on what is set up here: the open file id,
// the times in seconds, the variable ids in objs(1), the last record index in objs(2) and arrays
// already sized for the mesh. A failure is reported through fverr and leaves the later steps
// undone.
void init_bc_transport(fvbc_type::fvbc& bc, const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  const int32_t nh = (cell.layered && fvglobal_mod::vert_mix_mod == 2) ? 4 : 3;
  try {
    bc.header.allocate(nh);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(init_sub, "allocate error");
    return;
  }
  bc.header(1) = "TIME";
  bc.header(2) = "U";
  bc.header(3) = "F";
  if (nh == 4) bc.header(4) = "DIFFUSIVITY";

  fvlog_mod::message("Trying to open file: " + gen_string::trim_right(bc.file) + " ...", "(a\\)");
  const std::string full = gen_file_mod::fullfile(fvglobal_mod::path, gen_string::trim_right(bc.file));
  int id = 0;
  if (const std::string cut = fvfile_mod::nc_cut_short(full, gen_string::trim_right(bc.file)); !cut.empty()) {
    fverror_mod::fverr(init_sub, cut);
    return;
  }
  if (!nc_ok(nc_open(full.c_str(), NC_NOWRITE, &id), "nf90_open", -1, full)) return;
  bc.ncid = id;
  fvlog_mod::message("OK", "(a)");

  int tv = 0;
  if (!nc_ok(fvfile_mod::nf90_get_varid(bc.ncid, bc.header(1), tv), "nf90_get_varid", bc.ncid)) return;
  // A name that is absent is not a failed call: the lookup succeeds and leaves the id at 0, so it
  // needs its own test.
  if (tv == 0) {
    fverror_mod::fverr(init_sub, "Expecting variable name, " + gen_string::trim_right(bc.header(1)));
    return;
  }
  const std::vector<size_t> tl = lengths(bc.ncid, tv);
  if (fverror_mod::errstat.load()) return;
  // The record dimension is the time variable's first; a file without records has nothing to replay.
  if (tl.empty() || tl[0] < 1) {
    fverror_mod::fverr(init_sub, "TIME variable of file " + gen_string::trim_right(bc.file) + " holds no records");
    return;
  }
  const size_t nt = tl[0];
  try {
    bc.time.allocate(static_cast<int64_t>(nt));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(init_sub, "allocate error");
    return;
  }
  {
    // Start and count are written fastest first and from 1, then reversed and shifted to the C
    // order from 0. Dimensions after the first are read at their first index only, so exactly nt
    // values land in bc.time.
    std::vector<size_t> start(tl.size(), 1), count(tl.size(), 1);
    count[0] = nt;
    std::vector<size_t> s(tl.size()), c(tl.size());
    for (size_t d = 0; d < tl.size(); ++d) {
      s[tl.size() - 1 - d] = start[d] - 1;
      c[tl.size() - 1 - d] = count[d];
    }
    if (!nc_ok(nc_get_vara_double(bc.ncid, tv - 1, s.data(), c.data(), bc.time.data()), "nf90_get_var", bc.ncid)) return;
  }
  bc.nt = static_cast<int32_t>(nt);
  // The file's times are taken as hours and kept in seconds to match the model time: 1.5 becomes
  // 5400.
  for (int64_t j = 1; j <= bc.time.size(); ++j) bc.time(j) *= 3600.0;
  // The record search in transport_update works only on ordered times.
  if (!util_gen_mod::issorted_d(std::span<const double>(bc.time.data(), nt), true)) {
    fverror_mod::fverr(init_sub, "TIME column must be monotonically increasing in file " + gen_string::trim_right(bc.file) +
                                     util_gen_mod::order_break_d(std::span<const double>(bc.time.data(), nt), true));
    return;
  }
  std::vector<int32_t> ids(4, 0);
  for (int32_t k = 2; k <= nh; ++k) {
    if (!nc_ok(fvfile_mod::nf90_get_varid(bc.ncid, bc.header(k), ids[static_cast<size_t>(k - 1)]), "nf90_get_varid", bc.ncid))
      return;
    if (ids[static_cast<size_t>(k - 1)] == 0) {
      fverror_mod::fverr(init_sub, gen_string::upper_s(gen_string::trim_right(bc.header(k))) +
                                       " variable not found in netcdf file.");
      return;
    }
  }
  // The diffusivities hold one value per 3D cell plus one more for each 2D cell, so a column of 5
  // layers takes 6.
  const size_t nc3 = static_cast<size_t>(cell.NC3), nf3 = static_cast<size_t>(face.NF3),
               nzf = static_cast<size_t>(cell.NC2 + cell.NC3);
  // Besides the mesh sizes, the record dimension must be last and U must hold three variables,
  // so that the reads below stay inside the variables.
  const std::vector<size_t> lu = lengths(bc.ncid, ids[1]), lf = lengths(bc.ncid, ids[2]);
  if (fverror_mod::errstat.load()) return;
  // The rank is tested before the lengths, so a variable of lower rank is rejected without
  // indexing past its list. U may hold more than three variables, as only the first three are
  // read.
  bool fits = lu.size() == 3 && lu[1] == nc3 && lu[0] >= 3 && lu[2] == nt && lf.size() == 2 && lf[0] == nf3 &&
              lf[1] == nt;
  if (fits && nh == 4) {
    const std::vector<size_t> ld = lengths(bc.ncid, ids[3]);
    if (fverror_mod::errstat.load()) return;
    fits = ld.size() == 2 && ld[0] == nzf && ld[1] == nt;
  }
  if (!fits) {
    fverror_mod::fverr(init_sub, "transport file dimensions are not compatible");
    return;
  }
  try {
    // Items 1 and 2 are the lower and upper record of the bracket. The fluxes get a single array
    // because only those of the upper record are used.
    bc.dat2d.allocate(2);
    bc.dat2d(1).name = "U1";
    bc.dat2d(2).name = "U2";
    bc.dat2d(1).x.allocate(3, static_cast<int64_t>(nc3));
    bc.dat2d(2).x.allocate(3, static_cast<int64_t>(nc3));
    bc.dat1d.allocate(nh == 4 ? 3 : 1);
    bc.dat1d(1).name = "F";
    bc.dat1d(1).x.allocate(static_cast<int64_t>(nf3));
    if (nh == 4) {
      bc.dat1d(2).name = "Diff1";
      bc.dat1d(3).name = "Diff2";
      bc.dat1d(2).x.allocate(static_cast<int64_t>(nzf));
      bc.dat1d(3).x.allocate(static_cast<int64_t>(nzf));
    }
    bc.objs.allocate(3);
    bc.objs(1).name = "VarIDs";
    bc.objs(1).ids.allocate(3);
    bc.objs(2).name = "Nrec";
    bc.objs(2).ids.allocate(1);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(init_sub, "allocate error");
    return;
  }
  // Without diffusivities the third id stays 0, which transport_update takes as the sign to skip
  // them.
  for (int32_t k = 1; k <= 3; ++k) bc.objs(1).ids(k) = ids[static_cast<size_t>(k)];
  // No bracket has been read yet. Valid brackets start at 1, so the first update always loads
  // data.
  bc.objs(2).ids(1) = 0;
  fvlog_mod::message("Transport file succesfully read.", "(a)");
}

void transport_update(fvbc_type::fvbc& bc) {
  constexpr std::string_view sub = "transport_update";
  const std::span<const double> tt(bc.time.data(), static_cast<size_t>(bc.time.size()));
  const int32_t nt = bc.nt;
  const int32_t P = bc.objs(2).ids(1);
  // The search starts from the previous bracket and works on a copy, leaving P intact for the
  // comparisons below.
  auto find = [&](double t) {
    int32_t e = P;
    util_gen_mod::hunt_d(tt, t, e);
    return e;
  };
  const double t = fvglobal_mod::t;
  int32_t E = find(t);
  // A time at or slightly beyond either end of the record is tried again 10 s further inside. With
  // records at 0, 3600 and 7200 s, t = 7200 finds no upper record, but 7190 gives bracket 2. Times
  // further out end in the error below.
  if (E < 1) E = find(t + 10.0);
  else if (E >= nt) E = find(t - 10.0);
  if (E < 1 || E >= nt) {
    fverror_mod::fverr(sub, "Current timestep is not included in transport file.");
    return;
  }
  // Still between the same two records, so the arrays already hold the right data.
  if (E == P) {
    bc.updated = false;
    return;
  }
  bc.updated = true;
  bc.objs(2).ids(1) = E;
  // The next refresh falls due when the model reaches the upper record.
  bc.tnext = bc.time(E + 1);
  const int32_t vu = bc.objs(1).ids(1), vf = bc.objs(1).ids(2), vd = bc.objs(1).ids(3);
  const size_t nc3 = static_cast<size_t>(bc.dat2d(1).x.extent(2));
  auto read_u = [&](fv::farray<float, 2>& x, size_t rec) {
    const size_t start[3] = {1, 1, rec}, count[3] = {3, nc3, 1};
    return detail::get_slab(bc.ncid, vu, start, count, x.data());
  };
  auto read_1 = [&](int32_t v, fv::farray<float>& x, size_t rec) {
    const size_t start[2] = {1, rec}, count[2] = {static_cast<size_t>(x.size()), 1};
    return detail::get_slab(bc.ncid, v, start, count, x.data());
  };
  const size_t lo = static_cast<size_t>(E), hi = lo + 1;
  // Moving from bracket 4 to 5, the old upper record 5 becomes the lower one and only record 6 is
  // read. P = 0 is excluded because E = 1 would then look like an advance although no upper record
  // has been loaded.
  if (E == P + 1 && P != 0) {
    bc.dat2d(1).x = bc.dat2d(2).x;
    if (!read_u(bc.dat2d(2).x, hi) || !read_1(vf, bc.dat1d(1).x, hi)) return;
    if (vd != 0) {
      bc.dat1d(2).x = bc.dat1d(3).x;
      if (!read_1(vd, bc.dat1d(3).x, hi)) return;
    }
  } else {
    // On the first call, after a skip of several records or after a step back in time, nothing
    // held can be reused and both ends are read.
    if (!read_u(bc.dat2d(1).x, lo) || !read_u(bc.dat2d(2).x, hi) || !read_1(vf, bc.dat1d(1).x, hi)) return;
    if (vd != 0 && (!read_1(vd, bc.dat1d(2).x, lo) || !read_1(vd, bc.dat1d(3).x, hi))) return;
  }
}

}  // namespace fvbc_mod
