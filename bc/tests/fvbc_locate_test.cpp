// Locating boundaries: nodestring parts, the WL cell part, point and polygon sources, and the
// coordinate conversions of spherical and imperial runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc/fvbc_detail.hpp"
#include "bc/tests/bc_fixture.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;

class Locate : public BcTest {};

TEST_F(Locate, ANodestringPartListsFacesCellsGhostsAndLengthsInNodeOrder) {
  // Three rows of two columns, rows 10, 20 and 30 m high; 2 layers.
  channel ch({0.0, 5.0, 10.0}, {0.0, 10.0, 30.0, 60.0}, 2, 3);
  construct(ch, {block("RS", "west"), block("RNS", "East")});  // names match without regard to case
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& w = bc(1).ns(1);
  EXPECT_EQ(w.id, "west");
  EXPECT_EQ(w.nsidx, 1);
  ASSERT_EQ(w.nface, 3);
  EXPECT_EQ(w.nface3, 6);
  EXPECT_FLOAT_EQ(w.length, 60.0f);
  const float chain[] = {5.0f, 20.0f, 45.0f}, flen[] = {10.0f, 20.0f, 30.0f};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(w.cells(k), ch.cell_at(0, k - 1)) << k;
    EXPECT_EQ(w.ghost(k), ch.mesh.NC2 + k) << k;  // the west ghosts come first
    EXPECT_EQ(w.nl(k), 2);
    EXPECT_EQ(w.first(k), 2 * k - 1);
    EXPECT_FLOAT_EQ(w.chain(k - 1 + 1), chain[k - 1]);
    EXPECT_FLOAT_EQ(w.flen(k), flen[k - 1]);
    const int32_t f = w.faces(k);
    ASSERT_GT(f, 0);
    EXPECT_EQ(std::minmax(ch.mesh.face.nd(1, f), ch.mesh.face.nd(2, f)),
              std::minmax(ch.mesh.ns[0].nd(k), ch.mesh.ns[0].nd(k + 1)));
  }
  const auto& e = bc(2).ns(1);
  EXPECT_EQ(e.cells(1), ch.cell_at(1, 0));
  EXPECT_EQ(e.ghost(1), ch.mesh.NC2 + 3 + 1);
}

TEST_F(Locate, AnUnknownNodestringNamesItselfAndTheBoundary) {
  channel ch({0.0, 1.0}, {0.0, 1.0}, 1, 3);
  construct(ch, {block("RS", "WEST"), block("RS", "north")});
  EXPECT_EQ(err(), "Unexpected nodestring id north in bc 2");
}

TEST_F(Locate, AListOfNodestringsGivesOnePartPerNameAndMustBeContiguous) {
  channel ch({0.0, 1.0}, {0.0, 1.0, 2.0}, 1, 3);
  std::array<std::string, 500> names;
  names[0] = "east";
  names[1] = "WEST";
  fv::farray<fvbc_type::bc_nodestring> ns;
  fvbc_mod::detail::process_obc_grid_nodestrings(ns, names, ch.mesh, 4);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  ASSERT_EQ(ns.size(), 2);
  EXPECT_EQ(ns(1).nsidx, 2);
  EXPECT_EQ(ns(2).nsidx, 1);
  EXPECT_EQ(ns(2).nface, 2);
  names[1].clear();
  names[2] = "WEST";
  fvbc_mod::detail::process_obc_grid_nodestrings(ns, names, ch.mesh, 4);
  EXPECT_EQ(err(), "Unexpected nodestring id  in bc 4");
}

TEST_F(Locate, AWaterLevelBoundaryListsItsFaceCellsOnePerFace) {
  channel ch({0.0, 10.0}, {0.0, 10.0, 20.0}, 1, 3);
  construct(ch, {block("WL", "WEST", write("wl.csv", "TIME,WL\n0,1\n"))});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& part = *bc(1).cell;
  EXPECT_EQ(part.ncell, 0);
  ASSERT_EQ(part.cells.size(), 2);
  EXPECT_EQ(part.cells(2), ch.cell_at(0, 1));
  EXPECT_EQ(part.idx3(2), ch.cell.idx3(ch.cell_at(0, 1)));
  EXPECT_FLOAT_EQ(part.total_area, 200.0f);
  EXPECT_FALSE(part.first.allocated());
}

