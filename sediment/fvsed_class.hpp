// The sediment classes as the rest of the program sees them: the control class, reached through
// the run's handle `ctrl`, and the model class, held by the domain.  The program reaches the
// sediment module only through these operation slots.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvsed_class {

/// A 1-based view of every s-th element of a host array (one row of a column-major table).
template <typename T>
struct strided {
  T* p = nullptr;
  int64_t s = 1;
  T& operator()(int64_t i) const { return p[(i - 1) * s]; }
  bool empty() const { return p == nullptr; }
};

/// A 1-based view of a column-major table with leading dimension ld.
template <typename T>
struct matrix {
  T* p = nullptr;
  int64_t ld = 0;
  int64_t ncol = 0;
  T& operator()(int64_t r, int64_t c) const { return p[(r - 1) + (c - 1) * ld]; }
  bool empty() const { return p == nullptr; }
};

/// The host fields the sediment model is built on.  The views stay owned by the host, which
/// must not reallocate them while the model lives.  Indices are 1-based; columns 1..nc2, 3D
/// cells 1..nc3, faces between columns 1..nf, 3D faces 1..nf3.
struct host_arrays {
  int32_t nc2 = 0, nc3 = 0, nf = 0, nf3 = 0;
  const int32_t* idx3 = nullptr;    ///< (nc2) first (surface) 3D cell of each column
  const int32_t* idx2 = nullptr;    ///< (nc3) column of each 3D cell
  const int32_t* nl = nullptr;      ///< (nc2) layers of each column
  matrix<const int32_t> mat;        ///< (material groups, nc2) material id of each column
  matrix<const int32_t> faces;      ///< (4, cells) face of each side, 0 for none
  matrix<const float> fsign;        ///< (4, cells) orientation sign of each side
  const float* area = nullptr;      ///< (nc2) plan area [m2]
  const float* dz = nullptr;        ///< (nc3) layer thickness [m]
  const int32_t* face_idx3 = nullptr;  ///< (nf) first 3D face of each face
  const int32_t* face_idx2 = nullptr;  ///< (nf3) face of each 3D face
  matrix<const int32_t> face_cell;     ///< (2, nf3) left and right cell, 0 for none
  matrix<const float> face_n;          ///< (2, nf3) unit normal, left to right
  const float* face_l = nullptr;       ///< (nf) length [m]
  const float* cfl_dx = nullptr;       ///< (nf) the face's Courant length [m]
  const float* lsmag = nullptr;        ///< (nf) the face's centroid distance [m]
  const int32_t* bedload_stat = nullptr;  ///< (nf) bed load may cross the face (-1 true, 0 false)
  strided<const float> h, u, v;        ///< (nc3) depth [m], velocities [m s-1]
  matrix<const float> conc;            ///< (nsed, nc3) concentration [g m-3]
  strided<const float> temp, sal;      ///< (nc3) temperature [degC], salinity [psu]
  const float* zb = nullptr;           ///< (nc2) bed level [m]
  matrix<const float> gradzb;          ///< (2, nc2) bed gradient [nondim]
  matrix<const float> mb;              ///< (nsed, nc2) net deposited mass since the last update [g m-2]
  const float* dzb0 = nullptr;         ///< (nc2) bed change the run started from (morphology) [m]
  matrix<const float> wave;            ///< (>= 5, nc2) wave quantities (zeros without waves)
  strided<const float> nu;             ///< (nc2 + nc3) diffusivity at the layer faces [m2 s-1]
};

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
