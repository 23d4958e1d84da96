// Face set construction and geometry: which arrays each kind of run carries, and lengths,
// normals, CFL lengths, edge slots and Smagorinsky lengths of a mixed mesh checked against an
// independent computation from the node coordinates.
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/util_geo_mod.hpp"
#include "solver/tests/fvface_fixture.hpp"

namespace {

using facetest::FaceTest;

struct pt {
  double x, y;
};

// Shoelace area and centroid of a polygon.
void polygon(const std::vector<pt>& p, double& area, pt& c) {
  double a = 0.0, cx = 0.0, cy = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const pt& q = p[i];
    const pt& r = p[(i + 1) % p.size()];
    const double cr = q.x * r.y - r.x * q.y;
    a += cr;
    cx += (q.x + r.x) * cr;
    cy += (q.y + r.y) * cr;
  }
  area = std::fabs(a / 2.0);
  c = {cx / (3.0 * a), cy / (3.0 * a)};
}

TEST_F(FaceTest, FirstOrderInviscidSetCarriesNoReconstructionOrGradientStorage) {
  fvface_mod::fvface_construct(face, {5, 5}, 4, ctrl);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_FALSE(face.is3d);
  EXPECT_EQ(face.NU, 4);
  for (const auto* a : {&face.ULp, &face.URp, &face.ULk, &face.URk, &face.ptL, &face.Fwave})
    EXPECT_FALSE(a->allocated());
  EXPECT_FALSE(face.Fv.allocated());
  EXPECT_FALSE(face.gradUp.allocated());
  EXPECT_FALSE(face.Pe_dt.allocated());  // no viscous terms: no diffusive limits
  EXPECT_FALSE(face.FiL_star.allocated());
  EXPECT_FALSE(face.autoweir.has_value());
  EXPECT_TRUE(face.ns.allocated() && face.bc.allocated() && face.incldP.allocated());
  for (int32_t f = 1; f <= 5; ++f) {
    EXPECT_EQ(face.stat(f), -1);
    EXPECT_EQ(face.CFL_dt(1, f), 9999.0f);
    EXPECT_FALSE(face.ns(f).p.has_value());
  }
}

TEST_F(FaceTest, ViscousAndExternalModeSetsCarryTheirOwnArrays) {
  fvglobal_mod::incl_visc = true;
  fvglobal_mod::mom_mix_mod = 2;
  fvglobal_mod::mode_split = true;
  fvglobal_mod::external_mode_2d = true;
  ctrl.autoweir = true;
  fvface_mod::fvface_construct(face, {4, 12}, 5, ctrl);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_TRUE(face.is3d);
  EXPECT_TRUE(face.ULp.allocated() && face.grad_wts.allocated() && face.gradUp.allocated() && face.Dv.allocated());
  EXPECT_FALSE(face.ULk.allocated() || face.gradU.allocated());
  EXPECT_EQ(face.Fv.lbound(1), 2);
  EXPECT_EQ(face.Fv.ubound(1), 5);
  EXPECT_TRUE(face.Dv_coef.allocated() && !face.Ds_coef.allocated());
  ASSERT_TRUE(face.autoweir.has_value());
  EXPECT_EQ(face.autoweir->stat.extent(), 4);

  fvface_type::fvface ext;
  fvface_mod::fvface_construct(ext, {4, 12}, 3, ctrl, true);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_TRUE(ext.ext);
  EXPECT_EQ(ext.NF3, 4);  // depth-averaged external mode
  EXPECT_FALSE(ext.is3d);
  EXPECT_TRUE(ext.FiL_star.allocated() && ext.Fv.allocated());
  EXPECT_FALSE(ext.Dv.allocated() || ext.ns.allocated() || ext.bc.allocated() || ext.incldP.allocated());
  EXPECT_FALSE(ext.ULp.allocated());
  EXPECT_TRUE(ext.autoweir.has_value());

  fvglobal_mod::external_mode_2d = false;
  fvface_mod::fvface_construct(ext, {4, 12}, 3, ctrl, true);
  EXPECT_EQ(ext.NF3, 12);
  EXPECT_TRUE(ext.is3d);
  fvface_mod::fvface_destruct(ext);
  EXPECT_EQ(ext.NF2, 0);
  EXPECT_FALSE(ext.UL.allocated());

  fvface_mod::fvface_construct(ext, {0, 0}, 3, ctrl, true);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(ext.UL.size(), 0);
  fvglobal_mod::incl_visc = false;
  fvglobal_mod::mom_mix_mod = 0;
  fvglobal_mod::mode_split = false;
}

