// The run configuration: every setting of the main control file with its default, and the
// block records (boundaries, structures, outputs, materials, initial conditions, tracers,
// elevation and nodestring inputs) that the reader fills.
//
// The member initialisers are the defaults the reader assigns between its two passes; a few
// defaults depend on the run (the BC update interval, the BC time units, the output units, the
// snap tolerance, ...) and are set by the reader when it sizes the lists.  Texts hold their value
// without trailing blanks; their length limit is noted where the value is cut to it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "control/fvgrid_type.hpp"
#include "foundation/farray.hpp"
#include "foundation/wave_param_type.hpp"

namespace fvctrl_type {

using wave_param_type::filled;

/// The single-precision not-a-number that marks a setting that was not given.
inline const float nan32 = std::bit_cast<float>(0xFFC00000u);
/// Double-precision not-a-number of the same meaning.
inline const double nan64 = std::numeric_limits<double>::quiet_NaN();

/// Length of a file-name text: a longer name is refused, never cut.
constexpr size_t file_len = 200;
/// Length of a control-file line and of its key and value.
constexpr size_t line_len = 1000;

// Block records --------------------------------------------------------------------------

/// One BC block.
struct boundary {
  std::string header_at;                            ///< where the header is: "line 12 of run.fvc"
  std::string id;                                   ///< nodestring, cell, polygon or grid id (30 characters)
  int32_t layer = 1;                                ///< LAYER
  std::string type;                                 ///< header type keyword, upper case (15 characters)
  int32_t sub_type = 1;                             ///< SUB-TYPE
  std::string file;                                 ///< header file name, resolved
  std::array<std::string, 100> bc_header;           ///< BC HEADER column names (80 characters each)
  std::string vertical_distribution_file;           ///< VERTICAL DISTRIBUTION FILE
  int32_t vertical_coordinate_type = 1;             ///< 0 elevation, 1 depth, 2 sigma, 3 height
  std::string polygon_file;                         ///< POLYGON FILE
  bool includes_mslp = true;                        ///< INCLUDES MSLP, ADD MSLP
  float bc_update_dt = 0.0f;                        ///< [s]; default: the run's BC DEFAULT UPDATE DT
  bool bc_update_dt_given = false;                  ///< the block has a BC UPDATE DT line
  std::array<float, 100> parameters{};              ///< element 1: slope of a QN header
  std::array<double, 2> coordinates{};              ///< x, y of a point boundary [m or deg]
  double bc_reference_time = -9.99e99;              ///< [s]; -9.99e99 when not given
  std::string bc_time_units;                        ///< default "ISOTIME" under date times, else "HOURS"
  bool bc_time_units_given = false;                 ///< the block has a BC TIME UNITS line
  std::array<float, 100> bc_offset{};               ///< BC OFFSET per data column
  std::array<float, 100> bc_scale = filled<float, 100>(1.0f);      ///< BC SCALE per data column
  std::array<float, 100> bc_default = filled<float, 100>(nan32);   ///< BC DEFAULT per data column; NaN none
  std::array<std::string, 500> bc_nodestrings;      ///< BC NODESTRINGS (30 characters each)
  bool bedload_transport = false;                   ///< BEDLOAD TRANSPORT
  bool include_relaxation = false;                  ///< INCLUDE RELAXATION
  std::array<bool, 100> bc_flag = filled<bool, 100>(true);         ///< BC FLAG per data column
  std::string relaxation_timestep_file;             ///< RELAXATION TIMESTEP FILE
};

/// One operating rule (CONTROL sub-block) of a structure.
struct control_spec {
  std::string kind = "NONE";                        ///< the CONTROL line, upper case (30 characters)
  int32_t sub_type = 1;                             ///< SUB-TYPE
  std::string control_parameter;                    ///< CONTROL PARAMETER, upper case (80 characters)
  std::string control_header;                       ///< CONTROL HEADER, upper case (80 characters)
  std::string control_file;                         ///< CONTROL FILE
  std::string sample_file;                          ///< SAMPLE FILE
  std::string target_file;                          ///< TARGET FILE
  int32_t sample_vertical_coordinate_type = 1;      ///< 0 elevation, 1 depth, 2 sigma, 3 height
  std::array<float, 2> sample_vertical_limits = {0.0f, 99999.0f};  ///< [m]
  float control_update_dt = 0.0f;                   ///< [s]
  float start_control_state = 1.0f;                 ///< START CONTROL STATE
  std::string sample_parameter;                     ///< SAMPLE PARAMETER (30 characters)
  std::string sample_nodestring;                    ///< SAMPLE NODESTRING (30 characters)
  std::array<double, 2> sample_point = {nan64, nan64};  ///< x, y [m or deg]
  float sample_dt = -9999.0f;                       ///< [s]
  float max_opening_increment = nan32;              ///< between 0 and 1
  float trigger_value = -9999.0f;                   ///< TRIGGER VALUE
  float trigger_reset = -9999.0f;                   ///< TRIGGER RESET
  bool trigger_reset_given = false;                 ///< set by TRIGGER RESET
  bool response_given = false;                      ///< set by RESPONSE PARAMETERS
  std::array<float, 2> response_parameters = {0.001f, 0.001f};  ///< [s] (given in hours)
};

/// One STRUCTURE block.
struct structur {
  float update_dt = 0.0f;                           ///< UPDATE DT [s]
  std::string name;                                 ///< "STRUCTURE_<n>" unless NAME (80 characters)
  bool nlswe_limit = true;                          ///< NLSWE LIMIT
  int32_t culvert_id = 0;                           ///< the structure's number unless CULVERT FILE gives one
  std::string location_type;                        ///< header type, no blanks, upper case (30 characters)
  std::array<std::string, 2> nodestring_ids;        ///< (30 characters each)
  std::array<std::string, 2> zone_ids;              ///< (30 characters each)
  int32_t flux_sub_type = 0;                        ///< handed on unchanged
  bool bedload_transport = false;                   ///< BEDLOAD TRANSPORT
  std::string bed_adjust;                           ///< BED ADJUST, DESTRATIFICATION UNIT (30 characters)
  std::string flux_function = "NONE";               ///< FLUX FUNCTION, FLUX TYPE (30 characters)
  std::string scalar_function = "NONE";             ///< SCALAR FUNCTION (30 characters)
  int32_t scalar_sub_type = 0;                      ///< SCALAR SUB-TYPE (no declared default: 0)
  float max_open_width = 99999.0f;                  ///< MAX OPEN WIDTH [m]
  std::array<float, 100> scal_fact = filled<float, 100>(1.0f);     ///< SCAL_FACT
  std::array<float, 100> min_conc{};                ///< MIN_CONC
  std::array<float, 100> max_conc = filled<float, 100>(std::numeric_limits<float>::max());  ///< MAX_CONC
  std::array<float, 2> zone_orientation = {nan32, nan32};  ///< ZONE INLET/OUTLET ORIENTATION [deg]
  std::string flux_file;                            ///< FLUX FILE
  std::string scalar_file;                          ///< SCALAR FILE
  std::string width_file;                           ///< WIDTH FILE
  std::string blockage_file;                        ///< BLOCKAGE FILE
  std::string energy_loss_function = "NONE";        ///< ENERGY LOSS FUNCTION (30 characters)
  std::string energy_loss_file;                     ///< ENERGY LOSS FILE
  std::string culvert_file;                         ///< CULVERT FILE (no declared default: blank)
  std::string polygon_file;                         ///< POLYGON FILE
  std::string volume_limit_file;                    ///< VOLUME LIMIT FILE
  std::string bathy_database;                       ///< BATHY DATABASE (no declared default: blank)
  std::string vertical_distribution_file_a;         ///< VERTICAL DISTRIBUTION FILE (A)
  std::string vertical_distribution_file_b;         ///< VERTICAL DISTRIBUTION FILE (B)
  int32_t vertical_coordinate_type = 0;             ///< 0 elevation, 1 depth, 2 sigma, 3 height
  float form_loss_coefficient = 0.0f;               ///< FORM LOSS COEFFICIENT
  std::array<float, 10> properties = filled<float, 10>(-9999.0f);  ///< PROPERTIES
  int32_t ncontrol = 0;                             ///< CONTROL sub-blocks read so far
  std::array<control_spec, 10> controls;            ///< CONTROL sub-blocks
  bool external_loop_update = true;                 ///< EXTERNAL LOOP UPDATE
  bool external_loop_update_given = false;          ///< the block gave EXTERNAL LOOP UPDATE
};

/// One OUTPUT block.
struct output {
  int32_t type = 1;                                 ///< output type code
  std::string file;                                 ///< output file name
  std::string output_curtain_file;                  ///< OUTPUT CURTAIN FILE, resolved
  int32_t curtain_id = 0;                           ///< id after the curtain file name
  int32_t nparam = 1;                               ///< names in `output_parameters`
  std::array<std::string, 106> output_parameters = first_h();  ///< OUTPUT PARAMETERS (80 characters each)
  bool parameters_named = false;                    ///< the block has OUTPUT PARAMETERS (not the default H)
  std::string parameters_at;                        ///< where: "line 23 of run.fvc"; empty without the key
  std::array<std::string, 5> output_statistics;     ///< OUTPUT STATISTICS (80 characters each)
  double start_output = -std::numeric_limits<double>::max();  ///< [s]
  double final_output = std::numeric_limits<double>::max();   ///< [s]
  float output_interval = 0.0f;                     ///< OUTPUT INTERVAL [s]
  float output_statistics_dt = 0.0f;                ///< OUTPUT STATISTICS DT [s]
  int32_t vertical_averaging = 0;                   ///< 0 none, 1 depth, 2 height, 3 elevation, 4 sigma, 5/6 layers
  std::array<float, 2> vertical_averaging_limits = {0.0f, 99999.0f};
  bool output_compression = false;                  ///< OUTPUT COMPRESSION
  bool exact_timestep = false;                      ///< EXACT TIMESTEP
  bool imperial_units = false;                      ///< default: the run's units
  std::string suffix;                               ///< SUFFIX
  std::array<std::string, 10> output_points_files;  ///< OUTPUT POINTS FILE, READ GIS PO

