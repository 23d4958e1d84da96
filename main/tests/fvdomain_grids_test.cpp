// The boundaries' view of the domain's grids answers from the grid records and forwards the
// mappings; grid and map numbers that do not exist answer nothing and write nothing.
#include "main/fvdomain_grids.hpp"
#include "mesh/fvgrid_mod.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;

TEST_F(MeshTest, TheGridViewAnswersFromTheDomainsGridRecords) {
  // 2 by 2 unit squares; one grid of 3 by 3 points on the cell corners, compressed, with a
  // nodestring map and the mesh map.
  const meshtest::rect r(2, 2, 1.0, 0.0, 0.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 -3 bed\n"))) << err();
  fvgrid_type::fvgridspecs s;
  s.grid_type = 2;
  s.nx = s.ny = 2;
  s.dx = s.dy = 1.0;
  s.vertical_coordinate_type = 2;
  s.label = "MET";
  s.boundary_gridmap = true;
  s.gridmap_compression = true;
  s.nodes_to_grid_map = true;
  fv::farray<fvgrid_type::fvgrid> grids(1);
  fvgrid_mod::fvgrid_construct(grids(1), s, m);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const auto view = fvdomain_mod::grid_view(grids);
  EXPECT_EQ(view->size(), 1);
  EXPECT_EQ(view->label(1), "MET");
  EXPECT_EQ(view->nx(1), 3);
  EXPECT_EQ(view->nz(1), 0);
  EXPECT_EQ(view->vcoord(1), 2);
  EXPECT_EQ(view->first_ns_map(1), 2);
  EXPECT_EQ(view->map_points(1, 1), 4);
  EXPECT_EQ(view->map_points(1, 2), 2);
  EXPECT_TRUE(view->map_compressed(1, 1));
  EXPECT_TRUE(view->covered(1, 1, 4));
  EXPECT_FALSE(view->covered(1, 1, 5));
  EXPECT_EQ(view->map_points(2, 1), 0);
  EXPECT_EQ(view->map_points(1, 3), 0);
  EXPECT_EQ(view->label(0), "");

  // Plane 1 of the values (x + 10 y at the points) at the cell centroids.
  fv::farray<float, 3> v(3, 3, 2);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) v(i, j, 1) = static_cast<float>((i - 1) + 10 * (j - 1));
  std::vector<float> out(4, -1.0f);
  view->grid_to_mesh_2d(out, v, 1, 1);
  EXPECT_EQ(out, (std::vector<float>{5.5f, 6.5f, 15.5f, 16.5f}));
  view->grid_to_mesh_2d(out, v, 1, 7);  // no such map: nothing written
  EXPECT_EQ(out[0], 5.5f);

  // Node values onto plane 2 of a grid field: the points are the nodes themselves.
  std::vector<float> nodes(9);
  for (int n = 1; n <= 9; ++n) nodes[n - 1] = static_cast<float>(100 + n);
  fv::farray<float, 3> g(3, 3, 2);
  view->mesh_to_grid(g, 2, nodes, 1);
  EXPECT_NEAR(g(3, 3, 2), 109.0f, 1e-4f);
  EXPECT_NEAR(g(2, 1, 2), 102.0f, 1e-4f);
  EXPECT_EQ(g(2, 1, 1), 0.0f);
  fvgrid_mod::fvgrid_destruct(grids(1));
}

}  // namespace
