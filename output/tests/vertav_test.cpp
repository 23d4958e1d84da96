// Vertical averaging against the analytic means of a linear profile c(d) = a + b d, d the depth
// below the surface.  A layer holds its centre value (the mean of the profile over the layer),
// and its two faces the profile at their depths, so any window that starts and ends on layer
// faces averages to the profile at the window's middle depth.
#include <gtest/gtest.h>

#include <cmath>

#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

constexpr float a = 10.0f, b = 2.0f;
float profile(float depth) { return a + b * depth; }

class VerticalAveraging : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // Column 1: 4 layers of 1 m, water level 1 m (bed -3 m); column 2: 2 layers of 2.5 m,
    // water level 0.5 m (bed -4.5 m).
    make_cell({4, 2}, {4.0f, 5.0f}, {1.0f, 0.5f});
    centres.allocate(2, cell.NC3);
    faces.allocate(1, cell.zface.NF);
    for (int32_t i = 1; i <= 2; ++i) {
      float top = 0.0f;
      const int32_t k3 = cell.idx3(i);
      faces(1, k3 + i - 1) = profile(0.0f);
      for (int32_t k = k3; k < k3 + cell.NL(i); ++k) {
        const float bottom = top + cell.dZ(k);
        centres(1, k) = profile(0.5f * (top + bottom));
        centres(2, k) = -centres(1, k);
        faces(1, k + i) = profile(bottom);
        top = bottom;
      }
    }
  }
  fv::farray<float, 2> sheet(int32_t method, float l1, float l2, bool at_faces = false) {
    fv::farray<float, 2> r;
    const float lim[2] = {l1, l2};
    fvout_mod::fvout_vertav_sheet(r, at_faces ? faces : centres, method, lim, at_faces, cell);
    return r;
  }
  fv::farray<float, 2> centres, faces;
};

void expect_mean(float got, float want) {
  EXPECT_NEAR(got, want, 1e-5f * std::fabs(want)) << "computed " << got << ", expected " << want;
}

TEST_F(VerticalAveraging, EveryMethodAveragesTheLinearProfileOverItsWindow) {
  struct window_case {
    const char* what;
    int32_t method;
    float l1, l2;
    float mid;  // middle depth of the window in column 1 (depth 4 m, water level 1 m)
  };
  const window_case cases[] = {
      {"no method: whole column", 0, 0.0f, 99999.0f, 2.0f},
      {"DEPTH-ALL", 1, 0.0f, 99999.0f, 2.0f},
      {"DEPTH-RANGE 1 3", 1, 1.0f, 3.0f, 2.0f},
      {"HEIGHT-RANGE 0 2: depths 2 to 4", 2, 0.0f, 2.0f, 3.0f},
      {"ELEVATION-RANGE -2 0: depths 1 to 3", 3, -2.0f, 0.0f, 2.0f},
      {"SIGMA-RANGE 0 0.5: the lower half", 4, 0.0f, 0.5f, 3.0f},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool at_faces : {false, true}) {
      const auto r = sheet(c.method, c.l1, c.l2, at_faces);
      ASSERT_EQ(r.extent(2), 2);
      // Column 1's windows all start and end on its 1 m layer faces.
      expect_mean(r(1, 1), profile(c.mid));
      if (!at_faces) expect_mean(r(2, 1), -profile(c.mid));
    }
  }
}

TEST_F(VerticalAveraging, AWindowCuttingALayerWeightsItsPartInside) {
  // Column 2 (layers 0-2.5 and 2.5-5 m): DEPTH-RANGE 1 3 takes 1.5 m of layer 1 and 0.5 m of
  // layer 2, each at its centre value.
  const auto r = sheet(1, 1.0f, 3.0f);
  const float want = (profile(1.25f) * 1.5f + profile(3.75f) * 0.5f) / 2.0f;
  expect_mean(r(1, 2), want);
  // A window inside one layer returns that layer's value.
  expect_mean(sheet(1, 0.2f, 0.4f)(1, 1), profile(0.5f));
}

