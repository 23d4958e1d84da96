// The namelist reader: groups found forward from the current position, keys without regard to
// case, list-directed values, indexed starts, and the faults it reports.
#include "libbgm-water/bgm_nml.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Runs the namelist reader on small files written for each test. A test passes its text to open,
// which writes the file and attaches it to unit 50; read_group then fills the variables bound to
// the keys and returns a status with a code and a message. The unit keeps its position between
// reads, so the order of the read_group calls within a test is part of what is checked.
class NamelistFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path = std::filesystem::temp_directory_path() / ("nml_" + std::to_string(::getpid()) + ".nml");
  }
  void TearDown() override {
    // Unit 50 is shared by the tests in this process, so it is released before the next one opens
    // it.
    bgm_nml::close(50);
    std::filesystem::remove(path);
  }
  void open(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << text;
    // A failed ASSERT here leaves only this helper; the calling test carries on to its reads.
    ASSERT_TRUE(bgm_nml::open_old(50, path.string()));
  }
  std::filesystem::path path;
};

TEST_F(NamelistFile, ReadsTypedValuesListsAndRepeatsWithoutRegardToCase) {
  // The slash inside 'a/b' belongs to the string and does not end the group. 2*1.5 means two
  // elements of 1.5, so 7 lands in the third, and list(4) counts from 1 and sets list[3].
  open(" &First\n  N = 3, X = 2.5d0 ! a comment\n  FLAG = .true., name = 'a/b', list = 2*1.5, 7\n"
       "  words = 'x',\n          'y'\n  list(4) = 9 /\n");
  int32_t n = 0;
  double x = 0;
  bool flag = false;
  std::string name, words[3];
  // The -1 in the fifth element marks it as untouched, since the file gives values for four only.
  double list[5] = {0, 0, 0, 0, -1};
  const auto st = bgm_nml::read_group(50, "first",
                                      {{"n", n},
                                       {"x", x},
                                       {"flag", flag},
                                       {"name", name},
                                       {"list", std::span<double>(list)},
                                       {"words", std::span<std::string>(words)}});
  ASSERT_TRUE(st.ok()) << st.msg;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 2.5);
  EXPECT_TRUE(flag);
  EXPECT_EQ(name, "a/b");
  EXPECT_EQ(list[0], 1.5);
  EXPECT_EQ(list[1], 1.5);
  EXPECT_EQ(list[2], 7.0);
  EXPECT_EQ(list[3], 9.0);
  EXPECT_EQ(list[4], -1.0);
  EXPECT_EQ(words[1], "y");
  EXPECT_EQ(words[2], "");
}

TEST_F(NamelistFile, AByteOrderMarkBeforeTheFirstGroupIsSkipped) {
  open("\xEF\xBB\xBF&first\r\n n = 4 /\r\n");
  int32_t n = 0;
  const auto st = bgm_nml::read_group(50, "first", {{"n", n}});
  ASSERT_TRUE(st.ok()) << st.msg;
  EXPECT_EQ(n, 4);
}

TEST_F(NamelistFile, FindsGroupsOnlyForwardAndAMissingGroupLeavesTheFileAtItsEnd) {
  open("&a\n k = 1\n/\n&b\n k = 2\n/\n&c\n k = 3\n/\n");
  int32_t k = 0;
  EXPECT_TRUE(bgm_nml::read_group(50, "b", {{"k", k}}).ok());
  EXPECT_EQ(k, 2);
  // Group a lies behind the position left by reading b, so the search runs to the end of the file.
  // That also puts c out of reach, although it was still ahead before this call.
  EXPECT_EQ(bgm_nml::read_group(50, "a", {{"k", k}}).iostat, -1);
  EXPECT_EQ(bgm_nml::read_group(50, "c", {{"k", k}}).iostat, -1);
  EXPECT_EQ(k, 2);
}

TEST_F(NamelistFile, ReportsUnknownKeysBadValuesAndIndicesWithTheLine) {
  open("&g\n a = 1\n b = 2\n/\n&h\n a = x\n/\n&i\n v(4) = 1\n/\n");
  int32_t a = 0;
  double v[3] = {};
  auto st = bgm_nml::read_group(50, "g", {{"a", a}});
  EXPECT_GT(st.iostat, 0);
  EXPECT_NE(st.msg.find("line 3: unknown key b"), std::string::npos) << st.msg;
  EXPECT_EQ(a, 1);  // the keys before the fault keep their values
  // The fault in g does not block later reads: h is still found further on in the same open file.
  st = bgm_nml::read_group(50, "h", {{"a", a}});
  EXPECT_GT(st.iostat, 0);
  EXPECT_NE(st.msg.find("bad value for key a"), std::string::npos) << st.msg;
  st = bgm_nml::read_group(50, "i", {{"v", std::span<double>(v)}});
  EXPECT_NE(st.msg.find("outside 1 to 3"), std::string::npos) << st.msg;
}

// Repeat counts fill consecutive elements of a record component as the standard says (gfortran
// refuses any repeat count there); a repeat beyond the elements is still too many values.
TEST_F(NamelistFile, RepeatCountsFillRecordComponentsUpToTheirElements) {
  struct rec {
    double a = 0;
    int32_t k = 0;
  };
  bgm_nml::record_layout layout;
  layout.add("a", &rec::a).add("k", &rec::k);
  // Without an index, r%a starts at the first record, so 2*2.5 fills r[0].a and r[1].a. In the
  // second group 3*4 is three copies of 4, one more than the section 1:2 can hold.
  open("&t\n r%a = 2*2.5, r(3)%k = 1 /\n&u\n r(1:2)%k = 3*4 /\n");
  std::vector<rec> r(3);
  auto st = bgm_nml::read_group(50, "t", {{"r", std::span<rec>(r), layout}});
  ASSERT_TRUE(st.ok()) << st.msg;
  EXPECT_EQ(r[0].a, 2.5);
  EXPECT_EQ(r[1].a, 2.5);
  EXPECT_EQ(r[2].a, 0.0);
  EXPECT_EQ(r[2].k, 1);
  st = bgm_nml::read_group(50, "u", {{"r", std::span<rec>(r), layout}});
  EXPECT_NE(st.msg.find("more values than its 2 elements"), std::string::npos) << st.msg;
}

}  // namespace
