// The GPU path of the compute library against the stand-in driver of fake_cuda.cpp, which the
// test command puts first on the library search path.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "../fvc_test_util.hpp"
#include "fvc/dmm.hpp"
#include "fvc/kernels.hpp"

using fvctest::messages;
using fvctest::setHardware;

namespace {

// Control calls of the stand-in driver.
struct FakeDriver {
  // Null until load() has opened the library. SetUp() tests it so that the library is opened once
  // and then shared by the later tests.
  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*set_devices)(int, const int*, const int*) = nullptr;
  void (*fail)(const char*, int) = nullptr;
  int (*launches)() = nullptr;
  const char* (*last_launch)(unsigned*) = nullptr;
  int (*copies_htod)() = nullptr;
  int (*copies_dtoh)() = nullptr;
  int (*functions)() = nullptr;
  const char* (*module_path)() = nullptr;
  int (*global)(const char*, uint32_t*) = nullptr;

  // Opens the library by its bare name, so the loader's search path decides which libcuda.so is
  // taken. Returns false when none can be opened or when the one found lacks the control calls.
  bool load() {
    handle = dlopen("libcuda.so", RTLD_NOW);
    if (!handle) return false;
    bind(reset, "fake_cuda_reset");
    bind(set_devices, "fake_cuda_set_devices");
    bind(fail, "fake_cuda_fail");
    bind(launches, "fake_cuda_launches");
    bind(last_launch, "fake_cuda_last_launch");
    bind(copies_htod, "fake_cuda_copies_htod");
    bind(copies_dtoh, "fake_cuda_copies_dtoh");
    bind(functions, "fake_cuda_functions");
    bind(module_path, "fake_cuda_module_path");
    bind(global, "fake_cuda_global");
    // One symbol stands for the whole set: a libcuda.so without the fake_cuda_ entries still
    // opens, but dlsym() gives null here.
    return reset != nullptr;
  }
  // F is deduced from the member passed in, so each cast takes the signature declared above and no
  // type is written twice. A name the library lacks leaves the pointer null.
  template <typename F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
  }
};

FakeDriver fake;

// Reinterprets the 32 bits read from a device constant. Copying the bytes avoids the aliasing
// rules a pointer cast would break; 0x3f800000 gives 1.0f.
float float_of(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Folder of the running test program, with its trailing slash: "/a/b/prog" gives "/a/b/". If the
// link can't be read, p is empty, rfind() returns npos, npos + 1 wraps to 0 and the result is
// empty.
std::string exe_folder() {
  char buf[4096];
  // readlink() writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/') + 1);
}

// The library keeps its state in globals, so each test has to start and end with the CPU option,
// an empty message list and no mapped fields on device 0.
class GpuPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.handle || fake.load()) << "the stand-in libcuda.so is not on the library path";
    // Driver state outlives a test, as the library stays loaded. This must come before a test sets
    // its own devices or faults.
    fake.reset();
    fvc::hardwareOption_ = FVC_HARDWARE_CPU;
    fvcClearMessages();
  }
  void TearDown() override {
    // Only a test that still has the GPU option needs this. After fvcFinalise() the option is back
    // to CPU, and a second call would take the CPU branch.
    if (fvc::hardwareOption_ == FVC_HARDWARE_GPU) {
      // fvcFinalise() prints its progress to stdout; capturing it keeps those lines out of the
      // test log.
      testing::internal::CaptureStdout();
      fvcFinalise();
      testing::internal::GetCapturedStdout();
    }
    fvc::dmmUnmapAllFields(0);
    fvc::hardwareOption_ = FVC_HARDWARE_CPU;
    fvcClearMessages();
  }

  // Survey, GPU option on device 0 and the driver loaded; no initialisation.
  void selectGpu() {
    // The survey must come first: it fills the list of available devices against which
    // setHardware() checks the requested id. The count itself is not used here.
    int32_t count = 0;
    fvcCheckGPUs(&count);
    ASSERT_EQ(setHardware(FVC_HARDWARE_GPU, 1, {0}), FVC_STATUS_OK);
    fvcClearMessages();
  }
  // The whole set-up of the main program up to the registrations.
  int32_t bringUp(int32_t nc2 = 4, int32_t nc3 = 12) {
    // Runs the steps in the order they depend on: device choice, then parameters, then
    // initialisation, which writes the parameters to the device constants. The status is returned
    // unchecked so that the failure tests can compare it.
    selectGpu();
    std::vector<int32_t> ints(8, 0);
    std::vector<float> reals(34, 0.0f);
    // Slots 0 and 11 are the ones the tests read back, as dc_g and dc_fcor.
    reals[0] = 9.81f;
    reals[11] = 1.0e-4f;
    int32_t status = -7;
    fvcSetParams(ints.data(), reals.data(), &absent_, nullptr, &status);
    // Drops what the parameter call reported, so a caller of bringUp() sees only the messages of
    // the initialisation.
    fvcClearMessages();
    fvcInitialiseGPU(&nc2, &nc3, &status);
    return status;
  }
  static uint64_t bytes(const std::vector<float>& v) { return sizeof(float) * v.size(); }
  // The field is known by v.data(), so the vector must not be resized while it is registered. The
  // size goes in as bytes: 1000 floats give 4000.
  int32_t registerR(const char* name, std::vector<float>& v) {
    int32_t status = -7;
    const uint64_t n = bytes(v);
    fvcRegisterFieldR(name, v.data(), &n, &status);
    return status;
  }
  // A member and not a local of bringUp(), so the address handed to fvcSetParams() stays valid for
  // the whole test.
  float absent_ = 0.0f;
};

}  // namespace

