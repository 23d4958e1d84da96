// The random numbers of the particle step: a counter-based generator (Philox4x32-10, Salmon et
// al. 2011, "Parallel random numbers: as easy as 1, 2, 3", SC'11), so that the draws of a particle
// are a function of the run's seed, its group, its slot and the model time of the step alone.
// Which thread moves a particle, and in which order, then changes nothing: a run repeats bit for
// bit on any number of threads, and a restarted run draws at each time what the continuous run
// drew.  (A generator state per thread, shared out with the particles by a dynamic schedule, gave
// every run other numbers.)
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace fvptm_mod::detail {

/// Philox4x32 with 10 rounds: the block of four 32-bit words for a counter and a key.
inline std::array<uint32_t, 4> philox4x32_10(std::array<uint32_t, 4> ctr, std::array<uint32_t, 2> key) {
  constexpr uint64_t m0 = 0xD2511F53u, m1 = 0xCD9E8D57u;
  constexpr uint32_t w0 = 0x9E3779B9u, w1 = 0xBB67AE85u;
  for (int round = 0; round < 10; ++round) {
    if (round > 0) {
      key[0] += w0;
      key[1] += w1;
    }
    const uint64_t p0 = m0 * ctr[0], p1 = m1 * ctr[2];
    ctr = {static_cast<uint32_t>(p1 >> 32) ^ ctr[1] ^ key[0], static_cast<uint32_t>(p1),
           static_cast<uint32_t>(p0 >> 32) ^ ctr[3] ^ key[1], static_cast<uint32_t>(p0)};
  }
  return ctr;
}

/// The draws of one particle in one step: uniform and standard normal numbers from the blocks of
/// counters (slot, time low, time high, n) for n = 0, 1, ... under the key (seed, group).
class particle_stream {
 public:
  /// The stream of slot `slot` of group `group` at model time t [s].
  particle_stream(uint32_t seed, int32_t group, int32_t slot, double t) {
    const uint64_t tb = std::bit_cast<uint64_t>(t);
    key_ = {seed, static_cast<uint32_t>(group)};
    ctr_ = {static_cast<uint32_t>(slot), static_cast<uint32_t>(tb), static_cast<uint32_t>(tb >> 32), 0u};
  }
  /// A uniform draw strictly between 0 and 1 (53 random bits).
  double uniform() {
    if (used_ >= 4) {
      block_ = philox4x32_10(ctr_, key_);
      ++ctr_[3];
      used_ = 0;
    }
    const uint64_t bits = (static_cast<uint64_t>(block_[used_]) << 32 | block_[used_ + 1]) >> 11;
    used_ += 2;
    return (static_cast<double>(bits) + 0.5) * 0x1.0p-53;
  }
  /// A standard normal draw from two uniform ones (Box-Muller, cosine branch).
  double gauss() {
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::array<uint32_t, 2> key_{};
  std::array<uint32_t, 4> ctr_{};
  std::array<uint32_t, 4> block_{};
  int used_ = 4;
};

/// The seed of every particle stream of a run.
constexpr uint32_t particle_seed = 12345u;

}  // namespace fvptm_mod::detail
