// The record after reading a control file that sets nothing but the run's times: every field of
// the run, time, constant, scheme, depth, switch and mixing settings holds its documented default.
#include <map>

#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::CtrlFile;
using ctrltest::times;

// The defaults as documented, field by field, in the dump's notation.
const std::map<std::string, std::string> documented_defaults = {
    {"run_stem", "\"run\""},
    {"hardware_target", "0"},
    {"kernel_limits", "1, 1000"},
    {"is3d", ".FALSE."},
    {"disable_hydros", ".FALSE."},
    {"mode_split", ".FALSE."},  // a depth-averaged model takes one mode (fvctrl_after_test)
    {"external_mode_2d", ".TRUE."},
    {"transport_mode", ".FALSE."},
    {"restart_mode", ".FALSE."},
    {"baroclinic", ".FALSE."},
    {"spherical", ".FALSE."},
    {"is_imperial", ".FALSE."},
    {"incl_scalars", ".FALSE."},
    {"morph_coupled", ".FALSE."},
    {"hardware_gpu", ".FALSE."},
    {"incl_sal", "2*.FALSE."},
    {"incl_temp", "2*.FALSE."},
    {"incl_sed", "2*.FALSE."},
    {"ntrace", "0"},
    {"nsed", "0"},
    {"sediment_control_file", "\"\""},
    {"particle_tracking_control_file", "\"\""},
    {"particle_tracking", ".FALSE."},
    {"tform", "0"},
    {"text_list", "unallocated"},
    {"tzero", "0"},
    {"t", "0"},
    {"end_time", "3600"},
    // No time-step key: the variable step within the default limits.
    {"tvar", ".TRUE."},
    {"timestep", "0"},
    {"timestep_limits", "0.001, 30"},
    {"cfl", "2*1"},
    {"turbulence_update_dt", "0"},
    {"water_quality_update_dt", "900"},
    {"atmospheric_update_dt", "900"},
    {"display_dt", "300"},
    {"write_restart_dt", "9.99e+09"},
    {"restart_overwrite", ".TRUE."},
    {"use_restart_file_time", ".TRUE."},
    {"use_stability_limits", ".FALSE."},
    {"stability_limits", "100, 10"},
    {"g", "9.81"},
    {"kappa", "0.41"},
    {"lat", "0"},
    {"radius", "6371007"},
    {"nuw", "1.05e-06"},
    {"prandtl_0", "0.74"},
    {"theta_m", "1"},
    {"alpha_bar", "1"},
    {"theta_bar", "0.1"},
    {"wl0", "0"},
    {"sal0", "0"},
    {"temp0", "20"},
    {"spare_real", "0"},
    {"rho0", "1000"},
    {"rhoa", "1.2"},
    {"mslpa", "101325"},
    {"spat_order", "2*1"},
    {"t_order", "1"},
    {"limiter", "1, 2"},
    {"alphar", "6*1"},
    {"cfl_dx_min", "0"},
    {"cfl_limiter_dt", "0, 9999.9"},
    {"output_cfl_stats", ".TRUE."},
    {"hdry", "1e-05"},
    {"hwet", "0.01"},
    {"h3d", "0.1"},
    {"h_transp", "0.1"},
    {"h_dsp", "0.01"},
    {"incl_bed_fric", ".TRUE."},
    {"incl_surf_fric", ".FALSE."},
    {"incl_invisc", ".TRUE."},
    {"incl_visc", ".FALSE."},
    {"incl_cor", ".TRUE."},
    {"incl_ptrans", ".FALSE."},
    {"incl_wind", ".FALSE."},
    {"incl_baroclinic_dp", ".TRUE."},
    {"incl_mslp", ".FALSE."},
    {"incl_wvstr", ".FALSE."},
    {"incl_stokes", ".FALSE."},
    {"incl_heat", ".FALSE."},
    {"incl_ice", ".FALSE."},
    {"zero_dry_mass", ".TRUE."},
    {"autoweir", ".FALSE."},
    {"bot_drag_mod", "1"},
    {"mom_mix_mod", "0"},
    {"scal_mix_mod", "0"},
    {"vert_mix_mod", "0"},
    {"eqstate_mod", "1"},
    {"water_quality_model", "0"},
    {"spare_option", "1"},
    {"global_bottom_roughness", "1e-06"},
    {"global_horizontal_eddy_viscosity", "0"},
    {"global_horizontal_eddy_viscosity_limits", "0, 9.99e+09"},
    {"global_horizontal_scalar_diffusivity", "2*0"},
    {"global_horizontal_scalar_diffusivity_limits", "0, 9.99e+09"},
    {"diffusivity_limiter_dt", "0"},
    {"global_vertical_eddy_viscosity_limits", "0, 9.99e+09"},
    {"global_vertical_scalar_diffusivity_limits", "0, 9.99e+09"},
    {"autoweir_par", "0.05, 1.705, 1.5, 8.55, 0.556, 0.7"},
    {"culvert_par", "3*99999, 1, 0"},
    {"wave_par%hs_depth_ratio", "0.35"},
    {"wave_par%hmin", "0.01"},
    {"wave_par%undertow_factor", "1"},
    {"wave_par%stokes_factor", "100*1"},
    {"wave_par%depth_correction", ".TRUE."},
    {"wave_par%stress_scheme", "1"},
    {"vert_mix_par", "2*0"},
    {"external_turbulence_model_dir", "\"\""},
    {"hwq", "0.01"},
    {"wind_cd_hmin", "0.01"},
    {"snap_tolerance", "0.001"},
    {"restart_file", "\"\""},
    {"bc_default_update_dt", "0"},
    {"use_gis", ".FALSE."},
    {"write_empty_gis_only", ".FALSE."},
    // Lists sized by pass 1: empty for a file without blocks, tracers absent without tracers.
    {"boundary", "0 elements"},
    {"output", "0 elements"},
    {"initcond", "0 elements"},
    {"grid_specs", "0 elements"},
    {"trace%id", "unallocated"},
};

