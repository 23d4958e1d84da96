// Shared pieces of the mesh tests: a fixture with a fresh error state and a temporary model
// folder, and writers of generated .2dm files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace meshtest {

struct node {
  int32_t id;
  double x, y, z;
};
struct elem {
  int32_t id;
  std::vector<int32_t> nd;
  int32_t mat = 1;
};

/// A .2dm text with the given nodes, elements and extra lines (nodestrings and the like).
inline std::string make_2dm(const std::vector<node>& nodes, const std::vector<elem>& elems,
                            const std::string& extra = "") {
  std::ostringstream s;
  s.precision(17);
  s << "MESH2D\n";
  for (const auto& e : elems) {
    s << (e.nd.size() == 3 ? "E3T" : "E4Q") << ' ' << e.id;
    for (int32_t n : e.nd) s << ' ' << n;
    s << ' ' << e.mat << '\n';
  }
  for (const auto& n : nodes) s << "ND " << n.id << ' ' << n.x << ' ' << n.y << ' ' << n.z << '\n';
  s << extra;
  return s.str();
}

/// Move every node by up to amp / 2 in x and in y, by a fixed pseudo-random sequence from seed:
/// an irregular mesh that is the same on every run.
inline void jitter(std::vector<node>& nodes, double amp, uint32_t seed) {
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
  };
  for (auto& n : nodes) {
    n.x += amp * next();
    n.y += amp * next();
  }
}

/// A rectangle of nx by ny squares of side h with its lower-left corner at (x0, y0); node ids
/// 1.. row by row.  Each square is split into two triangles unless quads is set.
struct rect {
  std::vector<node> nodes;
  std::vector<elem> elems;
  rect(int nx, int ny, double h, double x0 = 0.0, double y0 = 0.0, bool quads = false) {
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) nodes.push_back({j * (nx + 1) + i + 1, x0 + i * h, y0 + j * h, 0.0});
    int32_t id = 0;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const int32_t a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 2, d = a + nx + 1;
        if (quads) {
          elems.push_back({++id, {a, b, c, d}});
        } else {
          elems.push_back({++id, {a, b, c}});
          elems.push_back({++id, {a, c, d}});
        }
      }
    }
  }
};

/// Fresh error state, a temporary model folder as the control file's folder and log folder,
/// Cartesian metric run.
class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
    fvglobal_mod::path = dir.path() + "/";
    fvglobal_mod::fvc = "run";
    fvglobal_mod::fvcfil = "run.fvc";
    fvglobal_mod::spherical = false;
    fvglobal_mod::is_imperial = false;
    fvglobal_mod::is3d = false;
    fvglobal_mod::radius = 6371007.0f;
    fvlog_mod::logdir = dir.path();
  }
  void TearDown() override {
    fvfile_mod::reset_for_tests();
    fverror_mod::reset_for_tests();
    fvglobal_mod::spherical = false;
    fvglobal_mod::is_imperial = false;
    fvglobal_mod::is3d = false;
  }
  std::string write(const std::string& name, const std::string& text) {
    testutil::write_file(dir.file(name), text);
    return name;
  }
  /// Build a read mesh from a .2dm text with default settings (plus the caller's changes).
  bool build(fvgeo_type::fvmesh& m, const std::string& text, fvgeo_mod::mesh_settings s = {}) {
    s.geometry2d = write("mesh.2dm", text);
    fvgeo_mod::fvmesh_construct(m, s);
    return !fverror_mod::errstat;
  }
  std::string err() const { return fverror_mod::errstr(); }
  testutil::TempDir dir;
};

/// Relative difference with a floor, for tolerance checks.
inline double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

}  // namespace meshtest
