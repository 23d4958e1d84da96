// A run with HARDWARE == GPU on a machine without a GPU, through the compute library's stand-in
// driver (its folder first on the library search path): the library finds the device, loads the
// kernel module from the program's folder with every kernel and device constant of the catalogue,
// and the run goes on.  KERNEL LIMITS 0 to 0 hand no kernel over, so what is tested is the set-up
// of the GPU path in the program; runs that hand kernels over take the same command.
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace {

TEST(GpuRun, LoadsTheKernelModuleBesideTheProgramThroughTheStandInDriver) {
  e2e::model m;
  e2e::write_channel(m, "run.fvc", "HARDWARE == GPU\nKERNEL LIMITS == 0, 0\n");
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && LD_LIBRARY_PATH='" FAKE_CUDA_DIR
                            "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                            &out);
  ASSERT_EQ(st, 0) << out;
  EXPECT_NE(out.find("FVC[0]: Device 0, Fake GPU 0, has compute capability = 7.0"), std::string::npos) << out;
  EXPECT_NE(out.find("FVC[0]: Hardware option = GPU"), std::string::npos) << out;
  const std::string exe = RAVLENFV_EXE;
  EXPECT_NE(out.find("FVC[0]: Full module path: " + exe.substr(0, exe.rfind('/') + 1) + "FVC_kernels.ptx"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR 3002"), std::string::npos) << out;
  EXPECT_NE(out.find("Run Successful."), std::string::npos) << out;
}

}  // namespace
