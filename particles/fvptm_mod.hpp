// The particle-tracking module: its control record and its model object.
//
// This build has no reader of the particle-tracking control file: reading it reports that
// particle tracking is not available, naming the control-file key, so a run that asks for
// particles stops instead of running without them.  The control is therefore never activated,
// has no particle groups, and the model object is never built.
#pragma once

#include <string>

#include "particles/fvptm_class.hpp"

namespace fvptm_mod {

/// The particle-tracking control record.
class fvptm_ctrl final : public fvptm_class::fvptm_ctrl_ {
 public:
  fv::farray<std::string> groupnames;  ///< names of the particle groups (80 characters), after a clean read
  bool activated = false;              ///< the particle-tracking control file has been read
  int32_t timeformat = 0;              ///< the run's time format
  double reftime = 0.0;                ///< the run's reference time [s]

  void ctrl_initialise() override;
  void ctrl_construct(std::string_view ptmfil, std::string_view runname, int32_t tform,
                      double tzero) override;
  void ctrl_destruct() override;
  bool ctrl_isactivated() const override;
};

/// The module's one control record, which the handle fvptm_class::ctrl designates.
extern fvptm_ctrl ctrl;

/// The particle model object.
class fvptm final : public fvptm_class::fvptm_ {
 public:
  void construct(const fvptm_class::host_arrays& host) override;
  void destruct() override;
  void initialise() override;
  bool will_update() override;
  void update() override;
  void eulerian_density(std::span<float> result, int32_t group, bool bed) override;
  void write_restart() override;
  void wq_copy(std::string_view wqmod, int32_t nwat, int32_t& npart, fv::farray<int32_t, 2>& part_istat,
               fv::farray<double, 2>& part_tstat, fv::farray<double, 2>& part_prop,
               fv::farray<double, 2>& part_mass, int32_t& status) override;
  void wq_update(const fv::farray<double, 2>& part_mass) override;
};

/// The message of a run that names a particle-tracking control file.
std::string not_available(std::string_view ptmfil);

}  // namespace fvptm_mod
