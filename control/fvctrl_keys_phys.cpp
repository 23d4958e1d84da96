// Physical-constant, scheme and depth keys: constants and reference values, reconstruction
// order, limiters and relaxation factors, the CFL limiter, and the depth thresholds.
#include "control/fvctrl_reader.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

/// Smallest dry depth: 100 times the single-precision machine epsilon (2^-23) [m].
constexpr float hdry_floor = 1.1920929e-5f;
constexpr float pa_per_hpa = 100.0f;

// The field holds pascals while the key is given in hectopascals, so the present value is divided
// by 100 before the read and the result multiplied by 100 after it. An entry of 1013.25 is stored
// as 101325. A failed read returns before the field is touched, so the earlier pressure stays.
void reference_mslp(reader& r) {
  float hpa = r.ctrl.mslpa / pa_per_hpa;
  if (!r.read({hpa})) {
    r.error_on_line("Error reading reference mslp on line");
    return;
  }
  float& p = r.ctrl.mslpa;
  p = hpa * pa_per_hpa;
  r.echo("REFERENCE MSLP", real_text(p / pa_per_hpa));
  // Conversion comes after the echo, so the echo repeats the figure in the user's own units and
  // the second log line gives the metric one. The other keys of this file that convert by hand
  // keep the same order.
  if (r.ctrl.is_imperial) {
    to_metric(p, units::pressure);
    log_metric("Reference mean sea level pressure in metric units = ", {p});
  }
}

// Reads the horizontal order into element 0 and the vertical order into element 1, each through a
// local copy, so a failed read leaves its own element as it was. For "2, 1" the first read gives 2
// and the second, from the text after the comma, gives 1.
void spatial_order(reader& r) {
  std::array<int32_t, 2>& o = r.ctrl.spat_order;
  int32_t h = o[0];
  if (!r.read({h})) {
    r.error_on_line("Error reading spatial order on line");
    return;
  }
  // Stored before the vertical order is read: if that second read fails, the new horizontal order
  // stays beside the old vertical one.
  o[0] = h;
  // An order other than 1 or 2 is already stored when it is reported, and no return follows, so
  // the vertical order on the same line is still read and checked.
  if (h != 1 && h != 2) r.error_on_line("Unexpected spatial order for horizontal reconstruction on line");
  // The vertical order is the first number after the first comma; without a comma the
  // horizontal order stands for both.
  int32_t v = o[1];
  if (!r.read_from(after_first_comma(r.value), {v})) {
    r.error_on_line("Error reading spatial order on line");
    return;
  }
  o[1] = v;
  if (v != 1 && v != 2) r.error_on_line("Unexpected spatial order for vertical reconstruction on line");
  r.echo("SPATIAL ORDER", gen_string::int2str_s(o[0]) + ", " + gen_string::int2str_s(o[1]));
}

// HORIZONTAL ALPHAR (elements 1 to 3) and VERTICAL ALPHAR (5 and 6): each element from the text
// after one more comma; a value with fewer commas repeats its last number.  Only the first read
// is reported.
void alphar(reader& r, size_t first, size_t n, std::string_view label, std::string_view msg) {
  // The caller picks the slice: first 0 with n 3 fills indices 0 to 2, first 4 with n 2 fills
  // indices 4 and 5. Index 3 belongs to neither key and is left alone.
  std::array<float, 6>& a = r.ctrl.alphar;
  float x = a[first];
  if (!r.read({x})) {
    r.error_on_line(msg);
    return;
  }
  a[first] = x;
  std::string text = r.value;
  std::vector<float> shown = {x};
  // Each pass cuts one more leading item from the text. For the horizontal key, "0.5, 0.6" gives
  // 0.5 at index 0 and 0.6 at index 1; no comma is then left, so index 2 is read from the same
  // text and becomes 0.6 too.
  for (size_t i = 1; i < n; ++i) {
    text = after_first_comma(text);
    // Reloaded with this element's own present value, so the number read for the previous element
    // is not carried over as the starting value.
    x = a[first + i];
    if (r.read_from(text, {x})) a[first + i] = x;
    // Takes the stored element rather than x, so the echo shows the earlier value wherever a later
    // read failed.
    shown.push_back(a[first + i]);
  }
  r.echo(label, reals_text(shown, layout::joined));
}