TEST_F(GpuPath, SurveyReportsEveryDeviceAndSkipsTooOldOnes) {
  // Read in pairs: 1.1, 7.0 and 8.6. Only the first is below the required 1.2, so the count is 2
  // although 3 devices are found.
  const int major[] = {1, 7, 8}, minor[] = {1, 0, 6};
  fake.set_devices(3, major, minor);
  int32_t count = -1;
  fvcCheckGPUs(&count);
  EXPECT_EQ(count, 2);
  const std::vector<std::string> expected = {
      "FVC[0]: Opened CUDA driver library libcuda.so",
      "FVC[0]: Interrogating CUDA enabled GPUs",
      "FVC[0]: CUDA driver version = 12040",
      "FVC[0]: Found 3 CUDA enabled device(s)",
      "FVC[0]: Device 0, Fake GPU 0, has compute capability = 1.1",
      "FVC[0]: Compute capability of 1.2 or higher is required - skipping device",
      "FVC[0]: Device 1, Fake GPU 1, has compute capability = 7.0",
      "FVC[0]: Adding device 1 to list of available CUDA devices",
      "FVC[0]: Device 2, Fake GPU 2, has compute capability = 8.6",
      "FVC[0]: Adding device 2 to list of available CUDA devices"};
  EXPECT_EQ(messages(), expected);
  // Kept devices close up: with device 0 skipped, slot 0 holds device 1 and slot 1 holds device 2.
  // The second list stores the id plus 100, hence 102.
  EXPECT_EQ(fvc::gpu_deviceIdsAvail_[0], 1);
  EXPECT_EQ(fvc::gpu_devicesAvail_[1], 102);
}

TEST_F(GpuPath, SurveyKeepsAtMostEightDevices) {
  // Nine devices of capability 8.0, ids 0 to 7 fit and the ninth, id 8, is the one reported.
  std::vector<int> major(9, 8), minor(9, 0);
  fake.set_devices(9, major.data(), minor.data());
  int32_t count = -1;
  fvcCheckGPUs(&count);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(messages().back(), "FVC[0]: Maximum number of devices reached, device 8 not added");
}

TEST_F(GpuPath, FailedDriverStartLeavesNoDevice) {
  fake.fail("cuInit", 100);
  int32_t count = -1;
  fvcCheckGPUs(&count);
  // The count is written even on failure; it does not keep the -1 it came in with.
  EXPECT_EQ(count, 0);
  // The survey reports the failure without the driver's code, unlike initialisation, which appends
  // it in brackets.
  const std::vector<std::string> expected = {
      "FVC[0]: Opened CUDA driver library libcuda.so", "FVC[0]: Interrogating CUDA enabled GPUs",
      "FVC[0]: ERROR 3002: Non-CUDA_SUCCESS code returned",
      "FVC[0]: Check that you have the correct NVIDIA driver installed"};
  EXPECT_EQ(messages(), expected);
}

