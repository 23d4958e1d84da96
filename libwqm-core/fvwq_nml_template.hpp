// The namelist block templates: every group header, member key prefix, fixed member line and
// closing line of the biogeochemistry configuration files, held as data so that each group
// writer takes its key spellings from one table.
#pragma once

#include "foundation/farray.hpp"
#include "libwqm-core/fvwq_type_mod.hpp"

namespace ravlenfv_wq {

/// Fill templates 1 to 14 of `nml_template` (15 records from 1; the 15th stays empty).  An array
/// that is not allocated with 15 records is allocated so first.
void fvwq_read_nml_template(fv::farray<fvwq_type_mod::fvwq_nml_ctrl>& nml_template);

}  // namespace ravlenfv_wq