TEST_F(Locate, APolygonSelectsTheCellsWhoseCentroidLiesInsideOrOnItsEdge) {
  // 4 x 2 cells of 10 m; centroids at x = 5, 15, 25, 35 and y = 5, 15.  The square 0..15 x 0..20
  // holds the centroids of columns 0 and 1 (x = 15 lies on its edge); rows of another polygon
  // lie between its rows in the file.
  channel ch({0.0, 10.0, 20.0, 30.0, 40.0}, {0.0, 10.0, 20.0}, 1, 3);
  const std::string poly =
      write("poly.csv",
            "X,Y,ID\n0,0,inflow\n100,100,other\n15,0,INFLOW\n200,100,other\n15,20,Inflow\n"
            "0,20,inflow\n");
  auto b = block("QC_POLY", "inflow", write("q.csv", "TIME,Q\n0,12\n"));
  b.polygon_file = poly;
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& part = *bc(1).cell;
  ASSERT_EQ(part.ncell, 4);
  const int32_t want[] = {ch.cell_at(0, 0), ch.cell_at(1, 0), ch.cell_at(0, 1), ch.cell_at(1, 1)};
  for (int32_t m = 1; m <= 4; ++m) {
    EXPECT_EQ(part.cells(m), want[m - 1]);
    EXPECT_EQ(part.first(m), m);
  }
  EXPECT_FLOAT_EQ(part.total_area, 400.0f);
  // The flow is shared by area: 3 m3/s to each cell.
  fvglobal_mod::t = 0.0;
  bool changed = false;
  fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
  for (int32_t m = 1; m <= 4; ++m) EXPECT_FLOAT_EQ(bc(1).dat2d(1).x(1, m), 3.0f);
}

TEST_F(Locate, APolygonWithoutCentroidsWarnsAndAMissingOneIsAnError) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  const std::string poly = write("poly.csv", "X,Y,ID\n20,20,far\n30,20,far\n30,30,far\n");
  auto b = block("QC_POLY", "far", write("f.csv", "TIME,Q\n0,1\n"));
  b.polygon_file = poly;
  const int32_t w0 = fverror_mod::nwarn.load();
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).cell->ncell, 0);
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 1);

  b.id = "nowhere";
  construct(ch, {b});
  EXPECT_EQ(err(), "No polygon corresponding to ID, nowhere, found in CSV file.");
}

TEST_F(Locate, APointSourceFindsItsCellOrStaysOutsideWithAWarning) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  auto in = block("QC", "", write("q.csv", "TIME,Q\n0,1\n"));
  in.coordinates = {10.0, 5.0};  // on the edge shared by cells 1 and 2: the lower-numbered one
  auto out = in;
  out.coordinates = {50.0, 5.0};
  const int32_t w0 = fverror_mod::nwarn.load();
  construct(ch, {in, out});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).cell->cells(1), 1);
  EXPECT_FLOAT_EQ(bc(1).cell->total_area, 100.0f);
  EXPECT_EQ(bc(2).cell->cells(1), 0);
  EXPECT_EQ(bc(2).cell->nl(1), 0);
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 1);
}

TEST_F(Locate, AGisPointIsUsedAsStoredAndAnUnknownOneIsAnError) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  ch.mesh.points.push_back({"SA Point", "Outfall", 15.0, 5.0});
  fvglobal_mod::is_imperial = true;  // not applied to a GIS point
  construct(ch, {block("QC", "OUTFALL", write("f.csv", "TIME,Q\n0,1\n"))});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).cell->cells(1), 2);
  construct(ch, {block("QC", "inlet", write("f.csv", "TIME,Q\n0,1\n"))});
  EXPECT_EQ(err(), "No point corresponding to ID, inlet, found in any GIS SA file.");
}

TEST_F(Locate, CoordinatesInFeetAreConvertedButDegreesAreNeverScaledByTheFootFactor) {
  // Cells of 0.01 rad.  0.9 degrees is 0.0157 rad (the second cell); scaled by the foot factor
  // as well it would be 0.0048 rad (the first).
  channel ch({0.0, 0.01, 0.02}, {0.0, 0.01}, 1, 3);
  auto b = block("QC", "", write("q.csv", "TIME,Q\n0,1\n"));
  b.coordinates = {0.5, 0.25};
  fvglobal_mod::spherical = true;
  fvglobal_mod::is_imperial = true;
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).cell->cells(1), 1);  // 0.0087 rad
  b.coordinates = {0.9, 0.25};
  construct(ch, {b});
  EXPECT_EQ(bc(1).cell->cells(1), 2);

  // In a planar imperial run: feet to metres.
  fvglobal_mod::spherical = false;
  channel m({0.0, 10.0, 20.0}, {0.0, 10.0}, 1, 3);
  b.coordinates = {50.0, 10.0};  // 15.24 m, 3.05 m
  construct(m, {b});
  EXPECT_EQ(bc(1).cell->cells(1), 2);
}

}  // namespace
