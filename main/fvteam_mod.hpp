// The size of the time loop's thread team while a run goes on.
//
// The loop's threads meet at many barriers each step, and a barrier waits for the slowest
// thread.  On a machine where other work shares the cores, the operating system deschedules some
// of the team for whole time slices, and a team as large as the machine then runs slower than a
// smaller one (measured: 20 to 200 times slower than one thread).  The results do not depend on
// the number of threads, so the loop runs in segments of a fraction of a second and this
// controller chooses the team of each segment:
// - when the other work on the machine leaves the whole team its CPUs (a quiet machine, measured
//   over each segment), the whole team runs and nothing is tried: a quiet machine loses nothing;
// - otherwise it now and then tries the next smaller or larger team for one segment and keeps it
//   when its steps are clearly faster than those of the current team in the segments just before
//   and just after the trial.  Each segment's pace leaves out its slowest step, so a one-off cost
//   (an output, the first touches of the arrays, a boundary update) in the segment that a trial is
//   measured against does not make a smaller team look faster.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace fvteam_mod {

/// What a segment of the loop measured.
struct segment {
  int64_t steps = 0;
  double seconds = 0.0;  ///< wall seconds of the whole segment
  double slowest = 0.0;  ///< wall seconds of its longest step
  double others = -1.0;  ///< CPUs other work kept busy meanwhile, on average; < 0 when not known
};

class team_control {
 public:
  /// A team of at most `largest` threads that starts with `start` of them, on a process that may
  /// run on `cpus` CPUs (the other work may use the CPUs beyond `largest` without slowing the
  /// team); `adaptive` false keeps the largest team for the whole run.
  team_control(int32_t largest, int32_t start, bool adaptive, int32_t cpus = 0);

  /// Threads of the next segment.
  int32_t size() const { return trial_ != 0 ? trial_ : current_; }
  /// Whether segments end by wall time (false: the whole loop is one segment).
  bool adaptive() const { return adaptive_; }
  /// Wall seconds after which a segment ends at the next step.
  static constexpr double segment_seconds = 0.2;
  /// The same for the first segment when the loop starts with less than the whole team (the count
  /// of other work at the start is a snapshot of 20 ms; the first segment checks it soon).
  static constexpr double first_seconds = 0.05;

  /// Whether the segment that has run `steps` steps in `seconds`, the longest of them `slowest`
  /// seconds, ends here: after segment_seconds, or as soon as a trial team's steps but its slowest
  /// fall behind the pace of the current team by half (a trial of a team that the machine's load
  /// makes slow then costs two steps, and one step that carries an output does not end it).
  bool segment_over(int64_t steps, double seconds, double slowest) const;
  /// The segment just run.
  void record(const segment& s);

  /// Steps run with each team size.
  const std::map<int32_t, int64_t>& steps_by_size() const { return steps_; }
  /// Whether any step ran with fewer threads than the largest team.
  bool changed() const;
  /// "8 threads for 9500 steps, 4 threads for 500 steps", largest team first.
  std::string summary() const;

 private:
  int32_t largest_, current_, trial_ = 0;
  bool adaptive_;
  double spare_;                         // CPUs the other work may use beside the whole team
  int64_t segments_ = 0;                 // segments recorded
  double rate_ = 0.0, earlier_rate_ = 0.0;  // steps per second of the current team's last two segments
  int32_t judged_ = 0;                   // a team tried in the segment before, judged after this one
  double judged_rate_ = 0.0;             // its steps per second
  int32_t until_down_ = 2, until_up_ = 2;  // segments until the next trial of either direction
  int32_t wait_down_ = 2, wait_up_ = 2;    // the current waits (doubled after a failed trial)
  std::map<int32_t, int64_t> steps_;
};

/// Whether the run may change its team: not with a user's OMP_DYNAMIC=false (or 0).
bool team_may_change();

}  // namespace fvteam_mod
