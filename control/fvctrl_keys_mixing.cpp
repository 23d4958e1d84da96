// Physics-switch and mixing keys: the terms of the equations, the bottom-drag, mixing and
// density models with their coefficients, the automatic-weir and culvert constants, and the
// wave-forcing constants.
#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

/// Culvert constants at or above this value mean "not given".
constexpr float culvert_not_given = 99998.0f;

// Options shared by coefficients measured as an area per time, such as a constant viscosity or
// diffusivity. Model coefficients like Smagorinsky's are plain numbers and are read without them.
// metric_text opens the log line of the metric value.
real_opts area(std::string_view metric_text) { return in_metric(units::area, metric_text); }

// The flag lies inside wave_par, so the flag template, which the other switches use with a direct
// member of fvctrl, does not reach it. Returning a reference lets the switch key write into the
// record in place.
bool& depth_correction(fvctrl& c) { return c.wave_par.depth_correction; }

// Runs after both the momentum and the scalar mixing model lines. It only turns the viscous terms
// on: NONE (0) leaves incl_visc as it was, so NONE for one model does not undo the choice made for
// the other. WARMUP has code -1 and therefore counts as a model here. An INCLUDE VISCOUS line sets
// the same flag, so the later of the two lines decides.
void viscous_on(reader& r, int32_t code) {
  if (code != 0) r.ctrl.incl_visc = true;
}

// Resets the first parameter to the default of the chosen model, which is why the parameters line
// has to follow the model line: in the reverse order its first value would be replaced here. The
// second parameter is left alone, and EXTERNAL (2) changes neither.
void vertical_mixing_model(reader& r, int32_t code) {
  r.vertical_mixing_given = true;
  if (code == 0) r.ctrl.vert_mix_par[0] = 0.0f;
  // kappa is copied as it stands at this moment; a later change to it does not reach the
  // parameter.
  if (code == 1) r.ctrl.vert_mix_par[0] = r.ctrl.kappa;
}

// The coefficient keys read according to the model chosen by an earlier line.
void vertical_mixing_parameters(reader& r) {
  fvctrl& c = r.ctrl;
  constexpr std::string_view msg = "Error reading vertical mixing parameters on line";
  // Set before anything is read, so the line counts as given even when its values are bad or the
  // model takes none.
  r.vertical_mixing_given = true;
  // The constant model takes one viscosity, which has units of area per time and so gets the
  // metric option. The parametric model takes two coefficients and no conversion. With any other
  // code, such as 2 for EXTERNAL, the line is accepted without reading or echoing a value.
  if (c.vert_mix_mod == 0) {
    read_reals(r, {&c.vert_mix_par[0]}, "VERTICAL MIXING PARAMETERS (CONSTANT)", msg,
               area("Vertical mixing parameters (constant) in metric units = "));
  } else if (c.vert_mix_mod == 1) {
    read_reals(r, {&c.vert_mix_par[0], &c.vert_mix_par[1]}, "VERTICAL MIXING PARAMETERS (PARAMETRIC)", msg);
  }
}

// One field serves all the momentum models, and its meaning depends on mom_mix_mod: a viscosity
// for CONSTANT, a coefficient for the Smagorinsky and Wu models. The value is not reinterpreted if
// the model changes afterwards, so the model line must come first.
void horizontal_eddy_viscosity(reader& r) {
  fvctrl& c = r.ctrl;
  float* f = &c.global_horizontal_eddy_viscosity;
  switch (c.mom_mix_mod) {
    case 0:
      // Code 0 is also what MOMENTUM MIXING MODEL == NONE stores, so a viscosity line after an
      // explicit NONE ends here too.
      r.error_on_line("Momentum mixing model must be specified prior to eddy viscosity on line");
      break;
    case 1:
      // Only this case holds a true viscosity, hence the area option that the coefficient cases
      // below lack.
      read_reals(r, {f}, "GLOBAL HORIZONTAL EDDY VISCOSITY",
                 "Error reading global constant horizontal eddy viscosity on line",
                 area("Global horizontal eddy viscosity in metric units = "));
      break;
    // The plain and the sub-depth Smagorinsky models share one coefficient and one echo label.
    case 2:
    case 3:
      read_reals(r, {f}, "GLOBAL HORIZONTAL EDDY VISCOSITY (SMAG COEFF)",
                 "Error reading global Smagorinsky horizontal eddy viscosity coefficient on line");
      break;
    case 4:
      read_reals(r, {f}, "GLOBAL HORIZONTAL EDDY VISCOSITY (WU COEFF)",
                 "Error reading global Wu horizontal eddy viscosity coefficient on line");
      break;
    // The names of the momentum model table give codes 0 to 4 only, so no model line leads here.
    default:
      break;
  }
}