// The map is walked in name order and each value is compared as text with the dump, so "2*.FALSE."
// stands for two equal entries and "unallocated" differs from "0 elements". The checks are EXPECT,
// so one run lists each field that has drifted and not just the first. A std::map keeps the first
// of two rows with the same name and drops the other silently, so a new row needs a name that is
// not in the table yet.
TEST_F(CtrlFile, EveryFieldHoldsItsDefaultWhenTheFileSetsOnlyTheTimes) {
  // A failed read would make the field checks below meaningless, so the test stops here and prints
  // the error stack and the log.
  ASSERT_TRUE(read(times)) << fverror_mod::errstack() << "\n" << log;
  for (const auto& [name, value] : documented_defaults) {
    EXPECT_EQ(field(name), value) << "field " << name;
  }
  EXPECT_TRUE(logged("Attempting to process input control file:"));
  EXPECT_TRUE(logged("Start echoing input file:"));
  EXPECT_TRUE(logged("Finished echoing input file."));
  // The notice belongs to the rows tvar, timestep and timestep_limits: with neither time-step key
  // in the file, the step is variable within 0.001 to 30. The limits are written out in this text
  // as well, so a change of the default has to be made in the table and here.
  EXPECT_TRUE(logged("No CONSTANT TIME STEP or TIMESTEP LIMITS given: the time step is chosen by the CFL rule "
                     "within the default TIMESTEP LIMITS == 0.001, 30.0"));
  EXPECT_TRUE(logged("Successfully processed input control files."));
}

// The whole dump is compared, not chosen fields, so a key that also changes a field it should
// leave alone fails here. The name passed to read has two dots and gives the run stem "model.v2".
TEST_F(CtrlFile, AWholeConfigurationMatchesTheRecordBuiltByHand) {
  ASSERT_TRUE(read(times +
                   "Hardware == gpucpu\n"
                   "Mode Split == 0\n"
                   "Include Temperature == 1, 0\n"
                   "Time Step Limits == 0.5, 30  ! variable steps\n"
                   "CFL == 0.9\n"
                   "G == 9.8\n"
                   "Momentum Mixing Model == Smagorinsky\n"
                   "Global Horizontal Eddy Viscosity == 0.2\n"
                   "Stokes Drift Factor == 0.5, 0.7\n",
                   "model.v2.fvc"))
      << log;
  // The expected record starts from the constructor's defaults and takes just what the file's
  // lines change. Any field not assigned below must therefore come out of the reader as the
  // constructor left it.
  fvctrl_type::fvctrl want;
  want.run_stem = "model.v2";
  want.end_time = 3600.0;
  want.hardware_target = 2;
  want.mode_split = false;
  // No line names this switch: including temperature turns the scalars on. The values 1, 0 of that
  // line fill the two entries of incl_temp in order.
  want.incl_scalars = true;
  want.incl_temp = {true, false};
  want.tvar = true;
  want.timestep_limits = {0.5f, 30.0f};
  // The file gives one CFL number, and it fills both entries.
  want.cfl = {0.9f, 0.9f};
  want.g = 9.8f;
  // The model name is stored as a code, Smagorinsky as 2. The viscous terms are off by default and
  // no line switches them on by name, so incl_visc follows from the mixing lines.
  want.mom_mix_mod = 2;
  want.incl_visc = true;
  want.global_horizontal_eddy_viscosity = 0.2f;
  // Two factors are given, so the first two of the hundred entries change and the other 98 keep
  // their default of 1.
  want.wave_par.stokes_factor[0] = 0.5f;
  want.wave_par.stokes_factor[1] = 0.7f;
  // The reader allocates these lists even when the file has nothing for them, and the dump tells
  // an empty list from an unallocated one. Without the zero-length allocations the two dumps would
  // differ. A list that the reader newly sizes needs its line here too, while text_list and the
  // tracer lists stay unallocated in this file.
  want.initcond.allocate(0);
  want.boundary.allocate(0);
  want.output.allocate(0);
  want.material.allocate(0);
  want.grid_specs.allocate(0);
  want.structur.allocate(0);
  want.zfile.allocate(0);
  want.nsfile.allocate(0);
  want.gis_mat_files.allocate(0);
  want.gis_sa_files.allocate(0);
  want.gis_zone_files.allocate(0);
  want.inactive_materials.allocate(0);
  EXPECT_EQ(fvctrl_mod::fvctrl_dump(c), fvctrl_mod::fvctrl_dump(want));
}

