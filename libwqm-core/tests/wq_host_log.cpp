/*
 * Keeps the host's run log and warnings in memory, where C functions with default visibility
 * append to them. Text arrives with its length, so it needs no terminator, and the write function
 * appends whatever the open flag says.
 */
#include "wq_host_log.hpp"

#include <cstddef>

namespace wq_host_log {
bool open = false;
std::vector<std::string> lines;
std::vector<std::string> warnings;
}  // namespace wq_host_log

extern "C" {
__attribute__((used, visibility("default"))) int ravlenfv_run_log_is_open() { return wq_host_log::open ? 1 : 0; }
__attribute__((used, visibility("default"))) int ravlenfv_run_log_write(const char* text, size_t len) {
  wq_host_log::lines.emplace_back(text, len);
  return 0;
}
__attribute__((used, visibility("default"))) void ravlenfv_run_warning(const char* text, size_t len) {
  wq_host_log::warnings.emplace_back(text, len);
}
}
