// The library's framed report of a bad input line.
#pragma once

#include <cstdint>
#include <string_view>

namespace fvwq_error_mod {

/// Six lines through fvlog_mod::message: an empty line, 70 asterisks, the message and the line
/// number, the input line, 70 asterisks, an empty line.
void error_on_line(std::string_view str, std::string_view line, int32_t nline);

}  // namespace fvwq_error_mod
