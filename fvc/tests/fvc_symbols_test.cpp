/*
 * Inspects the built shared library from outside, by running nm and readelf on it and reading what
 * they print. A helper runs a command and returns its output, a second turns an nm listing into a
 * set of names, and the tests compare that set with a fixed list or search the readelf text. No
 * library function is called, so the results depend only on how the library was compiled and
 * linked. The macros RAVLEN_NM, RAVLEN_READELF and RAVLEN_FVC_SO must be defined by the build as
 * strings giving the two tools and the library.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The command goes through the shell, so the paths placed in it must hold no blanks or characters
// special to the shell. Only standard output is collected; what a tool writes to standard error
// does not reach the caller. The exit status is dropped as well, so a failed command shows up only
// as empty or short text.
std::string run(const std::string& cmd) {
  std::string out;
  // popen gives a null pointer when the pipe or process cannot be created; the function then
  // returns an empty string, and callers need a check that fails on empty text.
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    // The buffer size does not limit the output: the loop appends block after block until fread
    // returns 0. Each append passes the number of bytes read, so no terminating zero is needed.
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// Names of the dynamic symbols that nm lists, optionally only the defined ones.
std::set<std::string> dynamic_symbols(const std::string& lib, bool defined_only) {
  // The -D option selects the dynamic symbol table, which is what the loader and dlsym see, and
  // not the ordinary one that stripping removes. With --defined-only the names that the library
  // imports from elsewhere are left out; without it both kinds are listed.
  std::istringstream in(run(std::string(RAVLEN_NM) + " -D " + (defined_only ? "--defined-only " : "") + lib));
  // A set drops repeats and sorts the names, so neither the order nm prints nor the order of the
  // expected list matters.
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    // The name is the last field, whether or not an address precedes it. A defined symbol prints
    // as an address, a type letter and a name, while an undefined one has padding, U and the name.
    // For "0000000000001130 T fvcNodeSetu" the last blank is at index 18, and the text from index
    // 19 is the name. An imported name may keep a version suffix after an @ sign, which does not
    // disturb a test of how it begins.
    const size_t blank = line.find_last_of(' ');
    // A line without a blank, such as an empty one, holds no symbol entry and is skipped.
    if (blank != std::string::npos) names.insert(line.substr(blank + 1));
  }
  return names;
}

}  // namespace

// The comparison works in both directions: a missing entry point fails, and so does a helper or
// variable that became visible by accident. Adding, renaming or removing an exported function
// therefore requires the same change in this list. The names are matched exactly, including case,
// because callers that look up a function by name need that spelling.
TEST(FvcLibrarySymbols, ExportsExactlyTheFvcCallsUnmangled) {
  const std::set<std::string> expected = {"fvcDLLVersion",
                                          "fvcCheckGPUs",
                                          "fvcSetHardware",
                                          "fvcSetParams",
                                          "fvcInitialiseGPU",
                                          "fvcPreRun",
                                          "fvcFinalise",
                                          "fvcGetMessageCount",
                                          "fvcGetMessage",
                                          "fvcClearMessages",
                                          "fvcRegisterFieldI",
                                          "fvcRegisterFieldL",
                                          "fvcRegisterFieldR",
                                          "fvcRegisterFieldD",
                                          "fvcFlagFieldHostModifiedI",
                                          "fvcFlagFieldHostModifiedL",
                                          "fvcFlagFieldHostModifiedR",
                                          "fvcFlagFieldHostModifiedD",
                                          "fvcPushFieldI",
                                          "fvcPushFieldL",
                                          "fvcPushFieldR",
                                          "fvcPushFieldD",
                                          "fvcPullFieldI",
                                          "fvcPullFieldL",
                                          "fvcPullFieldR",
                                          "fvcPullFieldD",
                                          "fvcPullAll",
                                          "fvcVectorSetI",
                                          "fvcVectorSetL",
                                          "fvcVectorSetR",
                                          "fvcVectorSetStrideR",
                                          "fvcVectorCopy",
                                          "fvcVectorCopyStride",
                                          "fvcVectorAddAppend",
                                          "fvcVectorScaleInPlace",
                                          "fvcVectorBound",
                                          "fvcVectorHasNaNs",
                                          "fvcVectorPackL",
                                          "fvcVectorPackR",
                                          "fvcVectorUnpackL",
                                          "fvcVectorUnpackR",
                                          "fvcVectorPackRNU",
                                          "fvcVectorUnpackRNU",
                                          "fvcNodeSetu",
                                          "fvcNodeSetuprim",
                                          "fvcNodeUpdateBathy",
                                          "fvcDomainCFLStats1",
                                          "fvcDomainCFLStats2",
                                          "fvcDomainChkBnds1",
                                          "fvcDomainChkBnds2",
                                          "fvcCellUpdatedZSigma",
                                          "fvcCellUpdatedZCoord",
                                          "fvcCellStat1",
                                          "fvcCellStat2",
                                          "fvcCellSpaceint",
                                          "fvcCellDryingFluxAdjust",
                                          "fvcCellTimeintDepth2D",
                                          "fvcCellTimeintDepth3D",
                                          "fvcCellTimeint2D",
                                          "fvcCellTimeintCheckScalar",
                                          "fvcCellCalcUprim",
                                          "fvcFaceUpdatedZ",
                                          "fvcFaceUpdatedZb2D",
                                          "fvcFaceSetuStep1",
                                          "fvcFaceSetuStep3",
                                          "fvcFaceStat",
                                          "fvcFaceFluxTotal1",
                                          "fvcFaceFluxTotal2",
                                          "fvcFluxExternalInviscid",
                                          "fvcFaceUpdatedZb3DFixed",
                                          "fvcFaceUpdatedZb3DSigma",
                                          "fvcFaceUpdatedZb3DZCoord",
                                          "fvcFaceRotate",
                                          "fvcFaceSetukStep1",
                                          "fvcFaceUpdateBathy",
                                          "fvcFaceGradU",
                                          "fvcFaceGradUp",
                                          "fvcFaceGradZb",
                                          "fvcFaceDepthSum",
                                          "fvcFaceDepthSumFv",
                                          "fvcFacePressureNonBaroclinic",
                                          "fvcFacePressureBaroclinic",
                                          "fvcFaceIntInviscidFlux",
                                          "fvcFaceAvgInviscidFlux",
                                          "fvcFaceStokesFlux",
                                          "fvcFaceAutoweirFlux",
                                          "fvcFaceScalarViscousFluxLimit1",
                                          "fvcFaceScalarViscousFluxLimit2",
                                          "fvcFaceDryingFluxAdjust",
                                          "fvcFaceTransportModeFluxUpdate",
                                          "fvcFluxInternalInviscid",
                                          "fvcFluxScalarInviscid",
                                          "fvcFluxScalarInviscidStokes",
                                          "fvcFluxViscous",
                                          "fvcFaceCorrectInternalMode1",
                                          "fvcFaceCorrectInternalMode2",
                                          "fvcFaceCorrectInternalMode3",
                                          "fvcFaceStructflux",
                                          "fvcSourceBotDragMann",
                                          "fvcSourceBotDragKs",
                                          "fvcSourceBotDragBio",
                                          "fvcSourceSurfDragKs",
                                          "fvcSourceCoriolis",
                                          "fvcSourceCoriolisSph",
                                          "fvcSourceWaveStress",
                                          "fvcSourceScalarSettlingDecay2D",
                                          "fvcSourceScalarSettlingDecay3D",
                                          "fvcSourceWaterAge",
                                          "fvcSourceSettlingPickup2D",
                                          "fvcSourceSettlingPickup3D",
                                          "fvcSourceStruct2D",
                                          "fvcSourceStruct3D",
                                          "fvcSourceUPrimRelax",
                                          "fvcCellTimeint3D",
                                          "fvcCellTransportModeUpdate",
                                          "fvcCellVertFlux1",
                                          "fvcCellVertFlux2",
                                          "fvcCellVertFluxSed",
                                          "fvcCellVertFluxScalar",
                                          "fvcCellReconstructLCD",
                                          "fvcCellReconstructMLG",
                                          "fvcCellReconstructVerticalFirstOrder",
                                          "fvcCellReconstructVerticalTVD",
                                          "fvcCellResetExternalMode2D",
                                          "fvcCellResetExternalMode3DA",
                                          "fvcCellResetExternalMode3DB",
                                          "fvcCellGradZb",
                                          "fvcCellViscSedFactor",
                                          "fvcCellViscBound",
                                          "fvcCellExternalTransportUpdate",
                                          "fvcCellBCGlobalSourceBC1",
                                          "fvcCellBCGlobalSourceBC2",
                                          "fvcWater1",
                                          "fvcWater2345",
                                          "fvcWater6789",
                                          "fvcWaterSed",
                                          "fvcTurbulenceSmagv",
                                          "fvcTurbulenceSmags",
                                          "fvcTurbulenceSmagvSubdepth",
                                          "fvcTurbulenceSmagsSubdepth",
                                          "fvcTurbulenceWuhu",
                                          "fvcTurbulenceElder",
                                          "fvcTurbulenceWarmup",
                                          "fvcTurbulenceVertMixParametric",
                                          "fvcTurbulenceShear",
                                          "fvcTurbulenceStratification"};
  // An empty set, as left by an nm that could not run, differs from the list and fails here, so
  // the loop below cannot pass unnoticed on no symbols at all.
  EXPECT_EQ(dynamic_symbols(RAVLEN_FVC_SO, true), expected);
  // This listing also includes undefined symbols. The comparison above already rules out mangled
  // exports, so what the loop adds is a check on imports: a use of operator new from the C++
  // runtime, for example, would appear as _Znwm on a 64-bit Linux system.
  for (const std::string& s : dynamic_symbols(RAVLEN_FVC_SO, false)) {
    // Names mangled under the Itanium C++ ABI begin with _Z. Searching backwards from position 0
    // can match only at the very start, so the result is 0 for such a name and npos for others,
    // even those with _Z further in.
    EXPECT_NE(s.rfind("_Z", 0), 0u) << "mangled symbol " << s;
  }
}

// A library recorded as needed must be found by the loader before this one can be loaded at all.
// Keeping the CUDA driver out of that list lets the library load on a machine without it, so the
// driver has to be opened at run time instead.
TEST(FvcLibrarySymbols, TheDriverIsNotALinkDependency) {
  // The -d option prints the dynamic section, which holds the library's own soname and one NEEDED
  // entry for each direct dependency. Dependencies of those libraries are not listed.
  const std::string dyn = run(std::string(RAVLEN_READELF) + " -d " + RAVLEN_FVC_SO);
  // Besides fixing the name that dependents record when they link, this proves that readelf
  // produced output. The two checks below look for absent text and would pass on an empty string.
  EXPECT_NE(dyn.find("Library soname: [libravlen_fvc.so]"), std::string::npos) << dyn;
  // The search covers the whole printed section and not just the NEEDED entries, so a run path
  // containing this text would fail too. Leaving off the file ending catches the name with or
  // without a version number.
  EXPECT_EQ(dyn.find("libcuda"), std::string::npos) << dyn;
  // Goes with the check for mangled imports above: the library must not need the shared C++
  // runtime, so code added to it cannot rely on features that bring that dependency in.
  EXPECT_EQ(dyn.find("libstdc++"), std::string::npos) << dyn;
}
