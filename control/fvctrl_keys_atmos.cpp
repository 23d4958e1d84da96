// Atmosphere, heat and ice keys: wind-stress parameters, heat-budget constants, short-wave
// bands, the choices of the heat, wind-stress and stability models, and ice and snow constants.
//
// The values are only stored here; the atmosphere subsystem checks the model numbers when it
// starts.  Several numbers are echoed in the vector layout, one number on its own.
#include "control/fvctrl_blocks.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvctrl_type::nan32;

// Builds the table that ties the spellings of the atmosphere, heat and ice keys to the handlers
// that read their lines. Most rows are real_key entries, so their values pass through read_reals:
// temporaries, range check, store, echo. Model numbers go through read_model, straight or by way
// of model_key. Two keys have handlers of their own, because one also resets other fields and the
// other changes the unit. The handlers share nothing but the reader passed to them and the control
// structure it holds, where the order of the lines decides which value stands.
constexpr float seconds_per_hour = 3600.0f;

// One integer of a model choice; false after a report.
bool read_model(reader& r, int32_t& field, std::string_view label, std::string_view msg) {
  // The false return lets wind_stress_model stop before it acts on a number that was not read.
  if (!read_value(r, field, msg)) return false;
  // The echo is made from the field after the read, so the log shows the number that is stored.
  r.echo(label, gen_string::int2str_s(field));
  return true;
}

// The field is looked up in r.ctrl when a line is read, not when the table is built. The label and
// the message are captured as views, so they must point to text that lives as long as the table,
// as string literals do.
key_entry model_key(std::vector<std::string_view> spellings, int_of field, std::string_view label,
                    std::string_view msg) {
  return special_key(std::move(spellings), [=](reader& r) { read_model(r, field(r.ctrl), label, msg); });
}

// The slot is a template argument, so each instance is a plain function that can be handed to
// model_key as its field. heat_model<1>, for example, yields the second element of heat_models.
template <size_t K>
int32_t& heat_model(fvctrl& c) {
  // Slots 0, 1 and 2 are the latent heat, long wave and short wave models; slot 3 is filled by
  // wind_stress_model. A new model key needs a slot that none of these uses.
  return c.heat_models[K];
}

// A wind-stress model rewrites the parameters it does not use as NaN; a WIND STRESS PARAMETERS
// line after it sets them again.
void wind_stress_model(reader& r) {
  // Held by reference, so that read_model stores into the array and the tests below see the new
  // number.
  int32_t& m = r.ctrl.heat_models[3];
  if (!read_model(r, m, "WIND STRESS MODEL", "Error reading wind stress model on line")) return;
  std::array<float, 4>& p = r.ctrl.wind_stress_parameters;
  // Model numbers other than 2 and 3 leave the four parameters as they stand. Items left empty in
  // a later parameters line keep what is set here: after model 3 an empty first item stays 1, and
  // an empty second item stays NaN.
  if (m == 2) p = {nan32, nan32, nan32, nan32};
  if (m == 3) p = {1.0f, nan32, nan32, nan32};
}

// Given in hours, held in seconds.
void heat_relax_dt(reader& r) {
  // Starts from the stored value turned back into hours, so that an empty item changes nothing:
  // 7200 s becomes 2, and 2 is written back as 7200 s.
  float h = r.ctrl.heat_relax_dt / seconds_per_hour;
  if (!r.read({h})) {
    r.error_on_line("Error reading heat module relaxation timestep on line");
    return;
  }
  // Reached only after a good read, so a bad line keeps the former time step. An input of 1.5 is
  // stored as 5400.
  r.ctrl.heat_relax_dt = h * seconds_per_hour;
  // Divided again so that the log shows hours, as the line gives them: 5400 s is echoed as 1.5.
  r.echo("HEAT RELAX DT", real_text(r.ctrl.heat_relax_dt / seconds_per_hour));
}

// Changes only how the numbers are echoed. With this layout reals_text hands the whole vector to
// real2str_v; otherwise it joins the trimmed numbers with ", ".
real_opts vec() { return real_opts{}.as_vector(); }

}  // namespace

