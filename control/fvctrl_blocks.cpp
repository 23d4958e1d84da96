// Blocks of the control file: the header keys of every block, the hand-over of body lines to the
// open block, and the value helpers the block bodies share.
//
// While a block is open every line goes to that block's body processor instead of the keys; the
// open states are tested in the order MATERIAL, BC, STRUCTURE, OUTPUT, TRACER, GRID DEFINITION.
// A block may begin in one file and end in another: include files do not close a block.
#include "control/fvctrl_blocks.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvctrl_reader {

const key_table& block_keys() {
  static const key_table t = [] {
    key_table all;
    for (const key_table& part : {bc_block_keys(), struct_block_keys(), output_block_keys(),
                                  material_block_keys(), tracer_block_keys(), grid_block_keys()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return t;
}

bool dispatch_open_block(reader& r) {
  block_state& b = r.blocks;
  fvctrl& c = r.ctrl;
  if (b.material) {
    process_material_specs(r, c.material(b.imaterial));
  } else if (b.bc) {
    process_bc_specs(r, c.boundary(b.ibc));
  } else if (b.structure) {
    process_struct_specs(r, c.structur(b.istruct));
  } else if (b.output) {
    process_output_specs(r, c.output(b.ioutput));
  } else if (b.tracer) {
    process_tracer_specs(r, c.trace);
  } else if (b.grid) {
    process_grid_specs(r, c.grid_specs(b.igrid));
  } else {
    return false;
  }
  return true;
}

void block_end_line(reader& r, bool& open, const block_end& e) {
  if (r.key == e.end_key) {
    open = false;
    fvlog_mod::message(e.end_text, "(a)");
  } else if (!e.header_key.empty() && r.key == e.header_key) {
    open = false;  // the line is lost as a header
    r.error_on_line(e.expecting_msg);
  } else {
    r.error_on_line(e.unknown_msg);
  }
}

void record_real(reader& r, float& field, std::string_view label, std::string_view msg) {
  if (read_value(r, field, msg)) r.echo(label, real_text(field));
}

void record_int(reader& r, int32_t& field, std::string_view label, std::string_view msg) {
  if (read_value(r, field, msg)) r.echo(label, gen_string::int2str_s(field));
}

void record_switch(reader& r, bool& field, std::string_view label, std::string_view msg,
                   const switch_opts& o) {
  const int v = read_switch(r, nullptr, label, msg, o);
  if (v >= 0) field = o.inverted ? v == 0 : v == 1;
}

bool record_file(reader& r, std::string& field, std::string_view label, std::string_view msg_empty) {
  auto f = block_file(r, r.value, msg_empty);
  if (!f) return false;
  field = *f;
  r.echo(label, *f);
  return true;
}

void record_vertical_coordinate(reader& r, const std::string& word, int32_t& field, std::string_view label,
                                std::string_view msg) {
  const std::string w = gen_string::upper_s(word);
  if (auto code = vertical_coordinate_code(w)) {
    field = *code;
    r.echo(label, w);
  } else {
    r.error_on_line(msg);
  }
}

std::optional<std::string> read_word(reader& r, std::string_view text) {
  std::string w;
  if (!r.read_from(text, {w}) || gen_string::is_blank(w)) return std::nullopt;
  return gen_string::trim_right(w);
}

std::optional<std::string> block_file(reader& r, std::string_view text, std::string_view msg_empty) {
  const std::string name = gen_string::strtrim(text);
  if (name.empty()) {
    r.error_on_line(msg_empty);
    return std::nullopt;
  }
  return path_value(r, name);
}

std::optional<double> block_time(reader& r, std::optional<double> tref, std::string_view msg) {
  // The whole text must be the time, uncut: under the hours format a date would be read as its
  // day, and a long number cut to its first characters would be another time.
  const std::string text = gen_string::strtrim(r.value);
  const double t = util_gen_mod::convert_time_in_whole(text, r.ctrl.tform, tref);
  if (text.empty() || !std::isfinite(t)) {
    r.hint = util_gen_mod::time_format_hint(text, r.ctrl.tform);
    r.error_on_line(msg);
    return std::nullopt;
  }
  return t;
}

std::optional<int32_t> vertical_coordinate_code(std::string_view name) {
  static constexpr std::string_view names[] = {"ELEVATION", "DEPTH", "SIGMA", "HEIGHT"};
  for (int32_t i = 0; i < 4; ++i) {
    if (name == names[i]) return i;
  }
  return std::nullopt;
}

std::vector<std::string> comma_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string rest(text), token, remain;
  do {
    gen_string::parse(rest, ",", token, remain);
    pieces.push_back(gen_string::strtrim(token));
    rest = remain;
  } while (!gen_string::is_blank(rest));
  return pieces;
}

void report_too_many(reader& r, std::string_view what, size_t n) {
  r.error_on_line("Maximum number of " + std::string(what) + " is " +
                  gen_string::int2str_s(static_cast<int64_t>(n)) + " on line");
}

template <typename T>
std::optional<size_t> read_comma_list(reader& r, std::span<T> dest, std::string_view msg,
                                      std::string_view what) {
  std::vector<T> v(dest.begin(), dest.end());
  std::string text = r.value;
  size_t n = 0;
  for (;;) {
    if (n == dest.size()) {
      report_too_many(r, what, dest.size());
      return std::nullopt;
    }
    // Read from the whole rest, so that an empty item (",,") leaves its element as it was.
    if (!read_one(r, text, v[n])) {
      r.error_on_line(msg);
      return std::nullopt;
    }
    ++n;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text.erase(0, comma + 1);
  }
  std::copy_n(v.begin(), n, dest.begin());
  return n;
}

template std::optional<size_t> read_comma_list<float>(reader&, std::span<float>, std::string_view,
                                                      std::string_view);
template std::optional<size_t> read_comma_list<int32_t>(reader&, std::span<int32_t>, std::string_view,
                                                        std::string_view);

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += sep;
    s += items[i];
  }
  return s;
}

std::string join_reals(std::span<const float> v, std::string_view sep) {
  std::vector<std::string> items;
  for (float x : v) items.push_back(real_text(x));
  return join(items, sep);
}

}  // namespace fvctrl_reader
