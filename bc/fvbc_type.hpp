// Boundary-condition record: one per BC block of the control file, in block order, so that the
// element's index is the boundary's number in log lines and warnings.
//
// The record holds what the block said (type, subtype, files, column names, scale, offset,
// defaults, time axis, update interval), where the boundary lies on the mesh (nodestring parts,
// a cell part, a grid part) and its data: the tables read at construction and the "current
// timestep data values" item that the scheduler refreshes and the cells, ghost cells, faces and
// atmosphere read after the barrier that follows the refresh.
//
// Columns of a dat2d(..).x belong to the flattened (face, layer) or (cell, layer) list of the
// boundary's nodestring or cell part: layer j of face or cell k is column first(k) + j - 1.
// Missing values are the single-precision quiet NaN.  Stored cell and face numbers are 1-based;
// 0 means none.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "foundation/farray.hpp"

namespace fvbc_type {

/// One nodestring a boundary acts along; face k runs from node k to node k+1.
struct bc_nodestring {
  std::string id;             ///< nodestring name as written in the block (30 characters)
  int32_t nsidx = 0;          ///< index of that nodestring in the mesh
  int32_t nface = 0;          ///< boundary faces (node count - 1)
  int32_t nface3 = 0;         ///< (face, layer) pairs, the sum of nl
  fv::farray<int32_t> first;  ///< (nface) column of face k's first layer in the (face, layer) list
  fv::farray<int32_t> nl;     ///< (nface) layers of face k's interior cell
  fv::farray<int32_t> cells;  ///< (nface) interior 2D cell of face k; 0 if none
  fv::farray<int32_t> ghost;  ///< (nface) ghost cell behind face k (NC2 + ghost number); 0 if none
  fv::farray<int32_t> faces;  ///< (nface) mesh face of face k; 0 if none
  fv::farray<float> chain;    ///< (nface) distance of face k's midpoint along the nodestring [m]
  fv::farray<float> flen;     ///< (nface) length of face k [m]
  float length = 0.0f;        ///< sum of flen [m]
};

/// The cells a point, polygon, moving or gridded source acts on.
struct bc_cell {
  int32_t ncell = 0;          ///< number of cells
  fv::farray<int32_t> cells;  ///< 2D cells; 0: a point outside the mesh or a moving source not yet inside
  fv::farray<int32_t> idx3;   ///< first 3D cell of each cell
  fv::farray<int32_t> first;  ///< column of each cell's first layer in the (cell, layer) list
  fv::farray<int32_t> nl;     ///< layers of each cell
  fv::farray<float> area;     ///< plan area of each cell [m2]
  float total_area = 0.0f;    ///< sum of area [m2]; flows are shared in proportion area / total_area
};

/// Grid part of a gridded boundary.
struct bc_grid {
  std::string label;  ///< grid name (the block's id), matched against the grid definitions
  int32_t map = 0;    ///< index of the grid in the domain's grid array
};

/// Relaxation part of an OBC_GRID boundary.
struct bc_relax {
  bool h = false, uv = false, sal = false, temp = false;  ///< relaxed quantities
  fv::farray<float> stat;                                 ///< (NU) 1 where the variable is relaxed, else 0
  fv::farray<float> dt;  ///< (NC2) relaxation time scale [s]; NaN where none is given
};

/// A named list of integers (and labels).
struct object_list {
  std::string name;  ///< (80 characters)
  fv::farray<int32_t> ids;
  fv::farray<std::string> labels;
};

/// Named data items of rank 1, 2 and 3.
struct data_1d {
  std::string name;         ///< (80 characters)
  bool stationary = false;  ///< the variable behind the item has no time dimension
  fv::farray<float> x;
};
struct data_2d {
  std::string name;
  bool stationary = false;
  fv::farray<float, 2> x;
};
struct data_3d {
  std::string name;
  bool stationary = false;
  fv::farray<float, 3> x;
};

/// A rate forcing held between refreshes (rain, a global or point inflow): the rate to hold is
/// the series' mean over the coming interval, corrected by what the intervals before delivered
/// against the series' integral, so that the volume over a run is the series' integral.
struct rate_hold {
  bool started = false;
  double t_end = std::numeric_limits<double>::infinity();  ///< end of the run [s]
  double t_origin = 0.0;   ///< model time of the first refresh [s]
  double t_last = 0.0;     ///< model time of the last refresh [s]
  double delivered = 0.0;  ///< the held rates integrated from t_origin to t_last [unit s]
  double rate = 0.0;       ///< the rate held since t_last, as the model takes it [unit]
};

/// One boundary condition.
struct fvbc {
  bool updated = false;            ///< refreshed by the last scheduler call
  std::string type = "NONE";       ///< the block's type keyword (15 characters)
  int32_t code = 0;                ///< type code
  int32_t subtype = 1;             ///< the block's SUB-TYPE for the types that take one
  double tnext = 0.0;              ///< model time at which the boundary is next due [s]
  double update_dt = 0.0;          ///< update interval [s]; 0 every step
  int32_t layer = 0;               ///< QG: layer that receives the global source, from the surface
  int32_t nt = 0;                  ///< NetCDF types: time records read
  int32_t nx = 0;                  ///< NetCDF types: first horizontal size of the data
  int32_t ny = 0;                  ///< gridded types: y points
  int32_t nz = 0;                  ///< NetCDF types: vertical levels of the data
  std::string file;                ///< data file, resolved against the control file's folder
  int32_t ncid = 0;                ///< NetCDF id of the data file
  fv::farray<std::string> header;  ///< names of the columns or variables read, in order (80 characters)
  std::string vfile;               ///< VERTICAL DISTRIBUTION FILE of the source types
  int32_t vcoord = 0;          ///< vertical coordinate of the data: 0 ELEVATION, 1 DEPTH, 2 SIGMA, 3 HEIGHT
  bool mslp = true;            ///< prescribed levels already hold the atmospheric-pressure effect
  bool diffuse = true;         ///< diffusion across the boundary's faces (false for Q)
  bool bedload = false;        ///< BEDLOAD TRANSPORT
  double tref = 0.0;           ///< reference time of the data's time axis [s]
  std::string tunits;          ///< units of the data's time axis ("HOURS", "MINUTES", ...)
  bool tref_given = false;     ///< the block gave BC REFERENCE TIME
  bool tunits_given = false;   ///< the block gave BC TIME UNITS
  fv::farray<float> fills;     ///< per data column: value marking missing data; NaN none
  fv::farray<float> offsets;   ///< per data column: BC OFFSET, added after scaling
  fv::farray<float> scales;    ///< per data column: BC SCALE, applied first
  fv::farray<float> defaults;  ///< per data column: BC DEFAULT for missing columns or fields
  fv::farray<double> time;     ///< model times of the data records [s], non-decreasing
  fv::farray<fv::flogical> varmask;  ///< (NU) per conserved variable: ZG's BC FLAG, all true for QN
  fv::farray<bc_nodestring> ns;      ///< nodestring parts
  std::optional<bc_cell> cell;       ///< cell part
  std::optional<bc_grid> grid;       ///< grid part
  std::optional<bc_relax> relax;     ///< relaxation part
  fv::farray<object_list> objs;      ///< named integer lists
  fv::farray<data_1d> dat1d;         ///< named 1D data items
  fv::farray<data_2d> dat2d;         ///< named 2D data items
  fv::farray<data_3d> dat3d;         ///< named 3D data items
  rate_hold hold;                    ///< the flow of QG, QC and QC_POLY held over an UPDATE DT
};

// Type codes ----------------------------------------------------------------------------------

enum code : int32_t {
  RS = 1,
  RNS = 2,
  ZG = 3,
  QN = 4,
  Q = 101,
  WL = 102,
  WLS = 103,
  OBC = 104,
  SCALAR = 105,
  OBC_PROF = 106,
  SCALAR_PROF = 107,
  OBC_CURT = 108,
  SCALAR_CURT = 109,
  OBC_GRID = 110,
  SCALAR_GRID = 111,
  WL_CURT = 112,
  HQ = 113,
  W10 = 201,
  QG = 202,
  PRECIP = 204,
  AIR_TEMP = 205,
  REL_HUM = 206,
  SW_RAD = 207,
  LW_RAD = 208,
  CLOUD = 209,
  LW_NET = 210,
  SURF_TEMP = 211,
  SNOW = 212,
  QC = 301,
  FC = 302,
  FB = 303,
  FORCE = 304,
  TKE = 305,
  QC_PROF = 311,
  FC_PROF = 312,
  FORCE_PROF = 314,
  TKE_PROF = 315,
  QC_POLY = 351,
  FC_POLY = 352,
  FB_POLY = 353,
  FORCE_POLY = 354,
  TKE_POLY = 355,
  QC_POLY_PROF = 361,
  FC_POLY_PROF = 362,
  FORCE_POLY_PROF = 364,
  TKE_POLY_PROF = 365,
  CYC_HOLLAND = 401,
  WAVE = 501,
  W10_GRID = 502,
  MSLP_GRID = 503,
  PRECIP_GRID = 504,
  AIR_TEMP_GRID = 505,
  REL_HUM_GRID = 506,
  SW_RAD_GRID = 507,
  LW_RAD_GRID = 508,
  CLOUD_GRID = 509,
  LW_NET_GRID = 510,
  SURF_TEMP_GRID = 511,
  SNOW_GRID = 512,
  HD_GRID = 521,
  QC_GRID = 551,
  FC_GRID = 552,
  CP = 601,
  CP_POLY = 651,
  QCM = 701,
  FCM = 702,
  FBM = 703,
  FORCEM = 704,
  TKEM = 705,
  WAVE_COUPLED = 1101,
  TRANSPORT = 1201
};

/// Vertical coordinate types of boundary data.
enum vcoord_type : int32_t { ELEVATION = 0, DEPTH = 1, SIGMA = 2, HEIGHT = 3 };

/// Forcing that the atmosphere copies into the model: wind, pressure, rain, the heat and ice
/// fields, the cyclone, in series and on grids.
inline bool is_atmospheric_forcing(int32_t c) {
  return c == W10 || (c >= PRECIP && c <= SNOW) || c == CYC_HOLLAND || (c >= W10_GRID && c <= SNOW_GRID);
}

}  // namespace fvbc_type
