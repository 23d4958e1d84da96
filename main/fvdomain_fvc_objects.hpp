// Registration of the face and cell sets with the compute library ("face%...", "cell%...", or
// "ext%face%...", "ext%cell%..." for the external-mode copies).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/farray.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace fvface_type {
struct fvface;
}
namespace fvcell_type {
struct fvcell;
}

namespace fvdomain_fvc_objects {

/// Registrations under one name prefix: each array that exists, with its first element's address
/// and its whole size in bytes, through the entry point of its kind (integer, logical, real,
/// double).  Every call writes the caller's status; worst() is the largest status seen.
class registrar {
 public:
  registrar(std::string prefix, int32_t& status) : prefix_(std::move(prefix)), status_(status) {}

  template <int R>
  void i(std::string_view name, fv::farray<int32_t, R>& a) {
    if (!ready(a)) return;
    fvcRegisterFieldI(cname(name).data(), a.data(), &bytes_, &status_);
    seen();
  }
  template <int R>
  void l(std::string_view name, fv::farray<fv::flogical, R>& a) {
    if (!ready(a)) return;
    fvcRegisterFieldL(cname(name).data(), a.data(), &bytes_, &status_);
    seen();
  }
  template <int R>
  void r(std::string_view name, fv::farray<float, R>& a) {
    if (!ready(a)) return;
    fvcRegisterFieldR(cname(name).data(), a.data(), &bytes_, &status_);
    seen();
  }
  template <int R>
  void d(std::string_view name, fv::farray<double, R>& a) {
    if (!ready(a)) return;
    fvcRegisterFieldD(cname(name).data(), a.data(), &bytes_, &status_);
    seen();
  }
  /// A plain real array of n values.
  void r(std::string_view name, float* p, int64_t n) {
    bytes_ = static_cast<uint64_t>(n) * 4u;
    fvcRegisterFieldR(cname(name).data(), p, &bytes_, &status_);
    seen();
  }
  int32_t worst() const { return worst_; }

 private:
  template <typename T, int R>
  bool ready(const fv::farray<T, R>& a) {
    if (!a.allocated() || a.size() < 1) return false;
    bytes_ = static_cast<uint64_t>(a.size()) * sizeof(T);
    return true;
  }
  ravlen_fvc::cstr_buffer cname(std::string_view name) const { return ravlen_fvc::fvccstr(prefix_ + std::string(name)); }
  void seen() { worst_ = status_ > worst_ ? status_ : worst_; }

  std::string prefix_;
  int32_t& status_;
  uint64_t bytes_ = 0;
  int32_t worst_ = 0;
};

/// Register the face set's arrays that exist; status is passed to every registration.
void register_face(fvface_type::fvface& face, int32_t& status);
/// Register the cell set's arrays that exist; status is passed to every registration.
void register_cell(fvcell_type::fvcell& cell, int32_t& status);

}  // namespace fvdomain_fvc_objects