TEST_F(GpuPath, RequestedDevicesMustBeUsable) {
  const int major[] = {7, 7}, minor[] = {0, 5};
  fake.set_devices(2, major, minor);
  int32_t count = 0;
  fvcCheckGPUs(&count);
  fvcClearMessages();
  EXPECT_EQ(setHardware(FVC_HARDWARE_GPU, 1, {5}), FVC_STATUS_NO_DEVICE);
  EXPECT_EQ(messages().back(), "FVC[0]: ERROR 3005: Requested device 5 not found in available device list");
  fvcClearMessages();
  EXPECT_EQ(setHardware(FVC_HARDWARE_GPU, 1, {1}), FVC_STATUS_OK);
  EXPECT_EQ(messages().back(), "FVC[0]: Requested device 1 found in available device list");
  // Stored in the same form as the survey's list: id 1 plus 100.
  EXPECT_EQ(fvc::rows_[0].gpu_device_, 101);
  // Id 2 does not exist either, yet the status is not FVC_STATUS_NO_DEVICE, so a request for three
  // devices is turned down on other grounds than the missing id.
  EXPECT_EQ(setHardware(FVC_HARDWARE_GPU, 3, {0, 1, 2}), FVC_STATUS_HARDWARE);
}

TEST_F(GpuPath, InitialisationLoadsTheModuleBesideTheProgramAndWritesTheDeviceConstants) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  // The module is looked for beside the executable, so the result does not depend on the working
  // directory.
  const std::string path = exe_folder() + "FVC_kernels.ptx";
  const std::vector<std::string> expected = {
      "FVC[0]: Device 100 total GPU memory = 4096 Mb, free memory = 3072 Mb",
      "FVC[0]: Loading module FVC_kernels.ptx", "FVC[0]: Full module path: " + path};
  EXPECT_EQ(messages(), expected);
  EXPECT_EQ(std::string(fake.module_path()), path);
  EXPECT_EQ(fake.functions(), fvc::kGpuKernels);
  uint32_t bits = 0;
  ASSERT_TRUE(fake.global("dc_g", &bits));
  // Exact comparison is right here, since the constant is a bit copy of the float given in slot 0.
  EXPECT_EQ(float_of(bits), 9.81f);
  ASSERT_TRUE(fake.global("dc_sqrtg", &bits));
  // No slot supplies this value: the library derives it from slot 0, about 3.132 for 9.81.
  EXPECT_EQ(float_of(bits), std::sqrt(9.81f));
  ASSERT_TRUE(fake.global("dc_fcor", &bits));
  EXPECT_EQ(float_of(bits), 1.0e-4f);
  // For these two only their presence in the module is checked, not their value.
  EXPECT_TRUE(fake.global("dc_bot_drag_model", &bits));
  EXPECT_TRUE(fake.global("dc_alpha_bar", &bits));
  // The scratch arrays are registered fields.
  EXPECT_GE(fvc::dmmGetHostPointerIndex(0, fvc::rows_[0].h_hNew_), 0);
  EXPECT_GE(fvc::dmmGetHostPointerIndex(0, fvc::rows_[0].h_dZNew_), 0);
}

TEST_F(GpuPath, InitialisationFailuresGiveStatus3002WithTheDriverCode) {
  struct Case {
    const char* entry;
    int code;
    bool hint;
  };
  // The entries fail at different stages: creating the context, finding a kernel, finding a
  // constant and allocating memory. All must end in the same status.
  for (const Case& c : {Case{"cuCtxCreate_v2", 201, true}, Case{"cuModuleGetFunction", 500, false},
                        Case{"cuModuleGetGlobal_v2", 301, false}, Case{"cuMemAlloc_v2", 2, false}}) {
    // Clears the fault of the previous case, which would otherwise stop this one too early.
    fake.reset();
    fake.fail(c.entry, c.code);
    EXPECT_EQ(bringUp(), FVC_STATUS_DRIVER) << c.entry;
    auto m = messages();
    // A context failure adds a hint after the error line. Removing it makes the error the last
    // message in every case.
    if (c.hint) {
      ASSERT_GE(m.size(), 2u);
      EXPECT_EQ(m.back(), "FVC[0]: Check that you have the correct NVIDIA driver installed");
      m.pop_back();
    }
    char expected[128];
    // The code is padded to four digits: 201 is shown as (0201) and 2 as (0002).
    std::snprintf(expected, sizeof expected, "FVC[0]: ERROR 3002: Non-CUDA_SUCCESS code returned (%04d)",
                  c.code);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), expected) << c.entry;
    fvcClearMessages();
    // TearDown() runs once, after the loop, so fields registered before the failure must be
    // removed here for the next case to start empty.
    fvc::dmmUnmapAllFields(0);
  }
}

