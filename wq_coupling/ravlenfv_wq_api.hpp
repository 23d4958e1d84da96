// The water-quality interface: the control class, one object per run reached through WQ_CTRL,
// and the model class, one object per domain, which is the coupling record the host fills and
// the model writes back into.
//
// Every water-quality implementation (the in-program stubs, the water-quality library, the
// external plug-in) is a pair of classes derived from these two.  Status across the interface:
// each operation but the control's initialise sets errstat to 0 and blanks errmsg on entry; a
// failure leaves a non-zero errstat and its message, which the host raises as the run error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

namespace ravlenfv_wq_api {

/// Length of a model name (wqmod, model) [characters].
constexpr size_t model_name_len = 30;
/// Length of one name of the variable name lists [characters].
constexpr size_t var_name_len = 60;
/// Length of the status message of an operation [characters].
constexpr size_t message_len = 200;

/// The water-quality control object: reads and checks the model's own control file while the
/// main control file is read, and reports the model's variable counts and update interval.
class fvwq_ctrl_class {
 public:
  std::string wqmod;          ///< name of the model (30 characters)
  int32_t nwat = 0;           ///< number of water-column variables
  int32_t nben = 0;           ///< number of benthic variables
  int32_t ndiag = 0;          ///< number of diagnostic variables
  bool isactivated = false;   ///< constructed successfully; the host runs the model only while true
  double dt_update = -999.0;  ///< update interval the model asks for [s]; taken only when > 0

  virtual ~fvwq_ctrl_class() = default;

  // Operation slots, in order.
  /// Slot 1.  handle is WQ_CTRL itself; the implementation may point it at an object of its own.
  virtual void initialise(fvwq_ctrl_class*& handle) = 0;
  /// Slot 2: read and check the water-quality control file; sets nwat and dt_update.
  virtual void check(std::string_view wqctrlfil, int32_t& errstat, std::string& errmsg) = 0;
  /// Slot 3: build the water-quality configuration of the run.
  virtual void construct(std::string_view wqctrlfil, std::string_view runlabel, int32_t tform, double tzero,
                         std::span<const std::string> ptm_grp_names, int32_t& errstat,
                         std::string& errmsg) = 0;
  /// Slot 4.
  virtual void destruct(int32_t& errstat, std::string& errmsg) = 0;

