// The library's checks of the model geometry against the water-quality control file.
#pragma once

#include <cstdint>

#include "foundation/farray.hpp"

namespace ravlenfv_wq {

/// Compare the geometry's material ids (material slot, column) with those of the control
/// file's MATERIAL blocks and warn about repeats, excess and missing materials; geo_unique_count
/// receives the number of distinct positive ids of the geometry.  Never fails.
void fvwq_chk_materials(const fv::farray<int32_t, 2>& geomats, const fv::farray<int32_t>& wqmats,
                        int32_t& geo_unique_count);

}  // namespace ravlenfv_wq
