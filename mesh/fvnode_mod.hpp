// Mesh-vertex operations: construction of the vertex record with its angle weights, the per-step
// vertex values and bed levels, cell-to-vertex interpolation for the outputs, registration with
// the compute library, the vertex part of the geometry echo and of the debug dump.
//
// Errors go through fverror_mod::fverr; callers run fverror_mod::fverrchk and return while
// errstat is set.  Only fvnode_setu, fvnode_update_bathy and fvnode_copy_bathy are called from
// the parallel time loop (by every thread); everything else runs on one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"

namespace fvnode_mod {

// Construction -------------------------------------------------------------------------------

/// Build the vertex record from the working mesh with vector length nu.  ext builds the
/// external-mode copy (2D lists when fvglobal_mod::external_mode_2d is set).  vertex_states
/// keeps the vertices' primitive states even when the scheme needs none (a coupled wave model
/// samples the water level and velocity there).  Reads fvglobal_mod::spherical, spat_order,
/// incl_visc and external_mode_2d.
void fvnode_construct(fvnode_type::fvnode& node, const fvgeo_type::fvmesh& mesh, int32_t nu,
                      bool ext = false, bool vertex_states = false);
/// Release every array and zero the counts.
void fvnode_destruct(fvnode_type::fvnode& node);

// Per-step values (every thread of the time loop calls these) -------------------------------------

/// The cell arrays the vertex updates read, as flat column-major views of 1-based arrays:
/// U and Uprim are (NU, 3D cells), Zb is (2D cells).  An empty view is an absent array.
struct cell_fields {
  std::span<const float> U;      ///< conserved values; component 1 is the depth [m, ...]
  std::span<const float> Uprim;  ///< primitive values; component 1 is the water level [m, ...]
  std::span<const float> Zb;     ///< bed level [m]
  int32_t NU = 0;                ///< components per cell
};

/// The view of any cell record with fv::farray fields U, Uprim, Zb and an integer NU.
template <class Cell>
cell_fields cell_fields_of(const Cell& cell) {
  cell_fields f;
  f.NU = cell.NU;
  if (cell.U.allocated()) f.U = {cell.U.data(), static_cast<size_t>(cell.U.size())};
  if (cell.Uprim.allocated()) f.Uprim = {cell.Uprim.data(), static_cast<size_t>(cell.Uprim.size())};
  if (cell.Zb.allocated()) f.Zb = {cell.Zb.data(), static_cast<size_t>(cell.Zb.size())};
  return f;
}

/// Vertex U and Uprim (those the record holds) as weighted means of the wet cells (depth above
/// fvglobal_mod::hdry) around each 3D vertex entry; 0 where no cell is wet.  Static worksharing
/// over the entries, one barrier at the end.  Kernel switches 301 and 302.
void fvnode_setu(fvnode_type::fvnode& node, const cell_fields& cell);
/// Vertex bed levels as weighted means of the cell bed levels (all cells count); 0 for a
/// vertex without weight.  Runs on one thread; returns after a barrier.  Kernel switch 303.
void fvnode_update_bathy(fvnode_type::fvnode& node, const cell_fields& cell);
/// dst Zb = src Zb when both records hold Zb; returns after a barrier.  Kernel switch 4.
void fvnode_copy_bathy(fvnode_type::fvnode& dst, const fvnode_type::fvnode& src);

// Cell-to-vertex interpolation for outputs (serial) -------------------------------------------
//
// Each vertex value is the weighted mean over the selected cells around it (weights renormalised
// over them), 0 when none is selected.  values(nv, cells) or values(cells); selection(cells) is
// true on its lowest bit.  A result array whose shape does not fit is (re)allocated.

/// out(nv, NV2) from values(nv, 2D cells), selection by 2D cell.
void fvnode_cell2vert_all_2d_r2(fv::farray<float, 2>& out, const fvnode_type::fvnode& node,
                                const fv::farray<float, 2>& values,
                                const fv::farray<fv::flogical>& selection);
/// out(NV2) from values(2D cells), selection by 2D cell.
void fvnode_cell2vert_all_2d_r1(fv::farray<float>& out, const fvnode_type::fvnode& node,
                                const fv::farray<float>& values, const fv::farray<fv::flogical>& selection);
/// out(nv, NV3) from values(nv, 3D cells), selection by the 2D cell (column) of each entry.
void fvnode_cell2vert_all_r2(fv::farray<float, 2>& out, const fvnode_type::fvnode& node,
                             const fv::farray<float, 2>& values, const fv::farray<fv::flogical>& selection);
/// out(NV3) from values(3D cells), selection by the 2D cell (column) of each entry.
void fvnode_cell2vert_all_r1(fv::farray<float>& out, const fvnode_type::fvnode& node,
                             const fv::farray<float>& values, const fv::farray<fv::flogical>& selection);
/// Layer-face levels of the vertex columns, out(NV3+NV2), from the layer faces of the cell
/// columns, zface(NC3+NC2): column c's faces lie at idx3(c)+c-1 (surface) .. idx3(c)+c-1+NL(c)
/// (bed), and vertex column i's at idx3(i)+i-1 .. idx3(i)+i-1+NL(i).  Selection by 2D cell.
void fvnode_zface2vert_all_r1(fv::farray<float>& out, const fvnode_type::fvnode& node,
                              const fv::farray<float>& zface, const fv::farray<fv::flogical>& selection);
/// Vertex i only (0 for i outside 1..NV2), from values(2D cells), selection by 2D cell.
float fvnode_cell2vert_1only_2d_r1(const fvnode_type::fvnode& node, int32_t i,
                                   const fv::farray<float>& values,
                                   const fv::farray<fv::flogical>& selection);
/// out(nv) of vertex i only (zeros for i outside 1..NV2).
void fvnode_cell2vert_1only_2d_r2(fv::farray<float>& out, const fvnode_type::fvnode& node, int32_t i,
                                  const fv::farray<float, 2>& values,
                                  const fv::farray<fv::flogical>& selection);
/// 3D vertex entry i only (0 for i outside 1..NV3), values and selection by 3D cell.
float fvnode_cell2vert_1only_r1(const fvnode_type::fvnode& node, int32_t i, const fv::farray<float>& values,
                                const fv::farray<fv::flogical>& selection);
/// out(nv) of 3D vertex entry i only, values and selection by 3D cell.
void fvnode_cell2vert_1only_r2(fv::farray<float>& out, const fvnode_type::fvnode& node, int32_t i,
                               const fv::farray<float, 2>& values, const fv::farray<fv::flogical>& selection);

// Compute library, geometry echo, debug dump -------------------------------------------------

/// One array of the record as the compute library registers it.
struct fvc_field {
  std::string name;   ///< "node%Zb", "ext%node%ptr", ...
  bool real = false;  ///< single-precision reals (else 32-bit integers)
  void* host = nullptr;
  uint64_t bytes = 0;  ///< element count times 4
};
/// The record's allocated arrays in registration order, under their library names.
std::vector<fvc_field> fvnode_fvcfields(fvnode_type::fvnode& node);
/// Register those arrays with the compute library (fvcRegisterFieldI / fvcRegisterFieldR for the
/// calling thread's device row); the library's status lands in status, which the caller checks.
void fvnode_fvcregisterobject(fvnode_type::fvnode& node, int32_t& status);

/// Vertex part of the geometry echo into an open NetCDF file (data mode on entry and exit) that
/// already has the dimension "N2".  format "ASCII" writes nothing; "NETCDF" writes; any other is
/// the error "unexpected format request".
void fvnode_echo(const fvnode_type::fvnode& node, int ncid, std::string_view format);
/// Append three unformatted records to the debug unit: NV2 and NV3; U; Uprim (an absent array
/// as NU * NV3 quiet NaNs 0xFFC00000).
void fvnode_wrt_debug(const fvnode_type::fvnode& node, int32_t unit);

}  // namespace fvnode_mod
