// Value forms of the control-file keys: switches, reals with their imperial conversion, value
// names.  Each form reads into temporaries first, so that a value that cannot be read leaves its
// field as it was.
#include <cmath>
#include <string_view>
#include <vector>

#include "control/fvctrl_reader.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/value_bounds.hpp"

namespace fvctrl_reader {

namespace {

// Factors of the imperial units, single-precision constants as the formats of the model's
// inputs give them.
constexpr float ft_to_m = 0.3048f;
constexpr float slug_ft3_to_kg_m3 = 515.3788f;
constexpr float psi_to_hpa = 68.94757f;

}  // namespace

// Values that have no meaning beyond a bound, by the echo label of their key: a step limit or a
// Courant number of 0 or less stops the clock, a negative roughness or mixing coefficient turns
// the friction or the diffusion into a source, a gravity or a density of 0 divides by zero.
// The message of a value out of range, or empty.
std::string_view out_of_range(std::string_view label, const std::vector<float>& v) {
  const auto any = [&](auto bad) {
    for (float x : v) {
      if (bad(x)) return true;
    }
    return false;
  };
  if (label == "CFL" || label == "CFL EXTERNAL" || label == "CFL INTERNAL") {
    if (any([](float x) { return x <= 0.0f; })) return "CFL must be greater than 0 on line";
    // The step rule is stable to 1 on every mesh shape and to 1.05 - 1.2 on regular meshes
    // (docs/solver.md); far beyond, a run only blows up.
    if (any([](float x) { return x > 2.0f; }))
      return "CFL must not be greater than 2 (the scheme is stable up to 1 on every mesh, docs/solver.md) on line";
  } else if (label == "CONSTANT TIMESTEP") {
    if (any([](float x) { return !(x > 0.0f); })) return "CONSTANT TIMESTEP must be greater than 0 on line";
  } else if (label == "TIMESTEP LIMITS") {
    if (any([](float x) { return x <= 0.0f; }) || (v.size() == 2 && v[0] > v[1]))
      return "TIMESTEP LIMITS must be the smallest and the largest time step, both greater than 0, on line";
  } else if (label.find("ROUGHNESS") != std::string_view::npos) {
    if (any([](float x) { return x < 0.0f; })) return "A roughness must not be negative on line";
  } else if ((label.find("VISCOSITY") != std::string_view::npos || label.find("DIFFUSIVITY") != std::string_view::npos ||
              label.starts_with("VERTICAL MIXING PARAMETERS")) &&
             label != "DIFFUSIVITY LIMITER DT") {
    if (any([](float x) { return x < 0.0f; }))
      return "A viscosity, a diffusivity or a mixing coefficient must not be negative on line";
    // A limit may be as large as the user likes (it only caps); a value itself that large
    // overflows the fluxes.
    if (label.find("LIMITS") == std::string_view::npos && any([](float x) { return x > value_bounds::mixing_max; }))
      return "A viscosity, a diffusivity or a mixing coefficient must not be greater than 1.0E+06 on line";
  } else if (label == "G" || label == "REFERENCE DENSITY" || label == "DENSITY AIR") {
    // Each divides the pressure or the stress terms: 0 gives NaN at the first step.
    if (any([](float x) { return !(x > 0.0f); })) return "The value must be greater than 0 on line";
  } else if (label == "INITIAL SALINITY") {
    if (any([](float x) { return !(x >= value_bounds::salinity_min && x <= value_bounds::salinity_max); }))
      return "A salinity must lie within 0 and 1000 psu on line";
  } else if (label == "INITIAL TEMPERATURE") {
    if (any([](float x) { return !(x >= value_bounds::temperature_min && x <= value_bounds::temperature_max); }))
      return "A water temperature must lie within -100 and 1000 degrees C on line";
  } else if (label == "INITIAL SEDIMENT CONCENTRATION") {
    if (any([](float x) { return !(x >= 0.0f && x <= value_bounds::sediment_max); }))
      return "A sediment concentration must lie within 0 and 1.0E+08 mg/L on line";
  } else if (label == "REFERENCE WATER LEVEL" || label == "INITIAL WATER LEVEL") {
    // A level beyond this is a typing error; a finite float of 1e30 overflows the depth products.
    if (any([](float x) { return !(std::fabs(x) <= value_bounds::level_max); }))
      return "A water level must lie within -1.0E+05 and 1.0E+05 m on line";
  }
  return {};
}

double imperial_factor(units u) {
  switch (u) {
    case units::length:
      return static_cast<double>(ft_to_m);
    case units::area:
      return static_cast<double>(ft_to_m) * static_cast<double>(ft_to_m);
    case units::density:
      return static_cast<double>(slug_ft3_to_kg_m3);
    case units::pressure:
      return static_cast<double>(psi_to_hpa);
    case units::none:
      break;
  }
  return 1.0;
}

void to_metric(float& v, units u) { v = static_cast<float>(static_cast<double>(v) * imperial_factor(u)); }

std::string real_text(float v) { return gen_string::trim_right(gen_string::real2str_s(v)); }

std::string reals_text(const std::vector<float>& v, layout how) {
  if (how == layout::vector) return gen_string::real2str_v(v);
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ", ";
    s += real_text(v[i]);
  }
  return s;
}

