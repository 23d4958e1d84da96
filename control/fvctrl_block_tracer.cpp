// TRACER blocks: settling, decay, evapo-concentration and water age of the passive tracers listed
// in the header.  A tracer block fills no record of its own: each body line is applied at once to
// every listed tracer in the run's tracer lists, so later lines and blocks override earlier ones.
#include <algorithm>

#include "control/fvctrl_blocks.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::tracer;

constexpr size_t max_header_ids = 100;
constexpr float seconds_per_day = 86400.0f;

// A tracer number must have a place in the lists (sized by the NTRACER value of the first pass)
// and be within the NTRACER value in force at the header.
int32_t tracer_limit(const reader& r) {
  return std::min(r.ctrl.ntrace, static_cast<int32_t>(r.ctrl.trace.id.size()));
}

void tracer_header(reader& r) {
  block_state& b = r.blocks;
  b.tracer_ids.clear();
  std::string text = r.value;
  std::vector<std::string> shown;
  for (size_t k = 0;; ++k) {
    if (k > 0 && gen_string::is_blank(text)) break;  // a comma at the end adds no number
    if (k == max_header_ids) {
      report_too_many(r, "tracer ids", max_header_ids);
      break;
    }
    int32_t n = 0;
    if (!read_one(r, text, n)) {
      r.error_on_line("Error reading tracer id on line");
      break;
    }
    if (n > tracer_limit(r)) {
      r.error_on_line("Unexpected tracer id on line");
      b.tracer = false;
      b.tracer_ids.clear();
      break;
    }
    if (n >= 1) b.tracer_ids.push_back(n);
    shown.push_back(gen_string::int2str_s(n));
    b.tracer = true;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text.erase(0, comma + 1);
  }
  r.echo("TRACER", join(shown, ","));
}

// A real of each listed tracer, stored divided by to_stored; the echo shows every tracer's value as given.
void tracer_real(reader& r, fv::farray<float>& field, const std::vector<int32_t>& ids, float to_stored,
                 std::string_view label, std::string_view msg) {
  float v = 0.0f;
  if (!read_value(r, v, msg)) return;
  for (int32_t i : ids) field(i) = v / to_stored;
  std::vector<float> all;
  for (float x : field) all.push_back(x * to_stored);
  r.echo(label, gen_string::real2str_v(all));
}

void tracer_flag(reader& r, std::string_view label, std::string_view msg, const std::vector<int32_t>& ids,
                 void (*set)(tracer&, int32_t, bool), tracer& t) {
  const int v = read_switch(r, nullptr, label, msg);
  if (v < 0) return;
  for (int32_t i : ids) set(t, i, v == 1);
}

// The body keys act on the tracers of the header (the open block's tracer_ids).
const body_table<tracer>& tracer_body() {
  static const body_table<tracer> t = {
      {{"SETTLINGVELOCITY"},
       [](reader& r, tracer& x) {
         tracer_real(r, x.ws, r.blocks.tracer_ids, 1.0f, "  SETTLING VELOCITY",
                     "Error reading scalar settling velocity on line");
       }},
      {{"DECAYRATE"},
       [](reader& r, tracer& x) {
         tracer_real(r, x.Kd, r.blocks.tracer_ids, seconds_per_day, "  DECAYRATE",
                     "Error reading scalar decay rate constant on line");
       }},
      {{"EVAPO-CONCENTRATE"},
       [](reader& r, tracer& x) {
         tracer_flag(
             r, "  EVAPO-CONCENTRATE", "Error reading evapo-concentrate flag on line", r.blocks.tracer_ids,
             [](tracer& y, int32_t i, bool on) { y.evapo_concentrate(i) = fv::to_flogical(on); }, x);
       }},
      {{"WATERAGE"},
       [](reader& r, tracer& x) {
         // A water age is not concentrated by evaporation.
         tracer_flag(
             r, "  WATER AGE", "Error reading water age flag on line", r.blocks.tracer_ids,
             [](tracer& y, int32_t i, bool on) {
               y.water_age(i) = fv::to_flogical(on);
               if (on) y.evapo_concentrate(i) = fv::ffalse;
             },
             x);
       }},
  };
  return t;
}

constexpr block_end tracer_end = {
    "ENDTRACER", "END TRACER", "TRACER", "Expecting End Tracer flag on line",
    "Unrecognised tracer flag encountered on line or missing \"END TRACER\" block command"};

}  // namespace

void process_tracer_specs(reader& r, tracer& t) { body_line(r, t, tracer_body(), r.blocks.tracer, tracer_end); }

key_group tracer_key_group() { return {"TRACER", tracer_end.end_key, spellings_of(tracer_body())}; }

key_table tracer_block_keys() { return {special_key({"TRACER"}, tracer_header)}; }

}  // namespace fvctrl_reader
