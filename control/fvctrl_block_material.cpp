// MATERIAL blocks: properties of the cells of up to ten material ids, and the run-wide list of the
// ids of inactive materials gathered after the whole reading.
//
// A value not given stays not-a-number and leaves the run-wide setting in force for those cells.
// HORIZONTAL EDDY VISCOSITY and HORIZONTAL SCALAR DIFFUSIVITY mean a viscosity or a model
// coefficient according to the mixing model in force when their line is read, so the mixing-model
// lines come first.  Imperial runs give lengths in feet and viscosities in square feet per second.
#include <algorithm>
#include <new>

#include "control/fvctrl_blocks.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::material;

// Model codes as the mixing keys store them.
enum mixing : int32_t { none = 0, constant = 1, smagorinsky = 2, subdepth_smagorinsky = 3, wu = 4 };
// The numbers do not match the momentum codes above: 3 is Elder here but sub-depth Smagorinsky
// there, and 4 is sub-depth here but Wu there. Both enums convert silently to int32_t, so the
// compiler will not catch a code used with the wrong model.
enum scalar_mixing : int32_t {
  s_none = 0,
  s_constant = 1,
  s_smagorinsky = 2,
  s_elder = 3,
  s_subdepth = 4,
  s_warmup = -1
};
// Only under this drag model are the roughness values lengths, see ks_drag.
constexpr int32_t roughness_height = 2;  // bottom drag model KS

void material_header(reader& r) {
  material* m = next_input(r.ctrl.material, r.blocks.imaterial, "MATERIAL header");
  if (!m) return;
  std::string text = r.value;
  std::vector<std::string> shown;
  for (size_t k = 0;; ++k) {
    // The test for k > 0 keeps an entirely blank header from passing as a finished list; it goes
    // on to read_one instead. For "3, 7," the text shrinks to " 7," and then to nothing, so the
    // loop ends with two ids.
    if (k > 0 && gen_string::is_blank(text)) break;  // a comma at the end adds no id
    // Comes after the blank test, so a full list that ends in a comma is not reported as too long.
    // The ids already stored are kept when there are too many.
    if (k == m->id.size()) {
      report_too_many(r, "material ids", m->id.size());
      break;
    }
    if (!read_one(r, text, m->id[k])) {
      r.error_on_line("Error reading material id on line");
      break;
    }
    shown.push_back(gen_string::int2str_s(m->id[k]));
    // Set once an id has been read. If the first id is unreadable the flag stays as it was; a bad
    // id further on leaves the block open with the ids before it.
    r.blocks.material = true;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text.erase(0, comma + 1);
  }
  r.echo("MATERIAL", join(shown, ","));
}

// Reals of a material, echoed as read, then converted to metric in imperial runs when convert.
void material_reals(reader& r, std::vector<float*> field, std::string_view label, std::string_view msg,
                    layout echo_as, units u = units::none, bool convert = false,
                    std::string_view metric_text = {}, layout log_as = layout::joined) {
  // Success is judged by comparing the error count before and after the read, so a line that
  // failed is not converted.
  const int32_t errors = r.nerr;
  read_reals(r, field, label, msg, echo_as == layout::vector ? real_opts{}.as_vector() : real_opts{});
  if (r.nerr != errors || u == units::none || !convert || !r.ctrl.is_imperial) return;
  std::vector<float> v;
  // Converts in place, through the pointers into the material. Each line overwrites the values
  // before this point, so a repeated key is not converted twice. A viscosity of 10 square feet per
  // second becomes about 0.93 square metres per second.
  for (float* x : field) {
    to_metric(*x, u);
    v.push_back(*x);
  }
  // Only the layout of the metric log line depends on log_as. It is separate from echo_as, so a
  // key may echo its values joined and log the metric ones as a vector.
  if (log_as == layout::vector) {
    fvlog_mod::message(std::string(metric_text) + gen_string::real2str_v(v), "(a)");
  } else {
    log_metric(metric_text, v);
  }
}

