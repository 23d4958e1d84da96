// Program entry of ravlenfv.  Every way out goes through the clean-up with its exit status; a
// C++ exception that escapes a subsystem, or one that ends the process from inside a parallel
// region, is reported as the run's error and ends it with status 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  // Whole lines reach a redirected standard output at once, also those written around the log.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::set_terminate(on_terminate);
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