TEST_F(GpuPath, RegisteringAnAddressTwiceKeepsTheFirstName) {
  selectGpu();
  std::vector<float> u(8, 1.0f);
  ASSERT_EQ(registerR("cell%U", u), FVC_STATUS_OK);
  // Kept to show that the second registration leaves the device memory of the first in place.
  const fvc::CUdeviceptr d = fvc::dmmGetDevicePointer(0, u.data());
  // A repeated address is not an error: the status is OK, and only a message tells that the new
  // name was ignored.
  EXPECT_EQ(registerR("cell%V", u), FVC_STATUS_OK);
  EXPECT_EQ(fvc::rows_[0].fields.count(), 1);
  EXPECT_EQ(fvc::dmmGetDevicePointer(0, u.data()), d);
  EXPECT_STREQ(fvc::rows_[0].fields.fieldNames_[0], "cell%U");
  char expected[256];
  // The names hold a percent sign, which must be doubled in the format string.
  std::snprintf(expected, sizeof expected,
                "FVC[0]: device[0] field cell%%V host pointer %p already registered under name cell%%U",
                static_cast<void*>(u.data()));
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
}

TEST_F(GpuPath, FieldTableStaysAscendingAndEveryFieldIsFoundWhateverItsSize) {
  selectGpu();
  // 200 fields: slices of one array, registered in a shuffled order.
  std::vector<float> big(2000, 0.0f);
  std::vector<int> order(200);
  std::iota(order.begin(), order.end(), 0);
  // The fixed seed makes the order the same on each run, so a failure can be repeated.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  int32_t status = -7;
  // 40 bytes are 10 floats, so slice k covers elements 10k to 10k + 9 and the slices touch without
  // overlapping.
  const uint64_t n = 40;
  for (size_t i = 0; i < order.size(); ++i) {
    fvcRegisterFieldR("slice", big.data() + 10 * order[i], &n, &status);
    ASSERT_EQ(status, FVC_STATUS_OK);
    // i counts from 0, so 7 is the eighth field. This pins how far the table has grown by then.
    if (i == 7) {
      EXPECT_EQ(fvc::rows_[0].fields.fieldHostPointers_.capacity(), 12) << "eighth registration";
    }
  }
  // Clears the lookups counted so far, so that the counts of 1 below come from this loop alone.
  fvc::dmmResetCounters(0);
  for (int k = 0; k < 200; ++k) {
    // The index equals k only if the table is sorted by host address, because the slices were
    // registered in shuffled order.
    EXPECT_EQ(fvc::dmmGetHostPointerIndex(0, big.data() + 10 * k), k);
    EXPECT_EQ(fvc::rows_[0].dmmGetHostPointerIndexCounter_[k], 1);
  }
  // Between two registered addresses: not a field, and no fetch is counted.
  EXPECT_EQ(fvc::dmmGetHostPointerIndex(0, big.data() + 15), -1);
  // Element 15 lies inside slice 1, so this is the counter a wrong match would have raised; it
  // still holds the 1 from the loop.
  EXPECT_EQ(fvc::rows_[0].dmmGetHostPointerIndexCounter_[1], 1);
}