TEST_F(FaceTest, MixedMeshGeometryMatchesAnIndependentComputation) {
  build_all(facetest::mixed_2dm());
  ASSERT_EQ(face.NF2, 10);
  const pt nodes[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 0.5}};
  const std::vector<std::vector<int>> cells = {{1, 2, 5, 4}, {2, 3, 5}, {3, 6, 5}, {3, 7, 6}};
  std::vector<double> area(4), perimeter(4, 0.0);
  std::vector<pt> ctr(4);
  for (int c = 0; c < 4; ++c) {
    std::vector<pt> p;
    for (int nd : cells[c]) p.push_back(nodes[nd - 1]);
    polygon(p, area[c], ctr[c]);
    for (size_t k = 0; k < p.size(); ++k)
      perimeter[c] += std::hypot(p[(k + 1) % p.size()].x - p[k].x, p[(k + 1) % p.size()].y - p[k].y);
  }
  auto node_of = [&](int32_t v) { return nodes[mesh.node.id(v) - 1]; };
  int interior = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) {
    EXPECT_EQ(face.idx2(f), f);
    EXPECT_EQ(face.idx3(f), f);
    const pt a = node_of(face.vert(1, f)), b = node_of(face.vert(2, f));
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    const pt m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    EXPECT_NEAR(face.L(f), L, 1e-6 * L) << f;
    EXPECT_NEAR(face.ctrd(1, f), m.x, 1e-12);
    EXPECT_NEAR(face.ctrd(2, f), m.y, 1e-12);
    const double nx = face.n(1, f), ny = face.n(2, f);
    EXPECT_NEAR(std::hypot(nx, ny), 1.0, 1e-6) << f;
    EXPECT_NEAR(nx * (b.x - a.x) + ny * (b.y - a.y), 0.0, 1e-6) << f;
    const int32_t cl = face.cell(1, f), cr = face.cell(2, f);
    ASSERT_GT(cr, 0) << f;  // the real cell of a boundary edge is on the right
    const int ir = mesh.cell.id(cr) - 1;
    const pt from = cl != 0 ? ctr[mesh.cell.id(cl) - 1] : m;
    EXPECT_GT(nx * (ctr[ir].x - from.x) + ny * (ctr[ir].y - from.y), 0.0) << "normal points left to right, face " << f;
    // CFL length: the smaller side's area over half its perimeter (the square's half side, the
    // triangles' inscribed radius)
    auto inradius = [&](int32_t c) { return 2.0 * area[mesh.cell.id(c) - 1] / perimeter[mesh.cell.id(c) - 1]; };
    const double dx = cl != 0 ? std::min(inradius(cl), inradius(cr)) : inradius(cr);
    EXPECT_NEAR(face.CFL_dx(f), dx, 1e-6 * dx) << f;
    // each side's edge slot names the face's two nodes in its cell's vertex list
    for (int s = 1; s <= 2; ++s) {
      const int32_t c = face.cell(s, f);
      if (c == 0) continue;
      const int32_t e = face.edge(s, f), nv = cell.NV(c);
      const int32_t p = cell.vert2(e, c), q = cell.vert2(e % nv + 1, c);
      EXPECT_TRUE((p == face.vert(1, f) && q == face.vert(2, f)) || (q == face.vert(1, f) && p == face.vert(2, f)));
    }
    // Smagorinsky length: both centroid distances; a boundary face mirrors its one centroid
    const double dR = std::hypot(ctr[ir].x - m.x, ctr[ir].y - m.y);
    const double dL = cl != 0 ? std::hypot(ctr[mesh.cell.id(cl) - 1].x - m.x, ctr[mesh.cell.id(cl) - 1].y - m.y) : dR;
    EXPECT_NEAR(face.Lsmag(f), dL + dR, 1e-6) << f;
    interior += cl != 0;
  }
  EXPECT_EQ(interior, 3);
}

