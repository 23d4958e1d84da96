// GIS and water-quality keys: the GIS format and projections, the empty GIS templates, the
// water-quality model with its folder, control file and update interval, and the switches that
// disable the water-quality model and the plot-control output.
//
// Pass 1 already sets the water-quality model code to 2 when any WATER QUALITY MODEL line is
// present, so a WQ CONTROL FILE or WQ UPDATE DT line before the model line is taken as for the
// water-quality library; EXTERNAL sets the code to 1 only when its line is reached.
#include "control/fvctrl_blocks.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

/// Length of a projection text.
constexpr size_t projection_len = 1000;

/// One word of the value in free format, upper-cased; false after reporting msg.
bool read_word_upper(reader& r, std::string& word, std::string_view msg) {
  const std::optional<std::string> w = read_word(r, r.value);
  if (!w) {
    r.error_on_line(msg);
    return false;
  }
  word = gen_string::upper_s(*w);
  return true;
}

void gis_format(reader& r) {
  r.ctrl.use_gis = true;
  std::string w;
  if (!read_word_upper(r, w, "Error reading gis format on line")) return;
  if (w == "SHP") {
    r.ctrl.gisf = 2;
  } else if (w == "MIF") {
    r.ctrl.gisf = 1;
  } else {
    r.error_on_line("Unexpected GIS Format on line");
    return;
  }
  r.echo("GIS FORMAT", w);
}

// The whole value is the projection text.
void projection(reader& r, std::string fvctrl::*field, std::string_view label) {
  r.ctrl.*field = gen_string::fit(r.value, projection_len);
  r.ctrl.use_gis = true;
  r.echo(label, gen_string::strtrim(r.ctrl.*field));
}

void gis_projection_check(reader& r) {
  r.ctrl.use_gis = true;
  std::string w;
  if (!read_word_upper(r, w, "Error reading GIS Projection Check on line")) return;
  if (w == "ERROR") {
    r.ctrl.gis_projection_check = true;
  } else if (w == "WARNING") {
    r.ctrl.gis_projection_check = false;
  } else {
    r.error_on_line("Unexpected GIS Projection Check input on line");
    return;
  }
  r.echo("GIS PROJECTION CHECK", w);
}

void water_quality_control_file(reader& r) {
  if (r.ctrl.water_quality_model != 2) {
    r.error_on_line(
        "Water quality control file specified for water quality model other than == RAVLEN on line");
    return;
  }
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  r.ctrl.water_quality_control_file = *f;
  r.echo("RAVLEN WATER QUALITY CONTROL FILE", *f);
}

// The interval is stored in every case; the model's own control file may replace it later.
void water_quality_update_dt(reader& r) {
  if (!read_value(r, r.ctrl.water_quality_update_dt, "Error reading wq update timestep on line")) return;
  const std::string_view note =
      r.ctrl.water_quality_model > 0
          ? " (WILL BE OVERWITTEN IF WQ DT IS SPECIFIED IN RAVLEN WQ MODULE CONTROL FILE)"
          : " (IGNORED: NO WQ MODEL HAS BEEN SPECIFIED)";
  r.echo("WQ UPDATE DT", real_text(r.ctrl.water_quality_update_dt) + std::string(note));
}

void disable_vpc_output(reader& r) {
  const int v =
      read_switch(r, flag<&fvctrl::disable_vpc_output>, "", "Error reading disable VPC Output flag on line");
  if (v == 1) r.echo("DISABLE VPC OUTPUT", ".TRUE.");
  if (v == 0) r.echo("DISABLE VPC OUTOUT", ".FALSE.");
}

}  // namespace

// The folder is taken as written; pass 1 reads it too, and there it also asks for GIS support
// and notes that the run may be one that only writes the templates.
void write_empty_gis_files(reader& r) {
  r.p1.use_gis = true;
  r.p1.empty_gis_only = true;
  std::string w;
  if (!r.read({w})) {
    r.error_on_line("Error reading Write Empty Files on line");
    return;
  }
  w = gen_string::trim_right(w);
  if (w.size() > fvctrl_type::file_len) {
    r.error_on_line("File name longer than 200 characters (" + w + ") on line");
    return;
  }
  r.ctrl.write_empty_gis_files = w;
  r.echo("WRITE EMPTY GIS FILES", w);
}

const key_table& gis_keys() {
  static const key_table t = {
      special_key({"GISFORMAT"}, gis_format),
      special_key({"MIPROJECTION"},
                  [](reader& r) { projection(r, &fvctrl::mi_projection, "MI PROJECTION"); }),
      special_key({"SHPPROJECTION"},
                  [](reader& r) { projection(r, &fvctrl::shp_projection, "SHP PROJECTION"); }),
      special_key({"GISPROJECTIONCHECK"}, gis_projection_check),
      special_key({"WRITEEMPTYGISFILES"}, write_empty_gis_files),
      name_key(
          {"WATERQUALITYMODEL"}, integer<&fvctrl::water_quality_model>,
          "Unrecognised water quality model on line",
          {{"EXTERNAL", 1, "WATER QUALITY MODEL", ""}, {"RAVLEN", 2, "WATER QUALITY MODEL", "RAVLEN WQ"}},
          [](reader& r, int32_t code) {
            r.ctrl.incl_scalars = true;
            if (code == 2) r.ctrl.incl_wq = true;
          }),
      path_key({"WATERQUALITYMODELDIRECTORY", "WATERQUALITYMODELDIR", "EXTERNALWATERQUALITYMODELDIRECTORY",
                "EXTERNALWATERQUALITYMODELDIR"},
               &fvctrl::water_quality_model_dir, "WATER QUALITY MODEL DIR"),
      special_key({"WATERQUALITYCONTROLFILE", "WQCONTROLFILE"}, water_quality_control_file),
      special_key({"WATERQUALITYUPDATEDT", "WQUPDATEDT"}, water_quality_update_dt),
      switch_key({"DISABLEWATERQUALITYMODEL"}, flag<&fvctrl::disable_water_quality_model>,
                 "DISABLE WATER QUALITY MODEL", "Error reading disable water quality model flag on line"),
      special_key({"DISABLEVPCOUTPUT"}, disable_vpc_output),
  };
  return t;
}

}  // namespace fvctrl_reader