TEST_F(GpuPath, FlagsStayWithTheirFieldWhenAnotherIsInsertedBelow) {
  selectGpu();
  // Both fields are parts of one array, so their address order is certain; two separate vectors
  // could lie either way round.
  std::vector<float> both(20, 0.0f);
  float* lower = both.data();
  float* upper = both.data() + 10;
  int32_t status = -7;
  const uint64_t n = 40;
  fvcRegisterFieldR("upper", upper, &n, &status);
  fvcFlagFieldHostModifiedR(upper);
  // Inserting the lower address moves "upper" from index 0 to 1. Its name and its flag must move
  // together, or the wrong field would later be pushed.
  fvcRegisterFieldR("lower", lower, &n, &status);
  const fvc::FieldTable& t = fvc::rows_[0].fields;
  ASSERT_EQ(t.count(), 2);
  EXPECT_STREQ(t.fieldNames_[0], "lower");
  EXPECT_EQ(t.fieldHostModified_[0], 0);
  EXPECT_EQ(t.fieldHostModified_[1], 1);
}

TEST_F(GpuPath, LaunchCopiesHostModifiedInputsFlagsOutputsAndAPullBringsThemBack) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  fvcClearMessages();
  std::vector<float> a(1000, 0.0f);
  ASSERT_EQ(registerR("cell%U", a), FVC_STATUS_OK);
  const float v = 3.5f;
  // The range is 1-based and inclusive, so it covers a[0] to a[999].
  const int32_t first = 1, last = 1000;
  const int launches = fake.launches();
  fvcVectorSetR(a.data(), &v, &first, &last);
  ASSERT_EQ(fake.launches(), launches + 1);
  unsigned g[6];
  EXPECT_STREQ(fake.last_launch(g), "gpu_vector_setR");
  // The six sizes multiply to 1024 threads, which covers the 1000 elements with 24 to spare.
  EXPECT_EQ(std::vector<unsigned>(g, g + 6), (std::vector<unsigned>{4, 4, 1, 32, 2, 1}));
  EXPECT_EQ(a[0], 0.0f) << "results stay on the device until pulled";
  const int32_t k = fvc::dmmGetHostPointerIndex(0, a.data());
  // The launch marks its output as changed on the device; the pull below relies on this flag to
  // know that a copy is due, and clears it.
  EXPECT_EQ(fvc::rows_[0].fields.fieldDeviceModified_[k], 1);
  fvcPullFieldR(a.data());
  EXPECT_EQ(a[999], 3.5f);
  EXPECT_EQ(fvc::rows_[0].fields.fieldDeviceModified_[k], 0);
  // A pull of a field the device has not changed copies nothing.
  const int pulls = fake.copies_dtoh();
  fvcPullFieldR(a.data());
  EXPECT_EQ(fake.copies_dtoh(), pulls);
  EXPECT_TRUE(messages().empty());
}

TEST_F(GpuPath, ConflictingFlagsWarnAndTheSideBeingWrittenWins) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  std::vector<float> a(10, 0.0f);
  ASSERT_EQ(registerR("cell%U", a), FVC_STATUS_OK);
  const float v = 1.0f;
  const int32_t first = 1, last = 10;
  fvcVectorSetR(a.data(), &v, &first, &last);  // device-modified now
  fvcClearMessages();
  a[0] = 9.0f;
  fvcFlagFieldHostModifiedR(a.data());
  EXPECT_EQ(messages(),
            std::vector<std::string>{"FVC[0]: WARNING: When flagging field cell%U as modified on host, it is "
                                     "currently flagged as modified on device[0]"});
  // The warning does not block the flag: both sides are now marked as changed.
  const int32_t k = fvc::dmmGetHostPointerIndex(0, a.data());
  EXPECT_EQ(fvc::rows_[0].fields.fieldHostModified_[k], 1);
  EXPECT_EQ(fvc::rows_[0].fields.fieldDeviceModified_[k], 1);
  fvcClearMessages();
  const int pushes = fake.copies_htod();
  int32_t result = -1;
  // The array is an input here, so the host copy is pushed over the values the device had set, and
  // both flags are cleared.
  fvcVectorHasNaNs(a.data(), &first, &last, &result);
  EXPECT_EQ(messages(),
            std::vector<std::string>{"FVC[0]: WARNING: When pushing field cell%U to device[0], it is "
                                     "currently flagged as modified on both host and device"});
  EXPECT_EQ(fake.copies_htod(), pushes + 1);
  EXPECT_EQ(fvc::rows_[0].fields.fieldHostModified_[k], 0);
  EXPECT_EQ(fvc::rows_[0].fields.fieldDeviceModified_[k], 0) << "the NaN search writes no field";
  EXPECT_EQ(result, 0);
}