 private:
  static std::array<std::string, 106> first_h() {
    std::array<std::string, 106> a;
    a[0] = "H";
    return a;
  }
};

/// One MATERIAL block; NaN leaves the run-wide setting in force.
struct material {
  std::array<int32_t, 10> id{};                     ///< material ids of the block; 0 empty
  int32_t material_group = 1;                       ///< MATERIAL GROUP
  bool inactive = false;                            ///< INACTIVE
  bool spatial_reconstruction = true;               ///< SPATIAL RECONSTRUCTION
  float bottom_roughness = nan32;                   ///< BOTTOM ROUGHNESS
  float surface_roughness = nan32;                  ///< SURFACE ROUGHNESS
  float horizontal_eddy_viscosity = nan32;          ///< [m2 s-1] or a model coefficient
  std::array<float, 2> horizontal_eddy_viscosity_limits = {nan32, nan32};      ///< [m2 s-1]
  std::array<float, 2> horizontal_scalar_diffusivity = {nan32, nan32};         ///< [m2 s-1] or coefficients
  std::array<float, 2> horizontal_scalar_diffusivity_limits = {nan32, nan32};  ///< [m2 s-1]
  std::array<float, 2> vertical_eddy_viscosity_limits = {nan32, nan32};        ///< [m2 s-1]
  std::array<float, 2> vertical_scalar_diffusivity_limits = {nan32, nan32};    ///< [m2 s-1]
  std::array<float, 2> bed_elevation_limits = {-9.99e9f, 9.99e9f};             ///< [m]
  std::array<float, 4> shortwave_radiation_extinction_coefficients = filled<float, 4>(nan32);  ///< [m-1]
};

/// One initial-condition line.
struct initcond {
  std::string kind;                                 ///< "GLOBAL_WL_IC", "GLOBAL_SCALAR", "CSV2D", ... (30 characters)
  std::string variable;                             ///< "SALINITY", "TEMPERATURE", ... (30 characters)
  std::string file;                                 ///< initial-condition file, resolved
  std::array<float, 100> values{};                  ///< global values in the order given
  int32_t given = 0;                                ///< global values the line gave
  std::string where;                                ///< the line: "line 12 of run.fvc"
};

/// The tracer settings: one list per property, indexed by tracer number from 1.
struct tracer {
  fv::farray<int32_t> id;                           ///< element i holds i
  fv::farray<float> ws;                             ///< settling velocity [m s-1]
  fv::farray<float> Kd;                             ///< decay rate [s-1]
  fv::farray<fv::flogical> evapo_concentrate;       ///< concentrated by evaporation (default true)
  fv::farray<fv::flogical> water_age;               ///< the tracer is a water age (default false)
};

/// One bed-elevation input line.
struct zfile {
  std::string kind;                                 ///< "CELL_ID", "COORDINATE", "POLYLINE", ... (30 characters)
  std::string file;                                 ///< input file, resolved; for "SETZPTS" the value as text
  float zb = 0.0f;                                  ///< elevation of a "POLYGON" or "SETZPTS" input [m]
  int32_t id = 0;                                   ///< polyline or polygon to use; 0 every object
};

/// One nodestring input line.
struct nsfile {
  std::string file;                                 ///< polyline file, resolved
  std::string id;                                   ///< nodestring id (30 characters)
  bool boundary = false;                            ///< a boundary nodestring
  bool gis = false;                                 ///< a GIS nodestring layer
};

// The run configuration --------------------------------------------------------------------

struct fvctrl {
  // Run, hardware and model switches
  std::string run_stem;                             ///< control-file name up to its last "."
  int32_t hardware_target = 0;                      ///< 0 CPU, 1 GPU, 2 GPU and CPU
  std::array<int32_t, 2> kernel_limits = {1, 1000}; ///< range of kernel numbers
  bool is3d = false;
  bool disable_hydros = false;
  bool mode_split = true;
  bool external_mode_2d = true;
  bool transport_mode = false;
  bool restart_mode = false;
  bool baroclinic = false;
  bool spherical = false;
  bool is_imperial = false;
  bool incl_scalars = false;
  bool incl_wq = false;
  bool morph_coupled = false;
  bool hardware_gpu = false;
  std::array<bool, 2> incl_sal{};                   ///< (1) simulated, (2) coupled to density
  std::array<bool, 2> incl_temp{};
  std::array<bool, 2> incl_sed{};
  int32_t ntrace = 0;
  int32_t nsed = 0;
  std::string sediment_control_file;
  std::string particle_tracking_control_file;
  bool particle_tracking = false;

