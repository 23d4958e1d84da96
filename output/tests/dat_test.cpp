// DAT datasets read back byte by byte: the header cards, a time step of values and activity, the
// statistics steps, the end card and the super file; and the companion statistics file of the
// date time format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

/// Reader of a DAT byte stream, independent of the writer.
class dat_reader {
 public:
  explicit dat_reader(std::string bytes) : b_(std::move(bytes)) {}
  int32_t i4() { return take<int32_t>(); }
  float r4() { return take<float>(); }
  double r8() { return take<double>(); }
  uint8_t u1() { return take<uint8_t>(); }
  std::string text(size_t n) {
    std::string s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool done() const { return pos_ == b_.size(); }

 private:
  template <class T>
  T take() {
    T v{};
    if (pos_ + sizeof(T) <= b_.size()) std::memcpy(&v, b_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string b_;
  size_t pos_ = 0;
};

class Dat : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell({1, 1}, {2.0f, 0.005f});  // column 2 dry
    ctrl.geometry_2d = "mesh.2dm";
  }
  void request(int32_t type, std::vector<std::string> params, bool with_stats) {
    auto b = block(type, params, "run");
    if (with_stats) b.output_statistics[0] = "MAX";
    b.output_interval = 3600.0f;
    set_blocks({b});
    ASSERT_TRUE(construct_quietly()) << err();
  }
  /// Header cards up to the name, checked; the optional reference time.
  void header(dat_reader& r, int32_t ndata, int32_t ncells, bool vector, const double* reftime) {
    for (int32_t v : {3000, 100, 3, 110, 4, 120, 1}) EXPECT_EQ(r.i4(), v);
    if (reftime != nullptr) {
      EXPECT_EQ(r.i4(), 240);
      EXPECT_EQ(r.r8(), *reftime);
    }
    EXPECT_EQ(r.i4(), 250);
    EXPECT_EQ(r.i4(), 0);
    if (vector) {
      for (int32_t v : {140, 150, 0}) EXPECT_EQ(r.i4(), v);
    } else {
      EXPECT_EQ(r.i4(), 130);
    }
    for (int32_t v : {170, ndata, 180, ncells, 190}) EXPECT_EQ(r.i4(), v);
  }
  /// One step: its time [h], activity and values.
  void step(dat_reader& r, float hours, std::vector<uint8_t> active, std::vector<float> values) {
    EXPECT_EQ(r.i4(), 200);
    EXPECT_EQ(r.u1(), 1);
    EXPECT_EQ(r.r4(), hours);
    for (uint8_t a : active) EXPECT_EQ(r.u1(), a);
    for (float v : values) {
      const float got = r.r4();
      if (std::isnan(v)) EXPECT_TRUE(std::isnan(got));
      else EXPECT_EQ(got, v);
    }
  }
};

TEST_F(Dat, ADatasetHoldsItsHeaderStepsStatisticsAndEndCard) {
  fvglobal_mod::t = 7200.0;  // the first output time
  request(fvout_type::DAT, {"H"}, true);
  ASSERT_TRUE(write_at({7200.0}, true)) << err();
  dat_reader r(testutil::read_file(dir.file("run_H.dat")));
  header(r, 2, 2, false, nullptr);
  EXPECT_EQ(r.text(40), gen_string::pad("run_H", 40));
  // The dry column is inactive.
  step(r, 2.0f, {1, 0}, {0.5f, 0.5f});
  // The maximum at 99999 h, its times at 99999.1 h; the column never reached keeps -99999 h.
  step(r, static_cast<float>(359996400.0 / 3600.0), {1, 0}, {0.5f, NAN});
  step(r, static_cast<float>(359996760.0 / 3600.0), {1, 0}, {2.0f, -99999.0f});
  EXPECT_EQ(r.i4(), 210);
  EXPECT_TRUE(r.done());
  EXPECT_EQ(testutil::read_file(dir.file("run.ALL.sup")), "SUPER\nMESH2D \"mesh.2dm\"\nDATA \"run_H.dat\"\n");
}

TEST_F(Dat, AVectorAtTheVerticesUnderDatesGetsAReferenceTimeAndACompanionStatisticsFile) {
  fvglobal_mod::tform = 1;
  fvglobal_mod::tzero = 2451545.0 * 86400.0;  // 01/01/2000 12:00
  request(fvout_type::DATV, {"V"}, true);
  ASSERT_TRUE(write_at({0.0}, true)) << err();
  dat_reader r(testutil::read_file(dir.file("run_V.dat")));
  const double ref = fvglobal_mod::tzero / 86400.0 - 0.5;
  header(r, node.NV2, 2, true, &ref);
  EXPECT_EQ(r.text(40), gen_string::pad("run_V", 40));
  EXPECT_EQ(r.i4(), 200);
  r.u1();
  EXPECT_EQ(r.r4(), 0.0f);
  EXPECT_EQ(r.u1(), 1);
  EXPECT_EQ(r.u1(), 0);
  for (int k = 0; k < 2 * node.NV2; ++k) r.r4();  // x and y of every vertex
  EXPECT_EQ(r.i4(), 210);  // no statistics in the dataset itself
  dat_reader s(testutil::read_file(dir.file("run_V_STATS.dat")));
  header(s, node.NV2, 2, true, nullptr);
  s.text(40);
  EXPECT_EQ(s.i4(), 200);
}

}  // namespace
