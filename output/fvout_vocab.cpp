// Output-parameter vocabulary: requested names to parameter rows (names, units, imperial factors,
// shape switches), including the water-quality names resolved against the run's model.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvout_names.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::param_typ;
using gen_string::trim_right;
using gen_string::upper_s;

// Shape switches of an entry; an entry without F2D is 3D.
constexpr int F2D = 1, FVEC = 2, FSED = 4, FCONS = 8, FLF = 16;

// Tells entry_rows how many rows one requested name becomes: none gives a single row under the
// requested name, xy gives two rows ending in _X and _Y, and turbz gives one row for each line of
// turbz_rows.
enum class expand { none, xy, turbz };

// One line of the vocabulary table. find_entry tests pattern and range; entry_rows turns the
// remaining fields into parameter rows.
struct entry {
  const char* pattern;  ///< literal name or family pattern with '#'
  // Stored as {low1, high1, low2, high2}. An upper bound of 0 switches the check of that index
  // off.
  std::array<int16_t, 4> range;  ///< index ranges of the first and second '#'
  const char* units;
  const char* imperial_units;
  // Metric value times this gives the imperial value. A factor of exactly 1 also marks a quantity
  // that is not converted, and process_output_parameters then replaces the imperial label by the
  // metric one.
  float factor;
  // Bitwise OR of the shape switches above; 0 means a 3D scalar at cell centres.
  int flags;
  const char* long_name;  ///< '#' replaced by the indices
  // Has a default so that the many single-row entries can leave it out.
  expand rows = expand::none;
};

constexpr float m_to_ft = 3.28084f;
constexpr float m2_to_ft2 = 10.76391f;
constexpr float nm2_to_lbft2 = 0.020885f;
// Divided in double precision and narrowed to float afterwards, giving about 35.3147 cubic feet
// per cubic metre.
const float m3_to_ft3 = static_cast<float>(1.0 / 0.028316847641901045);

// Both upper bounds are 0, so find_entry checks no index; meant for names without '#'.
constexpr std::array<int16_t, 4> one{0, 0, 0, 0};
// Bounds for patterns with one '#': the first pair limits it and the zero second pair is not
// checked. With r100, SED_100 is accepted and SED_101 is not.
constexpr std::array<int16_t, 4> r100{1, 100, 0, 0};
constexpr std::array<int16_t, 4> r10{1, 10, 0, 0};
constexpr std::array<int16_t, 4> r9{1, 9, 0, 0};

