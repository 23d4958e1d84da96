// The organism parameter tables of the benthic models: a namelist group holding one array of
// records (read by the group reader in every form it allows), or a CSV table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "libbgm-water/bgm_nml.hpp"

namespace bgm_param_nml {

/// A table file's group read on a free unit into `table` (an array of records); false, with the
/// reason in `why`, when the file cannot be opened or the group is missing or malformed.
bool read_table_file(const std::string& path, std::string_view group, const bgm_nml::member& table,
                     std::string& why);

/// Reads a CSV group table: a header row of group names, then rows of a key and one value per
/// group; `set(entry, name, key, value)` is called for every row and header column c >= 2, with
/// entry c.  0, or -1 when the file cannot be opened; a header of more than `max_entries` cells
/// stops the program with a message naming `model`.
int32_t read_csv_table(const std::string& dbase, int32_t max_entries, std::string_view model,
                       const std::function<void(int32_t entry, const std::string& name, const std::string& key,
                                                const std::string& value)>& set);

/// Loads a group table by its file kind: `csv` for a ".csv" name, the group `group` into
/// `table` for ".nml"; any failure stops the program with a message naming `model`.
void load_table(const std::string& dbase, std::string_view model, const std::function<int32_t()>& csv,
                std::string_view group, const bgm_nml::member& table);

}  // namespace bgm_param_nml
