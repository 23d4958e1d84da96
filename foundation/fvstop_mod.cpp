// SIGTERM and SIGINT: the first sets the request that the set-up and the time loop read (a batch
// system's SIGTERM, a user's Ctrl-C), the second takes the signal's own action, which ends the
// process.
#include "foundation/fvstop_mod.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "foundation/fverror_mod.hpp"

namespace fvstop_mod {

namespace {

std::atomic<int> pending{0};
/// The time loop has begun: a request waits for the end of the step.
std::atomic<bool> looping{false};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free flags");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free flags");

void write_text(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  ssize_t w = ::write(STDERR_FILENO, s, n);
  (void)w;
}

void on_signal(int sig) {
  int none = 0;
  if (!pending.compare_exchange_strong(none, sig)) {
    // The second: stop now.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  // Only async-signal-safe calls here.
  const bool term = sig != SIGINT;
  if (looping.load()) {
    write_text(term ? "\nSIGTERM received: the run stops at the end of this step (again to stop at once)\n"
                    : "\nSIGINT received: the run stops at the end of this step (again to stop at once)\n");
  } else {
    write_text(term ? "\nSIGTERM received: the run stops in its set-up (again to stop at once)\n"
                    : "\nSIGINT received: the run stops in its set-up (again to stop at once)\n");
  }
}

int stopped = 0;
bool in_setup = false;

}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // reads and writes in progress go on
  for (const int sig : {SIGTERM, SIGINT}) {
    // A signal the run was started to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int requested() { return pending.load(std::memory_order_relaxed); }

void enter_loop() { looping.store(true); }

bool setup_requested() { return requested() != 0 && !looping.load(std::memory_order_relaxed); }

bool stop_setup(std::string_view sub) {
  if (looping.load() || requested() == 0) return false;
  if (!in_setup && !fverror_mod::errstat.load()) {
    in_setup = true;
    stopped = requested();
    fverror_mod::fverr(sub, "the set-up stopped on " + signal_name(stopped));
  }
  return in_setup;
}

bool stopped_in_setup() { return in_setup; }

void stop_loop() { stopped = requested(); }

int stopped_by() { return stopped; }

std::string signal_name(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(sig);
  }
}

}  // namespace fvstop_mod
