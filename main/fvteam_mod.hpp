// The size of the time loop's thread team while a run goes on.
//
// The loop's threads meet at many barriers each step, and a barrier waits for the slowest
// thread.  On a machine where other work shares the cores, the operating system deschedules some
// of the team for whole time slices, and a team as large as the machine then runs slower than a
// smaller one (measured: 20 to 200 times slower than one thread).  The results do not depend on
// the number of threads, so the loop runs in segments of a fraction of a second and this
// controller chooses the team of each segment from the step rates it has measured: now and then
// it tries the next smaller or larger team for one segment and keeps it when its steps are
// clearly faster.  On an idle machine the largest team stays, and the trials cost well under 1 %.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace fvteam_mod {

class team_control {
 public:
  /// A team of at most `largest` threads that starts with `start` of them; `adaptive` false keeps
  /// the largest team for the whole run.
  team_control(int32_t largest, int32_t start, bool adaptive);

  /// Threads of the next segment.
  int32_t size() const { return trial_ != 0 ? trial_ : current_; }
  /// Whether segments end by wall time (false: the whole loop is one segment).
  bool adaptive() const { return adaptive_; }
  /// Wall seconds after which a segment ends at the next step.
  static constexpr double segment_seconds = 0.2;

  /// Whether the segment that has run `steps` steps in `seconds` ends here: after
  /// segment_seconds, or as soon as a trial team falls behind the pace of the current one by half
  /// (a trial of a team that the machine's load makes slow then costs a step or two).
  bool segment_over(int64_t steps, double seconds) const;
  /// The segment just run: its steps and wall seconds.
  void record(int64_t steps, double seconds);

  /// Steps run with each team size.
  const std::map<int32_t, int64_t>& steps_by_size() const { return steps_; }
  /// Whether any step ran with fewer threads than the largest team.
  bool changed() const;
  /// "8 threads for 9500 steps, 4 threads for 500 steps", largest team first.
  std::string summary() const;

 private:
  int32_t largest_, current_, trial_ = 0;
  bool adaptive_;
  double rate_ = 0.0;                    // steps per second of the current team, last segment
  int32_t until_down_ = 2, until_up_ = 2;  // segments until the next trial of either direction
  int32_t wait_down_ = 2, wait_up_ = 2;    // the current waits (doubled after a failed trial)
  std::map<int32_t, int64_t> steps_;
};

/// Whether the run may change its team: not with a user's OMP_DYNAMIC=false (or 0), not with
/// particle tracking (its random walks draw from one random stream per thread).
bool team_may_change(bool particles);

}  // namespace fvteam_mod
