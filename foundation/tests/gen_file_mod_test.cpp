/*
 * Checks how file names are split, joined and resolved, which is pure text work, and then how
 * folders are created on disk. The folder cases use a temporary folder and the global error state,
 * which they reset before they start.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "test_util.hpp"

using namespace gen_file_mod;
namespace fs = std::filesystem;

TEST(GenFile, FilepartsSplitsFolderNameAndExtension) {
  struct Case {
    const char* in;
    const char* path;
    const char* name;
    const char* ext;
  };
  // Only a dot in the last part of the path starts an extension, and the last such dot counts:
  // v1.2 stays in the folder, and b.c.d splits into b.c and .d.
  const Case cases[] = {
      {"/data/model/run.log", "/data/model/", "run", ".log"},
      {"run.log", "", "run", ".log"},
      {"/data/v1.2/run", "/data/v1.2/", "run", ""},
      {".hidden", "", "", ".hidden"},
      {"a/b.c.d", "a/", "b.c", ".d"},
  };
  for (const auto& c : cases) {
    std::string p, n, e;
    fileparts(c.in, &p, &n, &e);
    EXPECT_EQ(p, c.path) << c.in;
    EXPECT_EQ(n, c.name) << c.in;
    EXPECT_EQ(e, c.ext) << c.in;
  }
  std::string only;
  // Parts that are not wanted may be passed as null.
  fileparts("x/y.z", nullptr, &only, nullptr);
  EXPECT_EQ(only, "y");
}

TEST(GenFile, FullfileJoins) {
  EXPECT_EQ(fullfile("", "run", ".log"), "run.log");
  EXPECT_EQ(fullfile("log", "run", ".log"), "log/run.log");
  EXPECT_EQ(fullfile("log/", "run", ".log"), "log/run.log");
  EXPECT_EQ(fullfile("log/", "/abs/run", ".log"), "/abs/run.log");
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  // A folder that begins so counts as blank.
  EXPECT_EQ(fullfile(std::string("\0xx", 3), "run", ".log"), "run.log");
}

TEST(GenFile, FullpathResolvesAgainstABase) {
  EXPECT_EQ(fullpath("/data/model/", "./bc/flow.csv"), "/data/model/bc/flow.csv");
  EXPECT_EQ(fullpath("/data/model/", "bc/flow.csv"), "/data/model/bc/flow.csv");
  EXPECT_EQ(fullpath("/data/model", "/abs/x.csv"), "/abs/x.csv");
  EXPECT_EQ(fullpath("", "rel/x.csv"), "rel/x.csv");
  // A leading ./ is removed only when there is a base to join; ../ is kept as it stands.
  EXPECT_EQ(fullpath("", "./rel/x.csv"), "./rel/x.csv");
  EXPECT_EQ(fullpath("/base/", ""), "/base");
  EXPECT_EQ(fullpath("/base/", "../up.csv"), "/base/../up.csv");
}

TEST(GenFile, ValiddirectoryCreatesMissingLevelsOnlyWhenAsked) {
  fverror_mod::reset_for_tests();
  testutil::TempDir dir;
  const std::string target = dir.path() + "/one/two";
  EXPECT_FALSE(validdirectory(target, false));
  EXPECT_FALSE(fs::exists(dir.path() + "/one"));
  EXPECT_TRUE(validdirectory(target, true));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(validdirectory(target + "/", true));
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST(GenFile, ValiddirectoryReportsTheLevelThatCouldNotBeMade) {
  fverror_mod::reset_for_tests();
  testutil::TempDir dir;
  // An ordinary file in place of the first level makes its creation fail, so the message names
  // plain/ and not plain/sub.
  testutil::write_file(dir.file("plain"), "x");
  EXPECT_FALSE(validdirectory(dir.file("plain/sub"), true));
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "Could not create directory: " + dir.file("plain/"));
  fverror_mod::reset_for_tests();
}