  // Time and time stepping
  int32_t tform = 0;                                ///< 0 hours, 1 dates
  fv::farray<std::string> text_list;
  double tzero = 0.0;                               ///< reference instant [s]
  double t = 0.0;                                   ///< start time [s]
  double end_time = 0.0;                            ///< [s]
  bool tvar = false;                                ///< variable time step
  float timestep = 0.0f;                            ///< [s]
  std::array<float, 2> timestep_limits{};           ///< smallest, largest step [s]
  std::array<float, 2> cfl = {1.0f, 1.0f};          ///< external, internal [nondim]
  float turbulence_update_dt = 0.0f;                ///< [s]
  float water_quality_update_dt = 900.0f;           ///< [s]
  float atmospheric_update_dt = 900.0f;             ///< [s]
  float display_dt = 300.0f;                        ///< [s]
  float write_restart_dt = 9.99e9f;                 ///< [s]
  bool restart_overwrite = true;
  bool use_restart_file_time = true;
  bool use_stability_limits = false;
  std::array<float, 2> stability_limits = {100.0f, 10.0f};  ///< water level [m], speed [m s-1]

  // Physical constants, scheme and depths
  float g = 9.81f;                                  ///< [m s-2]
  float kappa = 0.41f;                              ///< von Karman constant [nondim]
  float lat = 0.0f;                                 ///< [deg]
  float radius = 6371007.0f;                        ///< [m]
  float nuw = 1.05e-6f;                             ///< kinematic viscosity [m2 s-1]
  float prandtl_0 = 0.74f;                          ///< [nondim]
  float theta_m = 1.0f;
  float alpha_bar = 1.0f;
  float theta_bar = 0.1f;
  float wl0 = 0.0f;                                 ///< reference water level [m]
  float sal0 = 0.0f;                                ///< [psu]
  float temp0 = 20.0f;                              ///< [degC]
  float spare_real = 0.0f;
  float rho0 = 1000.0f;                             ///< [kg m-3]
  float rhoa = 1.2f;                                ///< [kg m-3]
  float mslpa = 101325.0f;                          ///< [Pa]
  std::array<int32_t, 2> spat_order = {1, 1};       ///< horizontal, vertical
  int32_t t_order = 1;
  std::array<int32_t, 2> limiter = {1, 2};          ///< horizontal (1 LCD, 2 MLG), vertical (1 MINMOD, 2 MC, 3 SUPERBEE)
  std::array<float, 6> alphar = filled<float, 6>(1.0f);
  float cfl_dx_min = 0.0f;                          ///< [m]
  std::array<float, 2> cfl_limiter_dt = {0.0f, 9999.9f};  ///< [s]
  bool output_cfl_stats = true;
  float hdry = 1e-5f;                               ///< [m]
  float hwet = 0.01f;                               ///< [m]
  float h3d = 0.1f;                                 ///< [m]
  float h_transp = 0.1f;                            ///< [m]
  float h_dsp = 0.01f;                              ///< [m]

