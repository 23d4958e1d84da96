// Settings of the shared utility library that a build may change: the support address quoted at
// the end of internal-fault messages and the prefix of the help link of numbered messages.
#pragma once

#include <string>

namespace util_config {

/// Address users are asked to contact when an internal fault is reported.
extern std::string support_address;
/// Start of the help link of a numbered message; the number (at least four digits) is appended.
/// Together with a five-digit number it must fit the 64 characters of the link.
extern std::string help_link_prefix;

}  // namespace util_config
