// The CSV parameter-table reader: header names, fields with quotes and comments, short and long
// rows, the slot table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libbgm-water/bgm_csv_reader.hpp"

namespace {

using namespace bgm_csv_reader;

class CsvTable : public ::testing::Test {
 protected:
  std::string write(const std::string& text, int n = 0) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("csv_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".csv");
    std::ofstream(p) << text;
    files.push_back(p);
    return p.string();
  }
  void TearDown() override {
    for (int h = 1; h <= 10; ++h) bgm_csv_close(h);
    for (const auto& f : files) std::filesystem::remove(f);
  }
  std::vector<std::filesystem::path> files;
};

TEST_F(CsvTable, ReadsTheHeaderAndSplitsRowsIntoFields) {
  const std::string f = write("name,A,B\nk1,0.5,1e-3\n# comment line\n\n'a,b',c\n x ,y\na,,b\nr#1, # tail\n3\n");
  std::vector<std::string> names;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(f, names, ncols);
  ASSERT_GE(h, 1);
  EXPECT_EQ(ncols, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "A", "B"}));
  std::vector<bgm_symbol> v;
  ASSERT_TRUE(bgm_csv_read_row(h, v));
  EXPECT_EQ(v[0], "k1");
  EXPECT_EQ(extract_double(v[1]), 0.5);
  EXPECT_EQ(extract_double(v[2]), 0.001);
  ASSERT_TRUE(bgm_csv_read_row(h, v));  // comment and empty lines are skipped
  EXPECT_EQ(v[0], "a,b");
  EXPECT_EQ(v[1], "c");
  EXPECT_EQ(v[2], "");  // a short row leaves the rest empty
  ASSERT_TRUE(bgm_csv_read_row(h, v));
  EXPECT_EQ(v[0], "x ");
  EXPECT_EQ(v[1], "y");
  ASSERT_TRUE(bgm_csv_read_row(h, v));
  EXPECT_EQ(v[0], "a");
  EXPECT_EQ(v[1], ",b");
  // A "#" inside a field is kept; where a field would start it ends the line and the row goes
  // on on the next line.
  ASSERT_TRUE(bgm_csv_read_row(h, v));
  EXPECT_EQ(v[0], "r#1");
  EXPECT_EQ(v[1], "3");
  EXPECT_FALSE(bgm_csv_read_row(h, v));
  EXPECT_TRUE(bgm_csv_close(h));
  EXPECT_FALSE(bgm_csv_close(h));
}

TEST_F(CsvTable, TenTablesAtOnceAndMissingFiles) {
  std::vector<std::string> names;
  int32_t ncols = -1;
  EXPECT_EQ(bgm_csv_read_header("/no/such/table.csv", names, ncols), -1);
  const std::string f = write("# only a comment\n");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(bgm_csv_read_header(f, names, ncols), i);
  EXPECT_EQ(ncols, 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(bgm_csv_read_header(f, names, ncols), 0);
  EXPECT_TRUE(bgm_csv_close(3));
  EXPECT_EQ(bgm_csv_read_header(f, names, ncols), 3);
}

}  // namespace
