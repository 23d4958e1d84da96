// Warnings by kind: how many of each the run issued and the model time that ends each line of
// the time loop.  Part of fverror_mod, in a header of its own for the few that read it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace fverror_mod {

/// Warnings of one kind (the same text but for its numbers) past this count are counted but not
/// shown, so that one repeated warning cannot hide the others.
constexpr int32_t max_shown_per_kind = 100;

/// While set (by the time loop), the text of the model time that ends each warning line.
extern std::atomic<std::string (*)()> warning_time;

/// One kind of warning of the run: how many there were and the first of them.
struct warning_kind {
  int64_t count = 0;
  std::string first;
};
/// The kinds of warning issued so far, in the order they first came.
std::vector<warning_kind> warning_kinds();

}  // namespace fverror_mod
