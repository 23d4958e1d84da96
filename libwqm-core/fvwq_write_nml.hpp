// Writer of the biogeochemistry configuration files "bgm.nml" and "phyto_pars_fv.nml" in the
// run's working folder (or the folder of the water-quality control file), from the completed
// configuration.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;

/// Write "bgm.nml" (and, with phytoplankton, "phyto_pars_fv.nml") into `ctrl.nml_dir()`.  On an
/// open failure `err` is -16 with its message in `errmsg`; otherwise `err` is left unchanged.
/// Completes in place the phytoplankton carbon-to-chlorophyll ratios, the salinity option codes
/// that become negative, and the nitrous-oxide switch of the nitrogen record.
void fvwq_write_nml(fvwq_ctrl_ravlen& ctrl, int32_t& err, std::string& errmsg);

/// One namelist line: `text` without trailing blanks, then " .true." or " .false.", in the list
/// form (one blank in front).
void write_logicals(std::ostream& out, bool logic, std::string_view text);

}  // namespace ravlenfv_wq
