// The particle-tracking classes as the rest of the program sees them: the control class,
// reached through the run's handle `ctrl`, and the model class, held by the domain.  The program
// reaches the particle module only through these operation slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvptm_class {

/// A read-only 1-based view of n values spaced stride apart: one row of a column-major table
/// (a variable of every cell) or a whole vector (stride 1).  The host's storage must outlive it.
struct view {
  const float* p = nullptr;
  int64_t stride = 1;
  int32_t n = 0;
  float operator()(int32_t i) const { return p[(i - 1) * stride]; }
  bool empty() const { return p == nullptr || n <= 0; }
};

/// A read-only 1-based view of a column-major table of rows values per column.
/// (ld: the distance between columns when the table is a block of rows of a larger one.)
struct table_view {
  const float* p = nullptr;
  int32_t rows = 0;
  int32_t cols = 0;
  int64_t ld = 0;
  float operator()(int32_t k, int32_t c) const { return p[(c - 1) * (ld > 0 ? ld : rows) + (k - 1)]; }
  bool empty() const { return p == nullptr || rows <= 0 || cols <= 0; }
};

/// The host fields the particle model is built on, in the order the driver hands them over.
/// Tables are the host's own (read by reference for the whole run) except adj, which the model
/// copies.  nc2 columns without ghost cells, nc3 layer cells; the host's own arrays may be longer
/// (idx3, nl and nv hold the ghost columns after the real ones).
struct host_arrays {
  int32_t nc2 = 0;                               ///< columns the model tracks in (ghost columns excluded)
  const fv::farray<int32_t>* idx3 = nullptr;     ///< (nc2) first (surface) layer cell of each column
  const fv::farray<int32_t>* nl = nullptr;       ///< (nc2) layers of each column
  const fv::farray<int32_t>* nv = nullptr;       ///< (nc2) vertices of each column
  const fv::farray<int32_t, 2>* cnode = nullptr; ///< (4, nc2) vertex node numbers
  const fv::farray<int32_t, 2>* mat = nullptr;   ///< (rows, nc2) material ids
  view area;                                     ///< (nc2) plan area [m2]
  view dz;                                       ///< (nc3) layer thickness [m]
  const fv::farray<int32_t, 2>* adj = nullptr;   ///< (4, nc2) column across each side; 0 for none
  const fv::farray<double, 2>* node_xy = nullptr;  ///< (2, nodes) vertex x, y [m or rad]
  std::span<const int32_t> nodestrings;          ///< number, nodes..., last node negated; per nodestring
  double window[2] = {0.0, 0.0};                 ///< particle time window: start, end [s]
  view h;                                        ///< (nc3) depth [m]
  view u, v;                                     ///< (nc3) velocity [m s-1]
  view w;                                        ///< (nc3) vertical velocity [m s-1]; empty for none
  view zb;                                       ///< (nc2) bed elevation [m]
  table_view gradzb;                             ///< (2, nc2) bed gradient
  table_view wind;                               ///< (2, nc2) wind [m s-1]
  table_view wave;                               ///< (12 or 5, nc2) wave values
  view nu;                                       ///< (nc3 + nc2) vertical diffusivity per layer face [m2 s-1]
  view sal, temp;                                ///< (nc3) salinity [psu], temperature [degC]
  view light;                                    ///< (nc3 + nc2) light per layer face
  table_view wq;                                 ///< (nwq, nc3) water-quality concentrations
};

/// The particle-tracking control: the settings of the particle-tracking control file.
class fvptm_ctrl_ {
 public:
  virtual ~fvptm_ctrl_() = default;

  // Operation slots, in order.
  /// Slot 1: point the handle at the module's control record and fill its model registry.
  virtual void ctrl_initialise() = 0;
  /// Slot 2: read the particle-tracking control file (resolved name); runname, time format and
  /// reference time [s] are the run's.
  virtual void ctrl_construct(std::string_view ptmfil, std::string_view runname, int32_t tform,
                              double tzero) = 0;
  /// Slot 3: free the particle-tracking configuration.
  virtual void ctrl_destruct() = 0;
  /// Slot 4: the particle-tracking control file has been read.
  virtual bool ctrl_isactivated() const = 0;

 protected:
  fvptm_ctrl_() = default;
};

/// The particle model object of a domain.
class fvptm_ {
 public:
  virtual ~fvptm_() = default;

  // Operation slots, in order.
  virtual void construct(const host_arrays& host) = 0;
  virtual void destruct() = 0;
  virtual void initialise() = 0;
  /// The Lagrangian or the Eulerian update is due.
  virtual bool will_update() = 0;
  /// The particle step; called by every thread of the time loop.
  virtual void update() = 0;
  /// Eulerian particle density of a group (0 all groups) in the water column or the bed, per cell.
  virtual void eulerian_density(std::span<float> result, int32_t group, bool bed) = 0;
  virtual void write_restart() = 0;
  /// Size and fill the coupling record's particle tables for the water-quality model wqmod;
  /// status 0 on success.
  virtual void wq_copy(std::string_view wqmod, int32_t nwat, int32_t& npart,
                       fv::farray<int32_t, 2>& part_istat, fv::farray<double, 2>& part_tstat,
                       fv::farray<double, 2>& part_prop, fv::farray<double, 2>& part_mass,
                       int32_t& status) = 0;
  /// Take the particle masses back from the water-quality model.
  virtual void wq_update(const fv::farray<double, 2>& part_mass) = 0;

 protected:
  fvptm_() = default;
};

/// The run's particle-tracking control object; set by ctrl_initialise at start-up, null before.
extern fvptm_ctrl_* ctrl;

}  // namespace fvptm_class
