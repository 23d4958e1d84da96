// The installed program: `cmake --install` into a fresh prefix gives a program that runs a model
// from any folder with a bare environment, its libraries and plug-ins taken from the prefix, and
// its GPU path finding the kernel module beside it.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

TEST(Install, TheInstalledProgramRunsAModelFromAnyFolderWithItsOwnLibraries) {
  testutil::TempDir root;
  const std::string prefix = root.file("prefix");
  std::string out;
  ASSERT_EQ(e2e::shell("'" RAVLEN_CMAKE_COMMAND "' --install '" RAVLEN_BINARY_DIR "' --prefix '" + prefix + "'", &out),
            0)
      << out;
  const std::string program = prefix + "/bin/ravlenfv";
  ASSERT_TRUE(std::filesystem::exists(program)) << out;
  EXPECT_TRUE(std::filesystem::exists(prefix + "/bin/FVC_kernels.ptx")) << out;

  // Every library of ours resolves in the prefix, none in the build folder.
  std::string libs;
  ASSERT_EQ(e2e::shell("env -i ldd '" + program + "'", &libs), 0) << libs;
  int ours = 0;
  for (const std::string& line : e2e::lines_of(libs)) {
    if (line.find("libravlen") == std::string::npos) continue;
    ++ours;
    EXPECT_NE(line.find("=> " + prefix + "/bin/../lib/"), std::string::npos) << line;
  }
  EXPECT_EQ(ours, 5) << libs;  // the compute and water-quality libraries, three plug-ins

  // A lake in a folder of its own, run from the root with a relative name and no library path.
  std::filesystem::create_directories(root.file("models/lake"));
  e2e::basin b;
  testutil::write_file(root.file("models/lake/mesh.2dm"), b.text());
  testutil::write_file(root.file("models/lake/lake.fvc"),
                       e2e::control("INITIAL WATER LEVEL == 1.0\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H\n"
                                    "OUTPUT INTERVAL == 18\nEND OUTPUT\n",
                                    0.01));
  for (const std::string& option : {std::string(), std::string("-gpu ")}) {
    SCOPED_TRACE(option.empty() ? "CPU" : "GPU");
    // The GPU run takes the tests' stand-in driver, which runs the kernel module it is given.
    const std::string env = option.empty() ? "" : "LD_LIBRARY_PATH='" FAKE_CUDA_DIR "' ";
    std::filesystem::remove(root.file("models/lake/lake.nc"));
    const int st = e2e::shell("cd '" + root.path() + "' && env -i PATH=/usr/bin:/bin " + env + "OMP_NUM_THREADS=2 '" +
                                  program + "' " + option + "models/lake/lake.fvc",
                              &out);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("Run Successful."), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(root.file("models/lake/lake.nc")));
    EXPECT_TRUE(std::filesystem::exists(root.file("models/lake/lake.log")));
    if (!option.empty()) {
      EXPECT_NE(out.find("Full module path: " + prefix + "/bin/FVC_kernels.ptx"), std::string::npos) << out;
    }
  }
}

}  // namespace
