// Internal helpers of the NetCDF boundary readers (curtains, profiles, grids, source grids,
// transport files): the block settings every reader copies and logs, time bracketing, fill
// marking and slab reads.  Not part of the module's public surface.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "bc/fvbc_type.hpp"

namespace fvctrl_type {
struct boundary;
}

namespace fvbc_mod::detail {

/// The single-precision quiet NaN that marks missing boundary data.
inline const float nan_bc = std::bit_cast<float>(0xFFC00000u);
/// The 4-byte foot, as the curtains convert chainages and levels.
inline constexpr float foot = 0.3048f;

/// The names of the transported scalars in vector order: salinity and temperature under the
/// given names, then "SED_<n>", "TRACE_<n>", "WQ_<n>", all with the prefix.
std::vector<std::string> nc_scalar_names(std::string_view prefix, std::string_view sal, std::string_view temp);

/// Header names (block entry i when not blank, else default i, upper-cased), NaN fills, the
/// block's reference time, units and first n - 1 offsets, scales and defaults, with the log
/// lines of the NetCDF readers.  log_defaults adds the "BC default value/s" line; header_first
/// logs the name lists before the settings.  False after an allocation failure (error under sub).
bool nc_block_setup(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block, const std::vector<std::string>& names,
                    bool log_defaults, std::string_view sub);

/// Resolve the header's variables (init_nc_variables) into bc: ncid, time, fills, offsets, scales.
/// The tables come back in out.  False when an error was raised.
struct nc_tables {
  std::string found;
  std::vector<int32_t> varid;                  ///< per name, 1-based; 0 missing
  std::vector<std::array<int32_t, 4>> dimlen;  ///< per data variable, fastest first
  std::vector<int32_t> tstat;                  ///< per data variable: 0 timed, -1 not
  nc_time_units cf;                            ///< the time axis's units attribute
  /// Number of dimensions of data variable k (1-based), 0 when missing.
  int32_t ndims(size_t k) const;
};
bool nc_resolve(fvbc_type::fvbc& bc, nc_tables& out);

/// Time axis to model seconds: units, then tref - tzero.  A file whose time variable states its
/// units (tables.cf) is in seconds already, and under the date format its "since" date is the
/// reference unless the block gave BC REFERENCE TIME; a BC TIME UNITS that disagrees with the
/// file's units is an error (under sub).  False after an error.
bool nc_shift_time(fvbc_type::fvbc& bc, const nc_tables& tables, std::string_view sub);
/// Log "<found> variables found in netcdf file. <nt> timesteps successfully read."
void nc_log_found(const fvbc_type::fvbc& bc, const std::string& found);

/// Records j1, j2 and weight w bracketing t in time (first or last record held outside).
void bracket(std::span<const double> time, double t, int32_t& j1, int32_t& j2, float& w);
/// The same for the boundary's time axis at the model time.
void bracket_now(const fvbc_type::fvbc& bc, int32_t& j1, int32_t& j2, float& w);

/// The status check of every NetCDF call: a failure is an error under the call's name, naming
/// the file of ncid (or path, the file being opened); false while an error is set.
bool nc_ok(int status, std::string_view call, int ncid = -1, std::string_view path = {});
/// Variable name of the boundary's open file: its 1-based id v (0 when missing) and, when found,
/// its number of dimensions nd.  False after a raised error (checked under sub).
bool lookup(const fvbc_type::fvbc& bc, const std::string& name, std::string_view sub, int& v, int32_t& nd);

/// Values strictly within |f| * 1e-5 of the fill value f become NaN; nothing when f is NaN.
void mark_fills(std::span<float> v, float f);

/// Read a slab of variable varid (1-based) into out; start and count are fastest-first and
/// 1-based in start.  The status goes through checkncstatus as "nf90_get_var"; false on error.
/// Without a _FillValue attribute the default fill value becomes NaN (a missing value).
bool get_slab(int32_t ncid, int32_t varid, std::span<const size_t> start, std::span<const size_t> count,
              float* out);
/// Number of dimensions of variable varid (1-based); -1 after a raised error.
int32_t var_ndims(int32_t ncid, int32_t varid);

/// A block of the (x, ..., record) variable: everything but the last dimension whole (counts
/// given fastest first), at record rec.
inline std::vector<size_t> record_start(size_t nd, size_t rec) {
  std::vector<size_t> s(nd, 1);
  s.back() = rec;
  return s;
}

}  // namespace fvbc_mod::detail