// The first timestep is required and the second optional. The text is split at its commas before
// reading, so each number is read from its own piece; for "1.0, 0.5" the pieces give 1.0 and 0.5.
// Anything after a second comma ends up in rest2 and is not used.
void cfl_limiter_dt(reader& r) {
  std::array<float, 2>& d = r.ctrl.cfl_limiter_dt;
  std::string part, rest;
  gen_string::parse(r.value, ",", part, rest);
  float x = d[0];
  if (!r.read_from(part, {x})) {
    r.error_on_line("Error reading cfl limiter timestep on line");
    return;
  }
  d[0] = x;
  std::string part2, rest2;
  gen_string::parse(rest, ",", part2, rest2);
  x = d[1];
  // A second value that cannot be read is not an error: element 1 keeps what it had, and the echo
  // shows the first value alone.
  if (r.read_from(part2, {x})) {
    d[1] = x;
    r.echo("CFL LIMITER DT", reals_text({d[0], d[1]}, layout::joined));
  } else {
    r.echo("CFL LIMITER DT", real_text(d[0]));
  }
}

// The dry depth comes first and the wet depth second under all three spellings of the key, also
// those that say WET/DRY. Both numbers are read into a copy, so a failed read changes neither
// field.
void wet_dry_depths(reader& r) {
  std::array<float, 2> v = {r.ctrl.hdry, r.ctrl.hwet};
  if (!r.read({std::span<float>(v)})) {
    r.error_on_line("Error reading cell dry/wet depths on line");
    return;
  }
  float& hdry = r.ctrl.hdry;
  float& hwet = r.ctrl.hwet;
  hdry = v[0];
  hwet = v[1];
  // These checks look at the depths as entered and must stay ahead of the adjustments below, which
  // would hide what they report. An entry of "0, 0" raises both this warning and the next one.
  if (hdry <= 0.0f) fverror_mod::fvwarn("Dry depth will never make dry cells");
  if (!(hdry < hwet)) fverror_mod::fvwarn("Wet depth is less than dry depth. Momentum will never be switched off");
  if (hdry > 0.0f && hdry < hdry_floor) {
    // A positive depth below the floor (the documented default 1e-5 among them) would otherwise
    // be changed without a word.
    fverror_mod::fvwarn("Dry depth " + gen_string::strtrim(fortran_io::edit_es(hdry, 10, 3)) +
                        " of CELL WET/DRY DEPTHS is below the least dry depth the model resolves; " +
                        gen_string::strtrim(fortran_io::edit_es(hdry_floor, 10, 3)) + " is used");
  }
  // Written as a comparison so that a NaN dry depth, for which the test is false, also ends at the
  // floor.
  hdry = hdry > hdry_floor ? hdry : hdry_floor;
  // Has to follow the floor, because raising the dry depth can lift it above the wet one. With "0,
  // 0" the dry depth becomes 1.1920929e-5 and the wet depth is raised to the same number, which
  // keeps hwet from lying below hdry.
  hwet = std::max(hwet, hdry);
  r.echo("CELL DRY/WET DEPTHS", reals_text({hdry, hwet}, layout::joined));
  if (r.ctrl.is_imperial) {
    to_metric(hdry, units::length);
    to_metric(hwet, units::length);
    log_metric("Cell dry/wet depths in metric units = ", {hdry, hwet});
  }
}