 protected:
  fvwq_ctrl_class() = default;
  fvwq_ctrl_class(const fvwq_ctrl_class&) = default;
  fvwq_ctrl_class& operator=(const fvwq_ctrl_class&) = default;
};

/// The control object of the run; created by fvctrl_mod::wq_ctrl_allocate_model, null before.
extern fvwq_ctrl_class* WQ_CTRL;

/// The coupling record.  The host allocates every array but the particle tables once at the
/// model's construction and never reallocates them while the model lives (a model may keep
/// references to them); the particle tables are sized by the particle model.  Two-dimensional
/// arrays hold the values of one cell together.  Every array starts unallocated.
class fvwq_class {
 public:
  std::string model;                   ///< model name, from the control object's wqmod (30 characters)
  int32_t nc2 = 0;                     ///< number of columns (2D cells)
  int32_t nc3 = 0;                     ///< number of 3D cells
  double dt_update = 0.0;              ///< interval between updates [s]
  double t_update = 0.0;               ///< model time of the next update [s]
  bool updated = true;                 ///< the model was updated in the current step
  int32_t nwat = 0;                    ///< number of water-column variables
  int32_t nben = 0;                    ///< number of benthic variables
  int32_t ndiag = 0;                   ///< number of diagnostic variables
  fv::farray<std::string> names;       ///< water-column variable names (60 characters), by the model
  fv::farray<std::string> ben_names;   ///< benthic variable names, by the model
  fv::farray<std::string> diag_names;  ///< diagnostic variable names, by the model
  // Geometry, filled once at construction.
  fv::farray<int32_t> surf_map;   ///< 3D index of each column's top cell (from 1)
  fv::farray<int32_t> benth_map;  ///< 3D index of each column's bottom cell
  fv::farray<int32_t> nl;         ///< layers of each column
  fv::farray<int32_t, 2> mat_id;  ///< material ids (material slots, nc2)
  fv::farray<double> area;        ///< plan area of each column [m2]
  fv::farray<double> bathy;       ///< bed elevation of each column [m]
  // Environment, refreshed before each update.
  fv::farray<double> thick;         ///< layer thickness per 3D cell [m]
  fv::farray<double> depth;         ///< depth of the layer centre below the surface per 3D cell [m]
  fv::farray<fv::flogical> active;  ///< the column is wet enough for water quality
  fv::farray<double> sal;           ///< salinity per 3D cell [psu]
  fv::farray<double> temp;          ///< temperature per 3D cell [degC]
  fv::farray<double> tss;           ///< total suspended sediment per 3D cell [g m-3]
  fv::farray<double> vvel;          ///< vertical velocity per 3D cell [m s-1]
  fv::farray<double> hvel;          ///< horizontal speed per 3D cell [m s-1]
  fv::farray<double> density;       ///< water density per 3D cell [kg m-3]
  fv::farray<double> ustar_bed;     ///< bed friction velocity per column [m s-1]
  fv::farray<double> ustar_surf;    ///< surface friction velocity per column [m s-1]
  fv::farray<double> i_0;           ///< incident short-wave radiation per column [W m-2]
  fv::farray<double, 2> par;        ///< PAR at the upper face of each layer (1, nc3) [W m-2]
  fv::farray<double> longwave;      ///< long-wave radiation per column [W m-2]
  fv::farray<double> wind;          ///< wind speed per column [m s-1]
  fv::farray<double> precip;        ///< precipitation rate per column [m s-1]
  fv::farray<double> air_temp;      ///< air temperature per column [degC]
  fv::farray<double> humidity;      ///< relative humidity per column [%]
  fv::farray<double> wv_uorb;       ///< near-bed wave orbital velocity per column [m s-1]
  fv::farray<double> wv_t;          ///< near-bed wave period per column [s]
  // Constituents and results.
  fv::farray<double, 2> cc;       ///< constituents (nwat + nben, nc3)
  fv::farray<double, 2> dcdt;     ///< rates (nwat, nc3)
  fv::farray<double, 2> diag;     ///< diagnostics (ndiag, nc3), by the model
  fv::farray<double> bioshade;    ///< biological light extinction per 3D cell, by the model [m-1]
  fv::farray<double> biodrag;     ///< biological bed drag per column, by the model
  fv::farray<double> solarshade;  ///< solar shading factor per column, by the model
  fv::farray<double> rainloss;    ///< rain loss per column, by the model
  // Exchange with particle tracking, sized by the particle model.
  int32_t npart = 0;                  ///< particles in the exchange
  fv::farray<int32_t, 2> part_istat;  ///< integer particle states (items, npart)
  fv::farray<double, 2> part_tstat;   ///< real particle states (items, npart)
  fv::farray<double, 2> part_prop;    ///< particle properties (items, npart)
  fv::farray<double, 2> part_mass;    ///< particle constituent masses (items, npart)

  virtual ~fvwq_class() = default;

  // Operation slots, in order.
  virtual void construct(int32_t& errstat, std::string& errmsg) = 0;
  virtual void destruct(int32_t& errstat, std::string& errmsg) = 0;
  virtual void initialise(int32_t& errstat, std::string& errmsg) = 0;
  virtual void update(int32_t& errstat, std::string& errmsg) = 0;

 protected:
  fvwq_class() = default;
};

/// Start an operation's report: status 0, blank message.
inline void clear_status(int32_t& errstat, std::string& errmsg) {
  errstat = 0;
  errmsg.clear();
}

/// End an operation's report with a failure: a negative status and its message (cut to the
/// message length).
inline void set_failure(int32_t& errstat, std::string& errmsg, int32_t code, std::string_view msg) {
  errstat = code;
  errmsg = std::string(msg.substr(0, message_len));
}

// The entry points of a library or plug-in take texts the way the interface passes them: by
// address, as character buffers with their lengths after all other arguments, blank-padded on
// output.
namespace detail {

/// The value of a blank-padded field: its characters up to the last non-blank one.
inline std::string from_field(const char* p, size_t n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(p, n);
}

/// Runs one entry point with a message buffer of the interface's length and hands the message
/// back without its padding.
template <typename Call>
void with_message(std::string& errmsg, Call&& call) {
  char buf[message_len];
  call(buf, sizeof buf);
  errmsg = from_field(buf, sizeof buf);
}

/// The particle groups' names as one block of equal-length fields; len is the field length.
inline std::string name_block(std::span<const std::string> names, size_t& len) {
  len = 1;
  for (const auto& s : names) len = std::max(len, s.size());
  std::string block(len * names.size(), ' ');
  for (size_t i = 0; i < names.size(); ++i) block.replace(i * len, names[i].size(), names[i]);
  return block;
}

}  // namespace detail

}  // namespace ravlenfv_wq_api