TEST_F(GpuPath, ReductionOnTheDeviceFoldsToTheFirstNaN) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  std::vector<float> a(300, 1.0f);
  // Both NaNs are in place before registration and no host flag is set afterwards, yet the search
  // has to see them.
  a[200] = std::nanf("");
  a[150] = std::nanf("");
  ASSERT_EQ(registerR("cell%sigma", a), FVC_STATUS_OK);
  const int32_t first = 1, last = 300;
  int32_t result = -1;
  fvcVectorHasNaNs(a.data(), &first, &last, &result);
  // The answer is a 1-based position: a[150] gives 151, which comes before the 201 of a[200]. A
  // result of 0 means no NaN.
  EXPECT_EQ(result, 151);
}

TEST_F(GpuPath, UnregisteredArrayStopsTheEntryPointBeforeAnyLaunch) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  std::vector<float> dst(10, 0.0f), src(10, 1.0f);
  ASSERT_EQ(registerR("dst", dst), FVC_STATUS_OK);
  fvcClearMessages();
  const int launches = fake.launches();
  const int32_t first = 1, last = 10;
  fvcVectorCopy(dst.data(), src.data(), &first, &last);
  EXPECT_EQ(fake.launches(), launches);
  // Field positions in the message count from 0: dst is 0 and src is 1.
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "FVC[0]: ERROR 3999: Field 1 supplied to fvcVectorCopy() on "
                            "device[0] not registered *************************************************"});
  // The output must not be marked as changed when no kernel ran, or a later pull would fetch stale
  // device data over the host array.
  EXPECT_EQ(fvc::rows_[0].fields.fieldDeviceModified_[fvc::dmmGetHostPointerIndex(0, dst.data())], 0);
  // On the CPU path the same call needs no registration.
  fvc::hardwareOption_ = FVC_HARDWARE_CPU;
  fvcVectorCopy(dst.data(), src.data(), &first, &last);
  EXPECT_EQ(dst[9], 1.0f);
  // Put back so that TearDown() still calls fvcFinalise() and releases the module and context.
  fvc::hardwareOption_ = FVC_HARDWARE_GPU;
}

TEST_F(GpuPath, AFailedCheckOfTheFirstOfTwoKernelsStopsTheEntryPointWithOneReport) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  // two faces of three components between two cells; the normals are not registered
  const int32_t nu = 3, nf = 2;
  std::vector<float> UL(6, 0.0f), UR(6, 0.0f), U(6, 1.0f), n(4, 0.0f);
  std::vector<int32_t> cell = {1, 2, 0, 2}, edge = {1, 2, 1, 2};
  int32_t status = -7;
  // One size serves both integer arrays, as each has four elements.
  const uint64_t cellBytes = sizeof(int32_t) * cell.size();
  ASSERT_EQ(registerR("UL", UL), FVC_STATUS_OK);
  ASSERT_EQ(registerR("UR", UR), FVC_STATUS_OK);
  ASSERT_EQ(registerR("U", U), FVC_STATUS_OK);
  fvcRegisterFieldI("cell", cell.data(), &cellBytes, &status);
  fvcRegisterFieldI("edge", edge.data(), &cellBytes, &status);
  struct Case {
    const char* entry;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"fvcFaceSetuStep1",
       [&] { fvcFaceSetuStep1(UL.data(), UR.data(), cell.data(), n.data(), U.data(), &nu, &nf); }},
      {"fvcFaceSetukStep1",
       [&] {
         fvcFaceSetukStep1(UL.data(), UR.data(), edge.data(), cell.data(), n.data(), U.data(), &nu, &nf);
       }},
  };
  for (const Case& c : cases) {
    fvcClearMessages();
    const int launches = fake.launches();
    c.call();
    EXPECT_EQ(fake.launches(), launches) << c.entry;
    // Counted from 0, n is argument 3 of the first call. The second has edge ahead of cell, which
    // moves n to 4.
    const int32_t position = std::string(c.entry) == "fvcFaceSetuStep1" ? 3 : 4;
    // Comparing the whole list also proves that the check is reported once, not again for the
    // second kernel.
    EXPECT_EQ(messages(), std::vector<std::string>{"FVC[0]: ERROR 3999: Field " + std::to_string(position) +
                                                   " supplied to " + c.entry +
                                                   "() on device[0] not registered "
                                                   "*************************************************"});
  }
}

