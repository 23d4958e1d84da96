// The sediment classes as the rest of the program sees them: the control class, reached through
// the run's handle `ctrl`, and the model class, held by the domain.  The program reaches the
// sediment module only through these operation slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvsed_class {

/// The host fields the sediment model is built on (cell, face and flow arrays); its members
/// come with the model's construction.
struct host_arrays {};

/// The sediment control: the settings of the sediment control file.
class fvsed_ctrl_ {
 public:
  virtual ~fvsed_ctrl_() = default;

  // Operation slots, in order.
  /// Slot 1: point the handle at the module's control record and fill its model registry.
  virtual void ctrl_initialise() = 0;
  /// Slot 2, independent of the object's state: pre-scan of the sediment control file (resolved
  /// name) for its morphological-coupling switch and its number of fractions.
  virtual void ctrl_checkfvm(std::string_view sedfil, bool& morph_coupled, int32_t& nsed) = 0;
  /// Slot 3: read and check the sediment control file; runname, time format and reference
  /// time [s] are the run's.
  virtual void ctrl_construct(std::string_view sedfil, std::string_view runname, int32_t tform,
                              double tzero) = 0;
  /// Slot 4: free the sediment configuration.
  virtual void ctrl_destruct() = 0;
  /// Slot 5: the sediment control file has been read.
  virtual bool ctrl_isactivated() const = 0;
  /// Slot 6: the bed roughness follows the sediment model.
  virtual bool ctrl_iscoupledbedrough() const = 0;

 protected:
  fvsed_ctrl_() = default;
};

/// The sediment model object of a domain.
class fvsed_ {
 public:
  virtual ~fvsed_() = default;

  // Operation slots, in order.
  virtual void construct(const host_arrays& host) = 0;
  virtual void destruct() = 0;
  virtual void initialise() = 0;
  /// An update is due at the current model time.
  virtual bool will_update(float dt) = 0;
  /// One sediment update when due; dt the model time step [s].
  virtual void update(float dt) = 0;
  /// The last update changed the bed.
  virtual bool isupdated() const = 0;
  /// Write the sediment restart when due, or now when forced.
  virtual void write_restart(bool forced) = 0;
  /// The storage of a named work array; empty for an unknown name.
  virtual std::span<float> getptr(std::string_view name) = 0;
  /// One-dimensional output values by name; faces is a signed face list where the name needs one.
  virtual void getdat_1d(std::span<float> values, std::string_view name, std::span<const int32_t> faces) = 0;
  /// Two-dimensional output values by name (rows, listed columns or their 3D cells).
  virtual void getdat_2d(fv::farray<float, 2>& data, std::string_view name,
                         std::span<const int32_t> columns) = 0;

 protected:
  fvsed_() = default;
};

/// The run's sediment control object; set by ctrl_initialise at start-up, null before.
extern fvsed_ctrl_* ctrl;

}  // namespace fvsed_class
