// Mesh-vertex record: per vertex (and per layer of its column) the surrounding cells with their
// interpolation weights, the vertex coordinates and bed level, and the vertex values that the
// solver refreshes every step.
//
// A vertex column of vertex i is the run of NL(i) 3D vertex entries idx3(i), idx3(i)+1, ...,
// surface layer first.  The cell lists are compressed rows: row v holds NVC(v) entries starting at
// ptr(v).  Built by fvnode_mod::fvnode_construct from the working mesh; the mesh is only read.
#pragma once

#include <cstdint>

#include "foundation/farray.hpp"

namespace fvnode_type {

/// Cells around each vertex (or 3D vertex entry), one compressed row per vertex.
struct fvnode_cell_typ {
  fv::farray<int32_t> ptr;    ///< (n) first entry of the row; ptr(1) = 1
  fv::farray<int32_t> NVC;    ///< (n) entries in the row
  fv::farray<int32_t> idx;    ///< (S) cell index (2D in cell2D, 3D in cell3D)
  fv::farray<float> weights;  ///< (S) normalised interior angle; a row sums to one [nondim]
  /// (S) 2D cell (column) of the entry's cell.  Held by cell3D only: in z-layered meshes a
  /// deeper row skips the shallower columns, so its positions no longer line up with cell2D.
  fv::farray<int32_t> col;
};

struct fvnode {
  bool is3d = false;  ///< NV2 < NV3: the 3D lists are layered
  bool ext = false;   ///< the external-mode copy
  int32_t NV2 = 0;    ///< vertices
  int32_t NV3 = 0;    ///< 3D vertex entries
  int32_t NU = 0;     ///< components per entry of U and Uprim
  int32_t NLmax = 0;  ///< largest NL over the vertices

  fv::farray<int32_t> id;    ///< (NV2) vertex id (mesh node id)
  fv::farray<int32_t> NL;    ///< (NV2) layers of the vertex column
  fv::farray<int32_t> idx2;  ///< (NV3) vertex of each 3D vertex entry
  fv::farray<int32_t> idx3;  ///< (NV2) first 3D vertex entry of each vertex

  fvnode_cell_typ cell2D;  ///< rows over the NV2 vertices; entries name 2D cells
  /// Rows over the NV3 3D vertex entries; entries name 3D cells.  A depth-averaged record's 3D
  /// rows would repeat its 2D rows entry for entry, so it keeps only cell2D and leaves this list
  /// empty: read the 3D rows through fvnode_rows3d.
  fvnode_cell_typ cell3D;

  fv::farray<double, 2> coord;  ///< (2, NV2) vertex x, y [m, or rad in spherical runs]
  fv::farray<float> Zb;         ///< (NV2) vertex bed level [m]
  fv::farray<float> Zmesh;      ///< (NV2) the mesh's own vertex elevation [m]
  fv::farray<float, 2> U;       ///< (NU, NV3) vertex conserved values; horizontal order > 1 only
  fv::farray<float, 2> Uprim;   ///< (NU, NV3) vertex primitive values; viscosity or order > 1
};

/// The 3D rows of the record: cell3D, or cell2D when the record keeps one list (depth-averaged).
inline const fvnode_cell_typ& fvnode_rows3d(const fvnode& node) {
  return node.cell3D.ptr.allocated() ? node.cell3D : node.cell2D;
}
inline fvnode_cell_typ& fvnode_rows3d(fvnode& node) {
  return node.cell3D.ptr.allocated() ? node.cell3D : node.cell2D;
}
/// The column of entry e of a list of 3D rows (its own cell when the list has no columns).
inline int32_t fvnode_col(const fvnode_cell_typ& l, int32_t e) { return l.col.allocated() ? l.col(e) : l.idx(e); }

/// The vertex of 3D vertex entry i; 0 for i = 0 (the array is then not read).
inline int32_t fvnode_idx2(const fvnode& node, int32_t i) { return i == 0 ? 0 : node.idx2(i); }
/// The first 3D vertex entry of vertex i; 0 for i = 0 (the array is then not read).
inline int32_t fvnode_idx3(const fvnode& node, int32_t i) { return i == 0 ? 0 : node.idx3(i); }

}  // namespace fvnode_type
