// The kernel module FVC_kernels.ptx as a CUDA driver would read it: every kernel of the GPU path
// with the parameters of its CPU twin, every device constant, and no function or variable it
// does not define itself (a driver refuses to load a module that calls one); and, where the CUDA
// toolkit is installed, as its PTX assembler compiles it for real devices.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fvc/RAVLEN_FVC_internal.hpp"

namespace {

// Reads the PTX module as plain text and searches it with regular expressions, so the first tests
// need neither a device nor the toolkit. Each KernelModule test loads the text afresh, collects
// names and type letters into a set or map, and compares that with the expected tables below or
// with the module's own definitions. The parametrised test at the end runs the assembler as a
// child process and searches its printed report in the same way. No state passes between tests, so
// they may run in any order. A file that can't be opened yields an empty string, which the counts
// of kernels, globals and calls then reject.
std::string moduleText() {
  std::ifstream in(RAVLEN_FVC_PTX);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The parameters of every kernel, one letter each: p a device address, i a 32-bit integer, f a
/// single-precision real.  Arrays first, then the scalars, then the reduction block (p) of a
/// reducing kernel, as the kernel tables of the compute library give them.
const std::map<std::string, std::string> kKernels = {
    // vector
    {"gpu_vector_setI", "piii"},
    {"gpu_vector_setR", "pfii"},
    {"gpu_vector_set_strideR", "pfiiii"},
    {"gpu_vector_copy", "ppii"},
    {"gpu_vector_copy_stride1", "ppiiiiii"},
    {"gpu_vector_copy_stride2", "ppiiiiii"},
    {"gpu_vector_add_append", "ppiif"},
    {"gpu_vector_scale_in_place", "pfii"},
    {"gpu_vector_bound", "pffii"},
    {"gpu_vector_hasNaNs", "piip"},
    {"gpu_vector_packI", "pppii"},
    {"gpu_vector_packR", "pppii"},
    {"gpu_vector_unpackI", "pppii"},
    {"gpu_vector_unpackR", "pppii"},
    {"gpu_vector_packRNU", "pppiii"},
    {"gpu_vector_unpackRNU", "pppiii"},
    // node and domain
    {"gpu_node_setu", "ppppppii"},
    {"gpu_node_setuprim", "pppppppii"},
    {"gpu_node_update_bathy", "ppppppi"},
    {"gpu_domain_cfl_stats1", "ppppppiiifp"},
    {"gpu_domain_cfl_stats2", "pppppiifp"},
    {"gpu_domain_check_bounds1", "pppiiffp"},
    {"gpu_domain_check_bounds2", "pppiifp"},
    // cell
    {"gpu_cell_update_dz_sigma", "pppppiii"},
    {"gpu_cell_update_dz_coord", "ppppppppiiii"},
    {"gpu_cell_stat1", "ppppppppii"},
    {"gpu_cell_stat2", "pppi"},
    {"gpu_cell_spaceint", "ppppppppppppiifi"},
    {"gpu_cell_drying_flux_adjust", "ppppppppii"},
    {"gpu_cell_timeint_depth_2d", "ppppppiifp"},
    {"gpu_cell_timeint_depth_3d", "ppppppppiifp"},
    {"gpu_cell_calc_hNew_2d", "ppppii"},
    {"gpu_cell_timeint_2d", "ppppppppiif"},
    {"gpu_cell_calc_hdZNew_3d", "pppppppppppiii"},
    {"gpu_cell_copyin_hdZNew_3d", "ppppppii"},
    {"gpu_cell_timeint_check_scalar", "pppii"},
    {"gpu_cell_calc_uprim", "ppppppii"},
    // face
    {"gpu_face_update_dZ", "pppppii"},
    {"gpu_face_update_dZb_2d", "ppi"},
    {"gpu_face_setu_step1a", "pppppii"},
    {"gpu_face_setu_step1b", "pppppii"},
    {"gpu_face_setu_step3", "ppppppii"},
    {"gpu_face_stat", "pppppii"},
    {"gpu_face_flux_total1", "pppppii"},
    {"gpu_face_flux_total2", "ppppppii"},
    {"gpu_flux_external_inviscid", "ppppppppppppii"},
    {"gpu_face_update_dZb_3dFixed", "ppppi"},
    {"gpu_face_update_dZb_3dSigma", "pppppi"},
    {"gpu_face_update_dZb_3dZCoord", "ppppppiiff"},
    {"gpu_face_rotate", "ppppiif"},
    {"gpu_face_setuk_step1a", "ppppppii"},
    {"gpu_face_setuk_step1b", "ppppppii"},
    {"gpu_face_update_bathy", "pppppi"},
    {"gpu_face_gradU", "pppppppppii"},
    {"gpu_face_gradUp", "ppppppii"},
    {"gpu_face_gradZb", "pppppppi"},
    {"gpu_face_depth_sum", "pppppi"},
    {"gpu_face_depth_sum_Fv", "pppppppiii"},
    {"gpu_face_pressure_nonbaroclinic", "pppppppppiii"},
    {"gpu_face_pressure_baroclinic", "pppppppppppppiii"},
    {"gpu_face_int_inviscid_flux", "pppppppiifp"},
    {"gpu_face_avg_inviscid_flux", "ppppiif"},
    {"gpu_face_stokes_flux", "pppppii"},
    {"gpu_face_autoweir_flux", "ppppppppii"},
    {"gpu_face_scalar_viscous_flux_limit1", "ppiif"},
    {"gpu_face_scalar_viscous_flux_limit2", "pif"},
    {"gpu_face_drying_flux_adjust", "pppppppppppppiifi"},
    {"gpu_face_transport_mode_flux_update", "ppppppppiifp"},
    {"gpu_face_correct_internal_mode1", "ppppiii"},
    {"gpu_face_correct_internal_mode2", "ppppppppiii"},
    {"gpu_face_correct_internal_mode3", "pppppppii"},
    {"gpu_face_do_structflux", "ppppppppppppppppiiiiii"},
    // flux
    {"gpu_flux_internal_inviscid", "pppppppppppii"},
    {"gpu_flux_scalar_inviscid", "ppppii"},
    {"gpu_flux_scalar_inviscid_stokes", "ppppppii"},
    {"gpu_flux_viscous", "ppppppppppppii"},
    // source
    {"gpu_source_bot_drag_mann", "pppppppii"},
    {"gpu_source_bot_drag_ks", "pppppppii"},
    {"gpu_source_bot_drag_bio", "pppppppii"},
    {"gpu_source_surf_drag_ks", "ppppppii"},
    {"gpu_source_coriolis", "pppii"},
    {"gpu_source_coriolis_sph", "pppppii"},
    {"gpu_source_wave_stress", "pppppii"},
    {"gpu_source_scalar_settling_decay_2d", "ppppiif"},
    {"gpu_source_scalar_settling_decay_3d", "pppppppppiif"},
    {"gpu_source_water_age", "ppppfii"},
    {"gpu_source_settling_pickup_2d", "ppppppiif"},
    {"gpu_source_settling_pickup_3d", "pppppppppiif"},
    {"gpu_source_struct_2d", "pppppppii"},
    {"gpu_source_struct_3d", "pppppii"},
    {"gpu_source_uprim_relax", "pppppppppii"},
    // layered cell
    {"gpu_cell_timeint_3d", "ppppppppppppppiif"},
    {"gpu_cell_transport_mode_update1", "ppppppppppiiif"},
    {"gpu_cell_transport_mode_update2", "pppppppiiif"},
    {"gpu_cell_transport_mode_update3", "pppppii"},
    {"gpu_cell_vert_flux1", "pppppppppppiiif"},
    {"gpu_cell_vert_flux2", "pppppppppii"},
    {"gpu_cell_vert_flux_sed", "ppppppppppiif"},
    {"gpu_cell_vert_flux_scalar", "ppppppppppiif"},
    {"gpu_cell_reconstruct_lcd", "pppppppppppppppppppppppiii"},
    {"gpu_cell_reconstruct_mlg", "ppppppppppppppppppppppiii"},
    {"gpu_cell_reconstruct_vertical_first_order", "ppii"},
    {"gpu_cell_reconstruct_vertical_tvd", "ppppppii"},
    {"gpu_cell_reset_external_mode_2d", "ppppppppppppiii"},
    {"gpu_cell_reset_external_mode_3d_A", "ppppppppppiii"},
    {"gpu_cell_reset_external_mode_3d_B", "ppppppppiii"},
    {"gpu_cell_gradZb", "pppppppppi"},
    {"gpu_cell_visc_sed_factor", "pppppppii"},
    {"gpu_cell_visc_bound", "pppppii"},
    {"gpu_cell_external_transport_update", "pppiif"},
    {"gpu_cellbc_global_source_bc1", "ppppppiii"},
    {"gpu_cellbc_global_source_bc2", "ppppppfiii"},
    // equation of state
    {"gpu_water_1", "ppiii"},
    {"gpu_water_2345", "ppiiii"},
    {"gpu_water_6789", "pppppiiii"},
    {"gpu_water_sed", "pppii"},
    // turbulence
    {"gpu_turbulence_smagv", "ppppppii"},
    {"gpu_turbulence_smags", "ppppppii"},
    {"gpu_turbulence_smagv_subdepth", "ppppppppii"},
    {"gpu_turbulence_smags_subdepth", "ppppppppii"},
    {"gpu_turbulence_wuhu", "pppppppppii"},
    {"gpu_turbulence_elder", "pppppppppii"},
    {"gpu_turbulence_warmup", "ppif"},
    {"gpu_turbulence_vert_mix_parametric", "pppppppppiiii"},
    {"gpu_turbulence_shear", "ppppppii"},
    {"gpu_turbulence_stratification", "ppppppi"},
};

/// The device constants: i a 32-bit integer, f a single-precision real.
const std::map<std::string, char> kGlobals = {{"dc_incl_mslp", 'i'},
                                              {"dc_vert_mesh_typ", 'i'},
                                              {"dc_limiter3", 'i'},
                                              {"dc_nSed", 'i'},
                                              {"dc_jSed1", 'i'},
                                              {"dc_nTrace", 'i'},
                                              {"dc_jTrace1", 'i'},
                                              {"dc_bot_drag_model", 'i'},
                                              {"dc_g", 'f'},
                                              {"dc_sqrtg", 'f'},
                                              {"dc_rho0", 'f'},
                                              {"dc_sal0", 'f'},
                                              {"dc_temp0", 'f'},
                                              {"dc_hDry", 'f'},
                                              {"dc_hWet", 'f'},
                                              {"dc_h3d", 'f'},
                                              {"dc_theta_bar", 'f'},
                                              {"dc_theta_M", 'f'},
                                              {"dc_theta_S", 'f'},
                                              {"dc_kappa", 'f'},
                                              {"dc_fcor", 'f'},
                                              {"dc_mslpa", 'f'},
                                              {"dc_dZmin", 'f'},
                                              {"dc_alphaR12", 'f'},
                                              {"dc_alphaR22", 'f'},
                                              {"dc_alphaR32", 'f'},
                                              {"dc_alphaR23", 'f'},
                                              {"dc_alphaR33", 'f'},
                                              {"dc_sedMin", 'f'},
                                              {"dc_sedMax", 'f'},
                                              {"dc_hTransp", 'f'},
                                              {"dc_prandtl_0", 'f'},
                                              {"dc_vert_mix_par_c1", 'f'},
                                              {"dc_vert_mix_par_c2", 'f'},
                                              {"dc_nuw", 'f'},
                                              {"dc_wave_par_hmin", 'f'},
                                              {"dc_autoweir_hmin", 'f'},
                                              {"dc_autoweir_Cw", 'f'},
                                              {"dc_autoweir_Ex", 'f'},
                                              {"dc_autoweir_a", 'f'},
                                              {"dc_autoweir_b", 'f'},
                                              {"dc_autoweir_Csfmin", 'f'},
                                              {"dc_alpha_bar", 'f'}};

// Maps a PTX type name, without its leading dot, to the letter used in both tables. Signed,
// unsigned and untyped 32-bit words share one letter, since PTX may declare the same integer any
// of these ways. Any other type, f64 or u8 say, becomes '?', a letter that stands in neither table
// and so shows up as a mismatch.
char letter(const std::string& ptxType) {
  if (ptxType == "u64" || ptxType == "b64") return 'p';
  if (ptxType == "u32" || ptxType == "s32" || ptxType == "b32") return 'i';
  if (ptxType == "f32") return 'f';
  return '?';
}

}  // namespace

// Checks the three header directives. Each pattern includes the line breaks on both sides, so the
// directive must fill its line: a target line with a further option after sm_70 would not match.
// The PTX version may be any pair of numbers, while target and address size are fixed.
TEST(KernelModule, IsPtxForAComputeCapability7DeviceWithSixtyFourBitAddresses) {
  const std::string ptx = moduleText();
  ASSERT_FALSE(ptx.empty()) << "no module at " << RAVLEN_FVC_PTX;
  EXPECT_TRUE(std::regex_search(ptx, std::regex(R"(\n\.version \d+\.\d+\n)")));
  EXPECT_NE(ptx.find("\n.target sm_70\n"), std::string::npos);
  EXPECT_NE(ptx.find("\n.address_size 64\n"), std::string::npos);
}

// Compares the kernels in both directions, table against module and module against table, so that
// a missing kernel and a surplus one are each reported by name. A last comparison ties the same
// table to the names the library holds, so adding a kernel means changing the module, the table
// and that list together.
TEST(KernelModule, DeclaresEveryKernelWithItsParametersAndNoOther) {
  const std::string ptx = moduleText();
  // Group 1 is the kernel name and group 2 the text between the parentheses. The list ends at the
  // first closing parenthesis, and \s also matches line breaks, so a list spread over several
  // lines is taken whole.
  const std::regex entry(R"(\.entry\s+(\w+)\s*\(([^)]*)\))");
  // Captures the word straight after .param, which for a scalar is its type. A parameter passed as
  // an aligned block, such as ".param .align 4 .b8 x[12]", gives the word align instead, hence '?'
  // in the signature and a failed comparison.
  const std::regex param(R"(\.param\s+\.(\w+)\s+\w+)");
  std::map<std::string, std::string> found;
  for (auto e = std::sregex_iterator(ptx.begin(), ptx.end(), entry); e != std::sregex_iterator(); ++e) {
    // The match is copied into a named string because the inner iterator keeps positions inside
    // it; a temporary would be gone before the loop runs.
    const std::string params = (*e)[2];
    // Letters are appended in order of declaration, so the signature checks order as well as
    // number. For gpu_vector_bound the types u64, f32, f32, u32, u32 give "pffii".
    std::string sig;
    for (auto p = std::sregex_iterator(params.begin(), params.end(), param); p != std::sregex_iterator(); ++p)
      sig += letter((*p)[1]);
    // emplace keeps the first entry and returns false for a name already present, which turns a
    // second declaration into a failure instead of a silent overwrite.
    EXPECT_TRUE(found.emplace((*e)[1], sig).second) << "declared twice: " << (*e)[1];
  }
  // The fixed number also catches a kernel dropped from the module and the table at once, which
  // the two loops below would accept.
  EXPECT_EQ(found.size(), 126u);
  for (const auto& [name, sig] : kKernels) {
    const auto it = found.find(name);
    // A missing name is recorded and skipped, so one run lists all the missing kernels and the end
    // iterator is not dereferenced below.
    if (it == found.end()) {
      ADD_FAILURE() << name << " is not a kernel of the module";
      continue;
    }
    EXPECT_EQ(it->second, sig) << name << ": " << sig.size() << " parameters expected, " << it->second.size()
                               << " declared";
  }
  // The reverse direction: a kernel in the module that the table lacks.
  for (const auto& [name, sig] : found) EXPECT_TRUE(kKernels.count(name)) << "unexpected kernel " << name;
  // and the library looks up exactly these
  std::set<std::string> catalogue(fvc::gpuKernelNames, fvc::gpuKernelNames + fvc::kGpuKernels);
  // Both sides are sets, so the order of the library's list does not matter here.
  std::set<std::string> table;
  for (const auto& kv : kKernels) table.insert(kv.first);
  EXPECT_EQ(catalogue, table);
}

// Checks name, alignment and type of each constant. No reverse loop is needed: the table has 43
// distinct names, so if 43 globals are found and every table name is among them, there is no room
// for another.
TEST(KernelModule, DeclaresTheFortyThreeFourByteDeviceConstants) {
  const std::string ptx = moduleText();
  // Groups are alignment, type and name. The name may be followed by a semicolon or an equals
  // sign, so a constant is found with or without an initial value.
  const std::regex global(R"(\.global\s+\.align\s+(\d+)\s+\.(\w+)\s+(\w+)\s*[;=])");
  std::map<std::string, std::pair<int, char>> found;
  for (auto g = std::sregex_iterator(ptx.begin(), ptx.end(), global); g != std::sregex_iterator(); ++g)
    found[(*g)[3]] = {std::stoi((*g)[1]), letter((*g)[2])};
  EXPECT_EQ(found.size(), 43u) << "the module holds no global beside the device constants";
  for (const auto& [name, type] : kGlobals) {
    const auto it = found.find(name);
    if (it == found.end()) {
      ADD_FAILURE() << name << " is not a global of the module";
      continue;
    }
    // The alignment is compared directly; the width of four bytes follows from the next check,
    // because letter() gives 'i' and 'f' for 32-bit types alone.
    EXPECT_EQ(it->second.first, 4) << name;
    EXPECT_EQ(it->second.second, type) << name;
  }
}

TEST(KernelModule, CallsOnlyFunctionsItDefines) {
  // The message of the check below cuts out the text around the first .extern. substr would throw
  // if the word were absent, but a streamed message is evaluated only when the check fails, and
  // then the position is valid.
  const std::string ptx = moduleText();
  // No external declaration of any kind: the vendor's device library (expf, logf, powf, sqrt ...)
  // or printf would show as one.
  EXPECT_EQ(ptx.find(".extern"), std::string::npos) << ptx.substr(ptx.find(".extern"), 120);
  std::set<std::string> defined;
  // Accepts a function with or without a linkage word and with or without a return parameter in
  // parentheses before the name. An .extern prefix is not among the accepted ones, so an imported
  // function does not enter the set of defined names.
  const std::regex func(R"((?:^|\n)\s*(?:\.visible\s+|\.weak\s+)?\.func\s+(?:\([^)]*\)\s*)?(\w+))");
  for (auto f = std::sregex_iterator(ptx.begin(), ptx.end(), func); f != std::sregex_iterator(); ++f)
    defined.insert((*f)[1]);
  // Direct calls name their callee; an indirect call (through a register) has a prototype.
  const std::regex call(R"(\bcall(?:\.uni)?\s*(?:\([^)]*\)\s*,\s*)?([A-Za-z_$][\w$]*)\s*,)");
  // Counts the matched calls, since a pattern that matched nothing would let the loop pass without
  // checking anything. In "call.uni (retval0), f, (param0);" the captured callee is f. A register
  // starts with a percent sign, which can't open the captured name, so indirect calls are not
  // counted.
  int calls = 0;
  for (auto c = std::sregex_iterator(ptx.begin(), ptx.end(), call); c != std::sregex_iterator(); ++c) {
    ++calls;
    EXPECT_TRUE(defined.count((*c)[1])) << "calls " << (*c)[1] << ", which it does not define";
  }
  EXPECT_GT(calls, 0) << "the pattern of a call no longer matches the compiler's output";
}

namespace {

/// The toolkit's PTX assembler: on the search path, else in the usual installation folders;
/// empty when there is none.
std::string findPtxas() {
  // Filled in order of preference, as the first executable candidate wins.
  std::vector<std::string> candidates;
  // getenv returns null when the variable is unset; the fixed folders are then still tried.
  if (const char* path = std::getenv("PATH")) {
    std::stringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');)
      if (!d.empty()) candidates.push_back(d + "/ptxas");
  }
  candidates.push_back("/usr/local/cuda/bin/ptxas");
  // Runs from 20.9 down to 10.0, so the newest installed version is found first.
  for (int major = 20; major >= 10; --major)
    for (int minor = 9; minor >= 0; --minor)
      candidates.push_back("/usr/local/cuda-" + std::to_string(major) + "." + std::to_string(minor) +
                           "/bin/ptxas");
  for (const std::string& c : candidates)
    if (access(c.c_str(), X_OK) == 0) return c;
  // The caller takes the empty path as a reason to skip, not to fail.
  return "";
}

/// Output (both streams) and exit status of a command.
int runCommand(const std::string& command, std::string& out) {
  // popen reads standard output alone, so the shell is told to send the error stream there too.
  // The command passes through the shell, hence the caller must quote its paths.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  // Reads until the end of the stream before pclose, so the child can't stall on a full pipe. Text
  // is appended to out, which is not cleared first.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal has no exit status and gives -1, as does one that could not be
  // started; both differ from the 0 the caller requires.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parameter is the architecture name, used both in the assembler's command line and in the
// search of its report.
class KernelModuleOnDevice : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Every entry assembles for the architecture, and no function of the module keeps values in
// local memory for want of registers (a spill costs a device-memory round trip on every use).
TEST_P(KernelModuleOnDevice, EveryKernelAssemblesWithoutSpills) {
  const std::string ptxas = findPtxas();
  // Skipping returns from the test at once, so nothing below runs with an empty path.
  if (ptxas.empty()) GTEST_SKIP() << "no CUDA toolkit (ptxas) on this machine: the module is not assembled";
  const std::string arch = GetParam();
  std::string out;
  // The -v option makes the assembler print the report that the patterns below read; the assembled
  // code itself goes to /dev/null. The single quotes keep a path with spaces in one piece.
  const int status = runCommand(
      "'" + ptxas + "' -arch=" + arch + " -v -o /dev/null '" + std::string(RAVLEN_FVC_PTX) + "'", out);
  // Stops here on failure, because the report of a refused module would only add misleading
  // mismatches below.
  ASSERT_EQ(status, 0) << ptxas << " refuses the module for " << arch << ":\n" << out;
  std::set<std::string> compiled;
  // The architecture is part of the pattern, so a kernel counts only if the report names it as
  // compiled for the one asked for.
  const std::regex entry("Compiling entry function '(\\w+)' for '" + arch + "'");
  for (auto e = std::sregex_iterator(out.begin(), out.end(), entry); e != std::sregex_iterator(); ++e)
    compiled.insert((*e)[1]);
  const std::set<std::string> catalogue(fvc::gpuKernelNames, fvc::gpuKernelNames + fvc::kGpuKernels);
  EXPECT_EQ(compiled, catalogue);
  // Groups are function name, stack frame, spill stores and spill loads. The stack frame is
  // matched but not compared, so a function may use one; only spills are held to zero.
  const std::regex props(
      R"(Function properties for (\S+)\n\s*(\d+) bytes stack frame, (\d+) bytes spill stores, (\d+) bytes spill loads)");
  int functions = 0;
  for (auto p = std::sregex_iterator(out.begin(), out.end(), props); p != std::sregex_iterator(); ++p) {
    ++functions;
    // The byte counts are compared as text, so the report must show exactly "0".
    EXPECT_EQ((*p)[3], "0") << (*p)[1] << " spills registers to local memory on " << arch;
    EXPECT_EQ((*p)[4], "0") << (*p)[1] << " reloads spilled registers on " << arch;
  }
  // A lower bound and not an equality, as the report may also cover functions that are not
  // kernels. It also guards against a changed report format, with which the loop above would check
  // nothing.
  EXPECT_GE(functions, fvc::kGpuKernels) << "the assembler's report no longer matches:\n"
                                         << out.substr(0, 2000);
}

// The name generator ends each test name in its architecture, such as sm_80, where the default
// would be an index. All three are newer than the module's sm_70 target, which PTX allows: code
// for an older target can be assembled for a later one.
INSTANTIATE_TEST_SUITE_P(Architectures, KernelModuleOnDevice, ::testing::Values("sm_75", "sm_80", "sm_90"),
                         [](const auto& info) { return std::string(info.param); });
