// The water-quality control file before its full parse: the path check and creation of the
// library log, the line syntax both passes share, the first pass, the simulation report and the
// allocation of the parsed configuration.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;

/// Check that the control file fvwqf exists and opens, set its folder into fvwqp, and create the
/// library log beside it with its banner.  err 0, -2 (not found) or -1 (cannot be opened, log not
/// created); errmsg is set for -2 and the unopenable file only.
void fvwq_check_paths(std::string_view fvwqf, std::string& fvwqp, int32_t& err, std::string& errmsg);

/// First pass: simulation class, constituent models, units, time step, material blocks and
/// phytoplankton groups.  err 0, -3, -4, -16 or -22.
void fvwq_get_sim_config(fvwq_ctrl_ravlen& ctrl, std::string_view fvwqf, int32_t& err, std::string& errmsg);

/// Publish the chosen class's variable counts and display name (nwat, nben, ndiag, wqmod).
void fvwq_report_sim_config(fvwq_ctrl_ravlen& ctrl, int32_t& err, std::string& errmsg);

/// Create the parsed configuration, the default material and the material blocks with every
/// parameter array sized from the catalogue.  err 0, -6 or -7.
void fvwq_allocate_wq_model(fvwq_ctrl_ravlen& ctrl, std::string_view fvwqfil, int32_t n_ptm_gps, int32_t& err,
                            std::string& errmsg);

/// One record of the control file prepared by the file's line syntax.
struct control_line {
  bool skip = true;     ///< blank or comment line
  std::string command;  ///< blanks removed, upper case
  std::string value;    ///< leading blanks removed, as written otherwise
};

/// Longest record the control file is read with [characters].
constexpr size_t record_len = 200;

/// Read the next record, cut or padded to 200 characters.  1 at end of file, another non-zero
/// value when the read fails, 0 otherwise.
int32_t read_record(std::istream& in, std::string& record);
/// Apply the line syntax to one record.
control_line prepare_line(std::string_view record);
/// A keyword value as compared: upper case, every blank removed.
std::string keyword(std::string_view value);

/// The control file's name as messages give it, without its folder (as the path check's do).
std::string file_name(std::string_view fvwqf);
/// The place of an error of line n of the control file fvwqf whose record is record, to follow
/// its message: " (line 5 of run.fvc: \"WQ DT == -1\")".
std::string line_place(int32_t n, std::string_view fvwqf, std::string_view record);
/// The place of a line of fvwqf that cannot be read: " of run.fvc (a line longer than 200
/// characters, or one that cannot be read)".
std::string unreadable_place(std::string_view fvwqf);

}  // namespace ravlenfv_wq