  // Physics switches and model choices
  bool incl_bed_fric = true;
  bool incl_surf_fric = false;
  bool incl_invisc = true;
  bool incl_visc = false;
  bool incl_cor = true;
  bool incl_ptrans = false;
  bool incl_wind = false;
  bool incl_baroclinic_dp = true;
  bool incl_precip = false;
  bool incl_snow = false;
  bool incl_mslp = false;
  bool incl_wave = false;
  bool wave_coupled = false;
  bool incl_wvstr = false;
  bool incl_stokes = false;
  bool incl_heat = false;
  bool incl_ice = false;
  bool incl_surf_temp_relax = false;
  bool incl_uprim_relax = false;
  bool zero_dry_mass = true;
  bool autoweir = false;
  int32_t bot_drag_mod = 1;                         ///< 1 Manning, 2 roughness height
  int32_t mom_mix_mod = 0;                          ///< 0 none, 1 constant, 2 Smagorinsky, 3 sub-depth Smagorinsky, 4 Wu
  int32_t scal_mix_mod = 0;                         ///< 0 none, 1 constant, 2 Smagorinsky, 3 Elder, 4 sub-depth Smagorinsky, -1 warm-up
  int32_t vert_mix_mod = 0;                         ///< 0 constant, 1 parametric, 2 external
  int32_t eqstate_mod = 1;                          ///< 0 direct, 1 UNESCO
  int32_t water_quality_model = 0;                  ///< 1 external, 2 the water-quality library
  int32_t spare_option = 1;