// Works like horizontal_eddy_viscosity, but the codes differ between the two tables: sub-depth
// Smagorinsky is 3 for momentum and 4 for scalars, where 3 means Elder. Keep the cases in step
// with the SCALARMIXINGMODEL table and do not copy them from the momentum switch.
void horizontal_scalar_diffusivity(reader& r) {
  fvctrl& c = r.ctrl;
  std::array<float, 2>& d = c.global_horizontal_scalar_diffusivity;
  switch (c.scal_mix_mod) {
    case 0:
      r.error_on_line("Scalar mixing model must be specified prior to eddy viscosity on line");
      break;
    // Only the first element is read for this model and for Smagorinsky; the second keeps its
    // value, since it has a use only in the Elder case.
    case 1:
      read_reals(r, {&d[0]}, "GLOBAL HORIZONTAL SCALAR DIFFUSIVITY",
                 "Error reading global constant horizontal scalar diffusivity on line",
                 area("Global horizontal scalar diffusivity in metric units = "));
      break;
    case 2:
    case 4:
      read_reals(r, {&d[0]}, "GLOBAL HORIZONTAL SCALAR DIFFUSIVITY (SMAG COEFF)",
                 "Error reading global horizontal Smagorinsky scalar diffusivity on line");
      break;
    // Elder is the one model here that reads a pair of coefficients, and they fill both elements
    // of the array.
    case 3:
      read_reals(r, {&d[0], &d[1]}, "GLOBAL HORIZONTAL SCALAR DIFFUSIVITY (ELDER COEFFS)",
                 "Error reading global horizontal Elder scalar diffusivity coefficients on line");
      break;
    default:  // warm-up and any other model take no coefficient
      break;
  }
}

// Attached to the CULVERT PARAMETERS key as its follow-up step, so it works on the values already
// in the record. It raises the first three constants to their lower limits and leaves the last two
// alone. For example, 0.8, 1.5 and 99999 become 1.2, 1.5 and 99999: the first is lifted, the
// second is above its floor, and the third keeps its "not given" mark.
void raise_culvert_floors(reader& r) {
  std::array<float, 5>& p = r.ctrl.culvert_par;
  static constexpr float floors[3] = {1.2f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    if (p[i] < culvert_not_given) p[i] = std::max(p[i], floors[i]);
  }
}

// A comma-separated list, one factor per transported scalar; factors not given keep their
// values.  The record holds 100 factors: a longer list is refused.
void stokes_factors(reader& r) {
  // Held by reference, so each factor goes straight into the record as it is read, and an error
  // further along the list does not take back the earlier ones.
  auto& f = r.ctrl.wave_par.stokes_factor;
  std::string text = r.value;
  std::string shown;
  // The loop has no upper bound of its own because it must try one item past the end of the array
  // to notice a list that is too long. It ends at the last comma, at an unreadable item or at an
  // error.
  for (size_t i = 0;; ++i) {
    // Starts from the stored factor. At i == f.size() there is no element to look at, so 0 stands
    // in and f[i] is not touched.
    float x = i < f.size() ? f[i] : 0.0f;
    // An unreadable first item is an error of the line, while an unreadable later one simply ends
    // the list. With "0.5,1.0,x" two factors are stored and echoed, and the third keeps its value.
    if (!r.read_from(text, {x})) {
      if (i == 0) {
        r.error_on_line("Error reading stokes drift factor on line");
        return;
      }
      break;
    }
    // Tested after the read and before the store: a further item counts as excess only if it holds
    // a number, and the write below stays inside the array.
    if (i == f.size()) {
      r.error_on_line("More than " + gen_string::int2str_s(static_cast<int64_t>(f.size())) +
                      " Stokes drift factors on line");
      return;
    }
    // Stored before the range check, so a factor outside 0 to 1 is reported but remains in the
    // record.
    f[i] = x;
    if (x < 0.0f || x > 1.0f) {
      r.error_on_line("Stokes factor values must be between 0. and 1.");
      return;
    }
    if (i > 0) shown += ",";
    shown += real_text(x);
    // Drops the item just read and its comma, so that the next pass starts at the following item;
    // without a further comma the list is complete.
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text = text.substr(comma + 1);
  }
  // The limit on length applies to the echoed text only; the stored factors are complete. The echo
  // is reached only when no item has been refused.
  r.echo("STOKES DRIFT FACTOR", gen_string::fit(shown, fvctrl_type::file_len));
}

