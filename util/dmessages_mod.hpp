// Numbered user messages of the older library and the GIS layers.
//
// A caller writes the message into dtext(1) (continuation lines into dtext(2) and dtext(3), values
// into dmv1..dmv3) and calls dmessage.  The first word of dtext(1) classifies it: "ERROR nnnn - ",
// "WARNING nnnn - ", "CHECK nnnn - ", "UNSTABLE nnnn - " or "INFORMATION:".  Errors, warnings and
// checks are counted, a help link is made from the number (util_config::help_link_prefix and the
// number with at least four digits), the message is printed on standard output (the link only in
// the message log, when one is set) and the buffers are cleared.  The caller decides what follows.
// Module state, unlocked: report from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/farray.hpp"

namespace dmessages_mod {

/// dtext(1) the message, dtext(2) and dtext(3) continuation lines, dtext(4) scratch (the values).
extern fv::farray<std::string> dtext;
/// Location prefix set by the located-message routine ("XY:" or "NoXY:"); blank otherwise.
extern std::string dtextxy;
/// Value texts that belong to the message (an offending value, a file name).
extern std::string dmv1, dmv2, dmv3;
/// Number of the current message, 0 when it has none.
extern int32_t dmid;
/// Class of the current message: 0 none, 1 ERROR, 2 WARNING, 3 CHECK, 4 UNSTABLE, 5 INFORMATION.
extern int32_t dmtype;
/// Location of the current message; -99999 when it has none.
extern double dm_x, dm_y;
/// Help link of the current message (at most 64 characters); blank when it has none.
extern std::string wiki_link;
/// ERROR, WARNING and CHECK messages since the last reset, and the same for located messages.
extern int32_t decount, dwcount, dccount;
extern int32_t dxyecount, dxywcount, dxyccount;
/// The next message on one line (parts separated by two blanks); reset after every message.
extern bool dm_concatenate;
/// Units of the message log and the message CSV file (older file layer units); 0 or less: none.
extern int32_t nlf, dm_csv_f;
/// Location values and message-layer handles used by the located-message routine.
extern double dmsg_x, dmsg_y, dmsg_dy, dmdx, dmdy;
extern int32_t dmsg_nm, giside, gisidc;
extern int32_t dmsg_suppress;
/// Read by the control-line helpers: a line without "==" is an error, and lines are echoed.
extern bool dm_dbl_equal_error;
extern bool verbose_high;

/// Classify, count, link, print and clear the current message.  blank_lines >= 0: that many empty
/// lines first, on standard output and in the log; -1: in the log only; -2 or less: nowhere.
void dmessage(int32_t blank_lines);
/// Blank the texts, values, prefix and link; location -99999; dm_concatenate false.
void dmessageclear();
/// All six counters to 0.
void dmessageresetcounters();
/// An empty line and a rule of 80 underscores on standard output, and on the unit when >= 1.
void dline(int32_t unit);

}  // namespace dmessages_mod