  // Mixing, roughness, weirs, culverts and waves
  float global_bottom_roughness = 1e-6f;            ///< Manning's n, or [m] under KS
  float global_horizontal_eddy_viscosity = 0.0f;    ///< [m2 s-1] or a model coefficient
  std::array<float, 2> global_horizontal_eddy_viscosity_limits = {0.0f, 9.99e9f};      ///< [m2 s-1]
  std::array<float, 2> global_horizontal_scalar_diffusivity{};                          ///< [m2 s-1] or coefficients
  std::array<float, 2> global_horizontal_scalar_diffusivity_limits = {0.0f, 9.99e9f};  ///< [m2 s-1]
  float diffusivity_limiter_dt = 0.0f;              ///< [s]
  std::array<float, 2> global_vertical_eddy_viscosity_limits = {0.0f, 9.99e9f};        ///< [m2 s-1]
  std::array<float, 2> global_vertical_scalar_diffusivity_limits = {0.0f, 9.99e9f};    ///< [m2 s-1]
  std::array<float, 6> autoweir_par = {0.05f, 1.705f, 1.5f, 8.55f, 0.556f, 0.7f};
  std::array<float, 5> culvert_par = {99999.0f, 99999.0f, 99999.0f, 1.0f, 0.0f};
  wave_param_type::wave_param wave_par;
  std::array<float, 2> vert_mix_par{};
  std::string external_turbulence_model_dir;

  // Geometry and spatial inputs
  std::string geometry_2d;
  bool echo_2dm = false;
  bool use_material_polygons = false;
  std::string material_polygon_file;
  bool fixed_grid = false;
  std::array<double, 2> grid_origin{};              ///< [m]
  double grid_rotation = 0.0;                       ///< [deg]
  std::array<double, 2> cell_size{};                ///< [m]
  std::array<double, 2> grid_size{};                ///< [m]
  fv::farray<fvctrl_type::zfile> zfile;
  std::array<float, 2> global_bed_elevation_limits = {-9.99e9f, 9.99e9f};  ///< [m]
  fv::farray<fvctrl_type::nsfile> nsfile;
  std::string partition_file;
  int32_t vert_mesh_typ = 0;                        ///< 0 sigma, 1 z
  std::string layer_face_file;
  float dzmin = 1e-6f;                              ///< [m]
  int32_t surface_sigma_layers = 1;
  bool echo_geometry_netcdf = false;
  bool echo_geometry_csv = false;
  bool spare_flag = false;
  bool structure_logging = false;

