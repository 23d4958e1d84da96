// Binary mesh datasets of module fvfile_mod: the encoder of one time step (and, the first time,
// the dataset header) of a dataset in the Quarn binary dat format on an open BINARY unit.
//
// The file is a byte stream in the machine's (little-endian) order: every card is a 4-byte
// integer, values are 4-byte reals, the reference time an 8-byte real and flags single bytes.
// The end card 210 is written by the owner of the file when it is closed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvfile_mod {

/// The end card of a dataset file.
constexpr int32_t dat_end_card = 210;

/// Write one time step at time t [s] (stored in hours) of a scalar (values with 1 row) or vector
/// (2 rows) dataset named `name` (cut or blank-padded to 40 characters): the header first when
/// header_written is false (then set), with the reference time (a Julian date) when given.
/// active holds one flag per cell.  Errors under "wrtdat": "Output dataset is not compatible
/// with Quarn dat file type." for other row counts, "error writing to file unit<n>".
void wrtdat(int32_t unit, bool& header_written, std::string_view name, double t, std::span<const fv::flogical> active,
            const fv::farray<float, 2>& values, std::optional<double> reftime = {});

}  // namespace fvfile_mod