void log_metric(std::string_view text, const std::vector<float>& v) {
  std::string s(text);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ", ";
    s += gen_string::real2str_s(v[i]);
  }
  fvlog_mod::message(s, "(a)");
}

void read_reals(reader& r, const std::vector<float*>& field, std::string_view label, std::string_view msg,
                const real_opts& o) {
  // Items left empty (",,") keep the field's value.
  std::vector<float> v(field.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = *field[i];
  if (!r.read({fortran_io::target(std::span<float>(v))})) {
    r.error_on_line(msg);
    return;
  }
  if (const std::string_view why = out_of_range(gen_string::strtrim(std::string(label)), v); !why.empty()) {
    r.error_on_line(why);
    return;
  }
  for (size_t i = 0; i < v.size(); ++i) *field[i] = v[i];
  // intervals of schedules [s], held to the least time step after the reading
  const std::string key = gen_string::strtrim(std::string(label));
  if (key == "DISPLAY DT" || key == "TURBULENCE UPDATE DT" || key == "ATMOS UPDATE DT")
    keep_schedule(r, key, static_cast<double>(v[0]));
  if (o.after_read) o.after_read(r);
  for (size_t i = 0; i < v.size(); ++i) v[i] = *field[i];
  r.echo(label, reals_text(v, o.echo));
  if (o.conv != units::none && r.ctrl.is_imperial && (!o.convert_if || o.convert_if(r.ctrl))) {
    for (size_t i = 0; i < v.size(); ++i) {
      to_metric(*field[i], o.conv);
      v[i] = *field[i];
    }
    log_metric(o.metric_text, v);
  }
}

int read_switch(reader& r, flag_of field, std::string_view label, std::string_view msg, const switch_opts& o) {
  int32_t v = -1;  // an empty item is neither 1 nor 0
  if (!r.read({v})) {
    r.error_on_line(msg);
    return -1;
  }
  if (v != 0 && v != 1) {
    r.error_on_line(o.msg_value.empty() ? msg : o.msg_value);
    return -1;
  }
  const bool on = v == 1;
  if (field) field(r.ctrl) = o.inverted ? !on : on;
  if (on && o.when_on) o.when_on(r);
  if (!label.empty()) r.echo(label, on ? ".TRUE." : ".FALSE.");
  return v;
}

std::string name_value(const reader& r) {
  return gen_string::upper_s(gen_string::fit(gen_string::strtrim(r.value), fvctrl_type::file_len));
}

key_entry switch_key(std::vector<std::string_view> spellings, flag_of field, std::string_view label,
                     std::string_view msg, switch_opts o) {
  return {std::move(spellings), [=](reader& r) { read_switch(r, field, label, msg, o); }};
}

key_entry real_key(std::vector<std::string_view> spellings, reals_of field, std::string_view label,
                   std::string_view msg, real_opts o) {
  return {std::move(spellings), [=](reader& r) { read_reals(r, field(r.ctrl), label, msg, o); }};
}

key_entry name_key(std::vector<std::string_view> spellings, int_of field, std::string_view msg,
                   std::vector<name_code> names, void (*after_match)(reader&, int32_t)) {
  return {std::move(spellings), [=](reader& r) {
            const std::string v = name_value(r);
            for (const auto& n : names) {
              if (v != n.name) continue;
              if (field) field(r.ctrl) = n.code;
              if (after_match) after_match(r, n.code);
              if (!n.label.empty()) r.echo(n.label, n.shown.empty() ? n.name : n.shown);
              return;
            }
            r.error_on_line(msg);
          }};
}

key_entry special_key(std::vector<std::string_view> spellings, handler h) { return {std::move(spellings), std::move(h)}; }

key_entry no_action_key(std::vector<std::string_view> spellings) {
  return {std::move(spellings), [](reader&) {}};
}

std::string after_first_comma(std::string_view text) {
  const size_t k = text.find(',');
  return std::string(k == std::string_view::npos ? text : text.substr(k + 1));
}

std::optional<std::string> path_value(reader& r, std::string_view text) {
  return r.resolve_filepath(gen_string::strtrim(text));
}

key_entry path_key(std::vector<std::string_view> spellings, std::string fvctrl::*field,
                   std::string_view label, void (*also)(fvctrl&)) {
  return special_key(std::move(spellings), [=](reader& r) {
    const std::optional<std::string> f = path_value(r, r.value);
    if (!f) return;
    r.ctrl.*field = *f;
    if (also) also(r.ctrl);
    r.echo(label, *f);
  });
}

void input_count_mismatch(std::string_view what) {
  fverror_mod::fverr(sub,
                     "More " + std::string(what) + " lines in the second pass than counted in the first");
}

std::pair<std::string, std::string> first_field(std::string_view text) {
  std::pair<std::string, std::string> f;
  gen_string::parse(text, ",", f.first, f.second);
  return f;
}

}  // namespace fvctrl_reader
