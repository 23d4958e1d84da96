// Completion of the parsed water-quality configuration from the model catalogue, its
// consistency checks, and the configuration report in the library log.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;

/// Fill every parameter the control file left unset from the catalogue default of the chosen
/// variant (in the file's units), set the class's limit lists and the material id list, and write
/// the configuration report.  `ptm_g_nms` are the host's particle-group names (only their number
/// is used).  On failure `err` is -3, -5, -9 or -10 with its message in `errmsg`; the caller sets
/// `err` to 0 beforehand.
void fvwq_check_processed_control_file(fvwq_ctrl_ravlen& ctrl, std::span<const std::string> ptm_g_nms,
                                       int32_t& err, std::string& errmsg);

}  // namespace ravlenfv_wq
