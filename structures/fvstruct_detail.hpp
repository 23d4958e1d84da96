// Helpers shared by the sources of the structure module (not part of its public surface): unit
// conversion of imperial input, the location tests, and plain views of arrays.
#pragma once

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvcell_type {
struct fvcell;
}
namespace fvgeo_type {
struct fvmesh;
}
namespace fvface_type {
struct fvface;
}

namespace fvstruct_detail {

/// Feet to metres, the single-precision value.
constexpr float ft_to_m = 0.3048f;
/// Cubic feet to cubic metres: the cube of the single-precision 0.3048, formed in double.
constexpr double ft3_to_m3 = 0.028316847641901045;

/// A length or level of a structure input in metres (imperial input is feet): the product is
/// formed in double precision from the single-precision factor and rounded to single.
inline float metric_length(float v) {
  return fvglobal_mod::is_imperial ? static_cast<float>(static_cast<double>(v) * static_cast<double>(ft_to_m)) : v;
}
/// A volume or flow of a structure input in m3 or m3 s-1.
inline float metric_volume(float v) {
  return fvglobal_mod::is_imperial ? static_cast<float>(static_cast<double>(v) * ft3_to_m3) : v;
}
inline void metric_lengths(std::span<float> v) {
  for (float& x : v) x = metric_length(x);
}
inline void metric_volumes(std::span<float> v) {
  for (float& x : v) x = metric_volume(x);
}

/// Structures that pass flow: NODESTRING, LINKEDNODESTRINGS, LINKEDZONES.
inline bool is_flow(int32_t loc) {
  return loc == fvstruct_type::LOC_NODESTRING || loc == fvstruct_type::LOC_LINKEDNODESTRINGS ||
         loc == fvstruct_type::LOC_LINKEDZONES;
}
/// Structures on nodestrings (their sides are nodestring parts 1 and 2).
inline bool on_nodestrings(int32_t loc) {
  return loc == fvstruct_type::LOC_NODESTRING || loc == fvstruct_type::LOC_LINKEDNODESTRINGS;
}
/// Number of nodestring parts that are the structure's own sides (the parts of FLOW samples follow).
inline int32_t own_nodestring_parts(const fvstruct_type::fvstruct& s) {
  if (!on_nodestrings(s.loc_type) || !s.ns.allocated()) return 0;
  return static_cast<int32_t>(std::min<int64_t>(2, s.ns.extent()));
}

template <typename T>
std::span<const T> view(const fv::farray<T>& a) {
  return a.allocated() ? std::span<const T>(a.data(), static_cast<size_t>(a.size())) : std::span<const T>();
}
template <typename T>
std::span<T> view(fv::farray<T>& a) {
  return a.allocated() ? std::span<T>(a.data(), static_cast<size_t>(a.size())) : std::span<T>();
}
/// Row r of a (2, n) table as a contiguous list.
inline fv::farray<float> table_row(const fv::farray<float, 2>& t, int32_t r) {
  fv::farray<float> row;
  const int64_t n = t.allocated() ? t.extent(2) : 0;
  row.allocate(n);
  for (int64_t j = 1; j <= n; ++j) row(j) = t(r, j);
  return row;
}
/// Number of entries of a list, 0 when unallocated.
template <typename T, int R>
int32_t count_of(const fv::farray<T, R>& a, int dim = R) {
  return a.allocated() ? static_cast<int32_t>(a.extent(dim)) : 0;
}

/// Bed surfaces of a BATHY_DATABASE file at the zone cells (zb_db, bathy_control).  Errors
/// under "process_zb_adjust".
void read_bathy_database(fvstruct_type::fvstruct_adjust_zb& a, std::string_view fname,
                         const fvstruct_type::fvstruct_zone& zone, const fvcell_type::fvcell& cell,
                         const fvgeo_type::fvmesh& mesh);

/// Open-water (depth-averaged Roe) fluxes per unit width between the two sides at face i of
/// nodestring part 1, oriented from A to B, with the energy-loss head on the bed step.
void face_open_water(const fvstruct_type::fvstruct& s, const fvface_type::fvface& face, int32_t i,
                     std::array<float, 3>& FL, std::array<float, 3>& FR);
/// The same between the two sides' mean states along their normals nA and nB.
void linked_open_water(const fvstruct_type::fvstruct& s, std::array<float, 2> nA, std::array<float, 2> nB,
                       std::array<float, 3>& FL, std::array<float, 3>& FR);

/// Create an optional part; an allocation failure is the error msg under sub (false).
template <typename T>
bool create(std::optional<T>& part, std::string_view sub, std::string_view msg = "allocate error") {
  try {
    part.emplace();
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, msg);
    return false;
  }
  return true;
}

/// Mark a registered array as changed on the host for the compute library.
void flag_host_modified(fv::farray<float, 2>& a);

}  // namespace fvstruct_detail
