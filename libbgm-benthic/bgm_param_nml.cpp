// Group parameter tables of the benthic models.
#include "libbgm-benthic/bgm_param_nml.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_param_nml {

// Fills an organism parameter table from a namelist group or from a CSV file, chosen by the kind
// of file. The loader stops the program on failure, while the namelist reader reports failure to
// its caller with a reason. The CSV reader hands single cells to a callback, so it needs no
// knowledge of the record type being filled.
bool read_table_file(const std::string& path, std::string_view group, const bgm_nml::member& table,
                     std::string& why) {
  const int32_t unit = bgm_util::find_free_lun();
  if (unit < 0 || !bgm_nml::open_old(unit, path)) {
    why = "cannot open the parameter table " + path;
    return false;
  }
  const bgm_nml::read_status st = bgm_nml::read_group(unit, group, {table});
  // The unit is released before the status is examined, so a malformed group does not keep it
  // occupied.
  bgm_nml::close(unit);
  if (!st.ok()) why = st.msg;
  return st.ok();
}

namespace {
[[noreturn]] void fail(std::string_view model, const std::string& what) {
  std::printf(" ERROR in the %s model: %s\n", std::string(model).c_str(), what.c_str());
  bgm_core::bgm_stop("");
}
}  // namespace

int32_t read_csv_table(const std::string& dbase, int32_t max_entries, std::string_view model,
                       const std::function<void(int32_t entry, const std::string& name, const std::string& key,
                                                const std::string& value)>& set) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h < 1) return -1;
  // The header count includes the key column, so a limit of 256 leaves room for 255 groups and
  // keeps the highest entry passed on at 256.
  if (ncols > max_entries) {
    bgm_csv_close(h);
    fail(model, "the parameter table " + dbase + " has " + std::to_string(ncols - 1) + " group columns; at most " +
                    std::to_string(max_entries - 1) + " are allowed");
  }
  std::vector<bgm_symbol> values(static_cast<size_t>(ncols));
  while (bgm_csv_read_row(h, values)) {
    std::string key;
    copy_name(values[0], key);
    key = gen_string::trim_right(key);
    // Entry numbers are column numbers counted from 1: under "param,clam,mussel", clam is entry 2
    // and mussel entry 3.
    for (int32_t c = 2; c <= ncols; ++c) {
      set(c, gen_string::trim_right(header[static_cast<size_t>(c - 1)]), key, values[static_cast<size_t>(c - 1)]);
    }
  }
  bgm_csv_close(h);
  return 0;
}

void load_table(const std::string& dbase, std::string_view model, const std::function<int32_t()>& csv,
                std::string_view group, const bgm_nml::member& table) {
  const int32_t kind = bgm_util::param_file_type(dbase);
  if (kind == 1) {
    // The CSV callback's nonzero result stands for a file that could not be opened; too many
    // columns have already stopped the program inside the reader.
    if (csv() != 0) fail(model, "cannot open the parameter table " + dbase);
  } else if (kind == 2) {
    std::string why;
    if (!read_table_file(dbase, group, table, why)) fail(model, why);
  } else {
    fail(model, "the parameter table " + dbase + " is neither a .csv nor a .nml file");
  }
}

}  // namespace bgm_param_nml
