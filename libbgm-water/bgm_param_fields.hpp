// Numeric fields of a group parameter record named for the two table forms: the CSV row name
// and the namelist component, read as lists over the table's records
// ("<prefix>%<component> = v1, v2, ...").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_param_fields {

template <typename R>
struct field {
  const char* csv;  ///< nullptr: no CSV row
  const char* nml;
  double R::*r = nullptr;
  int32_t R::*i = nullptr;
};

/// The field a CSV row name sets, or null.
template <typename R>
const field<R>* csv_field(std::span<const field<R>> fields, const std::string& label) {
  for (const field<R>& f : fields)
    if (f.csv && label == f.csv) return &f;
  return nullptr;
}

template <typename R>
void set_from_csv(const field<R>& f, R& rec, const bgm_csv_reader::bgm_symbol& v) {
  if (f.r) rec.*f.r = bgm_csv_reader::extract_double(v);
  else rec.*f.i = bgm_csv_reader::extract_integer(v);
}

/// Namelist members for every field, each a list over `table` that starts from the records'
/// present values; `store_back` then moves what was read into the records.
template <typename R>
class list_members {
 public:
  list_members(std::span<const field<R>> fields, std::vector<R>& table, const std::string& prefix)
      : fields_(fields), table_(table) {
    reals_.reserve(fields.size());
    ints_.reserve(fields.size());
    for (const field<R>& f : fields) {
      if (f.r) {
        auto& v = reals_.emplace_back(table.size());
        for (size_t g = 0; g < table.size(); ++g) v[g] = table[g].*f.r;
        members.emplace_back(prefix + "%" + f.nml, std::span<double>(v));
      } else {
        auto& v = ints_.emplace_back(table.size());
        for (size_t g = 0; g < table.size(); ++g) v[g] = table[g].*f.i;
        members.emplace_back(prefix + "%" + f.nml, std::span<int32_t>(v));
      }
    }
  }
  void store_back() {
    size_t ir = 0, ii = 0;
    for (const field<R>& f : fields_) {
      if (f.r) {
        const auto& v = reals_[ir++];
        for (size_t g = 0; g < table_.size(); ++g) table_[g].*f.r = v[g];
      } else {
        const auto& v = ints_[ii++];
        for (size_t g = 0; g < table_.size(); ++g) table_[g].*f.i = v[g];
      }
    }
  }
  std::vector<bgm_nml::member> members;

 private:
  std::span<const field<R>> fields_;
  std::vector<R>& table_;
  std::vector<std::vector<double>> reals_;
  std::vector<std::vector<int32_t>> ints_;
};

}  // namespace bgm_param_fields
