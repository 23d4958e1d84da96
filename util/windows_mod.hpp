// Console-window and message-box operations of the older file layer, for a terminal without a
// window system: the console operations do nothing, and a message box is printed on standard
// output and answered at once with the answer its caller supplies.
#pragma once

#include <cstdint>
#include <string_view>

namespace windows_mod {

int32_t rlallocconsole();
void rlfreeconsole();
int32_t rlsetconsoletitle();
int32_t rlsetconsolewindowinfo();
/// Prints "Suppressed message box with title: ", "Message: " and the message, one indented line
/// per carriage-return-separated piece; returns answer.  The style is not used.
int32_t rlmessagebox(std::string_view message, std::string_view title, int32_t style, int32_t answer);

}  // namespace windows_mod
