// SIGTERM and SIGINT: the first sets the request the time loop reads between steps (a batch
// system's SIGTERM, a user's Ctrl-C), the second takes the signal's own action, which ends the
// process.
#include "main/fvstop_mod.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace fvstop_mod {

namespace {

std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free flag");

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
  write_text(sig == SIGINT ? "\nSIGINT received: the run stops at the end of this step (again to stop at once)\n"
                           : "\nSIGTERM received: the run stops at the end of this step (again to stop at once)\n");
}

}  // namespace

void install() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // reads and writes in progress go on
  for (const int sig : {SIGTERM, SIGINT}) {
    // A signal the run was started to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

int requested() { return pending.load(std::memory_order_relaxed); }

namespace {
int stopped = 0;
}  // namespace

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
