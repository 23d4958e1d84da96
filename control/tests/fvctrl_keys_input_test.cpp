// The geometry, spatial-input, initial-condition, restart, atmosphere, heat, ice, GIS and
// water-quality keys on real control files: what each stores, what it echoes, how a bad value
// is reported, the list records they fill in file order, and their imperial conversion.
#include <cmath>

#include "control/tests/ctrl_fixture.hpp"

namespace {

using ctrltest::bad_case;
using ctrltest::CtrlFile;
using ctrltest::key_case;
using ctrltest::times;

// Each line is read on its own after the two time lines, so it is line 3 of its file.
const std::vector<key_case> key_cases = {
    // Mesh and fixed grid
    {"Geometry 2D == mesh/model.2dm",
     {{"geometry_2d", "\"mesh/model.2dm\""}},
     {"GEOMETRY2D == mesh/model.2dm"}},
    {"Grid Size == 100, 200",
     {{"grid_size", "100, 200"}, {"fixed_grid", ".TRUE."}, {"echo_2dm", ".TRUE."}},
     {"GRID SIZE ==    100.0000,    200.0000"}},
    {"Cell Size == 5 5",
     {{"cell_size", "2*5"}, {"fixed_grid", ".TRUE."}, {"echo_2dm", ".TRUE."}},
     {"CELL SIZE ==    5.000000,    5.000000"}},
    {"Grid Rotation == 30", {{"grid_rotation", "30"}, {"fixed_grid", ".FALSE."}}, {}},
    {"Grid Origin == 1000.5, 2000",
     {{"grid_origin", "1000.5, 2000"}},
     {"GRID ORIGIN ==    1000.500,    2000.000"}},
    {"Global Bed Elevation Limits == -10, 50",
     {{"global_bed_elevation_limits", "-10, 50"}},
     {"GLOBAL BED ELEVATION LIMITS ==   -10.00000,    50.00000"}},
    // Elevation inputs
    {"Cell Elevation File == z.csv",
     {{"zfile(1)%kind", "\"CELL_ID\""}, {"zfile(1)%file", "\"z.csv\""}},
     {"CELL ELEVATION FILE == z.csv, CELL_ID"}},
    {"Cell Elevation Points == pts/z.csv, coordinate",
     {{"zfile(1)%kind", "\"COORDINATE\""}, {"zfile(1)%file", "\"pts/z.csv\""}},
     {"CELL ELEVATION FILE == pts/z.csv, COORDINATE"}},
    {"Cell Elevation File == z.csv, Cell_ID", {{"zfile(1)%kind", "\"CELL_ID\""}}, {}},
    {"Cell Elevation GRD == z.grd", {{"zfile(1)%kind", "\"GRD\""}}, {"CELL ELEVATION GRD == z.grd, GRD"}},
    {"Cell Elevation TIN == z.tin", {{"zfile(1)%kind", "\"TIN\""}}, {"CELL ELEVATION TIN == z.tin, TIN"}},
    {"Cell Elevation Polyline File == l.csv, 4",
     {{"zfile(1)%kind", "\"POLYLINE\""}, {"zfile(1)%id", "4"}},
     {"CELL ELEVATION POLYLINE FILE == l.csv, POLYLINE, 4"}},
    {"Cell Elevation Polyline == l.csv",
     {{"zfile(1)%id", "0"}},
     {"CELL ELEVATION POLYLINE FILE == l.csv, POLYLINE, 0"}},
    {"Cell Elevation Polygon File == p.csv, 12.5, 3",
     {{"zfile(1)%kind", "\"POLYGON\""}, {"zfile(1)%zb", "12.5"}, {"zfile(1)%id", "3"}},
     {"CELL ELEVATION POLYGON FILE == p.csv, POLYGON,    12.50000, 3"}},
    {"Cell Elevation Polygon == p.csv, 12.5", {{"zfile(1)%zb", "12.5"}, {"zfile(1)%id", "0"}}, {}},
    // An id that cannot be read means every object, without a report.
    {"Cell Elevation Polygon File == p.csv, 12.5, all", {{"zfile(1)%id", "0"}}, {}},
    {"Read GIS Z Line == gis/zl.shp",
     {{"zfile(1)%kind", "\"GISZLINE\""}, {"use_gis", ".TRUE."}, {"read_gis_z_line", ".TRUE."}},
     {"READ GIS Z LINE == gis/zl.shp, GISZLINE"}},
    // The file text holds the elevation as gfortran's list-directed write gives it.
    {"Set ZPTS == 10",
     {{"zfile(1)%kind", "\"SETZPTS\""}, {"zfile(1)%zb", "10"}, {"zfile(1)%file", "\"   10.0000000\""}},
     {"SET ZPTS ==    10.00000"}},
    {"Read Grid ZPTS == z.asc", {{"zfile(1)%kind", "\"GRDZPTS\""}}, {"READ GRID ZPTS == z.asc, GRDZPTS"}},
    // Nodestring inputs
    {"Nodestring Polyline File == ns.csv, 7",
     {{"nsfile(1)%file", "\"ns.csv\""}, {"nsfile(1)%id", "\"7\""}, {"nsfile(1)%boundary", ".FALSE."}},
     {"NODESTRING POLYLINE FILE == ns.csv, 7"}},
    {"Nodestring Polyline == ns.csv, Inflow, boundary",
     {{"nsfile(1)%id", "\"Inflow\""}, {"nsfile(1)%boundary", ".TRUE."}, {"nsfile(1)%gis", ".FALSE."}},
     {"NODESTRING POLYLINE FILE == ns.csv, Inflow"}},
    {"Read GIS Nodestring == ns.shp",
     {{"nsfile(1)%gis", ".TRUE."}, {"use_gis", ".TRUE."}, {"read_gis_nodestring", ".TRUE."}},
     {"READ GIS NODESTRING == ns.shp"}},
    {"Read GIS Nodestrings == ns.shp", {{"nsfile(1)%file", "\"ns.shp\""}}, {}},
    // Materials, GIS layers and partitions
    {"Material Polygon File == mat.csv, 2",
     {{"material_polygon_file", "\"mat.csv\""}, {"use_material_polygons", ".TRUE."}},
     {"MATERIAL POLYGON FILE == mat.csv"}},
    {"Material Polygon == mat.csv", {{"use_material_polygons", ".TRUE."}}, {}},
    {"Set Mat == 4",
     {{"set_mat_id", "4"},
      {"gis_mat_files", "\"SETMAT\""},
      {"set_mat", ".TRUE."},
      {"read_gis_mat", ".TRUE."}},
     {"SET MAT == 4"}},
    {"Read GIS Mat == mat.shp",
     {{"gis_mat_files", "\"mat.shp\""},
      {"read_gis_mat", ".TRUE."},
      {"use_gis", ".TRUE."},
      {"set_mat", ".FALSE."}},
     {"READ GIS MAT == mat.shp"}},
    {"Read GIS SA == sa.shp",
     {{"gis_sa_files", "\"sa.shp\""}, {"read_gis_sa", ".TRUE."}},
     {"READ GIS SA == sa.shp"}},
    {"Read GIS Zone == zn.shp",
     {{"gis_zone_files", "\"zn.shp\""}, {"read_gis_zone", ".TRUE."}, {"use_gis", ".TRUE."}},
     {"READ GIS ZN == zn.shp"}},
    {"Partition File == part.csv", {{"partition_file", "\"part.csv\""}}, {"PARTITIONFILE == part.csv"}},
    // Vertical layering
    {"Vertical Mesh Type == z", {{"vert_mesh_typ", "1"}}, {"VERTICAL MESH TYPE == Z"}},
    {"Vertical Mesh Type == Sigma", {{"vert_mesh_typ", "0"}}, {"VERTICAL MESH TYPE == SIGMA"}},
    {"Layer Face File == layers.csv",
     {{"layer_face_file", "\"layers.csv\""}, {"is3d", ".TRUE."}},
     {"LAYER FACE FILE == layers.csv"}},
    {"Layer Faces == layers.csv", {{"is3d", ".TRUE."}}, {}},
    {"Minimum Bottom Layer Thickness == 0.1", {{"dzmin", "0.1"}}, {"MINIMUM LAYER THICKNESS ==   0.1000000"}},
    {"Min Bottom Layer Thickness == 0.1", {{"dzmin", "0.1"}}, {}},
    {"Surface Sigma Layers == 5", {{"surface_sigma_layers", "5"}}, {"SURFACE SIGMA LAYERS == 5"}},
    {"Sigma Layers == 5", {{"surface_sigma_layers", "5"}}, {}},
    // Echo and check outputs
    {"Echo Geometry == 1",
     {{"echo_geometry_netcdf", ".TRUE."}, {"echo_geometry_csv", ".TRUE."}},
     {"ECHO GEOMETRY == .TRUE."}},
    {"Echo Geometry NetCDF == 1",
     {{"echo_geometry_netcdf", ".TRUE."}, {"echo_geometry_csv", ".FALSE."}},
     {"ECHO GEOMETRY NETCDF == .TRUE."}},
    {"Echo Geometry CSV == 1", {{"echo_geometry_csv", ".TRUE."}}, {"ECHO GEOMETRY CSV == .TRUE."}},
    {"Echo Spatial == 1", {{"echo_geometry_csv", ".TRUE."}, {"echo_geometry_netcdf", ".FALSE."}}, {}},
    {"Write Check Files == check/",
     {{"write_check_files", "\"check/\""}, {"write_check_files_on", ".TRUE."}, {"use_gis", ".TRUE."}},
     {"WRITE CHECK FILES == check/"}},
    {"Echo 2DM == 1", {{"echo_2dm", ".TRUE."}}, {"ECHO 2DM == .TRUE."}},
    {"Snap Tolerance == 0.01", {{"snap_tolerance", "0.01"}}, {"SNAP TOLERANCE ==   0.1000000E-01"}},
    {"Structure Logging == 1", {{"structure_logging", ".TRUE."}}, {"STRUCTURE LOGGING == .TRUE."}},

    // Initial conditions
    {"Initial Water Level == 1.5",
     {{"initcond(1)%kind", "\"GLOBAL_WL_IC\""}, {"initcond(1)%values", "1.5, 99*0"}, {"wl0", "1.5"}},
     {"INITIAL WATER LEVEL ==    1.500000"}},
    {"Initial Salinity == 35",
     {{"initcond(1)%kind", "\"GLOBAL_SCALAR\""},
      {"initcond(1)%variable", "\"SALINITY\""},
      {"initcond(1)%values", "35, 99*NaN"}},
     {"INITIAL SALINITY ==    35.00000"}},
    {"Initial Temperature == 20",
     {{"initcond(1)%variable", "\"TEMPERATURE\""}, {"initcond(1)%values", "20, 99*NaN"}},
     {"INITIAL TEMPERATURE ==    20.00000"}},
    {"Initial Sediment Concentration == 0.1, 0.2",
     {{"initcond(1)%variable", "\"SEDIMENT\""}, {"initcond(1)%values", "0.1, 0.2, 98*0"}},
     {"INITIAL SEDIMENT CONCENTRATION ==   0.1000000,  0.2000000"}},
    {"Initial WQ Concentration == 8, 2",
     {{"initcond(1)%variable", "\"WQ\""}, {"initcond(1)%values", "8, 2, 98*NaN"}},
     {"INITIAL WQ CONCENTRATION ==    8.000000,   2.000000"}},
    {"Initial Water Quality Concentration == 8", {{"initcond(1)%values", "8, 99*NaN"}}, {}},
    {"Initial Tracer Concentration == 1, 2",
     {{"initcond(1)%variable", "\"TRACER\""}, {"initcond(1)%values", "1, 2, 98*0"}},
     {"INITIAL TRACER CONCENTRATION ==    1.000000,   2.000000"}},
    {"Initial Condition 2D == ic/ic.csv",
     {{"initcond(1)%kind", "\"CSV2D\""}, {"initcond(1)%file", "\"ic/ic.csv\""}},
     {"INITIAL CONDITION 2D == ic/ic.csv"}},
    {"Initial Condition 3D == ic3.csv",
     {{"initcond(1)%kind", "\"CSV3D\""}},
     {"INITIAL CONDITION 3D == ic3.csv"}},
    {"Initial Scalar Profile == prof.csv",
     {{"initcond(1)%kind", "\"GLOBAL_SCALAR_PROFILE\""}},
     {"INITIAL SCALAR PROFILE == prof.csv"}},
    {"Initial Condition OGCM == hycom.nc",
     {{"initcond(1)%kind", "\"OGCM\""}, {"initcond(1)%file", "\"\""}},
     {"INITIAL CONDITION == OGCM"}},
    {"Initial Condition Quiescent == ???",
     {{"initcond(1)%kind", "\"QUIESCENT\""}},
     {"INITIAL CONDITION == QUIESCENT"}},
    {"Initial Ice Conditions == 1, 2, 3, 4, 5",
     {{"initcond(1)%kind", "\"GLOBAL_ICE_IC\""},
      {"initcond(1)%variable", "\"GLOBAL_ICE_IC\""},
      {"initcond(1)%values", "1, 2, 3, 4, 5, 95*NaN"}},
     {"INITIAL ICE CONDITIONS ==    1.000000,    2.000000,    3.000000,    4.000000,    5.000000"}},
    {"Initial Ice Condition 2D == ice.csv",
     {{"initcond(1)%kind", "\"CSV2D_ICE\""}},
     {"INITIAL ICE CONDITION 2D == ice.csv"}},
    // Restart, output folder, wave model, debug
    {"Restart File == warm.rst",
     {{"restart_file", "\"warm.rst\""}, {"restart_mode", ".TRUE."}},
     {"RESTART FILE == warm.rst"}},
    {"Restart == warm.rst", {{"restart_mode", ".TRUE."}}, {}},
    {"Output Dir == results/", {{"output_dir", "\"results/\""}}, {"OUTPUT DIR == results/"}},
    {"Output Folder == results", {{"output_dir", "\"results\""}}, {}},
    {"Wave Model == SWAN", {{"wave_model", "\"SWAN\""}}, {"WAVE MODEL == SWAN"}},
    {"Debug == 1", {{"debug", ".TRUE."}}, {"DEBUG == .TRUE."}},

    // Atmosphere, heat and ice
    {"Wind Stress Parameters == 1, 0.001, 40, 0.003",
     {{"wind_stress_parameters", "1, 0.001, 40, 0.003"}},
     {"WIND STRESS PARAMETERS ==     1.000000   0.1000000E-02    40.00000   0.3000000E-02"}},
    {"Wind Stress Params == 1, 2, 3, 4", {{"wind_stress_parameters", "1, 2, 3, 4"}}, {}},
    {"Specific Heat Water == 4000",
     {{"specific_heat_water", "4000"}},
     {"SPECIFIC HEAT WATER ==    4000.000"}},
    {"Specific Heat Air == 1000", {{"specific_heat_air", "1000"}}, {"SPECIFIC HEAT AIR ==    1000.000"}},
    {"Bulk Latent Heat Coefficient == 0.002",
     {{"bulk_latent_heat_coefficient", "0.002"}},
     {"BULK LATENT HEAT COEFFICIENT (CLN) ==   0.2000000E-02"}},
    {"Bulk Sensible Heat Coefficient == 0.002",
     {{"bulk_sensible_heat_coefficient", "0.002"}},
     {"BULK SENSIBLE HEAT COEFFICIENT (CSN) ==   0.2000000E-02"}},
    {"Bulk Momentum Coefficient == 0.002",
     {{"bulk_momentum_coefficient", "0.002"}},
     {"BULK MOMENTUM TRANSFER COEFFICIENT (CDN) ==   0.2000000E-02"}},
    {"Bulk Momentum Transfer Coefficient == 0.002", {{"bulk_momentum_coefficient", "0.002"}}, {}},
    {"Long Wave Radiation Albedo == 0.05",
     {{"longwave_radiation_albedo", "0.05"}},
     {"LONG WAVE RADIATION ALBEDO ==   0.5000000E-01"}},
    {"Short Wave Radiation Albedo == 0.1",
     {{"shortwave_radiation_albedo", "0.1"}},
     {"SW RADIATION ALBEDO (MEAN AT EQUATOR) ==   0.1000000"}},
    {"Water Emissivity == 0.9", {{"water_emissivity", "0.9"}}, {"WATER EMISSIVITY ==   0.9000000"}},
    {"Short Wave Radiation Fractions == 0.5, 0.5, 0, 0",
     {{"shortwave_radiation_fractions", "2*0.5, 2*0"}},
     {"SHORTWAVE RADIATION FRACTIONS ==    0.5000000   0.5000000    0.000000    0.000000"}},
    {"Short Wave Radiation Extinction Coefficients == 1, 2, 3, 4",
     {{"shortwave_radiation_extinction_coefficients", "1, 2, 3, 4"}},
     {}},
    {"Short Wave Radiation Sediment Extinction Coefficients == 1, 2, 3, 4",
     {{"shortwave_radiation_sediment_extinction_coefficients", "1, 2, 3, 4"}},
     {}},
    {"Short Wave Radiation Bed Absorption == 0.3, 0.4",
     {{"shortwave_radiation_bed_absorption", "0.3, 0.4"}},
     {}},
    {"Heat Relax DT == 2", {{"heat_relax_dt", "7200"}}, {"HEAT RELAX DT ==    2.000000"}},
    {"Latent Heat Model == 2", {{"heat_models", "2*2, 2*1"}}, {"LATENT HEAT TRANSFER MODEL == 2"}},
    {"Vapour Pressure Salinity Params == 1, 2, 3", {{"vapour_pressure_salinity_params", "1, 2, 3"}}, {}},
    {"Vapour Pressure Salinity Parameters == 1, 2, 3", {{"vapour_pressure_salinity_params", "1, 2, 3"}}, {}},
    {"Long Wave Radiation Model == 3", {{"heat_models", "1, 3, 2*1"}}, {"LONG WAVE RADIATION MODEL == 3"}},
    {"Short Wave Radiation Model == 2", {{"heat_models", "1, 2*2, 1"}}, {"SHORT WAVE RADIATION MODEL == 2"}},
    {"Wind Stress Model == 2",
     {{"heat_models", "1, 2, 1, 2"}, {"wind_stress_parameters", "4*NaN"}},
     {"WIND STRESS MODEL == 2"}},
    {"Wind Stress Model == 3", {{"wind_stress_parameters", "1, 3*NaN"}}, {}},
    // Any number is stored; the atmosphere checks the models when it starts.
    {"Wind Stress Model == 7",
     {{"heat_models", "1, 2, 1, 7"}, {"wind_stress_parameters", "0, 8e-04, 50, 0.00405"}},
     {}},
    {"Atmospheric Stability Model == 1",
     {{"atmospheric_stability_model", "1"}},
     {"ATMOSPHERIC STABILITY MODEL == 1"}},
    {"Light Fractions For Ice == 0.6, 0.4", {{"light_fractions_for_ice", "0.6, 0.4"}}, {}},
    {"Blue Ice Extinction Coefficients == 1, 2", {{"blue_ice_extinction_coefficients", "1, 2"}}, {}},
    {"White Ice Extinction Coefficients == 1, 2", {{"white_ice_extinction_coefficients", "1, 2"}}, {}},
    {"Snow Extinction Coefficients == 1, 2", {{"snow_extinction_coefficients", "1, 2"}}, {}},
    {"Blue Ice Conductivity == 2",
     {{"blue_ice_conductivity", "2"}},
     {"HEAT CONDUCTIVITY FOR BLUE ICE ==    2.000000"}},
    {"White Ice Conductivity == 1.5",
     {{"white_ice_conductivity", "1.5"}},
     {"HEAT CONDUCTIVITY FOR WHITE ICE ==    1.500000"}},
    {"Water Conductivity == 0.6",
     {{"water_conductivity", "0.6"}},
     {"HEAT CONDUCTIVITY FOR WATER ==   0.6000000"}},
    {"Blue Ice Density == 900", {{"blue_ice_density", "900"}}, {"DENSITY FOR BLUE ICE ==    900.0000"}},
    {"White Ice Density == 850", {{"white_ice_density", "850"}}, {"DENSITY FOR WHITE ICE ==    850.0000"}},
    {"Fusion Latent Heat == 330000",
     {{"fusion_latent_heat", "330000"}},
     {"FUSION LATENT HEAT ==    330000.0"}},
    {"Freezing Temperature == -1.8",
     {{"freezing_temperature", "-1.8"}},
     {"FREEZING TEMPERATURE ==   -1.800000"}},
    {"Maximum Snow Density == 400", {{"maximum_snow_density", "400"}}, {"MAX. SNOW DENSITY ==    400.0000"}},
    {"Minimum Snow Density == 60", {{"minimum_snow_density", "60"}}, {"MIN. SNOW DENSITY ==    60.00000"}},

    // GIS
    {"GIS Format == shp", {{"gisf", "2"}, {"use_gis", ".TRUE."}}, {"GIS FORMAT == SHP"}},
    {"GIS Format == Mif", {{"gisf", "1"}}, {"GIS FORMAT == MIF"}},
    {"MI Projection == CoordSys Earth Projection 8, 104, \"m\", 147, 0, 0.9996, 500000, 10000000",
     {{"mi_projection", "\"CoordSys Earth Projection 8, 104, \"m\", 147, 0, 0.9996, 500000, 10000000\""},
      {"use_gis", ".TRUE."}},
     {"MI PROJECTION == CoordSys Earth Projection 8, 104, \"m\", 147, 0, 0.9996, 500000, 10000000"}},
    {"SHP Projection == PROJCS[\"GDA94 / MGA zone 55\"]",
     {{"shp_projection", "\"PROJCS[\"GDA94 / MGA zone 55\"]\""}, {"use_gis", ".TRUE."}},
     {"SHP PROJECTION == PROJCS[\"GDA94 / MGA zone 55\"]"}},
    {"GIS Projection Check == warning",
     {{"gis_projection_check", ".FALSE."}, {"use_gis", ".TRUE."}},
     {"GIS PROJECTION CHECK == WARNING"}},
    {"GIS Projection Check == Error",
     {{"gis_projection_check", ".TRUE."}},
     {"GIS PROJECTION CHECK == ERROR"}},
    {"Write Empty GIS Files == empty",
     {{"write_empty_gis_files", "\"empty\""}},
     {"WRITE EMPTY GIS FILES == empty"}},
    // Water quality, without a model
    {"WQ Update DT == 600",
     {{"water_quality_update_dt", "600"}},
     {"WQ UPDATE DT ==    600.0000 (IGNORED: NO WQ MODEL HAS BEEN SPECIFIED)"}},
    {"Water Quality Update DT == 600", {{"water_quality_update_dt", "600"}}, {}},
    {"Water Quality Model Directory == wq",
     {{"water_quality_model_dir", "\"wq\""}},
     {"WATER QUALITY MODEL DIR == wq"}},
    {"Water Quality Model Dir == wq", {{"water_quality_model_dir", "\"wq\""}}, {}},
    {"External Water Quality Model Directory == wq", {{"water_quality_model_dir", "\"wq\""}}, {}},
    {"External Water Quality Model Dir == wq", {{"water_quality_model_dir", "\"wq\""}}, {}},
    {"Disable Water Quality Model == 1",
     {{"disable_water_quality_model", ".TRUE."}},
     {"DISABLE WATER QUALITY MODEL == .TRUE."}},
    {"Disable VPC Output == 1", {{"disable_vpc_output", ".TRUE."}}, {"DISABLE VPC OUTPUT == .TRUE."}},
    {"Disable VPC Output == 0", {{"disable_vpc_output", ".FALSE."}}, {"DISABLE VPC OUTOUT == .FALSE."}},
};

// Each line becomes a file of its own, so an entry shows the effect of one key over the defaults.
// Fields are compared in the dump's notation, where "20, 99*NaN" is one value and 99 unfilled
// places. Stored and echoed values may differ: Heat Relax DT == 2 is stored as 7200, a factor of
// 3600, while the log shows 2. The four heat_models are, in order, latent heat, long wave, short
// wave and wind stress, with defaults 1, 2, 1, 1, so Long Wave Radiation Model == 3 gives "1, 3,
// 2*1".
TEST_F(CtrlFile, EveryInputKeyStoresAndEchoesItsValue) { expect_keys(key_cases); }

// The table entry for this key has no echo to look for, which by itself would not show that the
// log is silent. This test searches the log for the key's name and expects no line.
TEST_F(CtrlFile, GridRotationIsNotEchoed) {
  ASSERT_TRUE(read(times + "Grid Rotation == 30\n")) << log;
  EXPECT_TRUE(log_lines("GRID ROTATION").empty()) << log;
}

const std::vector<bad_case> bad_cases = {
    // Mesh and fixed grid: the fixed grid is switched on before its size is read.
    {"Grid Size == 100",
     "Error reading gridsize flag on line 3",
     {{"fixed_grid", ".TRUE."}, {"grid_size", "2*0"}}},
    {"Cell Size == x", "Error reading cellsize flag on line 3", {{"cell_size", "2*0"}}},
    {"Grid Rotation == x", "Error reading grid rotation flag on line 3", {{"grid_rotation", "0"}}},
    {"Grid Origin == 1", "Error reading grid origin flag on line 3", {{"grid_origin", "2*0"}}},
    {"Global Bed Elevation Limits == 1",
     "Error reading global bed elevation limits on line 3",
     {{"global_bed_elevation_limits", "-9.99e+09, 9.99e+09"}}},
    // A bad elevation or nodestring line still takes its record.
    {"Cell Elevation File == z.csv, cells",
     "Error, unexpected cell elevation file type on line 3",
     {{"zfile(1)%file", "\"z.csv\""}, {"zfile(1)%kind", "\"\""}}},
    {"Cell Elevation Polygon File == p.csv, high",
     "Error reading cell elevation polygon filename on line 3",
     {{"zfile(1)%file", "\"p.csv\""}, {"zfile(1)%kind", "\"\""}}},
    {"Set ZPTS == x", "Error: Invalid value for grid Zpts command on line 3", {{"zfile(1)%kind", "\"\""}}},
    {"Nodestring Polyline File == ns.csv, 1, boundary, x",
     "Error, unexpected nodestring file behaviour on line 3",
     {{"nsfile(1)%file", "\"ns.csv\""}, {"nsfile(1)%id", "\"1\""}}},
    {"Nodestring Polyline File == ns.csv, 1, outflow",
     "Error, unexpected nodestring file behaviour on line 3",
     {{"nsfile(1)%boundary", ".FALSE."}}},
    {"Set Mat == x",
     "Error reading set mat material id on line 3",
     {{"gis_mat_files", "\"SETMAT\""}, {"set_mat_id", "0"}}},
    {"Vertical Mesh Type == hybrid",
     "Error, unexpected vertical mesh type on line 3",
     {{"vert_mesh_typ", "0"}}},
    {"Vertical Mesh Type ==", "Error reading vertical mesh type on line 3", {{"vert_mesh_typ", "0"}}},
    {"Minimum Bottom Layer Thickness == x",
     "Error reading minimum layer thickness on line 3",
     {{"dzmin", "1e-06"}}},
    {"Surface Sigma Layers == 2.5",
     "Error reading number of sigma layers on line 3",
     {{"surface_sigma_layers", "1"}}},
    {"Echo Geometry == 2",
     "Error reading echo geometry status on line 3",
     {{"echo_geometry_netcdf", ".FALSE."}, {"echo_geometry_csv", ".FALSE."}}},
    {"Echo Geometry NetCDF == 2", "Error reading echo geometry netcdf status on line 3", {}},
    {"Echo Geometry CSV == 2", "Error reading echo geometry csv status on line 3", {}},
    {"Echo 2DM == 2", "Error reading echo 2dm status on line 3", {{"echo_2dm", ".FALSE."}}},
    {"Snap Tolerance == x", "Error reading snap tolerance on line 3", {{"snap_tolerance", "0.001"}}},
    {"Structure Logging == 2", "Error reading switch for structure logging on line 3", {}},
    // Initial conditions: the record is taken before the value is read.
    {"Initial Water Level == x",
     "Error reading initial water level on line 3",
     {{"initcond(1)%kind", "\"GLOBAL_WL_IC\""}, {"wl0", "0"}}},
    {"Initial Salinity == x",
     "Error reading initial salinity on line 3",
     {{"initcond(1)%values", "100*NaN"}}},
    {"Initial Temperature == x", "Error reading initial temperature on line 3", {}},
    {"Initial Sediment Concentration == x",
     "Error reading initial sediment concentration on line 3",
     {{"initcond(1)%values", "100*0"}}},
    {"Initial WQ Concentration == abc",
     "Error reading initial wq concentration on line 3",
     {{"initcond(1)%kind", "\"GLOBAL_SCALAR\""}, {"initcond(1)%values", "100*NaN"}}},
    {"Initial Tracer Concentration == x", "Error reading initial tracer concentration on line 3", {}},
    {"Initial Ice Conditions == 1, 2", "Error reading initial ice conditions on line 3", {}},
    // The comparison keeps the value's case, and the value stays stored.
    {"Wave Model == swan", "Unrecognised wave model 3", {{"wave_model", "\"swan\""}}},
    {"Debug == 2", "Error reading debug switch on line 3", {{"debug", ".FALSE."}}},
    // Atmosphere, heat and ice
    {"Wind Stress Parameters == x",
     "Error reading wind stress parameters on line 3",
     {{"wind_stress_parameters", "0, 8e-04, 50, 0.00405"}}},
    {"Specific Heat Water == x", "Error reading specific heat of water on line 3", {}},
    {"Specific Heat Air == x", "Error reading specific heat of air on line 3", {}},
    {"Bulk Latent Heat Coefficient == x", "Error reading latent heat transfer coefficient on line 3", {}},
    {"Bulk Sensible Heat Coefficient == x", "Error reading sensible heat transfer coefficient on line 3", {}},
    {"Bulk Momentum Coefficient == x", "Error reading bulk momentum transfer coefficient on line 3", {}},
    {"Long Wave Radiation Albedo == x", "Error reading long wave radiation albedo on line 3", {}},
    {"Short Wave Radiation Albedo == x", "Error reading mean equatorial shorth wave albedo on line 3", {}},
    {"Water Emissivity == x", "Error reading water emissivity on line 3", {}},
    {"Short Wave Radiation Fractions == 1",
     "Error reading SW Radiation fractions on line 3",
     {{"shortwave_radiation_fractions", "0.43, 0.52, 0.048, 0.002"}}},
    {"Short Wave Radiation Extinction Coefficients == x",
     "Error reading SW Radiation extinction coefficients on line 3",
     {}},
    {"Short Wave Radiation Sediment Extinction Coefficients == x",
     "Error reading SW Radiation sediment extinction coefficients on line 3",
     {}},
    // Two values are read.
    {"Short Wave Radiation Bed Absorption == 0.3",
     "Error reading sediment light absorption on line 3",
     {{"shortwave_radiation_bed_absorption", "2*0.45"}}},
    {"Heat Relax DT == x",
     "Error reading heat module relaxation timestep on line 3",
     {{"heat_relax_dt", "0"}}},
    {"Latent Heat Model == x", "Error reading latent heat transfer model on line 3", {}},
    {"Vapour Pressure Salinity Params == x",
     "Error reading vapour pressure salinity parameters on line 3",
     {}},
    {"Long Wave Radiation Model == x", "Error reading long wave radiation heat transfer model on line 3", {}},
    {"Short Wave Radiation Model == x",
     "Error reading short wave radiation heat transfer model on line 3",
     {}},
    {"Wind Stress Model == 2.5",
     "Error reading wind stress model on line 3",
     {{"heat_models", "1, 2, 2*1"}, {"wind_stress_parameters", "0, 8e-04, 50, 0.00405"}}},
    {"Atmospheric Stability Model == x", "Error reading atmospheric stability model on line 3", {}},
    {"Light Fractions For Ice == x", "Error reading light fractions for ice on line 3", {}},
    {"Blue Ice Extinction Coefficients == x", "Error reading blue ice extinction coefficient on line 3", {}},
    {"White Ice Extinction Coefficients == x",
     "Error reading white ice extinction coefficient on line 3",
     {}},
    {"Snow Extinction Coefficients == x", "Error reading snow extinction coefficient on line 3", {}},
    {"Blue Ice Conductivity == x", "Error reading blue ice heat conductivity on line 3", {}},
    {"White Ice Conductivity == x", "Error reading white ice heat conductivity on line 3", {}},
    {"Water Conductivity == x", "Error reading water heat conductivity on line 3", {}},
    {"Blue Ice Density == x", "Error reading blue ice density on line 3", {}},
    {"White Ice Density == x", "Error reading white ice density on line 3", {}},
    {"Fusion Latent Heat == x", "Error reading latent heat of fusion on line 3", {}},
    {"Freezing Temperature == x", "Error reading temperature of freezing on line 3", {}},
    {"Maximum Snow Density == x", "Error reading temperature of max. snow density on line 3", {}},
    {"Minimum Snow Density == x", "Error reading temperature of min. snow density on line 3", {}},
    // GIS: the GIS support is asked for before the value is looked at.
    {"GIS Format == TAB", "Unexpected GIS Format on line 3", {{"use_gis", ".TRUE."}, {"gisf", "1"}}},
    {"GIS Format ==", "Error reading gis format on line 3", {{"use_gis", ".TRUE."}}},
    {"GIS Projection Check == strict",
     "Unexpected GIS Projection Check input on line 3",
     {{"gis_projection_check", ".TRUE."}, {"use_gis", ".TRUE."}}},
    {"GIS Projection Check ==", "Error reading GIS Projection Check on line 3", {}},
    {"Write Empty GIS Files ==", "Error reading Write Empty Files on line 3", {}},
    // Water quality: an unknown name keeps the code of pass 1.
    {"Water Quality Model == BGM",
     "Unrecognised water quality model on line 3",
     {{"water_quality_model", "2"}, {"incl_scalars", ".FALSE."}}},
    {"WQ Update DT == x", "Error reading wq update timestep on line 3", {{"water_quality_update_dt", "900"}}},
    {"WQ Control File == wq.fvwq",
     "Water quality control file specified for water quality model other than == RAVLEN on line 3",
     {{"water_quality_control_file", "\"\""}}},
    {"Disable Water Quality Model == 2", "Error reading disable water quality model flag on line 3", {}},
    {"Disable VPC Output == 2",
     "Error reading disable VPC Output flag on line 3",
     {{"disable_vpc_output", ".FALSE."}}},
};

// The expected fields are not in each case the defaults, because some keys act before their value
// is checked. Set Mat == x still adds the "SETMAT" entry and leaves the id at 0, GIS Format == TAB
// still asks for GIS support, and Wave Model == swan stays stored although it is refused. Moving a
// check ahead of such an assignment in the reader changes the results here.
TEST_F(CtrlFile, EveryBadInputValueIsReportedAndLeavesItsField) { expect_bad_lines(bad_cases); }

// Several keys feed one list, and a record's number is the position of its line among the lines
// for that list. Here three elevation keys share zfile, two nodestring keys share nsfile, and Set
// Mat shares its list with Read GIS Mat.
TEST_F(CtrlFile, InputListsFollowTheKeyLinesInFileOrder) {
  // Lines for different lists are interleaved, so each list has to keep its own count. With one
  // shared counter, b.csv would not land in the second elevation record, since a nodestring line
  // stands between it and a.csv.
  ASSERT_TRUE(read(times + "Cell Elevation File == a.csv\n"
                           "Nodestring Polyline File == ns1.csv, 1\n"
                           "Cell Elevation Polygon File == b.csv, 5, 2\n"
                           "Read GIS Nodestring == ns2.shp\n"
                           "Set ZPTS == -2\n"
                           "Set Mat == 4\nRead GIS Mat == mat.shp\n"
                           "Read GIS SA == sa1.shp\nRead GIS SA == sa2.shp\n"
                           "Initial Salinity == 30\nInitial Salinity == 32\n"))
      << log;
  // The size equals the number of elevation lines: a.csv, b.csv and the Set ZPTS line, which takes
  // a record although it names no file.
  EXPECT_EQ(field("zfile"), "3 elements");
  // The first line gives no type after its file name, so the kind falls back to CELL_ID.
  EXPECT_EQ(field("zfile(1)%kind"), "\"CELL_ID\"");
  EXPECT_EQ(field("zfile(2)%kind"), "\"POLYGON\"");
  EXPECT_EQ(field("zfile(3)%kind"), "\"SETZPTS\"");
  EXPECT_EQ(field("zfile(3)%zb"), "-2");
  EXPECT_EQ(field("nsfile(1)%file"), "\"ns1.csv\"");
  // The second nodestring record came from the GIS key, and its gis flag keeps it apart from the
  // polyline file in the first.
  EXPECT_EQ(field("nsfile(2)%gis"), ".TRUE.");
  // Set Mat has no file, so the marker "SETMAT" holds its place in the list and keeps its order
  // relative to the real layers. The material number itself is kept apart, in set_mat_id.
  EXPECT_EQ(field("gis_mat_files"), "\"SETMAT\", \"mat.shp\"");
  EXPECT_EQ(field("set_mat_id"), "4");
  EXPECT_EQ(field("gis_sa_files"), "\"sa1.shp\", \"sa2.shp\"");
  // A repeated key adds a record and does not replace the earlier one: both salinities are kept,
  // 30 before 32. The 99 places after the single value are NaN, which tells them from a
  // concentration of 0.
  EXPECT_EQ(field("initcond(1)%values"), "30, 99*NaN");
  EXPECT_EQ(field("initcond(2)%values"), "32, 99*NaN");
}

// Some keys set more than the field they are named after, so the result depends on which line
// comes last. Each part of this test reads lines whose effects overlap and checks that the later
// one wins.
TEST_F(CtrlFile, KeysThatSetSeveralSwitchesFollowFileOrder) {
  ASSERT_TRUE(
      read(times + "Grid Size == 10, 10\nEcho 2DM == 0\nEcho Geometry == 1\nEcho Geometry CSV == 0\n"))
      << log;
  // Grid Size turns on both the fixed grid and the 2DM echo, and the next line turns the echo off
  // again without touching the grid.
  EXPECT_TRUE(c.fixed_grid);
  EXPECT_FALSE(c.echo_2dm);
  // Echo Geometry == 1 turns on the NetCDF and the CSV echo together. The CSV line after it takes
  // back its own half, so the two switches end up different.
  EXPECT_TRUE(c.echo_geometry_netcdf);
  EXPECT_FALSE(c.echo_geometry_csv);
  // A fresh record is needed here, or switches and parameters from the read above would carry into
  // the next one.
  SetUp();
  // A wind-stress model's parameters are replaced by a later parameter line, not an earlier one.
  ASSERT_TRUE(read(times + "Wind Stress Model == 3\nWind Stress Parameters == 5, 6, 7, 8\n")) << log;
  // Wind stress model 3 first sets the parameters to 1 and three NaN. The parameter line that
  // follows replaces all four, so nothing of the model's own set is left.
  EXPECT_EQ(field("wind_stress_parameters"), "5, 6, 7, 8");
  SetUp();
  // The same two lines the other way round: the model line now comes last and overwrites 5, 6, 7,
  // 8 with its own set. A user who wants other parameters must therefore give them after the
  // model.
  ASSERT_TRUE(read(times + "Wind Stress Parameters == 5, 6, 7, 8\nWind Stress Model == 3\n")) << log;
  EXPECT_EQ(field("wind_stress_parameters"), "1, 3*NaN");
  SetUp();
  // The reference water level follows the last initial water level.
  ASSERT_TRUE(
      read(times + "Initial Water Level == 1\nReference Water Level == 3\nInitial Water Level == 2\n"))
      << log;
  // Three lines act on this level, with 1, 3 and 2 in that order, and the last one decides. The
  // exact comparison is sound because 2 has no rounding in single precision.
  EXPECT_EQ(c.wl0, 2.0f);
}

// A line may carry more numbers than its quantity can use, and the surplus is dropped without an
// error. The limit depends on the key: 10 values for sediment, 100 for tracers. The places left
// over get the key's own filler, 0 for sediment and tracers, NaN for water quality.
TEST_F(CtrlFile, AGlobalValueListKeepsAtMostItsLimit) {
  // Builds "1, 2, ..., 12". The numbers differ from each other, so the check shows that the first
  // ten are kept and in their order.
  std::string twelve = "1";
  for (int i = 2; i <= 12; ++i) twelve += ", " + std::to_string(i);
  ASSERT_TRUE(read(times + "Initial Sediment Concentration == " + twelve + "\n")) << log;
  // 11 and 12 are gone, and the remaining 90 of the hundred places hold 0.
  EXPECT_EQ(field("initcond(1)%values"), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 90*0");
  SetUp();
  // The loop adds 104 values to the first, 105 in all, five more than a record has room for. All
  // are equal because the count alone matters here.
  std::string many = "0.5";
  for (int i = 1; i < 105; ++i) many += ", 0.5";
  ASSERT_TRUE(read(times + "Initial Tracer Concentration == " + many + "\n")) << log;
  // The record is full, so the dump folds it into one run of a hundred equal values with no filler
  // behind it.
  EXPECT_EQ(field("initcond(1)%values"), "100*0.5");
  SetUp();
  // A value that cannot be read after the first ends the list.
  ASSERT_TRUE(read(times + "Initial WQ Concentration == 1, 2, x, 4\n")) << log;
  // 1 and 2 are kept, the reading stops at x, and the 4 behind it is not taken. The read still
  // succeeds, unlike a line whose first value is bad: "abc" in the table of bad lines is reported
  // as an error.
  EXPECT_EQ(field("initcond(1)%values"), "1, 2, 98*NaN");
}

// Three reads in one test: a command-line name against a Restart File line, a command-line name
// alone, and neither. The third shows that the restart switch is not simply left on.
TEST_F(CtrlFile, ACommandLineRestartFileOverridesTheFileAndSwitchesTheRestartOn) {
  // The name lives in a global and not in the record, so it has to be set before the file is read.
  fvglobal_mod::set_rstfil("/data/warm.rst");
  ASSERT_TRUE(read(times + "Restart File == other.rst\n")) << log;
  EXPECT_EQ(c.restart_file, "/data/warm.rst");
  EXPECT_TRUE(c.restart_mode);
  // The echo shows the name that is really used and says where it came from. The file's own
  // other.rst is not stored.
  EXPECT_TRUE(logged("RESTART FILE == /data/warm.rst (OVERRIDDEN AT COMMAND LINE)")) << log;
  SetUp();
  // The name is given again because the SetUp before it starts over. The last read relies on the
  // same thing: it sets no name and must find the restart off.
  fvglobal_mod::set_rstfil("/data/warm.rst");
  ASSERT_TRUE(read(times)) << log;
  EXPECT_TRUE(c.restart_mode);  // also without a RESTART FILE line
  SetUp();
  ASSERT_TRUE(read(times)) << log;
  EXPECT_FALSE(c.restart_mode);
}

TEST_F(CtrlFile, WaterQualityLinesFollowTheModelCodeOfPassOne) {
  // Pass 1 takes any WATER QUALITY MODEL line for the water-quality library, so lines before
  // the model line are read as for it; EXTERNAL changes the code only where its line stands.
  EXPECT_FALSE(
      read(times + "WQ Control File == wq/wq.fvwq\nWQ Update DT == 600\nWater Quality Model == RAVLEN\n"));
  // The control file line stands before the model line and is still accepted, because the code
  // from pass 1 is already in force. With no model line in the file at all, the same key is
  // reported as an error, as the table of bad lines shows.
  EXPECT_EQ(c.water_quality_control_file, "wq/wq.fvwq");
  EXPECT_TRUE(logged("RAVLEN WATER QUALITY CONTROL FILE == wq/wq.fvwq"));
  // The echo of this key depends on the code in force. Here it warns that the module's own control
  // file may replace the value, while in a file without a model line the same key is echoed as
  // ignored.
  EXPECT_TRUE(logged(
      "WQ UPDATE DT ==    600.0000 (WILL BE OVERWITTEN IF WQ DT IS SPECIFIED IN RAVLEN WQ MODULE CONTROL "
      "FILE)"));
  EXPECT_TRUE(logged("WATER QUALITY MODEL == RAVLEN WQ"));
  // The code is 0 without a model, 2 for the library and 1 for an external model. Scalars are
  // switched on for both models, but incl_wq for the library alone.
  EXPECT_EQ(c.water_quality_model, 2);
  EXPECT_TRUE(c.incl_scalars);
  EXPECT_TRUE(c.incl_wq);
  SetUp();
  EXPECT_FALSE(read(
      times + "WQ Control File == a.fvwq\nWater Quality Model == External\nWQ Control File == b.fvwq\n"));
  EXPECT_TRUE(logged("WATER QUALITY MODEL == EXTERNAL"));
  EXPECT_TRUE(
      logged("Water quality control file specified for water quality model other than == RAVLEN on line 5"));
  EXPECT_EQ(c.water_quality_control_file, "a.fvwq");
  EXPECT_EQ(c.water_quality_model, 1);
  EXPECT_TRUE(c.incl_scalars);
  EXPECT_FALSE(c.incl_wq);
}

// Lengths convert by the foot, a single-precision constant, the product formed in double
// precision; each conversion logs its metric values.
TEST_F(CtrlFile, AnImperialRunConvertsGeometryAndInitialLevelsToMetric) {
  // The factor is the single-precision 0.3048 widened to double, about 0.3048000038. The exact
  // comparisons below need this very value; with the double literal 0.3048 the products would
  // differ in their last digits and the checks on the double fields would fail.
  const double ft = 0.3048f;
  ASSERT_TRUE(read("Units == Imperial\n" + times +
                   "Grid Size == 100, 200\nCell Size == 10, 10\nGrid Origin == 1000, 2000\n"
                   "Global Bed Elevation Limits == -10, 50\n"
                   "Cell Elevation Polygon File == p.csv, 12.5, 3\nSet ZPTS == 10\n"
                   "Initial Water Level == 1.5\n"
                   "Grid Rotation == 30\nMinimum Bottom Layer Thickness == 0.1\nSnap Tolerance == 0.01\n"))
      << log;
  // Grid size, cell size and origin are compared in double precision, without narrowing: 100
  // becomes about 30.48 and 2000 about 609.6.
  EXPECT_EQ(c.grid_size[0], 100.0 * ft);
  EXPECT_EQ(c.grid_size[1], 200.0 * ft);
  EXPECT_EQ(c.cell_size[0], 10.0 * ft);
  EXPECT_EQ(c.grid_origin[1], 2000.0 * ft);
  // The product is formed in double and narrowed once, at the end. Multiplying in single precision
  // could round to a neighbouring value, which an exact comparison would not forgive.
  EXPECT_EQ(c.global_bed_elevation_limits[0], static_cast<float>(-10.0 * ft));
  // The two elevation records come from different keys, a polygon file with 12.5 and Set ZPTS with
  // 10, and the stored elevation of each is converted.
  EXPECT_EQ(c.zfile(1).zb, static_cast<float>(12.5 * ft));
  EXPECT_EQ(c.zfile(2).zb, static_cast<float>(10.0 * ft));
  EXPECT_EQ(c.zfile(2).file, "   10.0000000");  // as written in the control file
  // The converted level is held in two places, in the record of the initial condition and in the
  // reference level wl0 below. Both must be metric: 1.5 feet is 0.4572 metres.
  EXPECT_EQ(c.initcond(1).values[0], static_cast<float>(1.5 * ft));
  EXPECT_NEAR(c.wl0, 0.4572, 1e-6);
  // These three are not converted although the run is imperial. The rotation is an angle and has
  // no length in it; the layer thickness and the snap tolerance keep the numbers written in the
  // file, so a user of imperial units must not expect them to be scaled.
  EXPECT_EQ(c.grid_rotation, 30.0);
  EXPECT_EQ(c.dzmin, 0.1f);
  EXPECT_EQ(c.snap_tolerance, 0.01);
  // Each conversion must announce itself exactly once. No line would mean that a value was
  // skipped, and two could mean that the factor was applied twice. The texts differ by key, so the
  // two elevation records are told apart in the log.
  for (const char* text :
       {"Grid size in metric units = ", "Cell size in metric units = ", "Grid origin in metric units = ",
        "Global bed elevation limits in metric units = ", "Cell elevation zb in metric units = ",
        "Set Zpts in metric units = ", "Initial water level in metric units = "}) {
    EXPECT_EQ(log_lines(text).size(), 1u) << text << "\n" << log;
  }
  // 100 and 200 times 0.3048 give 30.48 and 60.96, printed with seven significant digits. At that
  // precision the small excess of the single-precision factor does not show.
  EXPECT_TRUE(logged("Grid size in metric units =    30.48000,    60.96000")) << log;
  EXPECT_TRUE(logged("INITIAL WATER LEVEL ==    1.500000"));  // the echo shows the value as written
}

// A path in an included file is taken from that file's own folder, so a set of inputs can be moved
// together with the file that names them. Three kinds of target are tried: a plain field, a list
// record and a list of file names.
TEST_F(CtrlFile, InputFilesOfAnIncludedFileAreNamedRelativeToIt) {
  // The file is written into a subfolder because its folder name is what must turn up in the
  // stored paths. In the same folder as the main file, a lost prefix would not be noticed.
  write("inputs/geo.fvc",
        "Geometry 2D == mesh.2dm\nCell Elevation File == z.csv\nRead GIS SA == gis/sa.shp\n");
  ASSERT_TRUE(read(times + "Include == inputs/geo.fvc\n")) << log;
  // The folder of the included file is put in front of the name as written. In a main file the
  // name is stored unchanged, as the Geometry 2D entry of the key table shows.
  EXPECT_EQ(c.geometry_2d, "inputs/mesh.2dm");
  EXPECT_EQ(c.zfile(1).file, "inputs/z.csv");
  // A name that already has a folder keeps it behind the prefix, so gis/sa.shp becomes
  // inputs/gis/sa.shp.
  EXPECT_EQ(c.gis_sa_files(1), "inputs/gis/sa.shp");
}

}  // namespace
