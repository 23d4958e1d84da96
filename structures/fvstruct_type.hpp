// Hydraulic-structure record: one per STRUCTURE block of the control file, in block order, with
// its nodestring and zone parts and the optional parts of its flux function, scalar function,
// bed adjustment, blockage, energy loss, culvert, source/sink, destratification unit, volume
// limit and operating controls.
//
// This build constructs only the empty list (a run without STRUCTURE blocks); the parts whose
// contents arrive with the structure readers are declared here so that the domain, the outputs
// and the sediment set-up can already refer to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/farray.hpp"

namespace fvstruct_type {

/// Location codes of `fvstruct::loc_type`.
enum location : int32_t {
  LOC_NONE = 0,               ///< CELL or ZONE of another kind: controls only
  LOC_NODESTRING = 1,         ///< flow across one nodestring
  LOC_ZB_ADJUST = 2,          ///< bed adjustment on a zone
  LOC_LINKEDNODESTRINGS = 3,  ///< flow between two nodestrings
  LOC_DESTRAT = 4,            ///< bubbler, pump or jet on a zone
  LOC_LINKEDZONES = 6,        ///< flow between two zones
};

/// The faces of a nodestring seen from one side of the structure.
struct fvstruct_nodestring {
  std::string id;                 ///< nodestring id (30 characters)
  int32_t nfaces = 0;             ///< segments: the nodestring's node count minus 1
  fv::farray<int32_t> faces;      ///< (nfaces) 2D face of each segment
  fv::farray<int32_t> NL;         ///< (nfaces) layers of the side cell
  fv::farray<float> fsign;        ///< (nfaces) +1 where the face normal points from side A to B
  std::array<float, 2> normal{};  ///< mean unit normal, A to B
  fv::farray<float> seglen;       ///< (nfaces) segment lengths [m]
  float length = 0.0f;            ///< sum of seglen [m]
  fv::farray<int32_t> cell;       ///< (nfaces) 2D cell on this part's side
  fv::farray<float> area;         ///< (nfaces) plan area of that cell [m2]
  float area_total = 0.0f;        ///< sum of area [m2]
  fv::farray<float, 2> znode;     ///< (nfaces, 2) nodestring elevation at the segment's nodes [m]
};

/// The cells of one cell id or zone polygon.
struct fvstruct_zone {
  int32_t ncells = 0;
  fv::farray<int32_t> cells;      ///< 2D cells, increasing
  fv::farray<int32_t> NL;         ///< layers of each cell
  fv::farray<float> area;         ///< plan area of each cell [m2]
  float area_total = 0.0f;        ///< [m2]
  std::array<float, 2> orient{};  ///< (cos, sin) of a linked zone's orientation
};

/// One property set of a flux function.
struct property_list {
  fv::farray<float> values;
};

// Parts filled by the structure readers of later work; empty records until then.
struct fvstruct_flux {
  float fraction_open = 1.0f;       ///< opening applied by the controls [0..1]
  float min_flow = -3.4028235e38f;  ///< smallest flow allowed by the controls [m3 s-1]
};
struct fvstruct_scal {};
struct fvstruct_adjust_zb {};
struct fvstruct_blockage {};
struct fvstruct_energy_loss {};
struct fvstruct_culvert {};
struct fvstruct_ss {};
struct fvstruct_destrat {};
struct fvstruct_control {};

/// Volume limit of a flow structure.
struct fvstruct_vollim {
  float vlim = 3.4028235e38f;  ///< current limit [m3]
  float vol = 0.0f;            ///< volume passed so far [m3]
  bool reached = false;
  fv::farray<double> time;   ///< times of the limit series [s]
  fv::farray<float> volume;  ///< limit values [m3]
};

struct fvstruct {
  bool stat = false;    ///< updated in the current step
  double dt = 0.0;      ///< update interval [s]; 0 every step
  double t_next = 0.0;  ///< model time of the next update [s]
  std::string name;     ///< NAME (80 characters)
  bool nlswe_limit = true;
  int32_t culvert_id = 0;
  int32_t loc_type = LOC_NONE;
  int32_t nns = 0;
  int32_t nzn = 0;
  int32_t ncontrol = 0;
  fv::farray<fvstruct_nodestring> ns;
  fv::farray<fvstruct_zone> zn;
  fv::farray<property_list> prop;
  std::optional<fvstruct_flux> flux;
  std::optional<fvstruct_scal> scal;
  std::optional<fvstruct_adjust_zb> adjust_zb;
  std::optional<fvstruct_blockage> blockage;
  std::optional<fvstruct_energy_loss> energy_loss;
  std::optional<fvstruct_culvert> culvert;
  std::optional<fvstruct_ss> ss;
  std::optional<fvstruct_destrat> destrat;
  std::optional<fvstruct_vollim> vollim;
  std::string polygon_file;  ///< zone polygon file (200 characters)
  fv::farray<fvstruct_control> control;
  int32_t ext_update = -1;  ///< external-loop update: 1 on, 0 off, -1 not given
  bool bedload = false;     ///< BEDLOAD TRANSPORT of a nodestring structure
};

}  // namespace fvstruct_type
