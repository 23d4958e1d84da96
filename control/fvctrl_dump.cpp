// A text image of the run configuration, one "field = value" line per field in declared order,
// so that a whole configuration can be compared against an expected text.
//
// Values: logicals ".TRUE."/".FALSE.", numbers in their shortest exact decimal form, texts in
// double quotes; arrays as comma-separated lists with runs of equal values written n*v; lists of
// records element by element ("boundary(1)%id = ...").
#include <charconv>
#include <cmath>
#include <type_traits>

#include "control/fvctrl_mod.hpp"

namespace fvctrl_mod {

namespace {

using namespace fvctrl_type;

// Compile-time test that picks std::array out of the other class types. The general case answers
// false; the partial specialization below answers true for an array of whatever element type and
// length.
template <typename T>
struct is_std_array : std::false_type {};
template <typename T, size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <typename T>
std::string number(T v) {
  // std::to_chars may spell a NaN with a sign or other detail that depends on its bits and on the
  // library. One fixed word makes NaNs compare equal as text. Integers have no NaN, so the test is
  // compiled for real types only.
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(v)) return "NaN";
  }
  // The shortest form of a double takes at most 24 characters and a 64-bit integer at most 20, so
  // 64 always hold the result and the error code in res needs no check.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the string must be cut at res.ptr and cannot be built
  // from buf alone.
  return std::string(buf, res.ptr);
}

// The visitor handed to the visit_fields overloads. Each overload calls the dumper once per field
// with a name and a value; for a record the dumper calls visit_fields again, so the two recurse
// down to plain values. The state between calls is out, which only grows, and prefix_, the path of
// the record being walked. The order of the lines is therefore the order of the calls in the field
// lists.
class dumper {
 public:
  std::string out;

  // Chooses the layout from the field's type at compile time: a record is walked field by field, a
  // list of records element by element, a list of plain values goes on one line, and what remains
  // is a single value. Only the matching branch is compiled, so list functions are never required
  // of a plain number.
  template <typename T>
  void operator()(std::string_view name, const T& v) {
    const std::string full = prefix_ + std::string(name);
    if constexpr (is_record<T>()) {
      nested(full, v);
    } else if constexpr (is_std_array<T>::value) {
      if constexpr (is_record<typename T::value_type>()) {
        // A std::array counts from 0 but its elements are named from 1, so v[0] appears as "(1)".
        for (size_t i = 0; i < v.size(); ++i) nested(full + "(" + std::to_string(i + 1) + ")", v[i]);
      } else {
        // A list of plain values stays on one line whatever its length; only runs of equal
        // neighbours shorten it.
        line(full, list(v.begin(), v.end()));
      }
    } else if constexpr (is_farray<T>()) {
      // Allocation is tested before the size, the bounds or the elements are used. It also keeps
      // two states apart in the text: a list never allocated reads "unallocated", an allocated one
      // without elements reads "0 elements".
      if (!v.allocated()) {
        line(full, "unallocated");
      } else if constexpr (is_record<std::remove_cvref_t<decltype(*v.begin())>>()) {
        // The count gets a line of its own before the elements, so an allocated but empty list of
        // records still leaves a trace. The elements are then named by the list's own bounds, not
        // from 1 as for std::array: bounds 0 to 2 give "(0)", "(1)" and "(2)".
        line(full, std::to_string(v.size()) + " elements");
        for (int64_t i = v.lbound(); i <= v.ubound(); ++i) nested(full + "(" + std::to_string(i) + ")", v(i));
      } else {
        // list() returns an empty text for an empty range, which would leave nothing after the
        // equals sign, so the empty case is worded here.
        line(full, v.size() == 0 ? std::string("0 elements") : list(v.begin(), v.end()));
      }
    } else {
      line(full, scalar(v));
    }
  }

 private:
  // Path put before every field name. It is empty at the top level and otherwise ends in "%", so a
  // name can be appended directly.
  std::string prefix_;

