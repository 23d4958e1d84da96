#include "util/windows_mod.hpp"

#include <iostream>
#include <string>

#include "foundation/gen_string.hpp"

namespace windows_mod {

int32_t rlallocconsole() { return 0; }

void rlfreeconsole() {}

int32_t rlsetconsoletitle() { return 0; }

int32_t rlsetconsolewindowinfo() { return 0; }

int32_t rlmessagebox(std::string_view message, std::string_view title, int32_t /*style*/, int32_t answer) {
  std::cout << '\n' << "Suppressed message box with title: " << gen_string::trim_right(title) << '\n';
  std::cout << "Message: " << '\n';
  std::string work = gen_string::trim_right(message);
  // Only the carriage return splits; a line feed after it stays at the start of the next piece.
  for (size_t k = work.find('\r'); k != std::string::npos; k = work.find('\r')) {
    std::cout << "    " << gen_string::trim_right(work.substr(0, k)) << '\n';
    work = gen_string::trim_right(work.substr(k + 1));
  }
  std::cout << "    " << work << '\n' << std::flush;
  return answer;
}

}  // namespace windows_mod
