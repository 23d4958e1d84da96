// The particle-tracking classes as the rest of the program sees them: the control class,
// reached through the run's handle `ctrl`, and the model class, held by the domain.  The program
// reaches the particle module only through these operation slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvptm_class {

/// The host fields the particle model is built on (cell, node and flow arrays, the time
/// window); its members come with the model's construction.
struct host_arrays {};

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
