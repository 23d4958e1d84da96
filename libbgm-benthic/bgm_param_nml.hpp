// Namelist groups that hold one array of records, the form of the organism parameter tables:
//   &bivalve_params
//     bivalve_param(2)%name = 'mussel', bivalve_param(2)%prey(1)%bivalve_prey = 'PHY_green'
//   /
// Each assignment names an element of the array and a component path inside the record; the
// model maps the paths onto its record's fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_param_nml {

/// Reads group `group` (from the unit's current position on) whose assignments are all of the
/// form `array(e)%path = values`, 1 <= e <= `count`.  `fields(e, path)` gives the targets of a
/// path of element e, or none for a path the record does not have (an error naming it).
bgm_nml::read_status read_record_group(
    int32_t unit, std::string_view group, std::string_view array, int32_t count,
    const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields);

/// A table file read whole with read_record_group on a free unit; false, with the reason in
/// `why`, when the file cannot be opened or the group is missing or malformed.
bool read_table_file(
    const std::string& path, std::string_view group, std::string_view array, int32_t count,
    const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields,
    std::string& why);

/// Reads a CSV group table: a header row of group names, then rows of a key and one value per
/// group; `set(entry, name, key, value)` is called for every row and header column c >= 2, with
/// entry c.  0, or -1 when the file cannot be opened; a header of more than `max_entries` cells
/// stops the program with a message naming `model`.
int32_t read_csv_table(const std::string& dbase, int32_t max_entries, std::string_view model,
                       const std::function<void(int32_t entry, const std::string& name, const std::string& key,
                                                const std::string& value)>& set);

/// Loads a group table by its file kind: `csv` for a ".csv" name, the record-array group
/// `group` of `array` for ".nml"; any failure stops the program with a message naming `model`.
void load_table(const std::string& dbase, std::string_view model, const std::function<int32_t()>& csv,
                std::string_view group, std::string_view array, int32_t count,
                const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields);

}  // namespace bgm_param_nml
