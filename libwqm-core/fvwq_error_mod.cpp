/*
 * Each line of the framed report is a separate message call, so the order of the calls is the
 * layout; trailing blanks are trimmed before the line number is appended.
 */
#include "libwqm-core/fvwq_error_mod.hpp"

#include <string>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvwq_error_mod {

void error_on_line(std::string_view str, std::string_view line, int32_t nline) {
  const std::string frame(70, '*');
  fvlog_mod::message("", "(a)");
  fvlog_mod::message(frame, "(a)");
  fvlog_mod::message(gen_string::trim_right(str) + " " + gen_string::int2str_s(nline), "(a)");
  fvlog_mod::message(gen_string::trim_right(line), "(a)");
  fvlog_mod::message(frame, "(a)");
  fvlog_mod::message("", "(a)");
}

}  // namespace fvwq_error_mod
