// The installed program: `cmake --install` into a fresh prefix gives a program that runs a model
// from any folder with a bare environment, its libraries and plug-ins taken from the prefix, and
// its GPU path finding the kernel module beside it.  Neither it nor anything the build writes
// searches the folder it runs in for its libraries.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

namespace fs = std::filesystem;

/// Whether the file is an ELF program or shared object (not an object file or an archive).
bool linked_elf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char h[18] = {};
  if (!in.read(h, sizeof h)) return false;
  const int type = static_cast<unsigned char>(h[16]) | static_cast<unsigned char>(h[17]) << 8;
  return h[0] == '\x7f' && std::string_view(h + 1, 3) == "ELF" &&
         (type == 2 || type == 3);  // ET_EXEC, ET_DYN
}

/// The run-path entries (RUNPATH and RPATH) of every linked ELF file below dir that the loader
/// would take relative to the working folder: an empty entry is the working folder itself, and
/// one that starts with neither "/" nor "$ORIGIN" is relative to it.  One line per fault; the
/// count of files read in `files`.
std::vector<std::string> working_folder_entries(const std::string& dir, int& files) {
  std::vector<std::string> faults;
  files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    if (!e.is_regular_file() || e.is_symlink() || !linked_elf(e.path())) continue;
    ++files;
    std::string out;
    EXPECT_EQ(e2e::shell("readelf -d '" + e.path().string() + "'", &out), 0) << out;
    for (const std::string& line : e2e::lines_of(out)) {
      const size_t open = line.find("Library r"), from = line.find('['), to = line.rfind(']');
      if (open == std::string::npos || from == std::string::npos || to == std::string::npos) continue;
      const std::string path = line.substr(from + 1, to - from - 1);
      size_t a = 0;
      while (true) {
        const size_t b = std::min(path.find(':', a), path.size());
        const std::string entry = path.substr(a, b - a);
        if (entry.empty() ||
            (entry[0] != '/' && entry.rfind("$ORIGIN", 0) != 0 && entry.rfind("${ORIGIN}", 0) != 0))
          faults.push_back(e.path().string() + ": entry \"" + entry + "\" of [" + path + "]");
        if (b == path.size()) break;
        a = b + 1;
      }
    }
  }
  return faults;
}

// The build's run path ended in an empty entry (CMake's room for the install path), so the
// program in the build folder loaded a libnetcdf.so.19 it found in the model's folder.
TEST(Install, NothingTheBuildWritesLoadsLibrariesFromTheWorkingFolder) {
  int files = 0;
  const std::vector<std::string> faults = working_folder_entries(RAVLEN_BINARY_DIR, files);
  EXPECT_GE(files, 10) << "the program, its libraries, plug-ins and test programs";
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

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
  int files = 0;
  const std::vector<std::string> faults = working_folder_entries(prefix, files);
  EXPECT_EQ(files, 6) << "the program and its five libraries";
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);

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
