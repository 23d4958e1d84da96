// Culvert part of a CULVERT structure: the row of the culvert table that describes its barrels,
// checked and converted at construction, and the flow of the barrels at each update.
#pragma once

#include <cstdint>
#include <string_view>

#include "structures/fvstruct_type.hpp"

namespace fvcell_type {
struct fvcell;
}

namespace fvculvert_mod {

/// Build the structure's culvert part from row cid of the culvert table fname.  Errors under
/// "fvculvert_construct".
void fvculvert_construct(fvstruct_type::fvstruct& s, std::string_view fname, int32_t cid,
                         const fvcell_type::fvcell& cell);
/// Flow of the culvert set from the side flow properties: qc, aflow, vbar of the culvert part.
void fvculvert_do_culvert_flux(fvstruct_type::fvstruct& s);

}  // namespace fvculvert_mod
