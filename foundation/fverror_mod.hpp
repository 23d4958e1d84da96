// Error stack and warnings: the program's only error mechanism.
//
// Nothing is thrown.  A failing routine calls fverr(sub, message) and returns; every caller runs
// fverrchk(own name) after each call and returns when errstat is set.  The main program checks
// under the name "ravlenfv", which prints the report.  The first error of a run wins.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace fverror_mod {

/// An error has been raised; never cleared during a run.
extern std::atomic<bool> errstat;
/// Number of warnings issued so far (all are counted, the first 9999 shown).
extern std::atomic<int32_t> nwarn;
/// Error reporting is held inside the parallel time loop.
extern std::atomic<bool> held;

/// Warnings past this count are counted but not shown.  The water-quality library compiles these
/// sources a second time with a limit of its own (RAVLEN_MAX_SHOWN_WARNINGS, docs/architecture.md).
#ifdef RAVLEN_MAX_SHOWN_WARNINGS
constexpr int32_t max_shown_warnings = RAVLEN_MAX_SHOWN_WARNINGS;
#else
constexpr int32_t max_shown_warnings = 9999;
#endif

/// Message of the first error (copy, taken under the error lock).
std::string errstr();
/// Chain of routine names, outermost first, each followed by ":", then the message.
std::string errstack();

/// Raise an error: sub is the failing routine, msg the message.
void fverr(std::string_view sub, std::string_view msg);
/// The check every caller runs with its own name after each call that can fail.
void fverrchk(std::string_view sub);
/// Issue a warning; the run goes on.
void fvwarn(std::string_view str);
/// Hold error reporting (only when an error is set).
void fverrhold();
/// Release the hold.
void fverrunhold();

/// Convenience: fverrchk(sub) and tell whether the caller must return.
inline bool failed(std::string_view sub) {
  fverrchk(sub);
  return errstat.load(std::memory_order_relaxed);
}

/// Restore the initial state.  Only for tests: a run never resets its error.
void reset_for_tests();

}  // namespace fverror_mod
