/*
 * Defines two global strings whose starting text a build can set through macros; otherwise the
 * defaults here apply.
 */
#include "util/util_config.hpp"

#ifndef RAVLEN_SUPPORT_ADDRESS
#define RAVLEN_SUPPORT_ADDRESS "support@ravlenfv.org"
#endif
#ifndef RAVLEN_MESSAGE_LINK_PREFIX
#define RAVLEN_MESSAGE_LINK_PREFIX "https://docs.ravlenfv.org/messages/"
#endif

namespace util_config {

std::string support_address = RAVLEN_SUPPORT_ADDRESS;
std::string help_link_prefix = RAVLEN_MESSAGE_LINK_PREFIX;

}  // namespace util_config