TEST_F(GpuPath, StridedCopyOfThreeComponentsChecksAndCopiesButDoesNotLaunch) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  std::vector<float> dst(9, 0.0f), src(9, 1.0f);
  ASSERT_EQ(registerR("dst", dst), FVC_STATUS_OK);
  ASSERT_EQ(registerR("src", src), FVC_STATUS_OK);
  // Makes the input due for a push, so the copy count shows that the checks ran even though no
  // kernel is launched.
  fvcFlagFieldHostModifiedR(src.data());
  const int launches = fake.launches(), pushes = fake.copies_htod();
  const int32_t first = 1, last = 3, c = 1, nu = 3, st = 3;
  testing::internal::CaptureStdout();
  fvcVectorCopyStride(dst.data(), src.data(), &first, &last, &c, &c, &nu, &st, &st);
  // This notice goes to stdout and not to the message list, hence the capture.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fvcVectorCopyStride with NU = 3 not yet implemented\n");
  EXPECT_EQ(fake.launches(), launches);
  EXPECT_EQ(fake.copies_htod(), pushes + 1);
}

TEST_F(GpuPath, FailedDeviceAllocationGivesStatus3018AndNoEntry) {
  selectGpu();
  // Set after selectGpu(), so the allocation made by the registration is the one that fails. The
  // same fault during initialisation gives status 3002 instead.
  fake.fail("cuMemAlloc_v2", 2);
  std::vector<float> a(4, 0.0f);
  EXPECT_EQ(registerR("cell%U", a), FVC_STATUS_DEVICE_MEMORY);
  EXPECT_EQ(fvc::rows_[0].fields.count(), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "FVC[0]: ERROR 3018: GPU memory allocation on device 0 failed with code 2"});
}

TEST_F(GpuPath, PushAnnouncesItselfAndUnmappedAddressesAreReported) {
  selectGpu();
  std::vector<int32_t> stat = {-1, 0, -1};
  int32_t status = -7;
  const uint64_t n = sizeof(int32_t) * stat.size();
  fvcRegisterFieldL("cell%stat", stat.data(), &n, &status);
  testing::internal::CaptureStdout();
  fvcPushFieldL(stat.data());
  const std::string out = testing::internal::GetCapturedStdout();
  // The text is matched in two pieces because the host address between them changes from run to
  // run.
  EXPECT_NE(out.find("dmmCopyFieldHtoD: Pushing field cell%stat (hostPointer = "), std::string::npos) << out;
  EXPECT_NE(out.find(", size = 12 bytes) to device[0]\nhostPointer[0] = -1\n"), std::string::npos) << out;
  int32_t other = 0;
  // The call has no status argument, so for an unregistered address the message is the only sign
  // of failure.
  fvcPullFieldI(&other);
  char expected[160];
  std::snprintf(expected, sizeof expected, "FVC[0]: dmmCopyFieldDtoH: Field %p not mapped on device[0]",
                static_cast<void*>(&other));
  EXPECT_EQ(messages(), std::vector<std::string>{expected});
}

TEST_F(GpuPath, FinaliseReleasesTheDeviceAndFallsBackToTheCpuPath) {
  ASSERT_EQ(bringUp(), FVC_STATUS_OK);
  testing::internal::CaptureStdout();
  fvcFinalise();
  // The module goes before the context, since a module belongs to the context it was loaded into.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unloading module\n    done\nDestroying context\n    done\n");
  EXPECT_EQ(fvc::hardwareOption_, FVC_HARDWARE_CPU);
  EXPECT_EQ(fvc::rows_[0].fields.count(), 0);
  EXPECT_EQ(fvc::hCudaAPI, nullptr);
  EXPECT_NE(fvc::rows_[0].h_hNew_, nullptr) << "the host scratch arrays stay";
  fvcFinalise();  // now the CPU branch
  // The first call has set the option to CPU, so the second one takes the branch that frees the
  // host scratch arrays.
  EXPECT_EQ(fvc::rows_[0].h_hNew_, nullptr);
}