// The table is built on the first call and kept for later ones, so its handlers must not hold the
// state of one run; they get the reader as an argument. Spellings in one entry are synonyms with
// the same handler, label and message. For a real_key row the label is more than echo text:
// out_of_range picks its check by it, so rewording one can switch a check on. A label containing
// ROUGHNESS, for instance, would make negative values an error.
const key_table& atmos_keys() {
  static const key_table t = {
      real_key({"WINDSTRESSPARAMETERS", "WINDSTRESSPARAMS"}, reals<&fvctrl::wind_stress_parameters>,
               "WIND STRESS PARAMETERS", "Error reading wind stress parameters on line", vec()),
      real_key({"SPECIFICHEATWATER"}, reals<&fvctrl::specific_heat_water>, "SPECIFIC HEAT WATER",
               "Error reading specific heat of water on line"),
      real_key({"SPECIFICHEATAIR"}, reals<&fvctrl::specific_heat_air>, "SPECIFIC HEAT AIR",
               "Error reading specific heat of air on line"),
      real_key({"BULKLATENTHEATCOEFFICIENT"}, reals<&fvctrl::bulk_latent_heat_coefficient>,
               "BULK LATENT HEAT COEFFICIENT (CLN)",
               "Error reading latent heat transfer coefficient on line"),
      real_key({"BULKSENSIBLEHEATCOEFFICIENT"}, reals<&fvctrl::bulk_sensible_heat_coefficient>,
               "BULK SENSIBLE HEAT COEFFICIENT (CSN)",
               "Error reading sensible heat transfer coefficient on line"),
      real_key({"BULKMOMENTUMCOEFFICIENT", "BULKMOMENTUMTRANSFERCOEFFICIENT"},
               reals<&fvctrl::bulk_momentum_coefficient>, "BULK MOMENTUM TRANSFER COEFFICIENT (CDN)",
               "Error reading bulk momentum transfer coefficient on line"),
      real_key({"LONGWAVERADIATIONALBEDO"}, reals<&fvctrl::longwave_radiation_albedo>,
               "LONG WAVE RADIATION ALBEDO", "Error reading long wave radiation albedo on line"),
      real_key({"SHORTWAVERADIATIONALBEDO"}, reals<&fvctrl::shortwave_radiation_albedo>,
               "SW RADIATION ALBEDO (MEAN AT EQUATOR)",
               "Error reading mean equatorial shorth wave albedo on line"),
      real_key({"WATEREMISSIVITY"}, reals<&fvctrl::water_emissivity>, "WATER EMISSIVITY",
               "Error reading water emissivity on line"),
      real_key({"SHORTWAVERADIATIONFRACTIONS"}, reals<&fvctrl::shortwave_radiation_fractions>,
               "SHORTWAVE RADIATION FRACTIONS", "Error reading SW Radiation fractions on line", vec()),
      real_key({"SHORTWAVERADIATIONEXTINCTIONCOEFFICIENTS"},
               reals<&fvctrl::shortwave_radiation_extinction_coefficients>,
               "SHORTWAVE RADIATION EXTINCTION COEFFICIENTS",
               "Error reading SW Radiation extinction coefficients on line", vec()),
      real_key({"SHORTWAVERADIATIONSEDIMENTEXTINCTIONCOEFFICIENTS"},
               reals<&fvctrl::shortwave_radiation_sediment_extinction_coefficients>,
               "SHORTWAVE RADIATION SEDIMENT EXTINCTION COEFFICIENT",
               "Error reading SW Radiation sediment extinction coefficients on line", vec()),
      real_key({"SHORTWAVERADIATIONBEDABSORPTION"}, reals<&fvctrl::shortwave_radiation_bed_absorption>,
               "SHORTWAVE RADIATION BED ABSORPTION", "Error reading sediment light absorption on line",
               vec()),
      special_key({"HEATRELAXDT"}, heat_relax_dt),
      model_key({"LATENTHEATMODEL"}, heat_model<0>, "LATENT HEAT TRANSFER MODEL",
                "Error reading latent heat transfer model on line"),
      real_key({"VAPOURPRESSURESALINITYPARAMS", "VAPOURPRESSURESALINITYPARAMETERS"},
               reals<&fvctrl::vapour_pressure_salinity_params>, "VAPOUR PRESSURE SALINITY PARAMS",
               "Error reading vapour pressure salinity parameters on line", vec()),
      model_key({"LONGWAVERADIATIONMODEL"}, heat_model<1>, "LONG WAVE RADIATION MODEL",
                "Error reading long wave radiation heat transfer model on line"),
      model_key({"SHORTWAVERADIATIONMODEL"}, heat_model<2>, "SHORT WAVE RADIATION MODEL",
                "Error reading short wave radiation heat transfer model on line"),
      special_key({"WINDSTRESSMODEL"}, wind_stress_model),
      model_key({"ATMOSPHERICSTABILITYMODEL"}, integer<&fvctrl::atmospheric_stability_model>,
                "ATMOSPHERIC STABILITY MODEL", "Error reading atmospheric stability model on line"),
      real_key({"LIGHTFRACTIONSFORICE"}, reals<&fvctrl::light_fractions_for_ice>, "LIGHT FRACTIONS FOR ICE",
               "Error reading light fractions for ice on line", vec()),
      real_key({"BLUEICEEXTINCTIONCOEFFICIENTS"}, reals<&fvctrl::blue_ice_extinction_coefficients>,
               "EXTINCTION COEFFICIENTS FOR BLUE ICE",
               "Error reading blue ice extinction coefficient on line", vec()),
      real_key({"WHITEICEEXTINCTIONCOEFFICIENTS"}, reals<&fvctrl::white_ice_extinction_coefficients>,
               "EXTINCTION COEFFICIENTS FOR WHITE ICE",
               "Error reading white ice extinction coefficient on line", vec()),
      real_key({"SNOWEXTINCTIONCOEFFICIENTS"}, reals<&fvctrl::snow_extinction_coefficients>,
               "EXTINCTION COEFFICIENTS FOR SNOW", "Error reading snow extinction coefficient on line",
               vec()),
      real_key({"BLUEICECONDUCTIVITY"}, reals<&fvctrl::blue_ice_conductivity>,
               "HEAT CONDUCTIVITY FOR BLUE ICE", "Error reading blue ice heat conductivity on line"),
      real_key({"WHITEICECONDUCTIVITY"}, reals<&fvctrl::white_ice_conductivity>,
               "HEAT CONDUCTIVITY FOR WHITE ICE", "Error reading white ice heat conductivity on line"),
      real_key({"WATERCONDUCTIVITY"}, reals<&fvctrl::water_conductivity>, "HEAT CONDUCTIVITY FOR WATER",
               "Error reading water heat conductivity on line"),
      real_key({"BLUEICEDENSITY"}, reals<&fvctrl::blue_ice_density>, "DENSITY FOR BLUE ICE",
               "Error reading blue ice density on line"),
      real_key({"WHITEICEDENSITY"}, reals<&fvctrl::white_ice_density>, "DENSITY FOR WHITE ICE",
               "Error reading white ice density on line"),
      real_key({"FUSIONLATENTHEAT"}, reals<&fvctrl::fusion_latent_heat>, "FUSION LATENT HEAT",
               "Error reading latent heat of fusion on line"),
      real_key({"FREEZINGTEMPERATURE"}, reals<&fvctrl::freezing_temperature>, "FREEZING TEMPERATURE",
               "Error reading temperature of freezing on line"),
      real_key({"MAXIMUMSNOWDENSITY"}, reals<&fvctrl::maximum_snow_density>, "MAX. SNOW DENSITY",
               "Error reading temperature of max. snow density on line"),
      real_key({"MINIMUMSNOWDENSITY"}, reals<&fvctrl::minimum_snow_density>, "MIN. SNOW DENSITY",
               "Error reading temperature of min. snow density on line"),
  };
  // The table is static, so the reference stays valid after the return and no copy is needed.
  return t;
}

}  // namespace fvctrl_reader
