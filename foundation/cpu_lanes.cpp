/*
 * Combines a processor check made once with a switch read at every call.
 */
#include "foundation/cpu_lanes.hpp"

namespace fv {
namespace {
bool allowed_lanes = true;
}  // namespace

bool avx2_lanes() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx");
#else
  constexpr bool present = false;
#endif
  return present && allowed_lanes;
}

// The flag is a plain bool, so set it while no other thread calls avx2_lanes.
void allow_avx2_lanes(bool allowed) { allowed_lanes = allowed; }

}  // namespace fv
