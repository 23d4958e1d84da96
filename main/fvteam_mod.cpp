#include "main/fvteam_mod.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fvteam_mod {

namespace {

// A trial team is kept only when its steps are this much faster: the step cost of neighbouring
// segments differs by a few per cent, and a change must not follow that.
constexpr double keep_ratio = 1.1;
// Longest wait between trials of one direction, in segments (about 13 s).
constexpr int32_t longest_wait = 64;
// The other work leaves the whole team its CPUs when it keeps no more than this many CPUs busy
// beyond the spare ones: daemons and the kernel's own threads use a few hundredths, a busy process
// one, and the kernel counts busy time in ticks of 10 ms, which over 0.2 s on 8 CPUs read to
// about 0.1.
constexpr double quiet_margin = 0.5;
// A trial ends early when its steps (but the slowest) take this many times the current team's.
constexpr double behind = 1.5;
// A segment's slowest step is left out of its pace when the segment has at least this many.
constexpr int64_t trimmed_from = 4;

// Steps per second of a segment without its slowest step.
double pace(const segment& s) {
  if (s.steps >= trimmed_from && s.slowest > 0.0 && s.slowest < s.seconds) {
    return static_cast<double>(s.steps - 1) / (s.seconds - s.slowest);
  }
  return static_cast<double>(s.steps) / s.seconds;
}

}  // namespace

team_control::team_control(int32_t largest, int32_t start, bool adaptive, int32_t cpus)
    : largest_(std::max(largest, 1)),
      current_(adaptive ? std::clamp(start, 1, largest_) : largest_),
      adaptive_(adaptive && largest > 1),
      spare_(std::max(cpus - largest_, 0)) {}

bool team_control::changed() const {
  for (const auto& [n, steps] : steps_) {
    if (n != largest_ && steps > 0) return true;
  }
  return false;
}

bool team_control::segment_over(int64_t steps, double seconds, double slowest) const {
  if (!adaptive_ || steps < 1) return false;
  if (seconds > (segments_ == 0 && current_ < largest_ ? first_seconds : segment_seconds)) return true;
  const double current = std::max(rate_, earlier_rate_);
  return trial_ != 0 && current > 0.0 && steps >= 2 &&
         (seconds - slowest) * current > behind * static_cast<double>(steps - 1);
}

void team_control::record(const segment& s) {
  steps_[size()] += s.steps;
  if (!adaptive_ || s.steps <= 0 || !(s.seconds > 0.0)) return;
  ++segments_;
  const double r = pace(s);
  if (s.others >= 0.0 && s.others <= spare_ + quiet_margin) {
    // A quiet machine: the whole team, and no trials while it stays quiet.
    current_ = largest_;
    trial_ = judged_ = 0;
    rate_ = earlier_rate_ = 0.0;
    wait_down_ = wait_up_ = until_down_ = until_up_ = 2;
    return;
  }
  if (trial_ != 0) {
    // The trial is judged against the current team's segments on both sides of it, the next one
    // being fresh: a one-off cost must then slow both to let a slower team pass.
    judged_ = trial_;
    judged_rate_ = r;
    trial_ = 0;
    return;
  }
  if (judged_ != 0) {
    const bool down = judged_ < current_;
    if (judged_rate_ > keep_ratio * std::max(rate_, r)) {
      current_ = judged_;
      judged_ = 0;
      rate_ = judged_rate_;
      earlier_rate_ = 0.0;
      wait_down_ = wait_up_ = until_down_ = until_up_ = 2;
      return;
    }
    if (down) {
      wait_down_ = std::min(2 * wait_down_, longest_wait);
      until_down_ = wait_down_;
    } else {
      wait_up_ = std::min(2 * wait_up_, longest_wait);
      until_up_ = wait_up_;
    }
    judged_ = 0;
  }
  earlier_rate_ = rate_;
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

bool team_may_change() {
  const char* d = std::getenv("OMP_DYNAMIC");
  if (d == nullptr) return true;
  std::string v(d);
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return !(v == "FALSE" || v == "0" || v == "NO");
}

}  // namespace fvteam_mod