// A grid of n by n unit squares: quadrilaterals, or cut into right triangles along one
// diagonal or along alternating ones, the interior nodes moved by up to a fifth of a side
// (jitter) to make an irregular mesh.
std::string grid_2dm(int n, int cut, double jitter) {
  std::vector<meshtest::node> nodes;
  std::vector<meshtest::elem> elems;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const bool inner = i > 0 && j > 0 && i < n && j < n;
      const double dx = inner ? jitter * std::sin(7.1 * i + 3.3 * j) : 0.0;
      const double dy = inner ? jitter * std::cos(5.7 * i - 2.9 * j) : 0.0;
      nodes.push_back({j * (n + 1) + i + 1, i + dx, j + dy, 0.0});
    }
  }
  int id = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      if (cut == 0) {
        elems.push_back({++id, {a, b, c, d}});
      } else if (cut == 2 && (i + j) % 2 == 1) {
        elems.push_back({++id, {a, b, d}});
        elems.push_back({++id, {b, c, d}});
      } else {
        elems.push_back({++id, {a, b, c}});
        elems.push_back({++id, {a, c, d}});
      }
    }
  }
  return meshtest::make_2dm(nodes, elems);
}

/// Checks that every interior face's weights turn a field's jump between its cells' centroids and
/// its difference between the face's vertices into the field's gradient (gx, gy) within tol;
/// returns the number of faces checked.
template <class Field>
int check_face_gradients(const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                         const fvgeo_type::fvmesh& mesh, const Field& field, double gx, double gy, double tol,
                         const char* what) {
  int checked = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) {
    const int32_t cl = face.cell(1, f), cr = face.cell(2, f);
    if (cl == 0 || cr == 0) continue;
    const double d = field(cell.ctrd(1, cr), cell.ctrd(2, cr)) - field(cell.ctrd(1, cl), cell.ctrd(2, cl));
    const int32_t v1 = face.vert(1, f), v2 = face.vert(2, f);
    const double e = field(mesh.node.x(1, v2), mesh.node.x(2, v2)) - field(mesh.node.x(1, v1), mesh.node.x(2, v1));
    EXPECT_NEAR(face.grad_wts(1, f) * d + face.grad_wts(2, f) * e, gx, tol) << what << " face " << f;
    EXPECT_NEAR(face.grad_wts(3, f) * d + face.grad_wts(4, f) * e, gy, tol) << what << " face " << f;
    ++checked;
  }
  return checked;
}

TEST_F(FaceTest, TheFaceGradientOfALinearFieldIsExactOnEveryMeshShape) {
  // The gradient from the jump between the two cells and the difference along the face: on right
  // triangles the line between two centroids crosses a leg a third of a side askew, and taken as
  // the normal gradient the jump gave a plane sloping along a leg a tenth of its slope across it.
  fvglobal_mod::spat_order[0] = 2;
  const double gx = 0.3, gy = -0.7;
  const auto field = [&](double x, double y) { return 1.5 + gx * x + gy * y; };
  struct mesh_case {
    const char* name;
    int cut;
    double jitter;
  };
  for (const mesh_case& m : {mesh_case{"squares", 0, 0.0}, mesh_case{"right triangles", 1, 0.0},
                             mesh_case{"alternating diagonals", 2, 0.0}, mesh_case{"irregular triangles", 1, 0.2},
                             mesh_case{"irregular quadrilaterals", 0, 0.2}}) {
    build_all(grid_2dm(5, m.cut, m.jitter));
    ASSERT_TRUE(face.grad_wts.allocated()) << m.name;
    EXPECT_GE(check_face_gradients(face, cell, mesh, field, gx, gy, 1e-5, m.name), 40) << m.name;
  }
}

TEST_F(FaceTest, OnTheSphereTheFaceGradientOfALocallyLinearFieldIsItsGradientInMetres) {
  // Right triangles of 0.01 degree at 45 degrees north; the field is linear in metres east and
  // north of the mesh's corner, so its gradient is exact to the mesh's curvature.
  fvglobal_mod::spherical = true;
  fvglobal_mod::spat_order[0] = 2;
  const meshtest::rect r(5, 5, 0.01, 10.0, 45.0);
  build_all(meshtest::make_2dm(r.nodes, r.elems));
  ASSERT_TRUE(face.grad_wts.allocated());
  const double R = fvglobal_mod::radius, lon0 = 10.0 * M_PI / 180.0, lat0 = 45.0 * M_PI / 180.0;
  const double gx = 2e-4, gy = -5e-4;
  const auto field = [&](double lon, double lat) { return gx * R * std::cos(lat0) * (lon - lon0) + gy * R * (lat - lat0); };
  EXPECT_GE(check_face_gradients(face, cell, mesh, field, gx, gy, 2e-3 * std::fabs(gy), "sphere"), 40);
}