void eddy_viscosity(reader& r, material& m) {
  // The model is looked up when the line is read. A mixing-model line further down does not
  // reinterpret or convert a value already stored.
  const int32_t model = r.ctrl.mom_mix_mod;
  std::string_view label, msg;
  switch (model) {
    case constant:
      label = "  HORIZONTAL EDDY VISCOSITY";
      msg = "Error reading constant horizontal eddy viscosity on line";
      break;
    case smagorinsky:
    case subdepth_smagorinsky:
      label = "  HORIZONTAL EDDY VISCOSITY (SMAG COEFF)";
      msg = "Error reading horizontal Smagorinsky eddy viscosity coefficient on line";
      break;
    case wu:
      label = "  HORIZONTAL EDDY VISCOSITY (WU COEFF)";
      msg = "Error reading horizontal Wu eddy viscosity coefficient on line";
      break;
    // Also reached when the model is none, so a viscosity is refused until a model that uses one
    // has been chosen.
    default:
      r.error_on_line("Momentum mixing model must be specified prior to eddy viscosity on line");
      return;
  }
  // The unit is passed for each model, but the conversion happens only for the constant one: the
  // Smagorinsky and Wu coefficients are pure numbers and must not be scaled.
  material_reals(r, {&m.horizontal_eddy_viscosity}, label, msg, layout::joined, units::area,
                 model == constant, "  Horizontal eddy viscosity in metric units = ");
}

// Works like eddy_viscosity but with the scalar codes. Only the constant model passes a unit, so
// material_reals leaves the coefficients of the others as they were read.
void scalar_diffusivity(reader& r, material& m) {
  const int32_t model = r.ctrl.scal_mix_mod;
  auto& d = m.horizontal_scalar_diffusivity;
  switch (model) {
    case s_constant:
      material_reals(r, {&d[0]}, "  HORIZONTAL SCALAR DIFFUSIVITY",
                     "Error reading horizontal constant scalar diffusivity on line", layout::joined,
                     units::area, true, "  Horizontal scalar diffusivity in metric units = ");
      break;
    case s_smagorinsky:
    case s_subdepth:
      material_reals(r, {&d[0]}, "  HORIZONTAL SCALAR DIFFUSIVITY (SMAG COEFF)",
                     "Error reading horizontal Smagorinsky scalar diffusivity coefficient on line",
                     layout::joined);
      break;
    case s_elder:
      // Elder is the one model here with two values; the others fill d[0] and leave d[1] alone.
      material_reals(r, {&d[0], &d[1]}, "  HORIZONTAL SCALAR DIFFUSIVITY (ELDER COEFFS)",
                     "Error reading horizontal Elder scalar diffusivity coefficients on line",
                     layout::joined);
      break;
    // The line is accepted under this model, but its value is neither read nor echoed.
    case s_warmup:
      break;
    default:
      r.error_on_line("Scalar mixing model must be specified prior to scalar diffusivity on line");
      break;
  }
}

// Tells whether a roughness is a length that needs converting from feet. It looks at the drag
// model in force at that moment, so the drag-model line has to come before the roughness lines.
bool ks_drag(const reader& r) { return r.ctrl.bot_drag_mod == roughness_height; }

// The pointers lead into the material itself, so they are good only while it stays in place.
// material_reals uses them at once and keeps none.
std::vector<float*> pair_of(std::array<float, 2>& a) { return {&a[0], &a[1]}; }

