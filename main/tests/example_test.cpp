// The example's pictures, drawn by examples/estuary/plot_results.py from a short run of the
// example model: every picture of a NetCDF run, and no map from a run that wrote XMDF instead,
// whose folder still holds the NetCDF file of the run before.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

// Debian's packages are modules of Debian's own interpreter, whatever python3 is first on PATH.
const std::string python = "/usr/bin/python3";

std::string with_end_and_output(std::string fvc, const std::string& end, const std::string& type) {
  const size_t t = fvc.find("END TIME == ");
  fvc.replace(t, fvc.find('\n', t) - t, "END TIME == " + end);
  const size_t o = fvc.find("OUTPUT == NETCDF");
  fvc.replace(o, std::string("OUTPUT == NETCDF").size(), "OUTPUT == " + type);
  return fvc;
}

TEST(Example, ThePicturesShowWhatTheLastRunWrote) {
  if (e2e::shell("'" + python + "' -c 'import matplotlib, netCDF4'", nullptr) != 0) {
    GTEST_SKIP() << "python3-matplotlib or python3-netcdf4 cannot be imported";
  }
  model m;
  for (const char* f : {"make_model.py", "plot_results.py", "estuary.fvc"})
    m.write(f, testutil::read_file(std::string(EXAMPLE_DIR) + "/" + f));
  std::string out;
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && python3 make_model.py", &out), 0) << out;
  const std::string fvc = m.read("estuary.fvc");
  const std::vector<std::string> pictures = {"estuary_final.png", "estuary_low_water.png", "estuary_gauges.png"};

  // A quarter of an hour of NetCDF results: every picture.
  m.write("estuary.fvc", with_end_and_output(fvc, "0.25", "NETCDF"));
  e2e::result r = m.run("estuary.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && '" + python + "' plot_results.py", &out), 0) << out;
  for (const std::string& p : pictures) {
    EXPECT_NE(out.find("Wrote " + m.file("results/" + p)), std::string::npos) << out;
    const std::string png = m.read("results/" + p);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << p;
    EXPECT_GT(png.size(), 20000u) << p;
    std::filesystem::remove(m.file("results/" + p));
  }

  // The same model writing XMDF: the NetCDF file left in results/ is not drawn again.
  m.write("estuary.fvc", with_end_and_output(fvc, "0.1", "XMDF"));
  r = m.run("estuary.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(m.exists("results/estuary.nc"));
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && '" + python + "' plot_results.py", &out), 0) << out;
  EXPECT_NE(out.find("The last run wrote no NetCDF results (estuary.fvc has no OUTPUT == NETCDF block): no maps "
                     "to draw (results/estuary.nc is an earlier run's)."),
            std::string::npos)
      << out;
  EXPECT_FALSE(m.exists("results/estuary_final.png"));
  EXPECT_FALSE(m.exists("results/estuary_low_water.png"));
  EXPECT_TRUE(m.exists("results/estuary_gauges.png")) << out;  // the points of this run
}

}  // namespace