void cell_3d_depth(reader& r) {
  float x = r.ctrl.h3d;
  const bool ok = r.read({x});
  if (ok) r.ctrl.h3d = x;
  // Tests the field and not the number just read, and runs before the error return, so after a
  // failed read it judges the depth already held. Zero is warned about as well as negative depths.
  if (r.ctrl.h3d <= 0.0f) fverror_mod::fvwarn("Cell 3D Depth is below zero. It will not have any effect");
  if (!ok) {
    r.error_on_line("Error reading cell 3D depth on line");
    return;
  }
  r.echo("CELL 3D DEPTH", real_text(r.ctrl.h3d));
  if (r.ctrl.is_imperial) {
    to_metric(r.ctrl.h3d, units::length);
    log_metric("Cell 3d depth in metric units = ", {r.ctrl.h3d});
  }
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference handed
// out stays valid.
const key_table& phys_keys() {
  // Spellings are listed without blanks, as keys are compared that way; the label that follows is
  // the text for the echo. G converts with the length unit because seconds are the same in both
  // systems. The two gradient limiters share one array, horizontal in element 0 and vertical in
  // element 1, and their numbers are separate lists: 2 is MLG in the first and MC in the second.
  static const key_table t = {
      real_key({"G"}, reals<&fvctrl::g>, "G", "Error reading g on line",
               in_metric(units::length, "G in metric units = ")),
      real_key({"LATITUDE"}, reals<&fvctrl::lat>, "LATITUDE", "Error reading latitude on line"),
      real_key({"THETA_MOMENTUM"}, reals<&fvctrl::theta_m>, "THETA_MOMENTUM", "Error reading theta_momentum on line"),
      real_key({"ALPHA_BAROCLINIC"}, reals<&fvctrl::alpha_bar>, "ALPHA_BAROCLINIC",
               "Error reading alpha_baroclinic on line"),
      real_key({"THETA_BAROCLINIC"}, reals<&fvctrl::theta_bar>, "THETA_BAROCLINIC",
               "Error reading theta_baroclinic on line"),
      real_key({"REFERENCEWATERLEVEL"}, reals<&fvctrl::wl0>, "REFERENCE WATER LEVEL",
               "Error reading reference water level on line",
               in_metric(units::length, "Reference water level in metric units = ")),
      real_key({"REFERENCESALINITY"}, reals<&fvctrl::sal0>, "REFERENCE SALINITY",
               "Error reading reference salinity on line"),
      real_key({"REFERENCETEMPERATURE"}, reals<&fvctrl::temp0>, "REFERENCE TEMPERATURE",
               "Error reading reference temperature on line"),
      real_key({"REFERENCEDENSITY"}, reals<&fvctrl::rho0>, "REFERENCE DENSITY", "Error reading reference density on line",
               in_metric(units::density, "Reference water density in metric units = ")),
      real_key({"DENSITYAIR"}, reals<&fvctrl::rhoa>, "DENSITY AIR", "Error reading density air on line",
               in_metric(units::density, "Reference air density in metric units = ")),
      special_key({"REFERENCEMSLP"}, reference_mslp),
      special_key({"SPATIALORDER"}, spatial_order),
      name_key({"HORIZONTALGRADIENTLIMITER"}, [](fvctrl& c) -> int32_t& { return c.limiter[0]; },
               "Unexpected limiter on line",
               {{"LCD", 1, "HORIZONTALGRADIENTLIMITER", ""}, {"MLG", 2, "HORIZONTALGRADIENTLIMITER", ""}}),
      name_key({"VERTICALGRADIENTLIMITER"}, [](fvctrl& c) -> int32_t& { return c.limiter[1]; },
               "Unexpected limiter on line",
               {{"MINMOD", 1, "VERTICALGRADIENTLIMITER", ""},
                {"MC", 2, "VERTICALGRADIENTLIMITER", ""},
                {"SUPERBEE", 3, "VERTICAALGRADIENTLIMITER", ""}}),
      special_key({"HORIZONTALALPHAR"},
                  [](reader& r) { alphar(r, 0, 3, "HORIZONTAL ALPHAR", "Error reading horizontal alphaR on line"); }),
      special_key({"VERTICALALPHAR"},
                  [](reader& r) { alphar(r, 4, 2, "VERTICAL ALPHAR", "Error reading vertical alphaR on line"); }),
      real_key({"CFL_DXMIN"}, reals<&fvctrl::cfl_dx_min>, "CFL_DX MIN", "Error reading CFL_dx min on line"),
      special_key({"CFLLIMITERDT"}, cfl_limiter_dt),
      special_key({"CELLWET/DRYDEPTH", "CELLDRY/WETDEPTHS", "CELLWET/DRYDEPTHS"}, wet_dry_depths),
      special_key({"CELL3DDEPTH"}, cell_3d_depth),
      real_key({"CELLWQDEPTH", "CELLWATERQUALITYDEPTH"}, reals<&fvctrl::hwq>, "CELL WQ DEPTH",
               "Error reading cell WQ depth on line"),
      real_key({"TRANSPORTMODEDEPTH"}, reals<&fvctrl::h_transp>, "TRANSPORT MODE DEPTH",
               "Error reading transport mode depth on line",
               in_metric(units::length, "Transport mode depth in metric units = ")),
      real_key({"DISPLAYDEPTH"}, reals<&fvctrl::h_dsp>, "DISPLAY DEPTH", "Error reading display depth on line",
               in_metric(units::length, "Display depth = ")),
  };
  return t;
}

}  // namespace fvctrl_reader