TEST_F(VerticalAveraging, LayerRangesCountFromTheTopOrFromTheBed) {
  // Column 1 has 4 layers centred at 0.5, 1.5, 2.5, 3.5 m.
  expect_mean(sheet(5, 1.0f, 3.0f)(1, 1), profile(1.5f));   // layers 1-3 from the top
  expect_mean(sheet(6, 1.0f, 3.0f)(1, 1), profile(2.5f));   // layers 2-4 (1-3 from the bed)
  expect_mean(sheet(6, 0.0f, 2.0f)(1, 1), profile(3.0f));   // the two bottom layers
  expect_mean(sheet(5, 2.9f, 4.2f)(1, 1), profile(2.5f));   // truncated: layers 2 to 4
  EXPECT_TRUE(std::isnan(sheet(5, 12.0f, 15.0f)(1, 1)));    // beyond the column
  // Layer faces: faces 1-2 of column 1 are the surface and 1 m; the bed face (5) is weighted like
  // the bottom layer, so faces 4-5 average the profile at 3 m and 4 m.
  expect_mean(sheet(5, 1.0f, 2.0f, true)(1, 1), profile(0.5f));
  expect_mean(sheet(5, 4.0f, 5.0f, true)(1, 1), profile(3.5f));
}

TEST_F(VerticalAveraging, AnEmptyWindowGivesTheMissingValue) {
  for (const auto& lim : {std::array<float, 2>{20.0f, 30.0f}, std::array<float, 2>{3.0f, 1.0f}}) {
    const auto r = sheet(1, lim[0], lim[1]);
    EXPECT_EQ(std::bit_cast<uint32_t>(r(1, 1)), 0xFFC00000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(r(2, 1)), 0xFFC00000u);
  }
  EXPECT_TRUE(std::isnan(sheet(3, 2.0f, 5.0f)(1, 1)));  // elevations above the water level
  EXPECT_TRUE(std::isnan(sheet(4, 0.6f, 0.4f)(1, 2)));  // sigma limits reversed
}

TEST_F(VerticalAveraging, DataAlreadyPerColumnIsCopiedWhateverTheWindow) {
  fv::farray<float, 2> flat(1, 2), r;
  flat(1, 1) = 7.0f;
  flat(1, 2) = 8.0f;
  const float lim[2] = {20.0f, 30.0f};
  fvout_mod::fvout_vertav_sheet(r, flat, 1, lim, false, cell);
  EXPECT_EQ(r(1, 1), 7.0f);
  EXPECT_EQ(r(1, 2), 8.0f);
  fv::farray<float, 2> absent;
  fvout_mod::fvout_vertav_sheet(r, absent, 1, lim, false, cell);
  EXPECT_FALSE(r.allocated());
}

TEST_F(VerticalAveraging, AProfileAveragesLikeTheSheetColumn) {
  // Column 1 as a point profile.
  fv::farray<float, 2> prof(2, 4);
  for (int32_t k = 1; k <= 4; ++k) {
    prof(1, k) = centres(1, k);
    prof(2, k) = centres(2, k);
  }
  const float dz[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  fv::farray<float> r;
  for (int32_t method : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(method);
    const float lim[2] = {method >= 5 ? 1.0f : 0.5f, method >= 5 ? 3.0f : 2.5f};
    fvout_mod::fvout_vertav_profile(r, prof, method, lim, false, 1.0f, 4.0f, dz);
    const auto s = sheet(method, lim[0], lim[1]);
    EXPECT_EQ(r(1), s(1, 1));
    EXPECT_EQ(r(2), s(2, 1));
  }
  fv::farray<float, 2> single(1, 1);
  single(1, 1) = 3.0f;
  const float lim[2] = {20.0f, 30.0f};
  fvout_mod::fvout_vertav_profile(r, single, 1, lim, false, 1.0f, 4.0f, dz);
  EXPECT_EQ(r(1), 3.0f);
}

}  // namespace
