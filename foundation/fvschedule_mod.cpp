// Schedules shorter than the least time step.
#include "foundation/fvschedule_mod.hpp"

#include <vector>

#include "foundation/restart_values.hpp"

namespace fvschedule_mod {

namespace {

struct schedule {
  std::string key, given, where;
  double seconds;
};
// Entries stay in the order their lines were read and repeated keys are not merged, so the first
// offending line is the one refused.
std::vector<schedule> kept;

}  // namespace

void keep(std::string_view key, double seconds, std::string_view given, std::string_view where) {
  kept.push_back({std::string(key), std::string(given), std::string(where), seconds});
}

std::string below_least_step(double least, std::string_view step) {
  std::string refusal;
  for (const schedule& s : kept) {
    // Both bounds are strict: with a least step of 0.01 s, 0.005 is refused, while 0, negative
    // values and 0.01 itself pass.
    if (!(s.seconds > 0.0 && s.seconds < least)) continue;
    refusal =
        s.key + " == " + s.given + " on " + s.where + " gives an interval of " +
        restart_values::text(s.seconds) + " s, shorter than the least time step, " +
        restart_values::text(least) + " s (" + std::string(step) +
        "): the schedule would fall due at every step; give 0 for every step, or an interval of at least " +
        restart_values::text(least) + " s";
    break;
  }
  // Dropped with or without a refusal, so a second call with nothing newly kept returns "".
  kept.clear();
  return refusal;
}

void clear() { kept.clear(); }

}  // namespace fvschedule_mod
