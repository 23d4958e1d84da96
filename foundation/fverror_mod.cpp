#include "foundation/fverror_mod.hpp"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "foundation/alloc_failure.hpp"
#include "foundation/fverror_mod_warnings.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fverror_mod {

std::atomic<bool> errstat{false};
std::atomic<int32_t> nwarn{0};
std::atomic<bool> held{false};
std::atomic<std::string (*)()> warning_time{nullptr};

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

/// Kinds of warning apart from these many distinct ones are counted together under the last.
constexpr size_t max_kinds = 1000;
std::vector<warning_kind> kinds_;
std::unordered_map<std::string, size_t> kind_index_;

/// The kind of a warning: its text with every number (digits, a sign or point before them, a
/// fraction and an exponent after) as "#", so that the warnings of one cause at other cells,
/// boundaries or times are one kind.
std::string kind_of(std::string_view text) {
  std::string k;
  k.reserve(text.size());
  const auto digit = [&](size_t j) { return j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); };
  for (size_t j = 0; j < text.size();) {
    if (!digit(j)) {
      k += text[j++];
      continue;
    }
    if (!k.empty() && (k.back() == '-' || k.back() == '+' || k.back() == '.')) k.pop_back();
    while (digit(j) || (j < text.size() && text[j] == '.')) ++j;
    if (j < text.size() && (text[j] == 'E' || text[j] == 'e')) {
      size_t e = j + 1;
      if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
      if (digit(e)) {
        j = e;
        while (digit(j)) ++j;
      }
    }
    k += '#';
  }
  return k;
}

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

void fverr(std::string_view sub, std::string_view msg_given) {
  std::lock_guard<std::mutex> lk(err_lock);
  if (errstat.load()) return;  // the first error of the run wins
  std::string msg(msg_given);
  // An allocation that failed: what was asked for, where, and the limits the run is held to.
  if (gen_string::equal_nocase(msg, "allocate error")) {
    const std::string why = fv::take_allocation_failure();
    if (!why.empty()) msg += " in " + gen_string::trim_right(sub) + ": " + why;
  }
  errstr_ = gen_string::fit(msg, text_len);
  errstack_ = gen_string::fit(gen_string::trim_right(sub) + ":" + msg, text_len);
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

std::vector<warning_kind> warning_kinds() {
  std::lock_guard<std::mutex> lk(warn_lock);
  return kinds_;
}

namespace {

/// One line to the error output and the log; a log that cannot be written is the run's error.
void warning_line(const std::string& line) {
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

}  // namespace

void fvwarn(std::string_view str) {
  std::lock_guard<std::mutex> lk(warn_lock);
  const int32_t n = nwarn.fetch_add(1) + 1;
  const std::string text = gen_string::trim_right(str);
  std::string key = kind_of(text);
  auto at = kind_index_.find(key);
  if (at == kind_index_.end()) {
    if (kinds_.size() < max_kinds) {
      at = kind_index_.emplace(std::move(key), kinds_.size()).first;
      kinds_.push_back({0, text});
    } else {
      at = kind_index_.emplace("", kinds_.size() - 1).first;  // the last kind takes the rest
    }
  }
  warning_kind& kind = kinds_[at->second];
  const int64_t of_kind = ++kind.count;
  if (n > max_shown_warnings || of_kind > max_shown_per_kind) return;
  std::string (*const clock)() = warning_time.load();
  warning_line("WARNING: " + text + (clock != nullptr ? " (" + clock() + ")" : std::string()));
  if (of_kind == max_shown_per_kind) {
    warning_line("WARNING: that was warning " + gen_string::int2str_s(max_shown_per_kind) +
                 " of its kind: more of it are counted, not shown (the run summary gives the counts)");
  }
  if (n == max_shown_warnings) {
    warning_line("WARNING: that was warning " + gen_string::int2str_s(max_shown_warnings) +
                 " of the run: more warnings are counted, not shown (the run summary gives the counts)");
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
  kinds_.clear();
  kind_index_.clear();
  errstr_.clear();
  errstack_.clear();
  oldsub_.clear();
}

}  // namespace fverror_mod
