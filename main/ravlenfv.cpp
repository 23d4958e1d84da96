// Program entry of ravlenfv.  Every way out goes through the clean-up with its exit status; a
// C++ exception that escapes a subsystem, or one that ends the process from inside a parallel
// region, is reported as the run's error and ends it with status 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "foundation/alloc_failure.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "main/fvthreads_mod.hpp"
#include "main/ravlenfv_mod.hpp"

namespace {

[[noreturn]] void fail_and_clean_up(const std::string& msg) {
  fverror_mod::fverrunhold();
  fverror_mod::fverr("ravlenfv", msg);
  fverror_mod::fverrchk("ravlenfv");
  ravlenfv_mod::fvcleanup();
}

// An exception that leaves a parallel region cannot be caught outside it; the process still ends
// with a report and status 1, never silently.
[[noreturn]] void on_terminate() {
  std::string what = "unexpected failure";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      what = "allocate error";
    } catch (const std::exception& ex) {
      what += std::string(": ") + ex.what();
    } catch (...) {
    }
  }
  const std::string line = "ERROR: " + what;
  std::fprintf(stderr, "\n%s\n", line.c_str());
  fvlog_mod::log_write_line(line);
  std::fflush(nullptr);
  std::_Exit(1);
}

// How long a thread that waits at a barrier spins before it sleeps.  The OpenMP run-time spins
// some 300,000 pauses (about 20 ms here) by default: on a machine where other work shares the
// cores, the waiting threads then burn the time slices that a descheduled thread of the team
// needs to reach the barrier, and every barrier waits for the scheduler.  A short spin keeps the
// quick hand-over of an idle machine.  The run-time reads its settings when it is loaded, before
// main and before the initialisers of every shared library except those the executable itself
// runs first: its pre-initialisers.  A policy or spin count the user sets is left alone.
void default_wait_policy(int, char**, char**) {
  if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
    setenv("GOMP_SPINCOUNT", "2000", 0);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*set_wait_policy)(int, char**, char**) =
    default_wait_policy;

}  // namespace

int main(int argc, char** argv) {
  // Whole lines reach a redirected standard output at once, also those written around the log.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::set_terminate(on_terminate);
  fv::note_heap_failures();  // an "allocate error" then says how much and the limits
  fvthreads_mod::set_default_team();
  try {
    ravlenfv_mod::ravlenfv_main(argc, argv);
  } catch (const std::bad_alloc&) {
    fail_and_clean_up("allocate error");
  } catch (const std::exception& e) {
    fail_and_clean_up(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    fail_and_clean_up("unexpected failure");
  }
}
