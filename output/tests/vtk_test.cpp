// VTK outputs read by a small legacy-VTK reader of this test: the points of every vertex at every
// level, the wedges and hexahedra of the layers, the point and cell data, the file numbering,
// and the binary form carrying the same numbers big-endian.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

/// The content of a legacy VTK unstructured grid.
struct vtk_file {
  std::vector<float> points;               // 3 per point
  std::vector<std::vector<int32_t>> cells;
  std::vector<int32_t> types;
  std::map<std::string, std::vector<float>> point_data, cell_data;
};

/// ASCII reader: keywords followed by their counts and values.
vtk_file read_ascii(const std::string& text) {
  vtk_file f;
  std::istringstream in(text);
  std::string w;
  std::map<std::string, std::vector<float>>* data = nullptr;
  int64_t n = 0;
  while (in >> w) {
    if (w == "POINTS") {
      in >> n >> w;
      f.points.resize(static_cast<size_t>(3 * n));
      for (float& v : f.points) in >> v;
    } else if (w == "CELLS") {
      int64_t size = 0;
      in >> n >> size;
      for (int64_t c = 0; c < n; ++c) {
        int32_t k = 0;
        in >> k;
        std::vector<int32_t> ids(static_cast<size_t>(k));
        for (int32_t& id : ids) in >> id;
        f.cells.push_back(ids);
      }
    } else if (w == "CELL_TYPES") {
      in >> n;
      f.types.resize(static_cast<size_t>(n));
      for (int32_t& t : f.types) in >> t;
    } else if (w == "POINT_DATA" || w == "CELL_DATA") {
      in >> n;
      data = w == "POINT_DATA" ? &f.point_data : &f.cell_data;
    } else if (w == "SCALARS") {
      std::string name, type;
      int comps = 1;
      in >> name >> type >> comps >> w >> w;  // LOOKUP_TABLE default
      std::vector<float>& v = (*data)[name];
      v.resize(static_cast<size_t>(n * comps));
      for (float& x : v) in >> x;
    }
  }
  return f;
}

/// Binary reader: the text lines as in the ASCII form, the numbers big-endian.
class binary_reader {
 public:
  explicit binary_reader(std::string b) : b_(std::move(b)) {}
  vtk_file read() {
    vtk_file f;
    std::map<std::string, std::vector<float>>* data = nullptr;
    int64_t n = 0;
    while (pos_ < b_.size()) {
      std::istringstream line(next_line());
      std::string w;
      if (!(line >> w)) continue;
      if (w == "POINTS") {
        line >> n;
        for (int64_t k = 0; k < 3 * n; ++k) f.points.push_back(real());
      } else if (w == "CELLS") {
        line >> n;
        for (int64_t c = 0; c < n; ++c) {
          std::vector<int32_t> ids(static_cast<size_t>(integer()));
          for (int32_t& id : ids) id = integer();
          f.cells.push_back(ids);
        }
      } else if (w == "CELL_TYPES") {
        line >> n;
        for (int64_t c = 0; c < n; ++c) f.types.push_back(integer());
      } else if (w == "POINT_DATA" || w == "CELL_DATA") {
        line >> n;
        data = w == "POINT_DATA" ? &f.point_data : &f.cell_data;
      } else if (w == "SCALARS") {
        std::string name, type;
        int comps = 1;
        line >> name >> type >> comps;
        next_line();  // LOOKUP_TABLE default
        std::vector<float>& v = (*data)[name];
        for (int64_t k = 0; k < n * comps; ++k) v.push_back(real());
      }
    }
    return f;
  }

 private:
  std::string next_line() {
    const size_t e = b_.find('\n', pos_);
    std::string s = b_.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
    pos_ = e == std::string::npos ? b_.size() : e + 1;
    return s;
  }
  uint32_t word() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b_[pos_ + static_cast<size_t>(k)]);
    pos_ += 4;
    return v;
  }
  float real() { return std::bit_cast<float>(word()); }
  int32_t integer() { return static_cast<int32_t>(word()); }
  std::string b_;
  size_t pos_ = 0;
};

class Vtk : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    outtest::layout_with_scalars();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
    cell.NL_max = 1;
    for (int32_t n = 1; n <= node.NV2; ++n) node.Zb(n) = -1.0f - 0.1f * static_cast<float>(n);
  }
};

TEST_F(Vtk, TheAsciiFileHoldsTheLayeredGridAndItsData) {
  set_blocks({block(fvout_type::VTK, {}, "run"), block(fvout_type::VTKB, {}, "run")});
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({0.0, 0.0})) << err();  // two writes: two files of each kind
  EXPECT_TRUE(testutil::read_file(dir.file("run_0002.vtk")).size() > 0);
  EXPECT_TRUE(testutil::read_file(dir.file("run_0002_b.vtk")).size() > 0);
  const std::string text = testutil::read_file(dir.file("run_0001.vtk"));
  EXPECT_EQ(text.rfind("# vtk DataFile Version 2.0\nRAVLEN FV Data\nASCII\nDATASET UNSTRUCTURED_GRID\n"
                       "POINTS       10 float\n",
                       0),
            0u)
      << text;
  const vtk_file f = read_ascii(text);
  ASSERT_EQ(f.points.size(), 30u);  // 5 vertices, surface and bed
  // Vertex 2: the surface lies a mean layer thickness above the bed; both at the vertex.
  EXPECT_FLOAT_EQ(f.points[3 * 2 + 0], 1.0f);
  EXPECT_FLOAT_EQ(f.points[3 * 3 + 2], node.Zb(2));
  ASSERT_EQ(f.cells.size(), 2u);
  EXPECT_EQ(f.types, (std::vector<int32_t>{12, 13}));
  // VTK's orders: a hexahedron's first face faces its second, a wedge's faces away from it.
  EXPECT_EQ(f.cells[0], (std::vector<int32_t>{1, 3, 5, 7, 0, 2, 4, 6}));  // square: bed face, then top face
  EXPECT_EQ(f.cells[1], (std::vector<int32_t>{2, 8, 4, 3, 9, 5}));        // triangle 2 5 3
  EXPECT_EQ(text.find("CELLS         2        16\n") != std::string::npos, true);
  // Velocity and every scalar, at the points (zero at the bed level) and in the cells.
  for (const char* name : {"U", "sal", "temp", "sed1", "trace1"}) {
    EXPECT_EQ(f.point_data.count(name), 1u) << name;
    EXPECT_EQ(f.cell_data.count(name), 1u) << name;
  }
  EXPECT_EQ(f.point_data.at("U")[3 * 1 + 0], 0.0f);  // vertex 1, bed level
  EXPECT_FLOAT_EQ(f.cell_data.at("U")[3], cell.Uprim(2, 2));
  EXPECT_FLOAT_EQ(f.cell_data.at("sal")[1], cell.Uprim(4, 2));
  // The binary file carries the same numbers (the text has seven significant digits).
  const vtk_file b = binary_reader(testutil::read_file(dir.file("run_0001_b.vtk"))).read();
  const auto close = [](const std::vector<float>& x, const std::vector<float>& y) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], y[k], 1e-6f * std::max(1.0f, std::fabs(y[k]))) << k;
  };
  close(b.points, f.points);
  EXPECT_EQ(b.cells, f.cells);
  EXPECT_EQ(b.types, f.types);
  ASSERT_EQ(b.point_data.count("trace1"), 1u);
  close(b.point_data.at("trace1"), f.point_data.at("trace1"));
  close(b.cell_data.at("U"), f.cell_data.at("U"));
}

}  // namespace
