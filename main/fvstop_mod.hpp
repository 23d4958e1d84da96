// A run stopped from outside: SIGTERM or SIGINT asks the time loop to stop at the end of the
// current step, so that every output is closed and the log ends with the reason; a second
// signal ends the program at once.
#pragma once

#include <string>

namespace fvstop_mod {

/// Take over SIGTERM and SIGINT for the rest of the run.
void install();
/// The signal that asked the run to stop, 0 while none has.
int requested();
/// The time loop has stopped on the request: the run ends as interrupted.
void stop_loop();
/// The signal that stopped the time loop, 0 when it ran to its end (a request that came after it
/// finds the run ending anyway).
int stopped_by();
/// The signal's name ("SIGTERM", "SIGINT").
std::string signal_name(int sig);

}  // namespace fvstop_mod
