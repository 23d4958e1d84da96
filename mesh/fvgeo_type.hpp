// Mesh record: nodes, cells, ghost cells, faces, nodestrings, vertical layers, GIS regions and
// points, and the id maps that turn external ids into array positions.
//
// Topology arrays hold external ids (as numbered in the mesh file); an id becomes a 1-based index
// through the id maps; 0 means none.  A 3D element is one layer of a column; the layers of entity
// i occupy positions s(i) .. s(i) + NL(i) - 1, with s(1) = 1 and s(i+1) = s(i) + NL(i).
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/farray.hpp"

namespace fvgeo_type {

/// Most nodestrings one mesh holds.
constexpr int32_t max_nodestrings = 500;
/// Bed-profile value that marks a missing level.
constexpr float ns_missing_z = -9999.0f;

/// Id map: external id -> (index, first 3D position).  Dense id ranges use a direct table
/// (two reads per lookup); sparse or huge ids (a node id near 2^31) use an open-addressing hash,
/// so memory follows the number of entities, never the id range alone.
struct memmap {
  int32_t lo = 1;           ///< smallest positive id held
  int32_t hi = 0;           ///< largest positive id held (hi < lo: no entries)
  bool with_counts = false; ///< built with layer counts: the second value is a 3D start
  bool direct = true;       ///< direct table rather than hash
  /// Ids lo..hi numbered in order (id lo + k - 1 at index k, each 3D start its own index):
  /// the common numbering, answered without a table.
  bool identity = false;

  std::vector<std::array<int32_t, 2>> table;  ///< direct: entry id - lo; {0, 0} = no entity
  std::vector<int32_t> hkey;                   ///< hash: ids, 0 = empty slot
  std::vector<std::array<int32_t, 2>> hval;    ///< hash: values of hkey
  uint64_t hmask = 0;

