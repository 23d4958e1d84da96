// Path text helpers on "/" paths (the platform separator), and folder creation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/filesystem_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace filesystem_mod;

// A routine of one path, its name, an argument and the expected result.
struct one_path_row {
  std::string (*f)(std::string_view);
  const char *name, *in, *out;
};

void check(const std::vector<one_path_row>& rows) {
  for (const one_path_row& r : rows) EXPECT_EQ(r.f(r.in), r.out) << r.name << "(" << r.in << ")";
}

TEST(PathParts, NamesExtensionsAndFoldersOfAPath) {
  struct row {
    const char* p;
    const char *folder, *name_ext, *name_path, *name, *ext;
  };
  const std::vector<row> rows = {
      {"/a/b.SHP", "/a/", "b.SHP", "/a/b", "b", ".shp"},
      {"/a.b/c", "/a.b/", "c", "/a.b/c", "c", ""},
      {"/a/.x", "/a/", ".x", "/a/", ".x", ".x"},
      {".x", "", ".x", ".x", "", ".x"},
      {"c.d.e", "", "c.d.e", "c.d", "c.d", ".e"},
      {"  gis\\roads.mif ", "gis\\", "roads.mif", "gis\\roads", "roads", ".mif"},
      {"noext", "", "noext", "noext", "noext", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(filefolderpath(r.p), r.folder) << r.p;
    EXPECT_EQ(filenameext(r.p), r.name_ext) << r.p;
    EXPECT_EQ(filenamepath(r.p), r.name_path) << r.p;
    EXPECT_EQ(filename(r.p), r.name) << r.p;
    EXPECT_EQ(fileext(r.p), r.ext) << r.p;
  }
  const std::vector<one_path_row> more = {
      {fileextkc, "fileextkc", "/a/b.SHP", ".SHP"},         {filenameno_, "filenameno_", "/m/run_v2.shp", "run"},
      {filenameno_, "filenameno_", "/m/_x.shp", ""},         {filenamepathno_, "filenamepathno_", "/m/run_v2.shp", "/m/run"},
      {filenamepathno_, "filenamepathno_", "/m_x/run.shp", "/m_x/run"}, {file___ext, "file___ext", "/m/Run_V2.shp", "_v2"},
      {file___ext, "file___ext", "/m/run.shp", ""}};
  check(more);
}

TEST(PathEditing, SeparatorsStepsAndDrives) {
  const std::vector<one_path_row> rows = {
      {removetrailingslash, "removetrailingslash", "a/b/", "a/b"}, {removetrailingslash, "removetrailingslash", "a/b", "a/b"},
      {removetrailingslash, "removetrailingslash", "ab", ""},      {addfolderseparator, "addfolderseparator", "out", "out/"},
      {addfolderseparator, "addfolderseparator", "out\\", "out\\"}, {addfolderseparator, "addfolderseparator", "  ", ""},
      {cleanpath, "cleanpath", " a//b//c ", "a/b/c"},                {cleanpath, "cleanpath", "//srv/a//b", "//srv/a//b"},
      {cleanpath, "cleanpath", "a\\\\b", "a\\b"},                    {removedotdot, "removedotdot", "/m/a/b/../c", "/m/a/c"},
      {removedotdot, "removedotdot", "b/../c", "c"},                 {removedotdot, "removedotdot", "/m/./b", "/m/b"},
      {removedotdot, "removedotdot", "../../x", "../../x"},          {removedotdot, "removedotdot", "/m//x", "/m/x"},
      {correctslash, "correctslash", "  a\\b ", "a\\b"},
  };
  check(rows);
  EXPECT_TRUE(fpath_forward);
  struct join {
    const char *folder, *path, *out;
  };
  const std::vector<join> joins = {{"/m/log", "../gis/x.shp", "/m/gis/x.shp"},
                                   {"/m", "/abs/y", "/abs/y"},
                                   {"/m", "D:\\y", "D:\\y"},
                                   {"", "", "."},
                                   {"/m/", "x", "/m/x"}};
  for (const join& j : joins) EXPECT_EQ(addfolder(j.folder, j.path), j.out) << j.folder << " + " << j.path;
  std::string q = "C:\\data";
  changedrive(q, "d");
  EXPECT_EQ(q, "d:\\data");
  q = "/x";
  changedrive(q, "d");
  EXPECT_EQ(q, "/x");
  q = " d:\\work";
  EXPECT_FALSE(copyfolderrelative(q));
  EXPECT_EQ(q, "D Drive\\work");
  q = "//srv/share";
  EXPECT_FALSE(copyfolderrelative(q));
  EXPECT_EQ(q, "URL/srv/share");
  q = " work ";
  EXPECT_TRUE(copyfolderrelative(q));
  EXPECT_EQ(q, "work");
}

TEST(PathRelations, CommonFoldersAndRelativePaths) {
  using two_paths = std::string (*)(std::string_view, std::string_view);
  struct row {
    two_paths f;
    const char *name, *a, *b, *out;
  };
  const std::vector<row> rows = {
      {findcommonpath, "findcommonpath", "/m/log/run", "/M/gis/x.shp", "/m/"},
      {findcommonpath, "findcommonpath", "/m/gis/a", "/m/gis/b", "/m/gis/"},
      {findcommonpath, "findcommonpath", "x/a", "y/b", ""},
      {getrelativepath, "getrelativepath", "/M", "/m/gis/x.shp", "gis/x.shp"},
      {getrelativepath, "getrelativepath", "/M", "/N/x", "Unknown"},
      {getrelativepath, "getrelativepath", "/m/a", "/m/a/", ""},
      {getrelativepath, "getrelativepath", "/m/a/b", "/m/a", ""},
      {getrelativepath2, "getrelativepath2", "/m/log/run", "/m/gis/x.shp", "../gis/x.shp"},
      {getrelativepath2, "getrelativepath2", "/m/a/b/c/p.qgs", "/m/gis/x.shp", "../../../gis/x.shp"},
      {getrelativepath2, "getrelativepath2", "/m/p.qgs", "/m/gis/x.shp", "gis/x.shp"},
  };
  for (const row& r : rows) EXPECT_EQ(r.f(r.a, r.b), r.out) << r.name << "(" << r.a << ", " << r.b << ")";
  EXPECT_EQ(navigateup("/m/a/b", 2), "/m/");
  EXPECT_EQ(navigateup("/m/a", 0), "/m/a/");
}

TEST(PathFolders, MissingLevelsAreCreatedAndFailuresTold) {
  testutil::TempDir dir;
  bool exists = false, failed = true;
  std::string message = "x";
  const std::string deep = dir.file("a/b/c");
  EXPECT_FALSE(validdirectory(deep, false, exists, failed, message));
  EXPECT_FALSE(exists);
  EXPECT_TRUE(validdirectory(deep, true, exists, failed, message));
  EXPECT_TRUE(exists && !failed && message.empty());
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  testutil::write_file(dir.file("file"), "x");
  EXPECT_FALSE(validdirectory(dir.file("file/sub"), true, exists, failed, message));
  EXPECT_TRUE(failed);
  EXPECT_EQ(message, "Could not create directory: " + dir.file("file/"));
}

}  // namespace
