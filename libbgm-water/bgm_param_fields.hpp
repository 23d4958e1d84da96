// Numeric fields of a group parameter record named for the two table forms: the CSV row name
// and the namelist component.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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

/// Adds the fields, in their order, to the namelist layout of the record.
template <typename R>
void add_to_layout(bgm_nml::record_layout& layout, std::span<const field<R>> fields) {
  for (const field<R>& f : fields) {
    if (f.r)
      layout.add(f.nml, f.r);
    else
      layout.add(f.nml, f.i);
  }
}

/// The namelist layout of a record of a 64-character name followed by the fields.
template <typename R>
bgm_nml::record_layout named_layout(const char* name_key, std::string R::*name,
                                    std::span<const field<R>> fields) {
  bgm_nml::record_layout l;
  l.add(name_key, name, 64);
  add_to_layout(l, fields);
  return l;
}

}  // namespace bgm_param_fields