// Accepts schemes 1 and 2. Reading into a local copy keeps the stored scheme unchanged when the
// value cannot be read, whereas a readable but unknown number, such as 3, is stored and then
// reported.
void wave_stress_scheme(reader& r) {
  int32_t s = r.ctrl.wave_par.stress_scheme;
  if (!r.read({s})) {
    r.error_on_line("Error reading wave stress scheme on line");
    return;
  }
  r.ctrl.wave_par.stress_scheme = s;  // stored before it is checked
  if (s == 1) {
    r.echo("WAVE STRESS SCHEME", "1 (CELL-CENTRED STRESS TERM)");
  } else if (s == 2) {
    r.echo("WAVE STRESS SCHEME", "2 (FACE-CENTRED STRESS TERM)");
  } else {
    r.error_on_line("Unexpected wave stress scheme on line");
  }
}

// Stores the path as resolved by the reader, not the text of the line. If it cannot be resolved,
// the field keeps its earlier value and nothing is echoed.
void external_turbulence_model_dir(reader& r) {
  const std::optional<std::string> dir = r.resolve_filepath(gen_string::strtrim(r.value));
  if (!dir) return;
  r.ctrl.external_turbulence_model_dir = *dir;
  r.echo("EXTERNAL TURBULENCE MODEL DIR", *dir);
}

}  // namespace