// The name is cut at its last dot, so "run.final.txt" gives "run.final". A name without a dot,
// like one that begins with its only dot, gives an empty stem.
TEST_F(CtrlFile, TheRunStemIsTheNameUpToItsLastDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"run.txt", "\"run\""}, {"run.final.txt", "\"run.final\""}, {"run", "\"\""}, {".txt", "\"\""}};
  for (const auto& [name, stem] : cases) {
    // The framework runs SetUp once per test, so each further read in the same test calls it again
    // to start from a fresh record and log.
    SetUp();
    ASSERT_TRUE(read(times, name)) << name;
    EXPECT_EQ(field("run_stem"), stem) << name;
  }
}

TEST_F(CtrlFile, TheCommandLineHardwareAndRestartFileAreTheDefaults) {
  // Both command-line values are globals that the reader consults while it reads, so they must be
  // set before the call.
  ravlen_fvc::fvchardware = 1;
  fvglobal_mod::set_rstfil("/data/warm.rst");
  ASSERT_TRUE(read(times + "Hardware == CPU\n")) << log;
  EXPECT_EQ(c.hardware_target, 1);
  EXPECT_EQ(c.restart_file, "/data/warm.rst");
  EXPECT_TRUE(c.restart_mode);  // as a RESTART FILE line would
  // The log tells where the hardware value came from: the override is reported, and the echo that
  // the file's own Hardware line would give must be missing.
  EXPECT_TRUE(logged("HARDWARE == OVERRIDDEN AT COMMAND LINE"));
  EXPECT_FALSE(logged("HARDWARE TARGET == CPU"));
}

TEST_F(CtrlFile, TheBlockRecordsGetTheirDefaultsFromTheRun) {
  // Pass 1 counts the blocks; the lists and their run-dependent defaults are set before pass 2
  // starts (whose times do not read under ISODATE here).
  ctrltest::with_fake_wave fake;
  // The read as a whole must fail, yet the record keeps what was set before the failure, and the
  // checks below look at that.
  EXPECT_FALSE(read(times +
                    "Time Format == ISODATE\n"
                    "Units == USCustomary\n"
                    "BC Default Update DT == 600\n"
                    "BC == WL, 1, wl.csv\nEnd BC\n"
                    "BC == Wave_Coupled, swan.inp\nEnd BC\n"
                    "Output == netcdf\nEnd Output\n"
                    "NTracer == 2\n"));
  // The lists count from 1. The size is asserted first because the next lines index into the list,
  // which a shorter one would not allow.
  ASSERT_EQ(c.boundary.size(), 2);
  EXPECT_FLOAT_EQ(c.boundary(1).bc_update_dt, 600.0f);
  // The run's ISODATE time format reaches each boundary as "ISOTIME".
  EXPECT_EQ(c.boundary(2).bc_time_units, "ISOTIME");
  EXPECT_EQ(c.grid_specs.size(), 1);  // the coupled-wave boundary owns one grid definition
  ASSERT_EQ(c.output.size(), 1);
  EXPECT_TRUE(c.output(1).imperial_units);
  ASSERT_EQ(c.trace.id.size(), 2);
  // Each tracer's id is its own number. Evapo-concentration starts on and water age off, which is
  // what a TRACER block then changes.
  EXPECT_EQ(c.trace.id(2), 2);
  EXPECT_EQ(c.trace.evapo_concentrate(1), fv::ftrue);
  EXPECT_EQ(c.trace.water_age(1), fv::ffalse);
  EXPECT_EQ(c.bc_default_update_dt, 600.0);
}

}  // namespace