  // Block lists and their counts
  int32_t ninitcond = 0;
  fv::farray<fvctrl_type::initcond> initcond;
  int32_t nbc = 0;
  fv::farray<fvctrl_type::boundary> boundary;
  double bc_default_update_dt = 0.0;                ///< [s]
  int32_t nstruct = 0;
  fv::farray<fvctrl_type::structur> structur;
  int32_t spare_int = 0;
  std::string spare_text_1;
  std::string spare_text_2;
  std::string restart_file;
  std::string output_dir;
  fv::farray<fvctrl_type::output> output;
  fv::farray<fvctrl_type::material> material;
  fvctrl_type::tracer trace;
  std::string wave_model = "SWAN";                  ///< (15 characters)
  fv::farray<fvgrid_type::fvgridspecs> grid_specs;
  fv::farray<int32_t> inactive_materials;
  bool debug = false;

  // Atmosphere, heat and ice
  std::array<int32_t, 4> heat_models = {1, 2, 1, 1};  ///< latent heat, long-wave, short-wave, wind stress
  int32_t atmospheric_stability_model = 0;
  std::array<float, 4> wind_stress_parameters = {0.0f, 0.0008f, 50.0f, 0.00405f};
  float wind_cd_hmin = 0.01f;                       ///< [m]; the wet depth when the defaults are assigned
  float specific_heat_water = 4181.3f;              ///< [J kg-1 K-1]
  float specific_heat_air = 1005.0f;                ///< [J kg-1 K-1]
  float bulk_latent_heat_coefficient = 0.0013f;
  float bulk_sensible_heat_coefficient = 0.0013f;
  float bulk_momentum_coefficient = 0.001f;
  float longwave_radiation_albedo = 0.03f;
  float water_emissivity = 0.96f;
  std::array<float, 4> shortwave_radiation_fractions = {0.43f, 0.52f, 0.048f, 0.002f};
  std::array<float, 4> shortwave_radiation_extinction_coefficients = {1.0f, 0.25f, 1.0f, 2.5f};  ///< [m-1]
  std::array<float, 4> shortwave_radiation_sediment_extinction_coefficients{};
  std::array<float, 2> shortwave_radiation_bed_absorption = {0.45f, 0.45f};
  float shortwave_radiation_albedo = 0.08f;
  float heat_relax_dt = 0.0f;                       ///< [s]
  std::array<float, 3> vapour_pressure_salinity_params = {0.000461f, 6.51e-7f, 0.7f};
  std::array<float, 2> light_fractions_for_ice = {0.7f, 0.3f};
  std::array<float, 2> blue_ice_extinction_coefficients = {1.5f, 20.0f};   ///< [m-1]
  std::array<float, 2> white_ice_extinction_coefficients = {3.75f, 20.0f}; ///< [m-1]
  std::array<float, 2> snow_extinction_coefficients = {6.0f, 20.0f};       ///< [m-1]
  float blue_ice_conductivity = 2.3f;               ///< [W m-1 K-1]
  float white_ice_conductivity = 2.0f;              ///< [W m-1 K-1]
  float water_conductivity = 0.57f;                 ///< [W m-1 K-1]
  float blue_ice_density = 917.0f;                  ///< [kg m-3]
  float white_ice_density = 890.0f;                 ///< [kg m-3]
  float fusion_latent_heat = 334000.0f;             ///< [J kg-1]
  float freezing_temperature = 0.0f;                ///< [degC]
  float maximum_snow_density = 300.0f;              ///< [kg m-3]
  float minimum_snow_density = 50.0f;               ///< [kg m-3]

  // Water quality, GIS and checks
  std::string water_quality_model_dir;
  std::string water_quality_control_file;
  int32_t nwq = 0;
  bool disable_water_quality_model = false;
  float hwq = 0.01f;                                ///< [m]
  std::string mi_projection;                        ///< (1000 characters)
  std::string shp_projection;                       ///< (1000 characters)
  bool use_gis = false;
  int32_t gisf = 1;                                 ///< 1 MIF, 2 SHP
  bool read_gis_mat = false;
  fv::farray<std::string> gis_mat_files;
  bool read_gis_z_line = false;
  bool spare_gis_flag = false;
  bool read_gis_sa = false;
  bool read_gis_zone = false;
  fv::farray<std::string> gis_sa_files;
  fv::farray<std::string> gis_zone_files;
  bool write_empty_gis_only = false;
  std::string write_empty_gis_files;
  bool gis_projection_check = true;
  bool read_gis_nodestring = false;
  bool set_mat = false;
  int32_t set_mat_id = 0;
  std::string write_check_files;
  bool write_check_files_on = false;
  bool vpc_output = false;
  bool disable_vpc_output = false;
  double snap_tolerance = 0.001;                    ///< [m]; 1e-6 [deg] in spherical runs
};

}  // namespace fvctrl_type