  // std::string, std::array and farray are classes too and must be excluded, or they would be
  // walked as records. Every other class type counts as a record and needs a visit_fields
  // overload; a field of a class without one does not compile.
  template <typename T>
  static constexpr bool is_record() {
    return std::is_class_v<T> && !std::is_same_v<T, std::string> && !is_std_array<T>::value && !is_farray<T>();
  }
  template <typename T>
  static constexpr bool is_farray() {
    // An farray is recognised by its shape, not its name: a type with both allocated() and
    // lbound() counts as one. A record given members with these two names would be printed as a
    // list.
    return requires(const T& a) {
      a.allocated();
      a.lbound();
    };
  }

  // Walks a record under its own path. The name passed in already holds the path of the parents,
  // so prefix_ is replaced, not extended. For the field trace it becomes "trace%" and the record's
  // id is written as "trace%id".
  template <typename T>
  void nested(const std::string& name, const T& rec) {
    const std::string saved = prefix_;
    prefix_ = name + "%";
    // The overloads stand further down and are found when the template is instantiated, through
    // the namespace of the dumper argument. That is why they must stay in the same namespace as
    // dumper, even for records declared in other namespaces.
    visit_fields(*this, rec);
    // Without the restore, the parent's remaining fields would be written under the child's path.
    prefix_ = saved;
  }

  void line(const std::string& name, const std::string& value) { out += name + " = " + value + "\n"; }

  // Text of a single value. Only a real bool gives the logical words; a flag kept as an integer
  // goes to number() and prints as a number. The bool test has to come first because std::to_chars
  // does not accept bool.
  template <typename T>
  static std::string scalar(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      return v ? ".TRUE." : ".FALSE.";
    } else if constexpr (std::is_same_v<T, std::string>) {
      return "\"" + v + "\"";
    } else {
      return number(v);
    }
  }

  // Folds neighbours that are equal into one item: 0, 0, 0, 1.5, 2, 2 becomes "3*0, 1.5, 2*2".
  // Values that repeat further apart are not joined, so 1, 2, 1 stays as it is and the order can
  // be read back from the text.
  template <typename It>
  static std::string list(It b, It e) {
    std::string s;
    while (b != e) {
      It run = b;
      size_t n = 0;
      // The scan starts at b itself, so n reaches at least 1 only if same() finds a value equal to
      // itself. The outer loop relies on this to move on: with n at 0, b would never advance.
      while (run != e && same(*run, *b)) {
        ++run;
        ++n;
      }
      // An empty s marks the first item. This holds because no item is empty: even an empty text
      // is written with its two quotes.
      if (!s.empty()) s += ", ";
      s += (n > 1 ? std::to_string(n) + "*" : std::string()) + scalar(*b);
      b = run;
    }
    return s;
  }

  template <typename T>
  static bool same(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>) {
      // NaN is not equal to itself under ==. Without this case a NaN would never match its own
      // position and list() would loop forever; with it, a run of three NaNs prints as "3*NaN".
      if (std::isnan(a) && std::isnan(b)) return true;
    }
    return a == b;
  }
};

// Field lists, in declared order -----------------------------------------------------------------

template <typename V>
void visit_fields(V& v, const wave_param_type::wave_param& w) {
  // In this and the following lists the text is typed by hand beside the member, and nothing
  // checks that the two agree. A field left out compiles and is simply absent from the image,
  // while a renamed or moved entry changes the text that expected images are compared with.
  v("hs_depth_ratio", w.hs_depth_ratio);
  v("hmin", w.hmin);
  v("undertow_factor", w.undertow_factor);
  v("stokes_factor", w.stokes_factor);
  v("depth_correction", w.depth_correction);
  v("stress_scheme", w.stress_scheme);
}

