#include "foundation/fverror_mod.hpp"

#include <cstdio>
#include <mutex>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fverror_mod {

std::atomic<bool> errstat{false};
std::atomic<int32_t> nwarn{0};
std::atomic<bool> held{false};

namespace {

constexpr size_t text_len = 1000;  // message and stack fields
constexpr size_t name_len = 30;    // routine names

std::string errstr_;
std::string errstack_;
std::string oldsub_;

// Five operations, five locks; only the raise and the log-failure branch of a warning share one.
std::mutex err_lock;
std::mutex chk_lock;
std::mutex warn_lock;
std::mutex hold_lock;
std::mutex unhold_lock;

void write_stderr_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

void report() {
  std::string msg, stack;
  {
    std::lock_guard<std::mutex> lk(err_lock);
    msg = errstr_;
    stack = errstack_;
  }
  const std::string lines[5] = {"", "ERROR: " + msg, "", "ERROR-STACK:" + stack, ""};
  for (const auto& l : lines) write_stderr_line(l);
  std::fflush(stderr);
  if (fvlog_mod::log_is_open()) {
    for (const auto& l : lines) fvlog_mod::log_write_line(l);  // failures ignored
  }
}

}  // namespace

std::string errstr() {
  std::lock_guard<std::mutex> lk(err_lock);
  return errstr_;
}

std::string errstack() {
  std::lock_guard<std::mutex> lk(err_lock);
  return errstack_;
}

void fverr(std::string_view sub, std::string_view msg) {
  std::lock_guard<std::mutex> lk(err_lock);
  if (errstat.load()) return;  // the first error of the run wins
  errstr_ = gen_string::fit(msg, text_len);
  errstack_ = gen_string::fit(gen_string::trim_right(sub) + ":" + std::string(msg), text_len);
  errstat.store(true);
}

void fverrchk(std::string_view sub) {
  std::lock_guard<std::mutex> lk(chk_lock);
  if (!errstat.load() || held.load()) return;
  if (gen_string::equal(sub, "ravlenfv")) {
    report();
    return;
  }
  if (!gen_string::equal(sub, oldsub_)) {
    {
      std::lock_guard<std::mutex> lk2(err_lock);
      // Cut from the end: past 1000 characters the innermost names and the message go first.
      errstack_ = gen_string::fit(gen_string::trim_right(sub) + ":" + errstack_, text_len);
    }
    oldsub_ = gen_string::fit(sub, name_len);
  }
}

void fvwarn(std::string_view str) {
  std::lock_guard<std::mutex> lk(warn_lock);
  const int32_t n = nwarn.fetch_add(1) + 1;
  if (n > max_shown_warnings) return;
  const std::string line = "WARNING: " + gen_string::trim_right(str);
  write_stderr_line(line);
  std::fflush(stderr);
  if (fvlog_mod::log_is_open()) {
    if (!fvlog_mod::log_write_line(line)) {
      std::lock_guard<std::mutex> lk2(err_lock);
      if (!errstat.load()) {
        errstr_ = "error writing to log file";
        errstack_ = "fvwarn:error writing to log file";
        errstat.store(true);
      }
    }
  }
}

void fverrhold() {
  std::lock_guard<std::mutex> lk(hold_lock);
  if (errstat.load()) held.store(true);
}

void fverrunhold() {
  std::lock_guard<std::mutex> lk(unhold_lock);
  held.store(false);
}

void reset_for_tests() {
  std::scoped_lock lk(err_lock, chk_lock, warn_lock);
  errstat = false;
  held = false;
  nwarn = 0;
  errstr_.clear();
  errstack_.clear();
  oldsub_.clear();
}

}  // namespace fverror_mod
