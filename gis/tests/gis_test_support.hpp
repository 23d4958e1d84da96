// Fixture of the GIS tests: a fresh older file layer and layer table for every test, standard
// output captured on request, and ogrinfo / ogr2ogr as the outside judges of the files written.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"

namespace gistest {

namespace gl = gis_link_mod;

/// In a death test: standard output goes to the standard error that the test matches.
inline void stdout_to_stderr() {
  std::fflush(stdout);
  ::dup2(2, 1);
}

inline bool have(const char* tool) { return testutil::run(std::string("command -v ") + tool) == 0; }

/// ogrinfo -al of a file (its whole output).
inline std::string ogrinfo(const std::string& file) {
  std::string out;
  testutil::run("ogrinfo -ro -al '" + file + "'", &out);
  return out;
}

class GisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entex_io::reset_for_tests();
    enters(1000);
    entex.echo_files = false;
    dmessages_mod::dmessageclear();
    dmessages_mod::dmessageresetcounters();
    fverror_mod::reset_for_tests();
    fvglobal_mod::spherical = false;
    fvglobal_mod::is_imperial = false;
    gl::gis_miprojection.clear();
    gl::gis_shpprojection.clear();
    gl::gisinitialise(0, "test", "", "");
    gl::prjcompare_method = 1;
  }
  void TearDown() override {
    entex_io::reset_for_tests();
    fverror_mod::reset_for_tests();
    fvglobal_mod::spherical = false;
    fvglobal_mod::is_imperial = false;
  }

  template <typename F>
  std::string output_of(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  /// Attribute definitions for the next layer: {name, type, width}.
  static void define(const std::vector<std::tuple<std::string, std::string, int>>& cols) {
    gis_base_mod::att_.n = static_cast<int32_t>(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
      gis_base_mod::att_.name[i + 1] = std::get<0>(cols[i]);
      gis_base_mod::att_.type[i + 1] = std::get<1>(cols[i]);
      gis_base_mod::att_.width[i + 1] = std::get<2>(cols[i]);
    }
    gis_base_mod::att_.nrecords = 0;
  }

  /// Put the vertices into the current-object buffers; parts are 1-based part starts.
  static void object(const std::vector<std::pair<double, double>>& v, std::vector<int32_t> parts = {1}) {
    gl::gisinitialiseobject(gl::giso_);
    gl::ngis = static_cast<int32_t>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      gl::xgis[i + 1] = v[i].first;
      gl::ygis[i + 1] = v[i].second;
    }
    gl::giso_.nparts = static_cast<int32_t>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) gl::giso_.parts[i + 1] = parts[i];
  }

  /// One object of an input layer: kind name, record and vertices.
  struct read_object {
    std::string kind, record;
    bool has_record = false;
    std::vector<std::pair<double, double>> xy;
    double xc = 0.0, yc = 0.0;
    int32_t nrings = 0;
    std::vector<int32_t> parts;
  };
  static std::vector<read_object> read_all(const std::string& file) {
    std::vector<read_object> out;
    int32_t id = gl::gisopenlayer(file, "", "I ", false);
    gl::gisreadheader(id);
    std::vector<double> x(1002), y(1002);
    while (!gl::gisfinished[static_cast<size_t>(id)]) {
      if (!gl::gisobjecttype(id, gl::giso_)) continue;
      read_object o;
      o.kind = gl::giso_.kindname;
      o.has_record = gl::gisreadrecord(id, gl::giso_, o.record);
      const int32_t parts = gl::giso_.isplinemulti ? gl::giso_.nparts : 1;
      for (int32_t p = 0; p < parts; ++p) {
        int32_t n = 0;
        float a = 0, l = 0;
        gl::gisreadobject(id, gl::giso_, x, y, 1000, n, o.xc, o.yc, a, l, true);
        for (int32_t i = 1; i <= n; ++i) o.xy.emplace_back(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]);
      }
      o.nrings = gl::giso_.nrings;
      for (int32_t k = 1; k <= gl::giso_.nrings && gl::giso_.isregion; ++k) o.parts.push_back(gl::giso_.parts[static_cast<size_t>(k)]);
      out.push_back(o);
    }
    gl::giscloselayer(id);
    return out;
  }

  testutil::TempDir dir_;
};

}  // namespace gistest