TEST_F(FaceTest, SphericalFacesUseGreatCirclesAndTurnByTheMeridianConvergence) {
  fvglobal_mod::spherical = true;
  const meshtest::rect r(3, 2, 0.5, 10.0, 45.0, true);
  build_all(meshtest::make_2dm(r.nodes, r.elems));
  ASSERT_TRUE(face.ptL.allocated() && face.ptR.allocated());
  const double R = fvglobal_mod::radius;
  int turned = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) {
    const int32_t a = face.vert(1, f), b = face.vert(2, f);
    const double la = mesh.node.x(1, a), pa = mesh.node.x(2, a), lb = mesh.node.x(1, b), pb = mesh.node.x(2, b);
    EXPECT_NEAR(face.L(f), util_geo_mod::distance_d(la, pa, lb, pb, R), 1e-6 * face.L(f)) << f;
    EXPECT_NEAR(std::hypot(face.n(1, f), face.n(2, f)), 1.0, 1e-6);
    // the (east, north) normal points towards the right cell
    const int32_t cr = face.cell(2, f);
    const double az = util_geo_mod::azimuth_d(face.ctrd(1, f), face.ctrd(2, f), cell.ctrd(1, cr), cell.ctrd(2, cr));
    EXPECT_GT(face.n(1, f) * std::sin(az) + face.n(2, f) * std::cos(az), 0.0) << f;
    // transport from each real cell to the face turns by about dlon * sin(lat)
    for (int s = 1; s <= 2; ++s) {
      const int32_t c = face.cell(s, f);
      const auto& pt = s == 1 ? face.ptL : face.ptR;
      if (c == 0) {
        EXPECT_EQ(pt(1, f), 1.0f);
        EXPECT_EQ(pt(2, f), 0.0f);
        continue;
      }
      const double want = (face.ctrd(1, f) - cell.ctrd(1, c)) * std::sin(0.5 * (face.ctrd(2, f) + cell.ctrd(2, c)));
      const double got = std::atan2(pt(2, f), pt(1, f));
      EXPECT_NEAR(got, want, 0.02 * std::fabs(want) + 1e-6) << f << " side " << s;
      turned += std::fabs(got) > 1e-4;
    }
  }
  EXPECT_GT(turned, 5);
}

TEST_F(FaceTest, AFaceMissingFromItsCellsVertexListIsANamedError) {
  build_all(facetest::mixed_2dm());
  ASSERT_FALSE(fverror_mod::errstat);
  cell.vert2(1, 1) = 7;  // quad 1 no longer holds its edge 1-2
  fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF2}, cell.NU, ctrl);
  fvface_mod::fvface_fill(face, mesh, no_idx2, cell);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_NE(err().find("is not an edge of cell 1"), std::string::npos) << err();
}

TEST_F(FaceTest, DuplicateNodesOfAFaceAreReportedByTheirIds) {
  build_all(facetest::mixed_2dm());
  ASSERT_FALSE(fverror_mod::errstat);
  // move node 2 onto node 1: the face between them has no length
  const int32_t n1 = fvgeo_mod::fvmesh_nd_idx(mesh, 1), n2 = fvgeo_mod::fvmesh_nd_idx(mesh, 2);
  mesh.node.x(1, n2) = mesh.node.x(1, n1);
  mesh.node.x(2, n2) = mesh.node.x(2, n1);
  fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF2}, cell.NU, ctrl);
  fvface_mod::fvface_fill(face, mesh, no_idx2, cell);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_NE(err().find("Nodes 1 and 2 are duplicates!"), std::string::npos) << err();
}

