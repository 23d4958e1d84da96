// The field subsets of the host routines that the compute library's start builds besides the
// structure-update subset: the structure face flows, the structure sources, the boundary update,
// the cell boundary terms and the ghost cells.  Each names the cells or faces a host routine
// touches and the fields it reads (inputs) and writes (outputs) there.
#pragma once

#include "bc/fvbc_mod.hpp"
#include "main/fvfieldsubset_type.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvcell_type {
struct fvcell;
}
namespace fvface_type {
struct fvface;
}

namespace fvdomain_fvc_subsets {

using fvdomain_type::fvfieldsubset;

/// The faces of the structure nodestrings (from the structure-update subset): their states and
/// fluxes in, their fluxes (and pressure terms) out.  Nothing when that subset has no faces.
void build_structflux(fvface_type::fvface& face, const fvfieldsubset& struct_update, fvfieldsubset& subset);
/// Every cell of every zone part of every structure: stat, U and S in; stat and S out.
void build_struct_source(fvcell_type::fvcell& cell, const fvstruct_mod::struct_array& structs,
                         fvfieldsubset& subset);
/// The cells of the boundaries (nodestring interior cells, then cell parts padded to the largest
/// layer count so that a moving source keeps its share): dZ, U and Uprim in.
void build_bc_update(const fvbc_mod::bc_array& bc, fvcell_type::fvcell& cell, fvfieldsubset& subset);
/// The boundary-update cells again, for the cell boundary terms: stat, dZ, U, Uprim, S (and Sb)
/// in; stat, U, S (and Sb) out.  Nothing when the boundary-update subset has no cells.
void build_cellbc(fvcell_type::fvcell& cell, const fvfieldsubset& bc_update, fvfieldsubset& subset);
/// Each ghost column and the interior column beside it: dZ and U in and out.
void build_ghostbc(fvcell_type::fvcell& cell, fvfieldsubset& subset);

}  // namespace fvdomain_fvc_subsets
