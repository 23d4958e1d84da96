// The intervals of the run's schedules (restarts, outputs, progress lines, updates), kept with the
// lines that give them while the control files are read, so that one shorter than the least time
// step is refused on its line once the step is known: such a schedule falls due at every step,
// and a restart schedule cuts every step to it (WRITE RESTART DT == 1e-9 wrote a restart at each
// of 7,618 steps of 3.6e-6 s in a minute, far below TIMESTEP LIMITS).  0 keeps its meaning of
// every step.
#pragma once

#include <string>
#include <string_view>

namespace fvschedule_mod {

/// Keep the interval [s] of a schedule: its key, its value as given and its line ("line 9 of
/// run.fvc").
void keep(std::string_view key, double seconds, std::string_view given, std::string_view where);

/// The refusal of the first kept interval above 0 and below the least step [s] (whose key and
/// values `step` names, "TIMESTEP LIMITS == 0.01, 5"), or "".  The kept intervals are dropped.
std::string below_least_step(double least, std::string_view step);

/// Drop the kept intervals (a new reading of the control files).
void clear();

}  // namespace fvschedule_mod