  bool allocated() const { return hi >= lo; }
  /// Entry of an id: {index, first 3D position}; none when no entity has that id.
  std::optional<std::array<int32_t, 2>> find(int32_t id) const;
  /// The index of an id (second: its first 3D position), 0 for none.  The common numbering is
  /// answered inline: the set-up looks up every vertex of every cell several times.
  int32_t index(int32_t id, bool second) const {
    if (identity && id >= lo && id <= hi) return second && !with_counts ? 0 : id - lo + 1;
    return lookup(id, second);
  }
  /// index() of any numbering.
  int32_t lookup(int32_t id, bool second) const;
};

/// Node part (mesh vertices).
struct meshnode {
  fv::farray<int32_t> id;     ///< (NV2) node id
  fv::farray<int32_t> NL;     ///< (NV2) layer count of the node's column
  fv::farray<double, 2> x;    ///< (3, NV2) x, y, z; x, y in radians in spherical runs [m or rad]
  memmap map;                 ///< node id -> node index (and first 3D node)
};

/// Cell part.
struct meshcell {
  fv::farray<int32_t> id;         ///< (NC2) cell id
  fv::farray<int32_t> NL;         ///< (NC2) layer count
  fv::farray<int32_t> NV;         ///< (NC2) vertex count, 3 or 4
  fv::farray<int32_t, 2> nd;      ///< (4, NC2) vertex node ids; 4th is 0 for a triangle
  fv::farray<int32_t, 2> mat;     ///< (Nmat, NC2) material ids; row 1 the cell's material
  fv::farray<int32_t> part;       ///< (NC2) partition number, 0 without a partition file
  fv::farray<fv::flogical> active;///< (NC2) false (0) for cells that take no part in the model
  fv::farray<double, 2> ctrd;     ///< (3, NC2) centroid x, y and bed level [m or rad, m]
  fv::farray<float> A;            ///< (NC2) area [m2]
  memmap map;                     ///< cell id -> cell index (and first 3D cell)
};

/// Ghost cells of the working mesh: one behind each partition edge and each boundary face that
/// lies on a nodestring segment.
struct ghostcell {
  fv::farray<int32_t> ns;      ///< (NG2) nodestring index of a boundary ghost's face, else 0
  fv::farray<int32_t> seg;     ///< (NG2) segment of that face within the nodestring
  fv::farray<int32_t> part;    ///< (NG2) partition of a halo ghost's outside cell
  fv::farray<int32_t> id;      ///< (NG2) outside cell (halo) or inner cell (boundary ghost)
  fv::farray<int32_t> NL;      ///< (NG2) layer count
  fv::farray<int32_t> NV;      ///< (NG2) always 2
  fv::farray<int32_t, 2> nd;   ///< (2, NG2) end node ids of the face behind which it stands
  fv::farray<int32_t, 2> mat;  ///< (Nmat, NG2) material ids
  fv::farray<double, 2> ctrd;  ///< (3, NG2) centroid x, y and bed level
  fv::farray<float> A;         ///< (NG2) area [m2]
};

/// Face part: sides between cells and boundary sides.
struct meshface {
  fv::farray<int32_t> id;      ///< (NF2) face id
  fv::farray<int32_t> NL;      ///< (NF2) layer count
  fv::farray<int32_t, 2> cl;   ///< (2, NF2) adjoining cell ids; boundary face: 0 first
  fv::farray<int32_t, 2> nd;   ///< (2, NF2) end node ids, the smaller first
  fv::farray<int32_t> typ;     ///< (NF2) 1 interior, 4 boundary, 3/5 partition edge, 6 on a nodestring
  memmap map;                  ///< face id -> face index (and first 3D face)
};

/// One nodestring: an id and an ordered list of node ids.
struct nodestring {
  std::string id;              ///< up to 30 characters
  fv::farray<int32_t> nd;      ///< (n) node ids along the string
  fv::farray<int32_t, 2> cl;   ///< (2, n-1) per segment the first two cells holding both nodes (indices)
  fv::farray<float> ch;        ///< (n) chainage [m]
  fv::farray<float> zs;        ///< (n) bed profile; -9999 missing [m]
  float len = 0.0f;            ///< length [m]
};
using nodestrings = std::vector<nodestring>;

/// Vertical layer table (3D runs only).
struct meshlayer {
  fv::farray<float> z;   ///< (NL+1) layer faces from the surface down (levels [m] or sigma)
  fv::farray<float> dz;  ///< (NL) layer thicknesses
};

/// GIS polygon object (SA polygons, ZN zones).
struct region {
  std::string kind;           ///< "SA Polygon", "GIS ZN", ...
  std::string id;
  fv::farray<double, 2> poly; ///< (2, nvertices) x, y
};
using regions = std::vector<region>;

/// GIS point object (SA points).
struct point {
  std::string kind;  ///< "SA Point"
  std::string id;
  double x = 0.0, y = 0.0;
};
using points = std::vector<point>;

/// The whole mesh.
/// Where a mesh's nodes and cells were read: the file and the line of each, for the messages
/// that refuse them.  Empty for a mesh made in memory.
struct meshsource {
  std::string file;
  std::vector<int32_t> node_line;  ///< line of node i at i - 1
  std::vector<int32_t> cell_line;  ///< line of cell c at c - 1
};

struct fvmesh {
  int32_t NV2 = 0, NV3 = 0;  ///< nodes, 3D node elements
  int32_t NC2 = 0, NC3 = 0;  ///< cells, 3D cells
  int32_t NG2 = 0, NG3 = 0;  ///< ghost cells, 3D ghost cells
  int32_t NF2 = 0, NF3 = 0;  ///< faces, 3D faces
  int32_t NL = 0;            ///< number of layers (1 in 2D)
  int32_t Nns = 0;           ///< nodestrings
  int32_t Nsig = 0;          ///< surface sigma layers
  int32_t Nmat = 0;          ///< material ids per cell
  int32_t Nreg = 0;          ///< region objects
  int32_t Npts = 0;          ///< point objects

  meshnode node;
  meshcell cell;
  ghostcell ghost;
  meshface face;
  nodestrings ns;
  meshlayer layer;
  fvgeo_type::regions regions;  ///< GIS SA polygons and ZN zones
  fvgeo_type::points points;    ///< GIS SA points
  meshsource src;               ///< where nodes and cells were read, for messages
};

}  // namespace fvgeo_type