// The table is built on the first call and kept until the program ends, so pointers to its entries
// stay valid. Its order matters, because find_entry takes the first entry that fits. A new entry
// that yields more than one row also needs its count in vocabulary_rows.
const std::vector<entry>& vocabulary() {
  static const std::vector<entry> v = {
      // Hydrodynamics, scalars, particles
      {"H", one, "m", "ft", m_to_ft, F2D, "water surface elevation"},
      {"V", one, "m s^-1", "ft s^-1", m_to_ft, FVEC, "velocity"},
      {"VMAG", one, "m s^-1", "ft s^-1", m_to_ft, 0, "velocity magnitude"},
      {"W", one, "m s^-1", "ft s^-1", m_to_ft, 0, "vertical velocity"},
      {"D", one, "m", "ft", m_to_ft, F2D, "water depth"},
      {"TURB_VISC", one, "m^2 s^-1", "ft^2 s^-1", m2_to_ft2, 0, "horizontal turbulent (eddy) viscosity"},
      {"TURB_DIFF", one, "m^2 s^-1", "ft^2 s^-1", m2_to_ft2, 0, "horizontal turbulent scalar diffusivity"},
      {"SAL", one, "psu", "psu", 1.0f, 0, "salinity"},
      {"TEMP", one, "degrees celsius", "degrees celsius", 1.0f, 0, "temperature"},
      {"TSS", one, "mg L^-1", "lb gal^-1", 1.0f, 0, "total suspended solids concentration"},
      {"SED_#", r100, "mg L^-1", "lb gal^-1", 1.0f, 0, "sediment fraction # concentration"},
      {"TRACE_#", r100, "units m^-3", "units gal^-1", 1.0f, 0, "tracer # concentration"},
      {"PTM_ALL", one, "g m^-3", "lb gal^-1", 1.0f, 0, "particle concentration (all groups)"},
      {"PTM_#", r100, "g m^-3", "lb gal^-1", 1.0f, 0, "particle group # concentration"},
      {"PTM_BED_ALL", one, "g m^-2", "lb ft^-2", 1.0f, F2D, "particle bed concentration (all groups)"},
      {"PTM_BED_#", r100, "g m^-2", "lb ft^-2", 1.0f, F2D, "particle group # bed concentration"},
      {"RHOW", one, "kg m^-3", "slugs ft^-3", 1.0f, 0, "water density"},
      {"TAUB", one, "N m^-2", "lbf ft^-2", nm2_to_lbft2, F2D, "bed shear stress"},
      {"TAUS", one, "N m^-2", "lbf ft^-2", nm2_to_lbft2, F2D, "surface shear stress"},
      // Atmosphere and ice
      {"W10", one, "m s^-1", "ft s^-1", m_to_ft, F2D | FVEC, "wind velocity at 10 m"},
      {"MSLP", one, "hPa", "mBar", 1.0f, F2D, "mean sea level pressure"},
      {"AIR_TEMP", one, "degrees celsius", "degrees celsius", 1.0f, F2D, "air temperature"},
      {"REL_HUM", one, "percent", "percent", 1.0f, F2D, "relative humidity"},
      {"SW_RAD", one, "W m^-2", "W m^-2", 1.0f, F2D, "downward short wave radiation flux"},
      {"LW_RAD", one, "W m^-2", "W m^-2", 1.0f, F2D, "downward long wave radiation flux"},
      {"PRECIP", one, "m day^-1", "ft day^-1", m_to_ft, F2D, "precipitaion rate"},
      {"EVAP", one, "m day^-1", "in day^-1", 1.0f, F2D, "evaporation rate"},
      {"T_ICE", one, "degrees celsius", "", 1.0f, F2D, "ice temperature"},
      {"RHO_SNOW", one, "kg m^-3", "", 1.0f, F2D, "snow density"},
      {"H_SNOW", one, "m", "", 1.0f, F2D, "snow layer thickness"},
      {"H_SNOWICE", one, "m", "", 1.0f, F2D, "snow-ice layer thickness"},
      {"H_ICE", one, "m", "", 1.0f, F2D, "blue ice layer thickness"},
      // Waves and bed
      {"WVHT", one, "m", "ft", 1.0f, F2D, "significant wave height"},
      {"WVUBOT", one, "m s^-1", "ft s^-1", 1.0f, F2D, "wave near-bed orbital motion amplitude"},
      {"WVPER", one, "s", "s", 1.0f, F2D, "wave peak period"},
      {"WVPERBOT", one, "s", "s", 1.0f, F2D, "wave near-bed orbital motion period"},
      {"WVDIR", one, "deg", "deg", 1.0f, F2D, "wave direction (coming from)"},
      {"WVSTR", one, "N m^-2", "psi", 1.0f, F2D | FVEC, "wave force"},
      {"ZB", one, "m", "ft", m_to_ft, F2D, "bed elevation"},
      {"DZB", one, "m", "ft", 1.0f, F2D, "bed elevation change"},
      // Vertical turbulence, light, hazard, sources
      {"TURBZ", one, "", "", 1.0f, FLF, "", expand::turbz},
      {"PAR", one, "W m^-2", "W m^-2", 1.0f, FLF, "Photosynthetically active radiation at cell faces"},
      {"PAR_CC", one, "W m^-2", "W m^-2", 1.0f, 0, "Photosynthetically active radiation at cell centres"},
      {"HAZARD_Z1", one, "-", "-", 1.0f, F2D, "Hazard Level - NSW Floodplain Risk Management Manual"},
      {"HAZARD_ZAEM1", one, "-", "-", 1.0f, F2D, "Hazard Level - Australian Emergency Management Handbook"},
      {"HAZARD_ZQRA", one, "-", "-", 1.0f, F2D, "Hazard Level - QRA Specifications"},
      {"SOURCE_ALL_3D", one, "-", "-", 1.0f, FCONS, ""},
      // Flows, fluxes, volumes and masses
      {"FLOW", one, "m^3 s^-1", "ft^3 s^-1", m3_to_ft3, 0, ""},
      {"SALT_FLUX", one, "psu m^3 s^-1", "psu ft^3 s^-1", 1.0f, 0, ""},
      {"TEMP_FLUX", one, "degrees celsius m^3 s^-1", "degrees celsius ft^3 s^-1", 1.0f, 0, ""},
      {"SED_#_FLUX", r100, "10^-3 kg s^-1", "lb s^-1", 1.0f, 0, ""},
      {"TRACE_#_FLUX", r100, "units m^3 s^-1", "units ft^3 s^-1", 1.0f, 0, ""},
      {"SED_#_BEDLOAD_FLUX", r100, "10^-3 kg s^-1", "lb s^-1", 1.0f, 0, ""},
      {"VOLUME", one, "m^3", "ft^3", m3_to_ft3, 0, ""},
      {"SALT_MASS", one, "psu m^3", "psu ft^3", 1.0f, 0, ""},
      {"HEAT_CONTENT", one, "degrees celsius m^3", "degrees celsius ft^3", 1.0f, 0, ""},
      {"SED_#_MASS", r100, "10^-3 kg", "lb", 1.0f, 0, ""},
      {"TRACE_#_MASS", r100, "units", "units", 1.0f, 0, ""},
      {"SED_#_BED_MASS", r100, "kg", "lb", 1.0f, 0, ""},
      // Bed shear stress, thickness and mass
      {"TAUC", one, "N m^-2", "psi", 1.0f, F2D, "Current related effective bed shear stress component"},
      {"TAUW", one, "N m^-2", "psi", 1.0f, F2D, "Wave related effective bed shear stress component"},
      {"TAUCW", one, "N m^-2", "psi", 1.0f, F2D, "Combined current/wave effective bed shear stress"},
      {"THICK", one, "m", "ft", 1.0f, F2D, "Total bed thickness"},
      {"BED_MASS", one, "kg m^-2", "lb ft^-2", 1.0f, F2D | FSED, "Bed mass"},
      {"BED_MASS_TOTAL", one, "kg m^-2", "lb ft^-2", 1.0f, F2D, "Total bed mass"},
      {"BED_MASS_SED_#", r10, "kg m^-2", "lb ft^-2", 1.0f, F2D, "Bed mass for sed frac"},
      {"BED_MASS_LAYER_#", r10, "kg m^-2", "lb ft^-2", 1.0f, F2D | FSED, "Bed mass in layer"},
      {"BED_MASS_LAYER_#_TOTAL", r9, "kg m^-2", "lb ft^-2", 1.0f, F2D, "Total bed mass in layer #"},
      {"BED_MASS_LAYER_#_SED_#", {1, 5, 1, 10}, "kg m^-2", "lb ft^-2", 1.0f, F2D,
       "Bed mass in layer # for sed frac #"},
      // Suspended-sediment profiles
      {"SETRATE", one, "m s^-1", "ft s^-1", 1.0f, FSED, "Settling rate"},
      {"SED_BETA", one, "-", "-", 1.0f, FSED, "Sediment diffusion beta factor"},
      {"SED_DEPFACTOR", one, "-", "-", 1.0f, FSED, "Sediment profile settling rate factor"},
      {"SED_DIFFACTOR", one, "-", "-", 1.0f, FSED, "Sediment profile diffusion rate factor"},
      // Loads
      {"BEDLOAD", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FSED, "", expand::xy},
      {"SUSPLOAD", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FSED, "", expand::xy},
      {"SEDLOAD", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FSED, "", expand::xy},
      {"BEDLOAD_SED_#", r10, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Bed load for sed frac #"},
      {"SUSPLOAD_SED_#", r10, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Suspended load for sed frac #"},
      {"SEDLOAD_SED_#", r10, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Sediment load for sed frac #"},
      {"BEDLOAD_TOTAL", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Total bed load"},
      {"SUSPLOAD_TOTAL", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Total suspended load"},
      {"SEDLOAD_TOTAL", one, "g m^-1 s^-1", "lb ft^-1 s^-1", 1.0f, F2D | FVEC, "Total sediment load"},
      // Erosion and deposition rates, roughness, grain sizes
      {"NETSEDRATE", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D | FSED, ""},
      {"PICKUP", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D | FSED, ""},
      {"DEPOSITION", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D | FSED, ""},
      {"NETSEDRATE_TOTAL", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D, ""},
      {"PICKUP_TOTAL", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D, ""},
      {"DEPOSITION_TOTAL", one, "g m^-2 s^-1", "lb ft^-2 s^-1", 1.0f, F2D, ""},
      {"KSC", one, "m", "ft", 1.0f, F2D, ""},
      {"KSW", one, "m", "ft", 1.0f, F2D, ""},
      {"KSA", one, "m", "ft", 1.0f, F2D, ""},
      {"D10_LAYER_#", r9, "m", "ft", 1.0f, F2D, ""},
      {"D50_LAYER_#", r9, "m", "ft", 1.0f, F2D, ""},
      {"D90_LAYER_#", r9, "m", "ft", 1.0f, F2D, ""},
      {"DEPFACTOR", one, "-", "-", 1.0f, F2D | FSED, ""},
  };
  return v;
}

// One of the rows that a TURBZ request expands to. There is no long name here; entry_rows leaves
// that text empty.
struct turbz_row {
  const char* name;
  const char* units;
  const char* imperial_units;
};
// The rows are output in this order. Their number must stay equal to the 8 that vocabulary_rows
// returns for TURBZ.
constexpr turbz_row turbz_rows[8] = {
    {"TURBZ_TKE", "m^2 s^-2", "ft^2 s^-2"},   {"TURBZ_EPS", "m^2 s^-3", "ft^2 s^-3"},
    {"TURBZ_L", "m", "ft"},                   {"TURBZ_SPFSQ", "s^-2", "s^-2"},
    {"TURBZ_BVFSQ", "s^-2", "s^-2"},          {"TURBZ_NUM", "m^2 s^-1", "ft^2 s^-1"},
    {"TURBZ_NUH", "m^2 s^-1", "ft^2 s^-1"},   {"TURBZ_NUS", "m^2 s^-1", "ft^2 s^-1"},
};

/// The entry a requested name selects, with its indices; null when none.
const entry* find_entry(std::string_view name, std::array<int32_t, 2>& n) {
  // Linear search in table order; the first entry whose pattern and index ranges both fit wins.
  for (const entry& e : vocabulary()) {
    // Cleared for every entry so that indices read for an earlier pattern cannot be taken for
    // those of this one. When null is returned, n holds nothing the caller can use.
    n = {0, 0};
    if (!detail::match_pattern(name, e.pattern, n)) continue;
    // An index out of range only passes this entry over and the search goes on. D50_LAYER_10 is
    // outside 1 to 9, so it does not select the D50_LAYER_# entry.
    if (e.range[1] > 0 && (n[0] < e.range[0] || n[0] > e.range[1])) continue;
    // The same test for the second '#': BED_MASS_LAYER_2_SED_11 passes the layer range 1 to 5 but
    // fails the fraction range 1 to 10.
    if (e.range[3] > 0 && (n[1] < e.range[2] || n[1] > e.range[3])) continue;
    return &e;
  }
  return nullptr;
}

// Gives a row with the defaults of param_typ, which are a 3D scalar with factor 1 and empty texts,
// and only var_index set. The water-quality rows start from it, and it clears old rows before a
// list is filled again.
param_typ reset_row(int32_t var_index) {
  param_typ p;
  p.var_index = var_index;
  return p;
}

// Sets the four texts of a row together, each cut to param_text_len characters so that an overlong
// name cannot exceed the length the record promises.
void set_texts(param_typ& p, std::string_view name, std::string_view units, std::string_view imperial_units,
               std::string_view long_name) {
  p.name = gen_string::fit(name, fvout_type::param_text_len);
  p.units = gen_string::fit(units, fvout_type::param_text_len);
  p.imperial_units = gen_string::fit(imperial_units, fvout_type::param_text_len);
  p.long_name = gen_string::fit(long_name, fvout_type::param_text_len);
}

/// The rows one entry adds, in order.
std::vector<param_typ> entry_rows(const entry& e, std::string_view name, const std::array<int32_t, 2>& n) {
  // Holds what the rows of one entry have in common; each row below is a copy that then gets its
  // own texts.
  param_typ base;
  base.imperial_factor = e.factor;
  // Inverted on purpose: the flag marks the 2D entries, so an entry without it is 3D.
  base.is_3d = (e.flags & F2D) == 0;
  base.is_vector = (e.flags & FVEC) != 0;
  base.per_sed_fraction = (e.flags & FSED) != 0;
  base.per_conserved = (e.flags & FCONS) != 0;
  base.at_layer_faces = (e.flags & FLF) != 0;
  std::vector<param_typ> rows;
  // The indices found by find_entry go into the long name: SED_3 becomes "sediment fraction 3
  // concentration", and BED_MASS_LAYER_2_SED_4 becomes "Bed mass in layer 2 for sed frac 4".
  const std::string ln = detail::fill_pattern(e.long_name, n);
  switch (e.rows) {
    case expand::none:
      rows.push_back(base);
      // The row takes the requested name, with its number, and not the pattern with '#'.
      set_texts(rows.back(), name, e.units, e.imperial_units, ln);
      break;
    case expand::xy:
      // BEDLOAD gives the rows BEDLOAD_X and BEDLOAD_Y. They are two scalar rows, since these
      // entries do not carry FVEC, and each still has one value per sediment fraction.
      for (const char* suffix : {"_X", "_Y"}) {
        rows.push_back(base);
        set_texts(rows.back(), std::string(name) + suffix, e.units, e.imperial_units, ln);
      }
      break;
    case expand::turbz:
      // The names and units come from turbz_rows, while the factor and the layer-face switch come
      // from the TURBZ entry through base.
      for (const turbz_row& t : turbz_rows) {
        rows.push_back(base);
        set_texts(rows.back(), t.name, t.units, t.imperial_units, "");
      }
      break;
  }
  return rows;
}

bool type_in(int32_t type, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (c == type) return true;
  return false;
}

std::string unknown_message(std::string_view name, int32_t iout) { return detail::unknown_parameter(name, iout); }

bool contains(std::string_view s, std::string_view pat) { return s.find(pat) != std::string_view::npos; }

/// Water-quality naming of one water-column or diagnostic variable and what it needs.
/// The OUTPUT PARAMETERS line of an output, after its refusal: " (OUTPUT PARAMETERS on line 23
/// of run.fvc)"; empty when not known.
std::string on_line(const fvout_type::fvout& out) {
  // Begins with a blank so that it can be appended directly to an error message.
  return out.parameters_at.empty() ? std::string() : " (OUTPUT PARAMETERS on " + out.parameters_at + ")";
}

// What the water-quality naming needs: the output for its type and its line in the control file,
// the model for its variable names, and the request number iout for messages. It holds references,
// so it must not outlive the output and the model it was made from.
struct wq_context {
  const fvout_type::fvout& out;
  const wq_model& wq;
  int32_t iout;
};

// Placeholder unit text that sends the reader to the model's own documentation: a model named BGM
// gives "refer_BGM_documentation".
std::string generic_units(const wq_model& wq) { return "refer_" + trim_right(wq.model) + "_documentation"; }

/// Generic naming: prefix + the upper-cased variable name, model-documentation units.
param_typ generic_row(const wq_model& wq, std::string_view prefix, std::string_view var_name, int32_t var_index) {
  param_typ p = reset_row(var_index);
  // Trimmed after upper-casing so that trailing blanks of the model's name list do not end up in
  // the parameter name.
  const std::string name = std::string(prefix) + trim_right(upper_s(var_name));
  // The imperial text is left blank here. Since the row keeps factor 1, process_output_parameters
  // later fills it with the metric text. The name also serves as the long name.
  set_texts(p, name, generic_units(wq), "", name);
  return p;
}

/// Naming of the built-in water-quality library for variable k, requested as `requested`.
param_typ rwq_row(const wq_context& c, std::string_view requested, int32_t k, int32_t var_index) {
  const wq_model& wq = c.wq;
  std::string base;
  // For WQ_ALL the request names no single variable, so the base is variable k's own name. The
  // length test comes first because substr throws when it starts beyond the end of the text.
  if (requested.size() >= 6 && requested.substr(3, 3) == "ALL") {
    base = gen_string::fit(wq.names(k), 60);
  } else if (type_in(c.out.type, {fvout_type::FLUX, fvout_type::MASS, fvout_type::STRUCTFLUX,
                                  fvout_type::STRUCTCHECK})) {
    // For these types a bare request keeps its ending, such as _FLUX or _MASS, because the unit
    // choice below looks for it in base.
    base = trim_right(requested);
  } else {
    base = trim_right(requested.substr(0, 3) == "WQ_" ? requested.substr(3) : requested);
  }
  // Unit system of the library, from the name of its oxygen variable.
  int system = 0;  // 0 unknown, 1 molar, 2 mass
  // Stops at the first oxygen variable it recognises; one variable decides the unit system for the
  // whole model. Without one, system stays 0 and the generic unit text is used.
  for (int32_t i = 1; i <= wq.names.extent() && system == 0; ++i) {
    if (contains(wq.names(i), "DISS_OXYGEN_MM_M")) system = 1;
    else if (contains(wq.names(i), "DISS_OXYGEN_MG_L")) system = 2;
  }
  std::string units;
  if (system == 0) {
    // Not the built-in library: no unit system to take the texts from.
    units = generic_units(wq);
  } else {
    const bool molar = system == 1;
    // Masses and fluxes are concentrations times volumes: mmol/m^3 or mg/L (g/m^3) times m^3 is
    // 10^-3 mol or 10^-3 kg, micrograms per litre of chlorophyll a times m^3 10^-6 kg.
    const std::string A = molar ? "x 10^-3 mol" : "x 10^-3 kg";
    // Phytoplankton amounts are counted as carbon in the molar system and as chlorophyll a in the
    // mass system, hence a text separate from A.
    const std::string B = molar ? "x 10^-3 mol C" : "x 10^-6 kg Chla";
    const std::string C = "kg", D = "m^-3";
    const std::string E = molar ? "mmol/m^3" : "mg/L";
    const std::string F = molar ? "mmol/m^3" : "micg/L";
    // Only the first 9 characters are searched, so PHYTO_ must begin within the first four. That
    // covers "PHYTO_" at the start and "WQ_PHYTO_", where it begins at the fourth character and
    // ends exactly at the ninth.
    const bool phyto = contains(std::string_view(base).substr(0, 9), "PHYTO_");
    // True when base contains at least one of the given texts.
    auto any_of = [&](std::initializer_list<const char*> pats) {
      for (const char* p : pats)
        if (contains(base, p)) return true;
      return false;
    };
    // Tested before everything else because pH has no unit. The branches after it run from the
    // most specific name to the most general, so their order must be kept.
    if (contains(base, "PH_NO_UNITS")) {
      units = "-";
    } else if (contains(base, "_FLUX")) {
      // Within the phytoplankton fluxes, density and internal nitrogen or phosphorus must be
      // tested before the plain case, which would otherwise claim them. In the molar system an
      // _INT_N_MM_M3_FLUX name gets "x 10^-3 mol s^-1", while other phytoplankton fluxes get "x
      // 10^-3 mol C s^-1".
      if (phyto && contains(base, "_rho_FLUX")) units = C + " s^-1";
      else if (phyto && any_of({"_INT_N_MG_L_FLUX", "_INT_P_MG_L_FLUX", "_INT_N_MM_M3_FLUX", "_INT_P_MM_M3_FLUX"}))
        units = A + " s^-1";
      else if (phyto) units = B + " s^-1";
      else units = A + " s^-1";
    } else if (contains(base, "_MASS")) {
      // Same order of tests as for the fluxes, with the texts lacking the "s^-1".
      if (phyto && contains(base, "_rho_MASS")) units = C;
      else if (phyto && any_of({"_INT_N_MG_L_MASS", "_INT_P_MG_L_MASS", "_INT_N_MM_M3_MASS", "_INT_P_MM_M3_MASS"}))
        units = A;
      else if (phyto) units = B;
      else units = A;
    } else if (phyto && base.size() >= 4 && base.substr(base.size() - 4) == "_rho") {
      // Reached only when base has neither _FLUX nor _MASS, so it is a concentration: a density in
      // "kg m^-3". The length test before substr keeps base.size() - 4 from wrapping around for
      // short names.
      units = C + " " + D;
    } else if (phyto && any_of({"_INT_N_MG_L", "_INT_P_MG_L", "_INT_N_MM_M3", "_INT_P_MM_M3"})) {
      // Internal nitrogen and phosphorus take the same unit as the ordinary variables, not the
      // chlorophyll one.
      units = E;
    } else if (phyto) {
      // Other phytoplankton concentrations: "mmol/m^3" in the molar system and "micg/L" in the
      // mass system.
      units = F;
    } else {
      units = E;
    }
  }
  param_typ p = reset_row(var_index);
  // The same text is given for metric and imperial, since these rows keep factor 1 and are not
  // converted.
  set_texts(p, "WQ_" + base, units, units, "");
  return p;
}

/// Naming of water-column variable k for "WQ_ALL" and the name lookups.
param_typ water_column_row(const wq_context& c, std::string_view requested, int32_t k) {
  // Turns the 1-based variable number into a position in the conserved vector, where the
  // water-quality variables start at jwq1. With jwq1 = 5, variable 3 is at position 7.
  const int32_t var_index = fvglobal_mod::jwq1 + k - 1;
  const std::string model = trim_right(gen_string::fit(c.wq.model, 30));
  // These types get the generic names whatever the model is. For the others, such as FLUX, MASS or
  // POINTS, the model decides: the BGM models stay generic and the rest go through rwq_row.
  const bool generic_type = type_in(c.out.type, {fvout_type::DAT, fvout_type::DATV, fvout_type::NETCDF,
                                                 fvout_type::NETCDFV, fvout_type::PROFILES, fvout_type::CURTAIN});
  if (generic_type || model == "BGM" || model == "BGM2") return generic_row(c.wq, "WQ_", c.wq.names(k), var_index);
  return rwq_row(c, requested, k, var_index);
}

/// Position of name among the first n entries of list, upper-cased; 0 when absent.
int32_t find_upper(const fv::farray<std::string>& list, int32_t n, std::string_view name) {
  // The count n may exceed the names actually held, so the search ends at the smaller of the two.
  const int32_t last = std::min<int32_t>(n, static_cast<int32_t>(list.extent()));
  // Only the list entries are upper-cased here; name is compared as given, so the caller has to
  // pass it in upper case.
  for (int32_t k = 1; k <= last; ++k)
    if (gen_string::equal(upper_s(gen_string::fit(list(k), 60)), name)) return k;
  return 0;
}

/// The rows of a name in the "WQ_" ranges; false after an error.
bool wq_parameter_rows(const wq_context& c, std::string_view name, std::vector<param_typ>& rows) {
  const wq_model& wq = c.wq;
  // Limited to the names actually held, so that the loops and index checks below cannot read past
  // the list.
  const int32_t nwat = std::min<int32_t>(wq.nwat, static_cast<int32_t>(wq.names.extent()));
  const int32_t ndiag = std::min<int32_t>(wq.ndiag, static_cast<int32_t>(wq.diag_names.extent()));
  std::array<int32_t, 2> n{};
  // Reports the name and returns false, so that a branch can end with "return unknown()".
  auto unknown = [&]() {
    fverror_mod::fverr("process_wq_parameters", unknown_message(name, c.iout) + on_line(c.out));
    return false;
  };
  // Adds one row per water-column variable in model order; a model without variables adds none,
  // and that is not an error.
  if (name == "WQ_ALL") {
    for (int32_t k = 1; k <= nwat; ++k) rows.push_back(water_column_row(c, name, k));
    return true;
  }
  if (name == "WQ_DIAG_ALL") {
    // For diagnostics var_index is the diagnostic number itself, not a position in the conserved
    // vector as it is for water-column variables.
    for (int32_t k = 1; k <= ndiag; ++k) rows.push_back(generic_row(wq, "WQ_DIAG_", wq.diag_names(k), k));
    return true;
  }
  // Request by number. A number up to 100 but above the model's count is an error, while one above
  // 100 falls through and is looked up as a name.
  if (detail::match_pattern(name, "WQ_DIAG_#", n) && n[0] <= 100) {
    if (n[0] > ndiag) return unknown();
    rows.push_back(generic_row(wq, "WQ_DIAG_", wq.diag_names(n[0]), n[0]));
    return true;
  }
  // Numbered water-column variables get the generic name and unit text for every output type,
  // unlike the same variable requested by name. With jwq1 = 5, WQ_7 is stored with position 11.
  if (detail::match_pattern(name, "WQ_#", n) && n[0] <= 100) {
    if (n[0] > nwat) return unknown();
    rows.push_back(generic_row(wq, "WQ_", wq.names(n[0]), fvglobal_mod::jwq1 + n[0] - 1));
    return true;
  }
  // Has to come before the water-column lookup at the end, which strips only "WQ_" and would
  // search for "DIAG_..." among the wrong names. The 8 is the length of "WQ_DIAG_".
  if (name.substr(0, 8) == "WQ_DIAG_") {
    const int32_t k = find_upper(wq.diag_names, ndiag, name.substr(8));
    if (k == 0) return unknown();
    rows.push_back(generic_row(wq, "WQ_DIAG_", wq.diag_names(k), k));
    return true;
  }
  const int32_t k = find_upper(wq.names, nwat, name.substr(3));
  if (k == 0) return unknown();
  rows.push_back(water_column_row(c, name, k));
  return true;
}

/// A bare name looked up among the water-column variables ("<name>_FLUX" and "<name>_MASS"
/// find their variable too); false after an error.
bool wq_variable_row(const wq_context& c, std::string_view name, std::vector<param_typ>& rows) {
  const wq_model& wq = c.wq;
  const std::string whole = trim_right(upper_s(name));
  // _FLUX and _MASS both have five characters, so dropping the last five leaves the variable:
  // DISS_OXYGEN_MG_L_FLUX gives DISS_OXYGEN_MG_L. A name of five characters or fewer has nothing
  // to cut and is compared whole.
  const std::string cut = whole.size() > 5 ? whole.substr(0, whole.size() - 5) : std::string();
  const int32_t nwat = std::min<int32_t>(wq.nwat, static_cast<int32_t>(wq.names.extent()));
  int32_t v = 0;
  // Each variable is tested against both forms of the request, and the first one that fits ends
  // the search.
  for (int32_t k = 1; k <= nwat && v == 0; ++k) {
    const std::string var = upper_s(gen_string::fit(wq.names(k), 60));
    if (gen_string::equal(var, cut) || gen_string::equal(var, whole)) v = k;
  }
  if (v == 0) {
    fverror_mod::fverr("process_output_parameters", unknown_message(name, c.iout) + on_line(c.out));
    return false;
  }
  const int32_t var_index = fvglobal_mod::jwq1 + v - 1;
  const std::string model = trim_right(gen_string::fit(wq.model, 30));
  if (model.substr(0, 9) == "WQ Module") {
    // Passes the request with its ending, not the variable's name, because rwq_row picks flux or
    // mass units from that ending.
    rows.push_back(rwq_row(c, name, v, var_index));
  } else {
    // BGM models and any other model: named after the variable.
    rows.push_back(generic_row(wq, "WQ_", wq.names(v), var_index));
  }
  return true;
}

}  // namespace

// True when the name yields a single two-component row, such as V, W10 or BEDLOAD_TOTAL. BEDLOAD
// is false because it expands to separate _X and _Y rows, and a name outside the table, such as a
// water-quality one, is false as well.
bool fvout_is_vector_output(std::string_view name) {
  std::array<int32_t, 2> n{};
  const entry* e = find_entry(trim_right(name), n);
  return e != nullptr && e->rows == expand::none && (e->flags & FVEC) != 0;
}

// Number of rows a name needs in out.params. process_output_parameters does not enlarge that list
// and stops with an error when it is full, so these counts must follow any change in how names are
// expanded.
int32_t vocabulary_rows(std::string_view name, const wq_model& wq) {
  const std::string s = trim_right(name);
  // A negative count is taken as no rows.
  if (s == "WQ_ALL") return std::max(wq.nwat, 0);
  if (s == "WQ_DIAG_ALL") return std::max(wq.ndiag, 0);
  if (s == "WQ_LIST" || s == "WQ_DIAG_LIST") return 0;
  if (s == "TURBZ") return 8;
  // One _X and one _Y row each. Sediment fractions do not add rows; they are handled by the
  // per_sed_fraction switch of the row.
  if (s == "BEDLOAD" || s == "SUSPLOAD" || s == "SEDLOAD") return 2;
  // Names that are not recognised count as one row too; they are refused later, when the rows are
  // made.
  return 1;
}

// Fills out.params, which must already have its size, from the requested names in order. At the
// first error it reports and returns, leaving the rows stored so far in place and the remaining
// ones at their defaults.
void process_output_parameters(fvout_type::fvout& out, std::span<const std::string> names, int32_t iout,
                               const fvcell_type::fvcell& cell, const wq_model& wq) {
  constexpr std::string_view sub = "process_output_parameters";
  // Clears what an earlier fill left in the rows but keeps each var_index.
  for (int64_t i = 1; i <= out.params.extent(); ++i) out.params(i) = reset_row(out.params(i).var_index);
  const wq_context ctx{out, wq, iout};
  int32_t k = 0;
  for (const std::string& raw : names) {
    const std::string name = trim_right(raw);
    // The first blank name ends the list; names after it are ignored.
    if (name.empty()) break;
    std::vector<param_typ> rows;
    std::array<int32_t, 2> n{};
    // The table is asked first, so a built-in name takes precedence over a water-quality variable
    // of the same name. What the table does not know goes to the WQ_ forms or, without that
    // prefix, to the lookup among the model's variables.
    if (const entry* e = find_entry(name, n)) {
      rows = entry_rows(*e, name, n);
    } else if (detail::in_padded_range(name, "WQ_0", "WQ_9") || detail::in_padded_range(name, "WQ_A", "WQ_Z")) {
      // The error has already been reported with the name and the control-file line, so nothing is
      // added here.
      if (!wq_parameter_rows(ctx, name, rows)) return;
    } else if (!wq_variable_row(ctx, name, rows)) {
      return;
    }
    // Checked for the whole group before any of it is stored, so a name is never half entered.
    // With 9 places and 8 used, the two rows of BEDLOAD would make 10 and are refused.
    if (k + static_cast<int64_t>(rows.size()) > out.params.extent()) {
      fverror_mod::fverr(sub, "Output request " + gen_string::int2str_s(iout) + " has more parameter rows than " +
                                  gen_string::int2str_s(out.params.extent()) + " at '" + name + "'");
      return;
    }
    // These types have their 3D quantities averaged over the column even when no averaging method
    // is set; other types only when vert_method is above 0.
    const bool averaged_type =
        type_in(out.type, {fvout_type::DAT, fvout_type::DATV, fvout_type::POINTS, fvout_type::XMDF});
    for (param_typ& p : rows) {
      // Needs a layered model and a 3D quantity: in a layered run V in a DAT output is averaged, H
      // is not because it is 2D, and V in a NETCDF output without a method keeps its layers.
      p.depth_average = cell.layered && p.is_3d && (out.vert_method > 0 || averaged_type);
      // A row that the gathering does not convert carries the label of the unit its values are in.
      if (p.imperial_factor == 1.0f && p.imperial_units != p.units) p.imperial_units = p.units;
      // k is raised before use because the list is 1-based. The row is moved, so p must not be
      // read after this line.
      out.params(++k) = std::move(p);
    }
  }
}

}  // namespace fvout_mod
