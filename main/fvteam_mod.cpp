#include "main/fvteam_mod.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fvteam_mod {

namespace {

// A trial team is kept only when its steps are this much faster: the step cost of neighbouring
// segments differs by a few per cent (outputs, boundary updates), and a change must not follow that.
constexpr double keep_ratio = 1.1;
// Longest wait between trials of one direction, in segments (about 13 s).
constexpr int32_t longest_wait = 64;

}  // namespace

team_control::team_control(int32_t largest, int32_t start, bool adaptive)
    : largest_(std::max(largest, 1)),
      current_(adaptive ? std::clamp(start, 1, largest_) : largest_),
      adaptive_(adaptive && largest > 1) {}

bool team_control::changed() const {
  for (const auto& [n, steps] : steps_) {
    if (n != largest_ && steps > 0) return true;
  }
  return false;
}

bool team_control::segment_over(int64_t steps, double seconds) const {
  if (!adaptive_ || steps < 1) return false;
  if (seconds > segment_seconds) return true;
  return trial_ != 0 && rate_ > 0.0 && seconds * rate_ > 2.0 * static_cast<double>(steps);
}

void team_control::record(int64_t steps, double seconds) {
  steps_[size()] += steps;
  if (!adaptive_ || steps <= 0 || !(seconds > 0.0)) return;
  const double r = static_cast<double>(steps) / seconds;
  if (trial_ != 0) {
    const bool down = trial_ < current_;
    if (r > keep_ratio * rate_) {
      current_ = trial_;
      rate_ = r;
      wait_down_ = wait_up_ = until_down_ = until_up_ = 2;
    } else if (down) {
      wait_down_ = std::min(2 * wait_down_, longest_wait);
      until_down_ = wait_down_;
    } else {
      wait_up_ = std::min(2 * wait_up_, longest_wait);
      until_up_ = wait_up_;
    }
    trial_ = 0;
    return;
  }
  rate_ = r;
  const bool can_down = current_ > 1, can_up = current_ < largest_;
  if (can_down) --until_down_;
  if (can_up) --until_up_;
  if (can_down && until_down_ <= 0) {
    trial_ = current_ / 2;
  } else if (can_up && until_up_ <= 0) {
    trial_ = std::min(2 * current_, largest_);
  }
}

std::string team_control::summary() const {
  std::string s;
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->second == 0) continue;
    if (!s.empty()) s += ", ";
    s += std::to_string(it->first) + (it->first == 1 ? " thread" : " threads") + " for " +
         std::to_string(it->second) + (it->second == 1 ? " step" : " steps");
  }
  return s;
}

bool team_may_change(bool particles) {
  if (particles) return false;
  const char* d = std::getenv("OMP_DYNAMIC");
  if (d == nullptr) return true;
  std::string v(d);
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return !(v == "FALSE" || v == "0" || v == "NO");
}

}  // namespace fvteam_mod
