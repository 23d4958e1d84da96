// A run stopped from outside: SIGTERM or SIGINT asks the run to stop.  During the set-up the run
// stops at the next point the set-up looks (between its steps, and within its long loops: a grid
// of millions of points mapped to the mesh); in the time loop at the end of the current step, so
// that every output is closed and the log ends with the reason; a second signal ends the program
// at once.
#pragma once

#include <string>
#include <string_view>

namespace fvstop_mod {

/// Take over SIGTERM and SIGINT for the rest of the run.
void install();
/// The signal that asked the run to stop, 0 while none has.
int requested();
/// The set-up is over: from now a request stops the time loop at the end of a step.
void enter_loop();
/// A request came during the set-up (a long loop of it passes over the items left, then stops).
bool setup_requested();
/// In the set-up, a request stops the run here: it is noted as the run's end, and an error is
/// raised under sub so that every step of the set-up returns (it is not reported as one).  Whether
/// the run stops.
bool stop_setup(std::string_view sub);
/// The set-up was stopped by a signal (the error it raised is the stop, not a fault).
bool stopped_in_setup();
/// The time loop has stopped on the request: the run ends as interrupted.
void stop_loop();
/// The signal that stopped the run (its set-up or its time loop), 0 when it ran to its end (a
/// request that came after the loop finds the run ending anyway).
int stopped_by();
/// The signal's name ("SIGTERM", "SIGINT").
std::string signal_name(int sig);

}  // namespace fvstop_mod