const body_table<material>& material_body() {
  static const body_table<material> t = {
      {{"INACTIVE"},
       [](reader& r, material& m) {
         // Only marks the material; its ids reach the run-wide list later, in
         // process_inactive_materials.
         record_switch(r, m.inactive, "  INACTIVE", "Error reading inactive material switch on line");
       }},
      {{"SPATIALRECONSTRUCTION"},
       [](reader& r, material& m) {
         record_switch(r, m.spatial_reconstruction, "  SPATIAL RECONSTRUCTION",
                       "Error reading spatial reconstruction switch on line");
       }},
      {{"MATERIALGROUP"},
       [](reader& r, material& m) {
         record_int(r, m.material_group, "  MATERIAL GROUP", "Error reading material group on line");
       }},
      {{"BOTTOMROUGHNESS"},
       [](reader& r, material& m) {
         material_reals(r, {&m.bottom_roughness}, "  BOTTOM ROUGHNESS",
                        "Error reading bottom roughness on line", layout::joined, units::length, ks_drag(r),
                        "  Bottom roughness in metric units = ");
       }},
      {{"SURFACEROUGHNESS"},
       [](reader& r, material& m) {
         // Set before the value is read, so even a line with an unreadable roughness turns surface
         // friction on for the run.
         r.ctrl.incl_surf_fric = true;
         material_reals(r, {&m.surface_roughness}, "  SURFACE ROUGHNESS",
                        "Error reading surface roughness on line", layout::joined, units::length, ks_drag(r),
                        "  Surface roughness in metric units = ");
       }},
      {{"HORIZONTALEDDYVISCOSITY"}, eddy_viscosity},
      {{"HORIZONTALEDDYVISCOSITYLIMITS"},
       [](reader& r, material& m) {
         // Limits are viscosities under each mixing model, so they are converted without looking
         // at the model, unlike the viscosity value itself.
         material_reals(r, pair_of(m.horizontal_eddy_viscosity_limits), "  HORIZONTAL EDDY VISCOSITY LIMITS",
                        "Error reading horizontal eddy viscosity limits on line", layout::joined, units::area,
                        true, "  Horizontal eddy viscosity limits in metric units = ");
       }},
      {{"HORIZONTALSCALARDIFFUSIVITY"}, scalar_diffusivity},
      {{"HORIZONTALSCALARDIFFUSIVITYLIMITS"},
       [](reader& r, material& m) {
         material_reals(r, pair_of(m.horizontal_scalar_diffusivity_limits),
                        "GLOBAL HORIZONTAL DIFFUSIVITY LIMITS",
                        "Error reading horizontal diffusivity limits on line", layout::joined, units::area,
                        true, "  Horizontal scalar diffusivity limits in metric units = ");
       }},
      {{"VERTICALEDDYVISCOSITYLIMITS"},
       [](reader& r, material& m) {
         material_reals(r, pair_of(m.vertical_eddy_viscosity_limits), "VERTICAL EDDY VISCOSITY LIMITS",
                        "Error reading vertical eddy viscosity limits on line", layout::joined, units::area,
                        true, "  Vertical eddy viscosity limits in metric units = ", layout::vector);
       }},
      {{"VERTICALSCALARDIFFUSIVITYLIMITS"},
       [](reader& r, material& m) {
         material_reals(
             r, pair_of(m.vertical_scalar_diffusivity_limits), "VERTICAL SCALAR DIFFUSIVITY LIMITS",
             "Error reading vertical scalar diffusivity limits on line", layout::joined, units::area, true,
             "  Vertical scalar diffusivity limits in metric units = ", layout::vector);
       }},
      {{"BEDELEVATIONLIMITS"},
       [](reader& r, material& m) {
         material_reals(r, pair_of(m.bed_elevation_limits), "BED ELEVATION LIMITS",
                        "Error reading bed elevation limits on line", layout::joined, units::length, true,
                        "  Bed elevation limits in metric units = ", layout::vector);
       }},
      {{"SHORTWAVERADIATIONEXTINCTIONCOEFFICIENTS"},
       [](reader& r, material& m) {
         auto& k = m.shortwave_radiation_extinction_coefficients;
         material_reals(r, {&k[0], &k[1], &k[2], &k[3]}, "SHORTWAVE RADIATION EXTINCTION COEFFICIENTS",
                        "Error reading SW Radiation extinction coefficients on line", layout::vector);
       }},
  };
  return t;
}

constexpr block_end material_end = {
    "ENDMATERIAL", "END MATERIAL", "MATERIAL", "Expecting End Material flag on line",
    "Unrecognised material flag encountered on line or missing \"END MATERIAL\" block command"};

}  // namespace

void process_material_specs(reader& r, material& m) {
  body_line(r, m, material_body(), r.blocks.material, material_end);
}

key_group material_key_group() { return {"MATERIAL", material_end.end_key, spellings_of(material_body())}; }

// Has to run after the last MATERIAL block, because INACTIVE may stand anywhere in a block and a
// later block can add ids. An inactive material with ids 3 and 7 and an active one with id 4 give
// the list 3, 7.
void process_inactive_materials(reader& r) {
  fvctrl& c = r.ctrl;
  std::vector<int32_t> ids;
  for (const material& m : c.material) {
    if (!m.inactive) continue;
    for (int32_t id : m.id) {
      // Ids below 1 are left out. Ids are not compared with each other, so one named in two
      // inactive blocks appears twice.
      if (id >= 1) ids.push_back(id);
    }
  }
  try {
    // Allocated even when no id was found, with a size of 0. The ids are collected first because
    // the size must be known here.
    c.inactive_materials.allocate(static_cast<int64_t>(ids.size()));
  } catch (const std::bad_alloc&) {
    // Returns before the copy, which would have no storage to write to.
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  std::copy(ids.begin(), ids.end(), c.inactive_materials.begin());
}

key_table material_block_keys() { return {special_key({"MATERIAL"}, material_header)}; }

}  // namespace fvctrl_reader