// A mesh large enough for the fill to share its faces among a team: every value the same bits
// as one thread gives, and of two broken places the one a pass in face order meets first named,
// whatever the team.
TEST_F(FaceTest, ALargeMeshFillsTheSameOnAnyTeamAndNamesTheSameBrokenFace) {
  meshtest::rect r(64, 48, 1.0, 0.0, 0.0, false);
  meshtest::jitter(r.nodes, 0.2, 11u);
  const std::string text = meshtest::make_2dm(r.nodes, r.elems);
  const int saved = omp_get_max_threads();
  std::vector<std::vector<float>> values;
  std::vector<std::string> errors;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    build_all(text);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    ASSERT_GE(face.NF2, 8192) << "the mesh must be large enough for a team";
    std::vector<float> v;
    for (const fv::farray<float, 2>* a : {&face.n, &face.grad_wts, &face.Zb}) v.insert(v.end(), a->begin(), a->end());
    for (const fv::farray<float>* a : {&face.L, &face.CFL_dx, &face.Lsmag}) v.insert(v.end(), a->begin(), a->end());
    for (int32_t e : face.edge) v.push_back(static_cast<float>(e));
    values.push_back(v);
    // two faces, one a fifth and one nine tenths of the way through the faces, lose their
    // length: the first is named
    std::string first;
    for (const int32_t f : {face.NF2 / 5, face.NF2 - face.NF2 / 10}) {
      const int32_t a = face.vert(1, f), b = face.vert(2, f);
      mesh.node.x(1, b) = mesh.node.x(1, a);
      mesh.node.x(2, b) = mesh.node.x(2, a);
      if (first.empty())
        first = "Nodes " + std::to_string(mesh.node.id(a)) + " and " + std::to_string(mesh.node.id(b)) + " are duplicates";
    }
    fvface_mod::fvface_construct(face, {mesh.NF2, mesh.NF2}, cell.NU, ctrl);
    fvface_mod::fvface_fill(face, mesh, no_idx2, cell);
    ASSERT_TRUE(fverror_mod::errstat);
    errors.push_back(err());
    EXPECT_NE(err().find(first), std::string::npos) << err();
    fverror_mod::reset_for_tests();
  }
  omp_set_num_threads(saved);
  ASSERT_EQ(values[0].size(), values[1].size());
  for (size_t k = 0; k < values[0].size(); ++k)
    ASSERT_EQ(std::bit_cast<uint32_t>(values[1][k]), std::bit_cast<uint32_t>(values[0][k])) << k;
  EXPECT_EQ(errors[1], errors[0]);
}

}  // namespace

namespace {

// One face of three layer faces between two z-layer columns of a mode-split run with a 2D
// external mode: the bed steps of its layer faces under the z rule.
std::vector<float> z_rule_steps(int32_t nsig) {
  fvface_type::fvface face;
  face.is3d = true;
  face.NF2 = 1;
  face.NF3 = 3;
  face.NL.allocate(1);
  face.NL(1) = 3;
  face.idx3.allocate(1);
  face.idx3(1) = 1;
  face.cell.allocate(2, 3);
  face.dZ.allocate(2, 3);
  face.dZb.allocate(3);
  face.Zb.allocate(2, 1);
  face.Zb(1, 1) = -5.0f;
  face.Zb(2, 1) = -2.5f;
  // levels 0.5, -1, -3, -5; the surface 0.25 m lower on the right, whose bed cuts layer 2
  const float left[3] = {1.25f, 2.0f, 2.0f}, right[3] = {0.75f, 1.5f, 0.0f};
  for (int32_t k = 1; k <= 3; ++k) {
    face.cell(1, k) = k;
    face.cell(2, k) = 3 + k;
    face.dZ(1, k) = left[k - 1];
    face.dZ(2, k) = right[k - 1];
  }
  fvgeo_type::fvmesh mesh;
  mesh.Nsig = nsig;
  mesh.layer.z.allocate(4);
  const float z[4] = {0.5f, -1.0f, -3.0f, -5.0f};
  for (int32_t k = 1; k <= 4; ++k) mesh.layer.z(k) = z[k - 1];
  const bool split = fvglobal_mod::mode_split, ext2d = fvglobal_mod::external_mode_2d;
  const int32_t typ = fvglobal_mod::vert_mesh_typ;
  fvglobal_mod::mode_split = fvglobal_mod::external_mode_2d = true;
  fvglobal_mod::vert_mesh_typ = 1;
  fvface_mod::update_dzb(face, mesh);
  fvglobal_mod::mode_split = split;
  fvglobal_mod::external_mode_2d = ext2d;
  fvglobal_mod::vert_mesh_typ = typ;
  return {face.dZb(1), face.dZb(2), face.dZb(3)};
}

TEST(FaceBedSteps, ZLayersWithoutSurfaceSigmaLayersGiveEveryLayerItsThicknessDifference) {
  // Every layer is a fixed layer: the steps are the two sides' thickness differences.
  EXPECT_EQ(z_rule_steps(0), (std::vector<float>{0.5f, 0.5f, 2.0f}));
  // One surface sigma layer takes the part of the step above its bottom level (-1 m): none here.
  EXPECT_EQ(z_rule_steps(1), (std::vector<float>{0.0f, 0.5f, 2.0f}));
}

}  // namespace
