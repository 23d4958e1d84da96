/*
 * Exercises the vector, node and domain kernels through their exported entry points, on small
 * arrays whose results can be worked out by hand. Scalars go in by address, and positions, column
 * numbers and ranges count from 1 with the last one included, so element i of a call is y[i - 1]
 * here. Outputs start from values such as -1 or 99 that a correct call overwrites, which exposes a
 * kernel that writes nothing. Expected floats are computed in the same order of operations as the
 * kernels and compared exactly. The dry depth is a library global, so it is set before the calls
 * that depend on it.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fvc/kernels.hpp"
#include "fvc_test_util.hpp"

using fvctest::CpuLibrary;

namespace {

// NaN compares unequal even to itself, so arrays holding it are checked with same_bits or
// std::isnan, not with ==.
const float nan_ = std::nanf("");

// Comparing bytes makes a NaN equal to one with the same bits and tells 0.0 from -0.0. The size
// test comes first so that memcmp cannot read past the shorter vector.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// A fixed seed repeats the same values on every run. Expectations are derived from these values
// and not written as constants, since the distribution's algorithm differs between standard
// libraries.
std::vector<float> random_values(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-10.0f, 10.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(gen);
  return v;
}

}  // namespace

// Vector kernels -------------------------------------------------------------------------------

namespace {

// Run one entry point and its plain loop on copies of the same arrays and compare the bits.
template <typename Library, typename Loop>
void expect_matches_loop(const char* name, const std::vector<float>& y0, Library library, Loop loop) {
  // Both copies start from y0 and are compared whole, so a write outside the range shows up as
  // well as a wrong value inside it.
  std::vector<float> got = y0, want = y0;
  library(got);
  loop(want);
  EXPECT_TRUE(same_bits(got, want)) << name;
  // Without this, a case in which neither the kernel nor the loop wrote anything would pass.
  EXPECT_FALSE(same_bits(got, y0)) << name << " changed nothing";
}

}  // namespace

TEST_F(CpuLibrary, VectorEntryPointsMatchStraightforwardLoopsBitForBit) {
  // Elements 3 to 17 of 60: both ends lie inside the array, leaving untouched elements on either
  // side.
  const int32_t f = 3, l = 17;
  const std::vector<float> x = random_values(60, 1);
  const std::vector<float> y0 = random_values(60, 2);
  const float val = 2.5f, fac = -0.7f;
  // Start components c, cd and cs count from 1. With s = 3 and c = 2, element 3 lands at 3 * 2 + 1
  // = 7 and element 17 at 3 * 16 + 1 = 49, still below 60. Source and destination strides differ,
  // so swapping them changes the result.
  const int32_t c = 2, s = 3, cd = 1, cs = 2, sd = 2, ss = 3, nu1 = 1, nu2 = 2;

  expect_matches_loop(
      "SetR", y0, [&](auto& y) { fvcVectorSetR(y.data(), &val, &f, &l); },
      [&](auto& y) {
        for (int i = f; i <= l; ++i) y[i - 1] = val;
      });
  expect_matches_loop(
      "SetStrideR", y0, [&](auto& y) { fvcVectorSetStrideR(y.data(), &val, &f, &l, &c, &s); },
      [&](auto& y) {
        for (int i = f; i <= l; ++i) y[s * (i - 1) + c - 1] = val;
      });
  expect_matches_loop(
      "Copy", y0, [&](auto& y) { fvcVectorCopy(y.data(), x.data(), &f, &l); },
      [&](auto& y) {
        for (int i = f; i <= l; ++i) y[i - 1] = x[i - 1];
      });
  expect_matches_loop(
      "CopyStride1", y0,
      [&](auto& y) { fvcVectorCopyStride(y.data(), x.data(), &f, &l, &cd, &cs, &nu1, &sd, &ss); },
      [&](auto& y) {
        for (int i = f; i <= l; ++i) y[sd * (i - 1) + cd - 1] = x[ss * (i - 1) + cs - 1];
      });
  expect_matches_loop(
      "CopyStride2", y0,
      [&](auto& y) { fvcVectorCopyStride(y.data(), x.data(), &f, &l, &cd, &cs, &nu2, &sd, &ss); },
      [&](auto& y) {
        // Two neighbouring values move per element. With sd = 2 and cd = 1 the destination is
        // filled without gaps from index 4 to 33, while the source, with stride 3, skips one value
        // in three.
        for (int i = f; i <= l; ++i)
          for (int k = 0; k < 2; ++k) y[sd * (i - 1) + cd - 1 + k] = x[ss * (i - 1) + cs - 1 + k];
      });
  expect_matches_loop(
      "AddAppend", y0, [&](auto& y) { fvcVectorAddAppend(y.data(), x.data(), &f, &l, &fac); },
      [&](auto& y) {
        // The match is bitwise, so kernel and loop must round alike: a fused multiply-add on one
        // side only could change the last bit.
        for (int i = f; i <= l; ++i) y[i - 1] = x[i - 1] * fac + y[i - 1];
      });
  expect_matches_loop(
      "ScaleInPlace", y0, [&](auto& y) { fvcVectorScaleInPlace(y.data(), &fac, &f, &l); },
      [&](auto& y) {
        for (int i = f; i <= l; ++i) y[i - 1] = y[i - 1] * fac;
      });
}

TEST_F(CpuLibrary, IntegerAndLogicalFillsSetOnlyTheRange) {
  std::vector<int32_t> a(6, 7);
  const int32_t v = -1, first = 2, last = 4;
  fvcVectorSetL(a.data(), &v, &first, &last);
  EXPECT_EQ(a, (std::vector<int32_t>{7, -1, -1, -1, 7, 7}));
  // This range starts right after the previous one and ends at the last element, so an error of
  // one at either end would alter a -1 or leave a 7.
  const int32_t zero = 0, f5 = 5, l6 = 6;
  fvcVectorSetI(a.data(), &zero, &f5, &l6);
  EXPECT_EQ(a, (std::vector<int32_t>{7, -1, -1, -1, 0, 0}));
}

TEST_F(CpuLibrary, EmptyRangeChangesNothingAndFindsNoNaN) {
  std::vector<float> a = {1.0f, nan_, 3.0f};
  const std::vector<float> before = a;
  const float v = 9.0f, lo = 0.0f, hi = 0.5f;
  // A first one above last is the empty range. The NaN sits at position 2, which equals last, so a
  // search that looked there anyway would report it.
  const int32_t first = 3, last = 2;
  int32_t result = -1;
  fvcVectorSetR(a.data(), &v, &first, &last);
  fvcVectorBound(a.data(), &lo, &hi, &first, &last);
  fvcVectorHasNaNs(a.data(), &first, &last, &result);
  EXPECT_TRUE(same_bits(a, before));
  EXPECT_EQ(result, 0);
}

// The index returned counts from the start of the array, not of the range: searching 3..4 gives 4,
// not 2. A result of 0 means no NaN, which is free for that use because positions start at 1.
TEST_F(CpuLibrary, NaNSearchGivesTheSmallestNaNIndexOfTheRange) {
  const std::vector<float> a = {1.0f, nan_, 2.0f, nan_};
  struct Case {
    int32_t first, last, result;
  };
  for (const Case& c : {Case{1, 4, 2}, Case{3, 4, 4}, Case{3, 3, 0}, Case{1, 1, 0}}) {
    int32_t result = -1;
    fvcVectorHasNaNs(a.data(), &c.first, &c.last, &result);
    EXPECT_EQ(result, c.result) << c.first << ".." << c.last;
  }
}

TEST_F(CpuLibrary, BoundClampsBothSidesAndKeepsNaN) {
  std::vector<float> a = {-2.0f, 0.5f, 3.0f, nan_};
  const float lo = 0.0f, hi = 1.0f;
  const int32_t first = 1, last = 4;
  fvcVectorBound(a.data(), &lo, &hi, &first, &last);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[1], 0.5f);
  EXPECT_EQ(a[2], 1.0f);
  EXPECT_TRUE(std::isnan(a[3]));
}

// Each list entry names a position in the unpacked array, and 0 marks an empty entry. Packing
// writes 0 for such an entry, so later entries keep their slots; unpacking skips it.
TEST_F(CpuLibrary, PackAndUnpackFollowTheIndexListSkippingEmptyEntries) {
  const std::vector<int32_t> list = {3, 0, 1};
  const std::vector<float> src = {10.0f, 20.0f, 30.0f};
  const int32_t offset = 2, count = 3;
  std::vector<float> packed(6, -1.0f);
  fvcVectorPackR(packed.data(), src.data(), list.data(), &offset, &count);
  // Offset 2 leaves the first two slots alone. Then come src(3) = 30, 0 for the empty entry and
  // src(1) = 10, and the slot after the third entry keeps its -1.
  EXPECT_EQ(packed, (std::vector<float>{-1.0f, -1.0f, 30.0f, 0.0f, 10.0f, -1.0f}));

  std::vector<float> dst = {0.0f, 5.0f, 0.0f};
  fvcVectorUnpackR(dst.data(), packed.data(), list.data(), &offset, &count);
  EXPECT_EQ(dst, (std::vector<float>{10.0f, 5.0f, 30.0f})) << "dst(2) is not in the list and keeps its value";

  const std::vector<int32_t> one = {1};
  const std::vector<int32_t> flag = {1};
  const int32_t off0 = 0, n1 = 1;
  std::vector<float> p(1, 0.0f);
  fvcVectorPackL(p.data(), flag.data(), one.data(), &off0, &n1);
  EXPECT_EQ(p[0], 1.0f);
  // 3.0e10 exceeds the largest int32_t, and a plain C++ cast of it or of NaN is undefined. The
  // expected 2147483647 and 0 are therefore results the kernel has to define itself.
  const std::vector<float> reals = {2.7f, -2.7f, nan_, 3.0e10f};
  const std::vector<int32_t> four = {1, 2, 3, 4};
  const int32_t n4 = 4;
  std::vector<int32_t> ints(4, 99);
  fvcVectorUnpackL(ints.data(), reals.data(), four.data(), &off0, &n4);
  EXPECT_EQ(ints, (std::vector<int32_t>{2, -2, 0, 2147483647}))
      << "truncation towards zero; NaN and overflow are safe";
}

TEST_F(CpuLibrary, PackWithSeveralValuesPerElementMovesWholeRecords) {
  const std::vector<int32_t> list = {2, 0};
  const std::vector<float> src = {1.0f, 2.0f, 3.0f, 4.0f};
  // The offset counts single values, not records: packing starts at packed[1]. List entry 2 takes
  // src[2] and src[3], and the empty entry fills a whole record with two zeros.
  const int32_t offset = 1, nu = 2, count = 2;
  std::vector<float> packed(6, -1.0f);
  fvcVectorPackRNU(packed.data(), src.data(), list.data(), &offset, &nu, &count);
  EXPECT_EQ(packed, (std::vector<float>{-1.0f, 3.0f, 4.0f, 0.0f, 0.0f, -1.0f}));
  std::vector<float> dst(4, 0.0f);
  // Changing one packed value shows that unpacking reads the buffer: record 2 becomes 7, 4, and
  // record 1, absent from the list, stays 0.
  packed[1] = 7.0f;
  fvcVectorUnpackRNU(dst.data(), packed.data(), list.data(), &offset, &nu, &count);
  EXPECT_EQ(dst, (std::vector<float>{0.0f, 0.0f, 7.0f, 4.0f}));
}

TEST_F(CpuLibrary, StridedCopyOfThreeComponentsOnlySaysSo) {
  const std::vector<float> src = random_values(9, 3);
  std::vector<float> dst(9, 0.0f);
  const int32_t first = 1, last = 3, c1 = 1, nu = 3, st = 3;
  testing::internal::CaptureStdout();
  fvcVectorCopyStride(dst.data(), src.data(), &first, &last, &c1, &c1, &nu, &st, &st);
  // Text still held in the stdio buffer must reach the redirected output before the capture is
  // read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fvcVectorCopyStride with NU = 3 not yet implemented\n");
  EXPECT_EQ(dst, std::vector<float>(9, 0.0f));
}

// Node kernels ---------------------------------------------------------------------------------

namespace {

// Three nodes around four cells (nu = 3: depth, h*u, h*v):
//   node 1: cells 1, 2, 3 with weights 0.5, 0.25, 0.25 (cell 3 dry);
//   node 2: no cells;  node 3: cell 3 only (dry), weight 1.
struct NodeFixture {
  // Start of each node's entries in idx and weights, counted from 1. Nodes 2 and 3 both start at
  // 4, so only the count in NVC tells that node 2 has none.
  std::vector<int32_t> ptr = {1, 4, 4};
  std::vector<int32_t> NVC = {3, 0, 1};
  std::vector<int32_t> idx = {1, 2, 3, 3};
  std::vector<float> weights = {0.5f, 0.25f, 0.25f, 1.0f};
  // Cell 3 has depth 0.005 but 100 in the other components, so letting it into a mean would show
  // clearly. No node refers to cell 4.
  std::vector<float> cellU = {2.0f, 4.0f, 6.0f, 1.0f, 3.0f, 5.0f, 0.005f, 100.0f, 100.0f, 8.0f, 8.0f, 8.0f};
  // The first component is the level, bed plus depth: 10 + 2 = 12 for cell 1. For the dry cell 3
  // it is 10, so a wet test on this array would wrongly count that cell as wet.
  std::vector<float> cellUprim = {12.0f, 2.0f, 3.0f, 11.0f, 3.0f, 5.0f, 10.0f, 0.0f, 0.0f, 9.0f, 1.0f, 1.0f};
  std::vector<float> cellZb = {10.0f, 10.0f, 9.995f, 1.0f};
  int32_t nu = 3, nNodes = 3;
};

}  // namespace

class NodeKernels : public CpuLibrary {
 protected:
  void SetUp() override {
    CpuLibrary::SetUp();
    // Lies between the 0.005 of cell 3 and the smallest other depth, 1. The base set-up runs
    // first, to select the CPU path and empty the message queue.
    fvc::hc_hDry = 0.01f;
  }
  NodeFixture m;
};

TEST_F(NodeKernels, ConservedValuesAreWeightedMeansOfTheWetCellsOnly) {
  std::vector<float> nodeU(9, -1.0f);
  fvcNodeSetu(nodeU.data(), m.ptr.data(), m.NVC.data(), m.idx.data(), m.weights.data(), m.cellU.data(), &m.nu,
              &m.nNodes);
  // Node 1: wet cells 1 and 2 with weights 0.5 and 0.25.
  for (int k = 0; k < 3; ++k) {
    // The divisor is the sum of the wet weights, 0.5 + 0.25, not 1. For the depth this gives (0.5
    // * 2 + 0.25 * 1) / 0.75, about 1.667.
    const float S = 0.0f + 0.5f * m.cellU[k] + 0.25f * m.cellU[3 + k];
    EXPECT_EQ(nodeU[k], S / 0.75f) << "component " << k + 1;
  }
  for (int k = 3; k < 9; ++k) EXPECT_EQ(nodeU[k], 0.0f) << "no cells, or only dry ones, give 0";
}

TEST_F(NodeKernels, PrimitiveValuesUseTheDepthForTheWetTest) {
  std::vector<float> nodeP(9, -1.0f);
  fvcNodeSetuprim(nodeP.data(), m.ptr.data(), m.NVC.data(), m.idx.data(), m.weights.data(), m.cellU.data(),
                  m.cellUprim.data(), &m.nu, &m.nNodes);
  EXPECT_EQ(nodeP[0], (0.5f * 12.0f + 0.25f * 11.0f) / 0.75f);
  EXPECT_EQ(nodeP[2], (0.5f * 3.0f + 0.25f * 5.0f) / 0.75f);
  // Node 3 has only the dry cell 3, whose level is 10; getting 0 shows that the wet test used the
  // depth in cellU.
  EXPECT_EQ(nodeP[6], 0.0f);
}

TEST_F(NodeKernels, BedLevelsAverageEveryCellAndNodesWithoutCellsKeepTheirs) {
  std::vector<float> nodeZb = {-1.0f, 42.0f, -1.0f};
  fvcNodeUpdateBathy(nodeZb.data(), m.ptr.data(), m.NVC.data(), m.idx.data(), m.weights.data(),
                     m.cellZb.data(), &m.nNodes);
  EXPECT_EQ(nodeZb[0], (0.5f * 10.0f + 0.25f * 10.0f + 0.25f * 9.995f) / (0.5f + 0.25f + 0.25f));
  EXPECT_EQ(nodeZb[1], 42.0f);
  EXPECT_EQ(nodeZb[2], 9.995f) << "a dry cell still sets the bed level";
}

// Domain kernels -------------------------------------------------------------------------------

TEST_F(CpuLibrary, FaceStatisticsOfEqualLimitsGiveHalfTheLimitAndTheScaledReduction) {
  // One face with one layer face; both values of dtA and dtB are 2, so m = 1 / (1/2 + 1/2) = 1.
  std::vector<float> dtMin = {9999.0f, 9999.0f};
  // Two slots per face: face n, slot k is element 2 * (n - 1) + k - 1, so slot 2 of face 1 is
  // index 1.
  std::vector<double> dtSum = {0.0, 0.0};
  const std::vector<int32_t> NL = {1}, first = {1};
  const std::vector<float> dtA = {2.0f, 2.0f}, dtB = {2.0f, 2.0f};
  const int32_t aux = 0, nFaces = 1, slot = 2;
  const float dt = 0.5f;
  float minDt = -1.0f;
  fvcDomainCFLStats1(dtMin.data(), dtSum.data(), NL.data(), first.data(), dtA.data(), dtB.data(), &aux,
                     &nFaces, &slot, &dt, &minDt);
  // The reduction is kept as an integer scaled by 1e8: 1e8 * 1 / 0.5 = 200000000. Dividing by 1e8
  // and multiplying by dt gives back the limit of 1.
  EXPECT_EQ(fvc::rows_[0].h_dataReductionBlocki_[0], 200000000);
  EXPECT_EQ(minDt, 1.0f);
  EXPECT_EQ(dtMin[0], 9999.0f) << "only the given slot is updated";
  EXPECT_EQ(dtMin[1], 1.0f);
  EXPECT_EQ(dtSum[1], 1.0);
}

TEST_F(CpuLibrary, FaceStatisticsIgnoreNaNLimitsAndCapFacesWithoutLayers) {
  // Face 1: one layer face whose limits are NaN / 4 and 3 / 6: m = 2.  Face 2: no layer faces.
  std::vector<float> dtMin = {9999.0f, 1.5f, 9999.0f, 9999.0f};
  std::vector<double> dtSum = {0.0, 0.0, 0.0, 0.0};
  const std::vector<int32_t> NL = {1, 0}, first = {1, 2};
  const std::vector<float> dtA = {nan_, 3.0f}, dtB = {4.0f, 6.0f};
  const int32_t aux = 0, nFaces = 2, slot = 1;
  const float dt = 0.1f;
  float minDt = -1.0f;
  fvcDomainCFLStats1(dtMin.data(), dtSum.data(), NL.data(), first.data(), dtA.data(), dtB.data(), &aux,
                     &nFaces, &slot, &dt, &minDt);
  EXPECT_EQ(dtMin[0], 2.0f);
  EXPECT_EQ(dtSum[0], 2.0);
  EXPECT_EQ(dtSum[2], 9999.0) << "a face without layers adds 9999";
  // 1e8 * 9999 / 0.1 is about 1e13, far beyond int32_t, so the value is capped before it is
  // stored.
  EXPECT_EQ(fvc::cfl_reduction_value(9999.0f, 0.1f), fvc::cfl_reduction_cap);
  // As a double the quotient is about 1999999970, since 0.1f is slightly above 0.1. Narrowing to
  // float, whose spacing is 128 there, rounds it to 2000000000, so the cast to float must stay for
  // the integers to agree.
  const int32_t r =
      static_cast<int32_t>(std::floor(static_cast<float>(1.0e8 * 2.0 / static_cast<double>(0.1f))));
  EXPECT_EQ(fvc::rows_[0].h_dataReductionBlocki_[0], r);
  EXPECT_EQ(minDt, static_cast<float>(r) / 1.0e8f * dt);
}

TEST_F(CpuLibrary, ColumnStatisticsTakeTheInteriorInterfacesOnly) {
  // Column 1: three layers (first layer cell 1), interfaces at elements 1 (surface) to 4 (bed).
  // Column 2: one layer (first layer cell 4), interfaces at elements 5 and 6; nothing interior.
  const std::vector<float> dtInterfaces = {0.5f, 5.0f, 7.0f, 0.1f, 0.2f, 0.3f};
  const std::vector<int32_t> NL = {3, 1}, firstLayer = {1, 4};
  std::vector<float> dtMin = {4.0f, 9999.0f};
  std::vector<double> dtSum = {1.0, 0.0};
  const int32_t nu = 5, nColumns = 2;
  const float dt = 1.0f;
  float minDt = -1.0f;
  fvcDomainCFLStats2(dtMin.data(), dtSum.data(), NL.data(), firstLayer.data(), dtInterfaces.data(), &nu,
                     &nColumns, &dt, &minDt);
  EXPECT_EQ(dtMin[0], 4.0f) << "only lowered; the interior minimum is 5";
  // The sum takes this call's minimum, 1 + 5, even though the stored minimum stays at 4.
  EXPECT_EQ(dtSum[0], 6.0);
  EXPECT_EQ(dtMin[1], 9999.0f);
  EXPECT_EQ(dtSum[1], 9999.0);
  EXPECT_EQ(minDt, 5.0f);
}

TEST_F(CpuLibrary, LevelAndSpeedCheckGivesTheSmallestFailingColumnWhateverTheOrder) {
  // Five layer cells in columns 4, 2, 3, 1, 2; stride 3 (level, u, v).
  const std::vector<int32_t> list = {4, 2, 3, 1, 2};
  // Indexed by column: -1 is active and 0 inactive, so column 1 is passed over despite its level
  // of 99.
  std::vector<int32_t> stat = {0, -1, -1, -1};
  std::vector<float> uprim = {
      50.0f, 0.0f, 0.0f,  // column 4: level too high
      1.0f,  0.0f, 0.0f,  // column 2: fine
      1.0f,  3.0f, 4.0f,  // column 3: speed 5 > 4.5
      99.0f, 0.0f, 0.0f,  // column 1: too high but inactive
      1.0f,  0.0f, 4.0f,  // column 2: speed 4, fine
  };
  const int32_t stride = 3, n = 5;
  // Column 3 has components 3 and 4, both under 4.5, and fails only on the magnitude sqrt(9 + 16)
  // = 5.
  const float surface = 10.0f, speed = 4.5f;
  int32_t first = -1;
  fvcDomainChkBnds1(uprim.data(), list.data(), stat.data(), &stride, &n, &surface, &speed, &first);
  // Column 4 fails earlier in the list, but 3 is the smaller column. Switching off each reported
  // column in turn then uncovers the next one.
  EXPECT_EQ(first, 3);
  stat[2] = 0;
  fvcDomainChkBnds1(uprim.data(), list.data(), stat.data(), &stride, &n, &surface, &speed, &first);
  EXPECT_EQ(first, 4);
  stat[3] = 0;
  fvcDomainChkBnds1(uprim.data(), list.data(), stat.data(), &stride, &n, &surface, &speed, &first);
  EXPECT_EQ(first, 0) << "no active entry fails";
}

TEST_F(CpuLibrary, TopLayerCheckTestsAndReportsColumnPositions) {
  fvc::hc_hDry = 0.01f;
  // Three columns whose first layer cells are 5, 1 and 3; stride 2.
  const std::vector<int32_t> list = {5, 1, 3};
  // One entry per column position, not per cell: cell 5 belongs to column 1, and this array has
  // only three entries.
  const std::vector<int32_t> stat = {-1, 0, -1};
  std::vector<float> uprim(10, 2.0f);
  uprim[2 * (1 - 1)] = 0.0f;    // cell 1 (column 2, inactive) would fail
  uprim[2 * (3 - 1)] = 1.005f;  // cell 3 (column 3) fails: 1.005 - 1 < hDry
  const int32_t stride = 2, n = 3;
  const float zTop = 1.0f;
  int32_t first = -1;
  fvcDomainChkBnds2(uprim.data(), list.data(), stat.data(), &stride, &n, &zTop, &first);
  EXPECT_EQ(first, 3);
}
