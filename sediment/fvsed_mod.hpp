// The sediment module: its control record and its model object.
//
// This build has no reader of the sediment control file: the pre-scan and the reading report
// that sediment transport is not available, naming the control-file key, so a run that asks for
// sediment stops at once instead of running without it.  The control is therefore never
// activated and the model object is never built; its output operations answer NaN.
#pragma once

#include <string>

#include "sediment/fvsed_class.hpp"

namespace fvsed_mod {

/// The sediment control record.
class fvsed_ctrl final : public fvsed_class::fvsed_ctrl_ {
 public:
  bool activated = false;               ///< the sediment control file has been read
  bool bed_roughness_coupling = false;  ///< BED ROUGHNESS COUPLING
  int32_t time_format = 0;              ///< the run's time format
  double reference_time = 0.0;          ///< the run's reference time [s]

  void ctrl_initialise() override;
  void ctrl_checkfvm(std::string_view sedfil, bool& morph_coupled, int32_t& nsed) override;
  void ctrl_construct(std::string_view sedfil, std::string_view runname, int32_t tform,
                      double tzero) override;
  void ctrl_destruct() override;
  bool ctrl_isactivated() const override;
  bool ctrl_iscoupledbedrough() const override;
};

/// The module's one control record, which the handle fvsed_class::ctrl designates.
extern fvsed_ctrl ctrl;

/// The sediment model object.
class fvsed final : public fvsed_class::fvsed_ {
 public:
  int32_t nsed = 0;      ///< number of fractions
  bool updated = false;  ///< set by the last update

  void construct(const fvsed_class::host_arrays& host) override;
  void destruct() override;
  void initialise() override;
  bool will_update(float dt) override;
  void update(float dt) override;
  bool isupdated() const override;
  void write_restart(bool forced) override;
  std::span<float> getptr(std::string_view name) override;
  void getdat_1d(std::span<float> values, std::string_view name, std::span<const int32_t> faces) override;
  void getdat_2d(fv::farray<float, 2>& data, std::string_view name,
                 std::span<const int32_t> columns) override;
};

/// The message of a run that names a sediment control file (the file name may be blank).
std::string not_available(std::string_view sedfil);

}  // namespace fvsed_mod