template <typename V>
void visit_fields(V& v, const boundary& b) {
  v("id", b.id);
  v("layer", b.layer);
  v("type", b.type);
  v("sub_type", b.sub_type);
  v("file", b.file);
  v("bc_header", b.bc_header);
  v("vertical_distribution_file", b.vertical_distribution_file);
  v("vertical_coordinate_type", b.vertical_coordinate_type);
  v("polygon_file", b.polygon_file);
  v("includes_mslp", b.includes_mslp);
  v("bc_update_dt", b.bc_update_dt);
  v("parameters", b.parameters);
  v("coordinates", b.coordinates);
  v("bc_reference_time", b.bc_reference_time);
  v("bc_time_units", b.bc_time_units);
  v("bc_offset", b.bc_offset);
  v("bc_scale", b.bc_scale);
  v("bc_default", b.bc_default);
  v("bc_nodestrings", b.bc_nodestrings);
  v("bedload_transport", b.bedload_transport);
  v("include_relaxation", b.include_relaxation);
  v("bc_flag", b.bc_flag);
  v("relaxation_timestep_file", b.relaxation_timestep_file);
}

template <typename V>
void visit_fields(V& v, const control_spec& c) {
  v("kind", c.kind);
  v("sub_type", c.sub_type);
  v("control_parameter", c.control_parameter);
  v("control_header", c.control_header);
  v("control_file", c.control_file);
  v("sample_file", c.sample_file);
  v("target_file", c.target_file);
  v("sample_vertical_coordinate_type", c.sample_vertical_coordinate_type);
  v("sample_vertical_limits", c.sample_vertical_limits);
  v("control_update_dt", c.control_update_dt);
  v("start_control_state", c.start_control_state);
  v("sample_parameter", c.sample_parameter);
  v("sample_nodestring", c.sample_nodestring);
  v("sample_point", c.sample_point);
  v("sample_dt", c.sample_dt);
  v("max_opening_increment", c.max_opening_increment);
  v("trigger_value", c.trigger_value);
  v("trigger_reset", c.trigger_reset);
  v("trigger_reset_given", c.trigger_reset_given);
  v("response_given", c.response_given);
  v("response_parameters", c.response_parameters);
}

// Fields of one structure record, which may hold further records; these come out in place, under a
// longer path.
template <typename V>
void visit_fields(V& v, const structur& s) {
  v("update_dt", s.update_dt);
  v("name", s.name);
  v("nlswe_limit", s.nlswe_limit);
  v("culvert_id", s.culvert_id);
  v("location_type", s.location_type);
  v("nodestring_ids", s.nodestring_ids);
  v("zone_ids", s.zone_ids);
  v("flux_sub_type", s.flux_sub_type);
  v("bedload_transport", s.bedload_transport);
  v("bed_adjust", s.bed_adjust);
  v("flux_function", s.flux_function);
  v("scalar_function", s.scalar_function);
  v("scalar_sub_type", s.scalar_sub_type);
  v("max_open_width", s.max_open_width);
  v("scal_fact", s.scal_fact);
  v("min_conc", s.min_conc);
  v("max_conc", s.max_conc);
  v("zone_orientation", s.zone_orientation);
  v("flux_file", s.flux_file);
  v("scalar_file", s.scalar_file);
  v("width_file", s.width_file);
  v("blockage_file", s.blockage_file);
  v("energy_loss_function", s.energy_loss_function);
  v("energy_loss_file", s.energy_loss_file);
  v("culvert_file", s.culvert_file);
  v("polygon_file", s.polygon_file);
  v("volume_limit_file", s.volume_limit_file);
  v("bathy_database", s.bathy_database);
  v("vertical_distribution_file_a", s.vertical_distribution_file_a);
  v("vertical_distribution_file_b", s.vertical_distribution_file_b);
  v("vertical_coordinate_type", s.vertical_coordinate_type);
  v("form_loss_coefficient", s.form_loss_coefficient);
  v("properties", s.properties);
  // The count is written as a plain field. The dumper goes by the extent of controls itself and
  // does not consult ncontrol, so a mismatch between the two stays visible.
  v("ncontrol", s.ncontrol);
  v("controls", s.controls);
  v("external_loop_update", s.external_loop_update);
}

