// Whole-field transfers of a host routine with the compute library: on the GPU target the
// numerical fields live on the device, so a routine that still runs on the host pulls the fields
// it reads before it and flags the fields it writes after it, so that the next kernel that reads
// one receives the host copy.  Nothing happens on the other targets or for an absent array.
#pragma once

#include <cstdint>

#include "foundation/farray.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace fvc_fields {

inline bool on_device() { return fvglobal_mod::hardware_target == 1; }

template <int R>
void pull(fv::farray<float, R>& a) {
  if (on_device() && a.allocated() && a.size() > 0) fvcPullFieldR(a.data());
}
template <int R>
void pull(const fv::farray<float, R>& a) {
  pull(const_cast<fv::farray<float, R>&>(a));
}
template <int R>
void pull(fv::farray<int32_t, R>& a) {
  if (on_device() && a.allocated() && a.size() > 0) fvcPullFieldL(a.data());
}

template <int R>
void flag(fv::farray<float, R>& a) {
  if (on_device() && a.allocated() && a.size() > 0) fvcFlagFieldHostModifiedR(a.data());
}
template <int R>
void flag(fv::farray<int32_t, R>& a) {
  if (on_device() && a.allocated() && a.size() > 0) fvcFlagFieldHostModifiedL(a.data());
}

/// Pull every one of the arrays, in order.
template <class... A>
void pull_each(A&... a) {
  (pull(a), ...);
}
/// Flag every one of the arrays, in order.
template <class... A>
void flag_each(A&... a) {
  (flag(a), ...);
}

}  // namespace fvc_fields