// Maps upper-case key spellings without blanks to their handlers. Order within the table does not
// express the order needed in the control file: the coefficient handlers look at the model codes
// stored so far, so model lines must precede their coefficient lines.
const key_table& mixing_keys() {
  // Built once, on the first call. Some entries depend on each other: ZERO DRY MASS and CONSERVE
  // DRY MASS set one flag in opposite senses, so the later line wins, and the roughness conversion
  // applies only for bottom drag model 2 (KS), as a Manning value is no length. A new model name
  // needs a code that the switches above handle.
  static const key_table t = {
      // Term switches.
      switch_key({"INCLUDEBEDFRICTION"}, flag<&fvctrl::incl_bed_fric>, "INCLUDE BED FRICTION",
                 "Error reading include bed friction status on line"),
      switch_key({"INCLUDEINVISCID"}, flag<&fvctrl::incl_invisc>, "INCLUDE INVISCID",
                 "Error reading include inviscid flux status on line"),
      switch_key({"INCLUDEVISCOUS"}, flag<&fvctrl::incl_visc>, "INCLUDE VISCOUS",
                 "Error reading include viscous flux status on line"),
      switch_key({"INCLUDECORIOLIS"}, flag<&fvctrl::incl_cor>, "INCLUDE COR",
                 "Error reading include coriolis term status on line"),
      switch_key({"INCLUDEPARALLELTRANSPORT"}, flag<&fvctrl::incl_ptrans>, "INCLUDE PARALLEL TRANSPORT",
                 "Error reading include parallel transport status on line"),
      switch_key({"INCLUDEBAROCLINICPRESSURE"}, flag<&fvctrl::incl_baroclinic_dp>, "INCLUDE BAROCLINIC PRESSURE",
                 "Error reading include baroclinic pressure status on line"),
      switch_key({"INCLUDEWIND"}, flag<&fvctrl::incl_wind>, "INCLUDE WIND",
                 "Error reading include wind stress status on line"),
      switch_key({"INCLUDEMSLP"}, flag<&fvctrl::incl_mslp>, "INCLUDE MSLP",
                 "Error reading include mslp term status on line"),
      switch_key({"INCLUDEWAVESTRESS"}, flag<&fvctrl::incl_wvstr>, "INCLUDE WAVE STRESS",
                 "Error reading include wave stress term status on line"),
      switch_key({"INCLUDESTOKESDRIFT"}, flag<&fvctrl::incl_stokes>, "INCLUDE STOKES DRIFT",
                 "Error reading include stokes drift status on line"),
      // The heat budget acts on the temperature scalar.
      switch_key({"INCLUDEHEAT"}, flag<&fvctrl::incl_heat>, "INCLUDE HEAT", "Error reading include heat status on line",
                 switch_opts{}.on_one([](reader& r) { r.ctrl.incl_scalars = true; })),
      switch_key({"INCLUDEICE"}, flag<&fvctrl::incl_ice>, "INCLUDE ICE", "Error reading include ice status on line"),
      switch_key({"ZERODRYMASS"}, flag<&fvctrl::zero_dry_mass>, "ZERO DRY MASS",
                 "Error reading zero dry mass switch on line"),
      switch_key({"CONSERVEDRYMASS"}, flag<&fvctrl::zero_dry_mass>, "CONSERVE DRY MASS",
                 "Error reading conserve dry mass switch on line", switch_opts{}.inverse()),
      switch_key({"AUTOWEIR"}, flag<&fvctrl::autoweir>, "AUTOWEIR", "Error reading auto weir switch on line",
                 switch_opts{}.value_msg("Error reading autoweir switch on line")),
      switch_key({"WAVEDEPTHCORRECTION"}, depth_correction, "WAVE DEPTH CORRECTION",
                 "Error reading wave depth correction flag on line",
                 switch_opts{}.value_msg("Error reading include wave depth correction on line")),

      // Model choices.  UNITS and BOTTOM DRAG MODEL were set in pass 1 and are checked here.
      name_key({"UNITS"}, nullptr, "Unrecognised units type on line",
               {{"IMPERIAL", 1, "UNITS", "US CUSTOMARY(ft)"},
                {"ENGLISH", 1, "UNITS", "US CUSTOMARY(ft)"},
                {"USCUSTOMARY", 1, "UNITS", "US CUSTOMARY(ft)"},
                {"METRIC", 0, "", ""}}),
      name_key({"BOTTOMDRAGMODEL"}, nullptr, "Unrecognised bottom drag model on line",
               {{"MANNING", 1, "BOTTOM DRAG MODEL", "MANNING"},
                {"MANNINGS", 1, "BOTTOM DRAG MODEL", "MANNING"},
                {"KS", 2, "BOTTOM DRAG MODEL", "KS"}}),
      name_key({"MOMENTUMMIXINGMODEL"}, integer<&fvctrl::mom_mix_mod>, "Unrecognised momentum mixing model on line",
               {{"NONE", 0, "MOMENTUM MIXING MODEL", ""},
                {"CONSTANT", 1, "MOMENTUM MIXING MODEL", ""},
                {"SMAGORINSKY", 2, "MOMENTUM MIXING MODEL", ""},
                {"SUBDEPTH_SMAGORINSKY", 3, "MOMENTUM MIXING MODEL", ""},
                {"SDSMAG", 3, "MOMENTUM MIXING MODEL", "SUBDEPTH_SMAGORINSKY"},
                {"WU", 4, "MOMENTUM MIXING MODEL", ""}},
               viscous_on),
      name_key({"SCALARMIXINGMODEL"}, integer<&fvctrl::scal_mix_mod>, "Unrecognised scalar mixing model on line",
               {{"NONE", 0, "SCALAR MIXING MODEL", ""},
                {"CONSTANT", 1, "SCALAR MIXING MODEL", ""},
                {"SMAGORINSKY", 2, "SCALAR MIXING MODEL", ""},
                {"ELDER", 3, "SCALAR MIXING MODEL", ""},
                {"SUBDEPTH_SMAGORINSKY", 4, "SCALAR MIXING MODEL", ""},
                {"SDMAG", 4, "SCALAR MIXING MODEL", "SUBDEPTH_SMAGORINSKY"},
                {"WARMUP", -1, "SCALAR MIXING MODEL", ""}},
               viscous_on),
      name_key({"VERTICALMIXINGMODEL"}, integer<&fvctrl::vert_mix_mod>, "Unrecognised vertical mixing model on line",
               {{"CONSTANT", 0, "VERTICAL MIXING MODEL", ""},
                {"PARAMETRIC", 1, "VERTICAL MIXING MODEL", ""},
                {"EXTERNAL", 2, "VERTICAL MIXING MODEL", ""}},
               vertical_mixing_model),
      name_key({"EQUATIONOFSTATE"}, integer<&fvctrl::eqstate_mod>, "Unrecognised equation of state on line",
               {{"DIRECT", 0, "EQUATION OF STATE", ""}, {"UNESCO", 1, "EQUATION OF STATE", ""}}),

      // Coefficients.
      real_key({"KINEMATICVISCOSITY"}, reals<&fvctrl::nuw>, "KINEMATIC VISCOSITY",
               "Error reading background viscosity on line", area("Kinematic viscosity in metric units = ")),
      real_key({"GLOBALVERTICALEDDYVISCOSITYLIMITS"}, reals<&fvctrl::global_vertical_eddy_viscosity_limits>,
               "GLOBAL VERTICAL EDDY VISCOSITY LIMITS", "Error reading global vertical eddy viscosity limits on line",
               area("Global vertical eddy viscosity limits in metric units = ")),
      real_key({"GLOBALVERTICALSCALARDIFFUSIVITYLIMITS"}, reals<&fvctrl::global_vertical_scalar_diffusivity_limits>,
               "GLOBAL VERTICAL SCALAR DIFFUSIVITY LIMITS",
               "Error reading global vertical scalar diffusivity limits on line"),
      special_key({"VERTICALMIXINGPARAMETERS"}, vertical_mixing_parameters),
      real_key({"GLOBALBOTTOMROUGHNESS"}, reals<&fvctrl::global_bottom_roughness>, "GLOBAL BOTTOM ROUGHNESS",
               "Error reading global bottom roughness on line",
               in_metric(units::length, "Global bottom roughness in metric units = ")
                   .only_if([](const fvctrl& c) { return c.bot_drag_mod == 2; })),  // a roughness height
      special_key({"GLOBALHORIZONTALEDDYVISCOSITY"}, horizontal_eddy_viscosity),
      real_key({"GLOBALHORIZONTALEDDYVISCOSITYLIMITS"}, reals<&fvctrl::global_horizontal_eddy_viscosity_limits>,
               "GLOBAL HORIZONTAL EDDY VISCOSITY LIMITS",
               "Error reading global horizontal eddy viscosity limits on line",
               area("Global horizontal eddy viscosity limits in metric units = ")),
      special_key({"GLOBALHORIZONTALSCALARDIFFUSIVITY"}, horizontal_scalar_diffusivity),
      real_key({"GLOBALHORIZONTALSCALARDIFFUSIVITYLIMITS"}, reals<&fvctrl::global_horizontal_scalar_diffusivity_limits>,
               "GLOBAL HORIZONTAL SCALAR DIFFUSIVITY LIMITS",
               "Error reading global horizontal diffusivity limits on line",
               area("Global horizontal scalar diffusivity limits in metric units = ")),
      real_key({"DIFFUSIVITYLIMITERDT"}, reals<&fvctrl::diffusivity_limiter_dt>, "DIFFUSIVITY LIMITER DT",
               "Error reading diffusivity limiter timestep on line"),
      real_key({"AUTOWEIRPARAMETERS"}, reals<&fvctrl::autoweir_par>, "AUTOWEIR PARAMETERS",
               "Error reading autoweir parameters on line", real_opts{}.as_vector()),
      real_key({"CULVERTPARAMETERS"}, reals<&fvctrl::culvert_par>, "CULVERT PARAMETERS",
               "Error reading culvert parameters on line",
               real_opts{}.as_vector().then(raise_culvert_floors)),

      // Waves.
      real_key({"WAVEPARAMETERS", "WAVEPARAMS"},
               [](fvctrl& c) { return std::vector<float*>{&c.wave_par.hs_depth_ratio, &c.wave_par.hmin}; },
               "WAVE PARAMETERS", "Error reading wave parameters on line", real_opts{}.as_vector()),
      real_key({"SURFZONEUNDERTOWFACTOR"}, [](fvctrl& c) { return std::vector<float*>{&c.wave_par.undertow_factor}; },
               "SURFZONE UNDERTOW FACTOR", "Error reading wave parameters on line"),
      special_key({"STOKESTRANSPORTFACTOR", "STOKESDRIFTFACTOR"}, stokes_factors),
      special_key({"WAVESTRESSSCHEME"}, wave_stress_scheme),
      special_key({"EXTERNALTURBULENCEMODELDIRECTORY", "EXTERNALTURBULENCEMODELDIR"}, external_turbulence_model_dir),
  };
  // The table has static storage, so the reference stays valid after the call and callers share
  // one table.
  return t;
}

}  // namespace fvctrl_reader