template <typename V>
void visit_fields(V& v, const output& o) {
  v("type", o.type);
  v("file", o.file);
  v("output_curtain_file", o.output_curtain_file);
  v("curtain_id", o.curtain_id);
  // As with ncontrol, this number does not limit how much of the lists after it is written.
  v("nparam", o.nparam);
  v("output_parameters", o.output_parameters);
  v("output_statistics", o.output_statistics);
  v("start_output", o.start_output);
  v("final_output", o.final_output);
  v("output_interval", o.output_interval);
  v("output_statistics_dt", o.output_statistics_dt);
  v("vertical_averaging", o.vertical_averaging);
  v("vertical_averaging_limits", o.vertical_averaging_limits);
  v("output_compression", o.output_compression);
  v("exact_timestep", o.exact_timestep);
  v("imperial_units", o.imperial_units);
  v("suffix", o.suffix);
  v("output_points_files", o.output_points_files);
}

template <typename V>
void visit_fields(V& v, const material& m) {
  v("id", m.id);
  v("material_group", m.material_group);
  v("inactive", m.inactive);
  v("spatial_reconstruction", m.spatial_reconstruction);
  v("bottom_roughness", m.bottom_roughness);
  v("surface_roughness", m.surface_roughness);
  v("horizontal_eddy_viscosity", m.horizontal_eddy_viscosity);
  v("horizontal_eddy_viscosity_limits", m.horizontal_eddy_viscosity_limits);
  v("horizontal_scalar_diffusivity", m.horizontal_scalar_diffusivity);
  v("horizontal_scalar_diffusivity_limits", m.horizontal_scalar_diffusivity_limits);
  v("vertical_eddy_viscosity_limits", m.vertical_eddy_viscosity_limits);
  v("vertical_scalar_diffusivity_limits", m.vertical_scalar_diffusivity_limits);
  v("bed_elevation_limits", m.bed_elevation_limits);
  v("shortwave_radiation_extinction_coefficients", m.shortwave_radiation_extinction_coefficients);
}

template <typename V>
void visit_fields(V& v, const initcond& i) {
  v("kind", i.kind);
  v("variable", i.variable);
  v("file", i.file);
  v("values", i.values);
}

// Shows the tracer lists as stored, not as typed in a TRACER block. If tracers 2 and 3 of 4 settle
// at 0.5 and the others at 0, the line reads "trace%ws = 0, 2*0.5, 0".
template <typename V>
void visit_fields(V& v, const tracer& t) {
  v("id", t.id);
  v("ws", t.ws);
  // The DECAYRATE line divides its value by 86400 before storing it, so an input of 0.864 appears
  // here as about 1e-05. The settling velocity above is stored undivided.
  v("Kd", t.Kd);
  v("evapo_concentrate", t.evapo_concentrate);
  // Switching WATERAGE on for a tracer also clears its evapo_concentrate entry, so one input line
  // can change two lines of the image.
  v("water_age", t.water_age);
}

template <typename V>
void visit_fields(V& v, const zfile& z) {
  v("kind", z.kind);
  v("file", z.file);
  v("zb", z.zb);
  v("id", z.id);
}

template <typename V>
void visit_fields(V& v, const nsfile& n) {
  v("file", n.file);
  v("id", n.id);
  v("boundary", n.boundary);
  v("gis", n.gis);
}

// This record's type comes from the grid namespace, yet its overload belongs here with the others
// so that nested() can find it.
template <typename V>
void visit_fields(V& v, const fvgrid_type::fvgridspecs& g) {
  v("file", g.file);
  v("label", g.label);
  v("variables", g.variables);
  v("grid_type", g.grid_type);
  v("nx", g.nx);
  v("ny", g.ny);
  v("vertical_coordinate_type", g.vertical_coordinate_type);
  v("x0", g.x0);
  v("y0", g.y0);
  v("angle", g.angle);
  v("dx", g.dx);
  v("dy", g.dy);
  v("cell_gridmap", g.cell_gridmap);
  v("node_gridmap", g.node_gridmap);
  v("boundary_gridmap", g.boundary_gridmap);
  v("gridmap_compression", g.gridmap_compression);
  v("nodes_to_grid_map", g.nodes_to_grid_map);
}

// The root list, walked with an empty path, so its plain fields appear under their bare names. The
// blank lines between groups are for the reader of the code and leave no mark in the output.
template <typename V>
void visit_fields(V& v, const fvctrl& c) {
  v("run_stem", c.run_stem);
  v("hardware_target", c.hardware_target);
  v("kernel_limits", c.kernel_limits);
  v("is3d", c.is3d);
  v("disable_hydros", c.disable_hydros);
  v("mode_split", c.mode_split);
  v("external_mode_2d", c.external_mode_2d);
  v("transport_mode", c.transport_mode);
  v("restart_mode", c.restart_mode);
  v("baroclinic", c.baroclinic);
  v("spherical", c.spherical);
  v("is_imperial", c.is_imperial);
  v("incl_scalars", c.incl_scalars);
  v("incl_wq", c.incl_wq);
  v("morph_coupled", c.morph_coupled);
  v("hardware_gpu", c.hardware_gpu);
  v("incl_sal", c.incl_sal);
  v("incl_temp", c.incl_temp);
  v("incl_sed", c.incl_sed);
  v("ntrace", c.ntrace);
  v("nsed", c.nsed);
  v("sediment_control_file", c.sediment_control_file);
  v("particle_tracking_control_file", c.particle_tracking_control_file);
  v("particle_tracking", c.particle_tracking);

  // tform is written like any other field and is not applied to the times: the dumper has no date
  // layout, so a time held as a number prints as that number under every format.
  v("tform", c.tform);
  v("text_list", c.text_list);
  v("tzero", c.tzero);
  v("t", c.t);
  v("end_time", c.end_time);
  v("tvar", c.tvar);
  v("timestep", c.timestep);
  v("timestep_limits", c.timestep_limits);
  v("cfl", c.cfl);
  v("turbulence_update_dt", c.turbulence_update_dt);
  v("water_quality_update_dt", c.water_quality_update_dt);
  v("atmospheric_update_dt", c.atmospheric_update_dt);
  v("display_dt", c.display_dt);
  v("write_restart_dt", c.write_restart_dt);
  v("restart_overwrite", c.restart_overwrite);
  v("use_restart_file_time", c.use_restart_file_time);
  v("use_stability_limits", c.use_stability_limits);
  v("stability_limits", c.stability_limits);

  v("g", c.g);
  v("kappa", c.kappa);
  v("lat", c.lat);
  v("radius", c.radius);
  v("nuw", c.nuw);
  v("prandtl_0", c.prandtl_0);
  v("theta_m", c.theta_m);
  v("alpha_bar", c.alpha_bar);
  v("theta_bar", c.theta_bar);
  v("wl0", c.wl0);
  v("sal0", c.sal0);
  v("temp0", c.temp0);
  // Spare fields are written like the rest, so a value stored in one of them also shows up in a
  // comparison.
  v("spare_real", c.spare_real);
  v("rho0", c.rho0);
  v("rhoa", c.rhoa);
  v("mslpa", c.mslpa);
  v("spat_order", c.spat_order);
  v("t_order", c.t_order);
  v("limiter", c.limiter);
  v("alphar", c.alphar);
  v("cfl_dx_min", c.cfl_dx_min);
  v("cfl_limiter_dt", c.cfl_limiter_dt);
  v("output_cfl_stats", c.output_cfl_stats);
  v("hdry", c.hdry);
  v("hwet", c.hwet);
  v("h3d", c.h3d);
  v("h_transp", c.h_transp);
  v("h_dsp", c.h_dsp);

  v("incl_bed_fric", c.incl_bed_fric);
  v("incl_surf_fric", c.incl_surf_fric);
  v("incl_invisc", c.incl_invisc);
  v("incl_visc", c.incl_visc);
  v("incl_cor", c.incl_cor);
  v("incl_ptrans", c.incl_ptrans);
  v("incl_wind", c.incl_wind);
  v("incl_baroclinic_dp", c.incl_baroclinic_dp);
  v("incl_precip", c.incl_precip);
  v("incl_snow", c.incl_snow);
  v("incl_mslp", c.incl_mslp);
  v("incl_wave", c.incl_wave);
  v("wave_coupled", c.wave_coupled);
  v("incl_wvstr", c.incl_wvstr);
  v("incl_stokes", c.incl_stokes);
  v("incl_heat", c.incl_heat);
  v("incl_ice", c.incl_ice);
  v("incl_surf_temp_relax", c.incl_surf_temp_relax);
  v("incl_uprim_relax", c.incl_uprim_relax);
  v("zero_dry_mass", c.zero_dry_mass);
  v("autoweir", c.autoweir);
  v("bot_drag_mod", c.bot_drag_mod);
  v("mom_mix_mod", c.mom_mix_mod);
  v("scal_mix_mod", c.scal_mix_mod);
  v("vert_mix_mod", c.vert_mix_mod);
  v("eqstate_mod", c.eqstate_mod);
  v("water_quality_model", c.water_quality_model);
  v("spare_option", c.spare_option);

  v("global_bottom_roughness", c.global_bottom_roughness);
  v("global_horizontal_eddy_viscosity", c.global_horizontal_eddy_viscosity);
  v("global_horizontal_eddy_viscosity_limits", c.global_horizontal_eddy_viscosity_limits);
  v("global_horizontal_scalar_diffusivity", c.global_horizontal_scalar_diffusivity);
  v("global_horizontal_scalar_diffusivity_limits", c.global_horizontal_scalar_diffusivity_limits);
  v("diffusivity_limiter_dt", c.diffusivity_limiter_dt);
  v("global_vertical_eddy_viscosity_limits", c.global_vertical_eddy_viscosity_limits);
  v("global_vertical_scalar_diffusivity_limits", c.global_vertical_scalar_diffusivity_limits);
  v("autoweir_par", c.autoweir_par);
  v("culvert_par", c.culvert_par);
  v("wave_par", c.wave_par);
  v("vert_mix_par", c.vert_mix_par);
  v("external_turbulence_model_dir", c.external_turbulence_model_dir);

  v("geometry_2d", c.geometry_2d);
  v("echo_2dm", c.echo_2dm);
  v("use_material_polygons", c.use_material_polygons);
  v("material_polygon_file", c.material_polygon_file);
  v("fixed_grid", c.fixed_grid);
  v("grid_origin", c.grid_origin);
  v("grid_rotation", c.grid_rotation);
  v("cell_size", c.cell_size);
  v("grid_size", c.grid_size);
  v("zfile", c.zfile);
  v("global_bed_elevation_limits", c.global_bed_elevation_limits);
  v("nsfile", c.nsfile);
  v("partition_file", c.partition_file);
  v("vert_mesh_typ", c.vert_mesh_typ);
  v("layer_face_file", c.layer_face_file);
  v("dzmin", c.dzmin);
  v("surface_sigma_layers", c.surface_sigma_layers);
  v("echo_geometry_netcdf", c.echo_geometry_netcdf);
  v("echo_geometry_csv", c.echo_geometry_csv);
  v("spare_flag", c.spare_flag);
  v("structure_logging", c.structure_logging);

  // This count and the similar ones below are printed next to their lists without being used to
  // cut them; elements past the count still appear if the list holds them.
  v("ninitcond", c.ninitcond);
  v("initcond", c.initcond);
  v("nbc", c.nbc);
  // The body lines of a BC block fill one of these records, picked by the block's ibc index.
  // STRUCTURE, OUTPUT, MATERIAL and GRID DEFINITION blocks fill their own lists below in the same
  // way.
  v("boundary", c.boundary);
  v("bc_default_update_dt", c.bc_default_update_dt);
  v("nstruct", c.nstruct);
  v("structur", c.structur);
  v("spare_int", c.spare_int);
  v("spare_text_1", c.spare_text_1);
  v("spare_text_2", c.spare_text_2);
  v("restart_file", c.restart_file);
  v("output_dir", c.output_dir);
  v("output", c.output);
  v("material", c.material);
  // A single record shared by all TRACER blocks, not one per block. It gets no line of its own;
  // only its fields appear, each starting with "trace%".
  v("trace", c.trace);
  v("wave_model", c.wave_model);
  v("grid_specs", c.grid_specs);
  v("inactive_materials", c.inactive_materials);
  v("debug", c.debug);

  v("heat_models", c.heat_models);
  v("atmospheric_stability_model", c.atmospheric_stability_model);
  v("wind_stress_parameters", c.wind_stress_parameters);
  v("wind_cd_hmin", c.wind_cd_hmin);
  v("specific_heat_water", c.specific_heat_water);
  v("specific_heat_air", c.specific_heat_air);
  v("bulk_latent_heat_coefficient", c.bulk_latent_heat_coefficient);
  v("bulk_sensible_heat_coefficient", c.bulk_sensible_heat_coefficient);
  v("bulk_momentum_coefficient", c.bulk_momentum_coefficient);
  v("longwave_radiation_albedo", c.longwave_radiation_albedo);
  v("water_emissivity", c.water_emissivity);
  v("shortwave_radiation_fractions", c.shortwave_radiation_fractions);
  v("shortwave_radiation_extinction_coefficients", c.shortwave_radiation_extinction_coefficients);
  v("shortwave_radiation_sediment_extinction_coefficients", c.shortwave_radiation_sediment_extinction_coefficients);
  v("shortwave_radiation_bed_absorption", c.shortwave_radiation_bed_absorption);
  v("shortwave_radiation_albedo", c.shortwave_radiation_albedo);
  v("heat_relax_dt", c.heat_relax_dt);
  v("vapour_pressure_salinity_params", c.vapour_pressure_salinity_params);
  v("light_fractions_for_ice", c.light_fractions_for_ice);
  v("blue_ice_extinction_coefficients", c.blue_ice_extinction_coefficients);
  v("white_ice_extinction_coefficients", c.white_ice_extinction_coefficients);
  v("snow_extinction_coefficients", c.snow_extinction_coefficients);
  v("blue_ice_conductivity", c.blue_ice_conductivity);
  v("white_ice_conductivity", c.white_ice_conductivity);
  v("water_conductivity", c.water_conductivity);
  v("blue_ice_density", c.blue_ice_density);
  v("white_ice_density", c.white_ice_density);
  v("fusion_latent_heat", c.fusion_latent_heat);
  v("freezing_temperature", c.freezing_temperature);
  v("maximum_snow_density", c.maximum_snow_density);
  v("minimum_snow_density", c.minimum_snow_density);

  v("water_quality_model_dir", c.water_quality_model_dir);
  v("water_quality_control_file", c.water_quality_control_file);
  v("nwq", c.nwq);
  v("disable_water_quality_model", c.disable_water_quality_model);
  v("hwq", c.hwq);
  v("mi_projection", c.mi_projection);
  v("shp_projection", c.shp_projection);
  v("use_gis", c.use_gis);
  v("gisf", c.gisf);
  v("read_gis_mat", c.read_gis_mat);
  v("gis_mat_files", c.gis_mat_files);
  v("read_gis_z_line", c.read_gis_z_line);
  v("spare_gis_flag", c.spare_gis_flag);
  v("read_gis_sa", c.read_gis_sa);
  v("read_gis_zone", c.read_gis_zone);
  v("gis_sa_files", c.gis_sa_files);
  v("gis_zone_files", c.gis_zone_files);
  v("write_empty_gis_only", c.write_empty_gis_only);
  v("write_empty_gis_files", c.write_empty_gis_files);
  v("gis_projection_check", c.gis_projection_check);
  v("read_gis_nodestring", c.read_gis_nodestring);
  v("set_mat", c.set_mat);
  v("set_mat_id", c.set_mat_id);
  v("write_check_files", c.write_check_files);
  v("write_check_files_on", c.write_check_files_on);
  v("vpc_output", c.vpc_output);
  v("disable_vpc_output", c.disable_vpc_output);
  v("snap_tolerance", c.snap_tolerance);
}

}  // namespace

// Returns the whole image as one string, each line ending in a newline, the last one included.
// Every call builds its own dumper, so nothing carries over between dumps, and the configuration
// is only read.
std::string fvctrl_dump(const fvctrl_type::fvctrl& c) {
  dumper d;
  // The root is visited directly and not through the dumper's call operator, which would need a
  // name for it and put that name before every field.
  visit_fields(d, c);
  return d.out;
}

}  // namespace fvctrl_mod
