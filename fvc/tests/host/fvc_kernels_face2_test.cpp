// The library's layered face, flux and source entry points on the CPU path against the host
// routines on the same records: a 3 x 2 grid of columns with 1 to 3 layers (z-layer steps, so
// some layer faces have one side only), boundary faces, a ghost cell, dry, shallow and wet
// columns.  Where the host has the routine the results must agree bit for bit; the entry points
// the program does not route through a host loop are checked against hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvflux_mod.hpp"
#include "solver/fvsource_mod.hpp"

namespace {

using fv::farray;

// Component numbers are 1-based throughout: 1 is the depth, 4 the tracer and 5 the sediment
// fraction, matching jtra1 and jsed1 in startBoth. Changing kNu means changing those and the fixed
// component numbers used in the tests.
constexpr int32_t kNu = 5;           // h, hu, hv, one tracer, one sediment fraction
constexpr int32_t kNx = 3, kNy = 2;  // columns of cells
constexpr int32_t kNc2 = kNx * kNy;  // real columns; column 7 holds the ghost cell
// The thresholds are ordered hdry < hwet < h3d, and buildCells places its special columns between
// them: 0.005 lies under kHdry and 0.08 lies between kHwet and kH3d.
constexpr float kHdry = 0.01f, kHwet = 0.05f, kH3d = 0.1f, kG = 9.81f, kRho0 = 1000.0f;
// Column c, counted from 1, has kLayers[c - 1] layers. The sum is 14, so the ghost becomes layer
// cell 15. Unequal neighbours are wanted: they give layer faces with a cell on one side and 0 on
// the other.
const int32_t kLayers[kNc2] = {3, 2, 3, 1, 3, 2};

/// Same bits in every entry, else the first differing entry and both values.
template <typename T, int R>
::testing::AssertionResult sameArray(const farray<T, R>& host, const farray<T, R>& lib) {
  // Compares the entry counts and not the index bounds, so arrays with different lower bounds but
  // equal length still pass this check.
  if (host.size() != lib.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (int64_t i = 0; i < host.size(); ++i) {
    // The comparison is by bytes, not by ==: a NaN matches a NaN with the same bits, which the
    // tests with NaN inputs rely on, while +0 and -0 count as different.
    if (std::memcmp(host.data() + i, lib.data() + i, sizeof(T)) != 0)
      return ::testing::AssertionFailure()
             << "entry " << i << ": host " << host.data()[i] << ", library " << lib.data()[i];
  }
  return ::testing::AssertionSuccess();
}

/// The caller's placeholders for absent arrays.
float absentR = 0.0f;
// The entry points take addresses, so an array that does not exist is stood for by the address of
// this variable, or of absentR for single precision.
double absentD = 0.0;

/// The model parameters of both sides: the host globals and the library's kernel constants.
void startBoth() {
  // The host reads these globals and the library reads the ints and reals arrays further down. A
  // constant has to be changed in both places, since a difference in one of them shows up as a bit
  // difference in the results.
  fvglobal_mod::g = kG;
  fvglobal_mod::rho0 = kRho0;
  fvglobal_mod::hdry = kHdry;
  fvglobal_mod::hwet = kHwet;
  fvglobal_mod::h3d = kH3d;
  fvglobal_mod::theta_bar = 0.7f;
  fvglobal_mod::theta_m = 0.5f;
  fvglobal_mod::kappa = 0.41f;
  fvglobal_mod::fcor = 1.2e-4f;
  fvglobal_mod::mslpa = 101325.0f;
  fvglobal_mod::alpha_bar = 0.5f;
  fvglobal_mod::wave_par.hmin = 0.05f;
  fvglobal_mod::autoweir_par = {0.1f, 1.7f, 1.5f, 1.5f, 0.385f, 0.2f};
  fvglobal_mod::theta_adv_flux = 0.5f;
  fvglobal_mod::ntrace = 1;
  fvglobal_mod::jtra1 = 4;
  fvglobal_mod::nsed = 1;
  fvglobal_mod::jsed1 = 5;
  fvglobal_mod::incl_mslp = true;
  fvglobal_mod::disable_hydros = false;
  fvglobal_mod::transport_mode = false;
  fvglobal_mod::spherical = false;
  fvglobal_mod::incl_ptrans = false;
  fvglobal_mod::incl_visc = true;

  int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0, status = -1;
  fvcSetHardware(&option, &one, &device, &status);
  // A failed ASSERT returns from startBoth alone, not from its caller, so a test body still runs
  // after a failed set-up and may report follow-on failures.
  ASSERT_EQ(status, FVC_STATUS_OK);
  std::vector<int32_t> ints = {1, 0, 0, 1, 5, 1, 4, 0};  // incl_mslp, ..., nSed, jSed1, nTrace, jTrace1
  // The positions are fixed by the library's parameter order. Entries not assigned below stay 0,
  // so a kernel that starts to use another constant needs its entry filled here as well as its
  // host global.
  std::vector<float> reals(34, 0.0f);
  reals[0] = kG;
  reals[1] = kRho0;
  reals[4] = kHdry;
  reals[5] = kHwet;
  reals[6] = kH3d;
  reals[7] = fvglobal_mod::theta_bar;
  reals[8] = fvglobal_mod::theta_m;
  reals[10] = fvglobal_mod::kappa;
  reals[11] = fvglobal_mod::fcor;
  reals[12] = fvglobal_mod::mslpa;
  // The depth limit between deep and shallow faces in transport mode. No host global is set for
  // it, because that kernel is checked against hand-worked values and not against a host loop.
  reals[21] = 0.2f;  // hTransp
  reals[26] = fvglobal_mod::wave_par.hmin;
  // The six weir coefficients take entries 27 to 32 in the same order as in the host array, which
  // leaves entry 33 for alpha_bar.
  for (int k = 0; k < 6; ++k) reals[27 + k] = fvglobal_mod::autoweir_par[static_cast<size_t>(k)];
  reals[33] = fvglobal_mod::alpha_bar;
  fvcSetParams(ints.data(), reals.data(), &absentR, &absentD, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  fvcClearMessages();
}

/// The grid of columns with its layered face set, node values and random states.
class LayeredGrid : public ::testing::Test {
 protected:
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvnode_type::fvnode node;
  fvgeo_type::fvmesh mesh;
  // The fixed seed makes runs repeatable, and each test starts from it again because the fixture
  // is built anew. The numbers depend on the order of the draws, so one more uni call during
  // set-up shifts every value drawn after it.
  std::mt19937 rng{2024u};
  int32_t nu = kNu, nc2 = kNc2, nc3 = 0, nf2 = 0, nf3 = 0;

  float uni(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  // The build steps depend on each other: buildFaces reads idx3, Zb and nc3 from the cells, and
  // the state routines need the face-to-cell table. The parameters come first because the host
  // routines read the globals.
  void SetUp() override {
    startBoth();
    buildCells();
    buildFaces();
    buildNodes();
    fvface_mod::fvface_setu(face, cell);
    fvface_mod::fvface_facestat(face);
    fvface_mod::fvface_setu(face, cell);  // primitive states of the faces now active
    for (int32_t f = 1; f <= nf3; ++f) {
      // The inviscid fluxes get random values after the states are set, so tests that only correct
      // or sum fluxes have non-zero input without running a flux kernel first.
      for (int32_t m = 1; m <= kNu; ++m) {
        face.FiL(m, f) = uni(-0.3f, 0.3f);
        face.FiR(m, f) = uni(-0.3f, 0.3f);
      }
    }
  }

  void buildCells() {
    // The count grows to 14 and excludes the ghost. Loops up to nc3 therefore visit real cells,
    // and an index above nc3 marks the ghost.
    for (int32_t c = 0; c < kNc2; ++c) nc3 += kLayers[c];
    const int32_t all = nc3 + 1;  // and one ghost cell
    cell.NC2 = kNc2;
    cell.NC3 = nc3;
    cell.NU = kNu;
    cell.NL.allocate(kNc2 + 1);
    cell.idx3.allocate(kNc2 + 1);
    cell.Zb.allocate(kNc2 + 1);
    cell.idx2.allocate(all);
    cell.dZ.allocate(all);
    cell.U.allocate(kNu, all);
    cell.Uprim.allocate(kNu, all);
    cell.sigma.allocate(all);
    cell.Uk.allocate(kNu, 4, all);
    // Layer cells are numbered column by column from the surface down, so idx3 becomes 1, 4, 6, 9,
    // 10, 13 and, for the ghost column, 15. Layer j of column c is cell idx3(c) + j with j from 0.
    int32_t k = 1;
    for (int32_t c = 1; c <= kNc2 + 1; ++c) {
      const int32_t nl = c <= kNc2 ? kLayers[c - 1] : 1;
      cell.NL(c) = nl;
      cell.idx3(c) = k;
      cell.Zb(c) = uni(-2.0f, -0.5f);
      // dry, shallow (below h3d) and deep columns
      const float h = c == 2 ? 0.5f * kHdry : (c == 5 ? 0.08f : uni(0.5f, 2.0f));
      // k is not reset between columns: it runs on through the layers, and the next column takes
      // its present value as idx3.
      for (int32_t j = 0; j < nl; ++j, ++k) {
        cell.idx2(k) = c;
        // The depth is split evenly over the layers. A depth of 1.5 in 3 layers gives dZ = 0.5 in
        // each, so the thicknesses of a column add up to h apart from rounding.
        cell.dZ(k) = h / static_cast<float>(nl);
        cell.U(1, k) = h;  // every layer cell holds its column's depth
        // Components 2 and up are contents, that is thickness times a value between -0.8 and 0.8.
        // They scale with dZ of the layer and not with the column depth in component 1.
        for (int32_t m = 2; m <= kNu; ++m) cell.U(m, k) = cell.dZ(k) * uni(-0.8f, 0.8f);
        // The tracer content is made non-negative here. The source test later sets a single
        // negative one on purpose.
        cell.U(4, k) = std::fabs(cell.U(4, k));
        // Component 1 of the primitive state is the water level, depth plus bed level, while the
        // other components are contents divided by the layer thickness. The division needs dZ
        // above 0, which holds even for the dry column with its depth of 0.005.
        cell.Uprim(1, k) = h + cell.Zb(c);
        for (int32_t m = 2; m <= kNu; ++m) cell.Uprim(m, k) = cell.U(m, k) / cell.dZ(k);
        cell.sigma(k) = uni(0.0f, 0.02f);
        // Each of the four edges of a cell gets its own state within 10 percent of the cell's, so
        // a kernel that picks the wrong edge slot gives different numbers.
        for (int32_t e = 1; e <= 4; ++e)
          for (int32_t m = 1; m <= kNu; ++m) cell.Uk(m, e, k) = cell.U(m, k) * uni(0.9f, 1.1f);
      }
    }
  }

  /// 2D faces of the grid: west-east edges, then south-north edges; a boundary side is 0 except
  /// the west edge of column 1, whose outside is the ghost cell in its surface layer.
  void buildFaces() {
    // The vertices p and q are ordered so that column a lies on the left hand when going from p to
    // q: northward edges have the west column as a, westward edges the south column.
    struct edge2 {
      int32_t a, b, p, q;  // left and right column (0 none), the two 2D vertices
    };
    std::vector<edge2> e;
    // Columns count from 1 along x first, so col(2, 1) = 1 + 2 + 3 = 6. A position outside the
    // grid gives 0, the mark for no column.
    auto col = [](int32_t ix, int32_t iy) {
      return ix < 0 || ix >= kNx || iy < 0 || iy >= kNy ? 0 : 1 + ix + kNx * iy;
    };
    // There is one more vertex than columns along x, hence the row length kNx + 1: vtx(3, 2) = 1 +
    // 3 + 8 = 12, the last vertex.
    auto vtx = [](int32_t ix, int32_t iy) { return 1 + ix + (kNx + 1) * iy; };
    // Gives 2 rows of 4 edges, faces 1 to 8. Face 1 is the west edge of column 1 and face 6 lies
    // between columns 4 and 5. Later lines pick faces by these numbers.
    for (int32_t iy = 0; iy < kNy; ++iy)
      for (int32_t ix = 0; ix <= kNx; ++ix)
        e.push_back({col(ix - 1, iy), col(ix, iy), vtx(ix, iy), vtx(ix, iy + 1)});
    // Gives 3 rows of 3 edges, faces 9 to 17, so the grid has 17 2D faces. Face 9 is the south
    // edge of column 1.
    for (int32_t iy = 0; iy <= kNy; ++iy)
      for (int32_t ix = 0; ix < kNx; ++ix)
        e.push_back({col(ix, iy - 1), col(ix, iy), vtx(ix + 1, iy), vtx(ix, iy)});
    nf2 = static_cast<int32_t>(e.size());
    // The layer counts are worked out in a pass of their own because the layered arrays cannot be
    // allocated before their total nf3 is known.
    std::vector<int32_t> nl(static_cast<size_t>(nf2));
    for (int32_t j = 0; j < nf2; ++j) {
      const edge2& x = e[static_cast<size_t>(j)];
      // A face has as many layers as the deeper-layered side. Between column 1 with 3 layers and
      // column 2 with 2 it gets 3, the last of them with a cell on the left only. Over the grid
      // nf3 comes to 44.
      nl[static_cast<size_t>(j)] = std::max(x.a ? kLayers[x.a - 1] : 0, x.b ? kLayers[x.b - 1] : 0);
      nf3 += nl[static_cast<size_t>(j)];
    }
    face.is3d = true;
    face.NF2 = nf2;
    face.NF3 = nf3;
    face.NU = kNu;
    face.NL.allocate(nf2);
    face.idx3.allocate(nf2);
    face.bcstat.allocate(nf2);
    face.incldP.allocate(nf2);
    face.Zb.allocate(2, nf2);
    face.gradZb.allocate(2, nf2);
    face.Fwave.allocate(3, nf2);
    face.idx2.allocate(nf3);
    face.stat.allocate(nf3);
    face.cell.allocate(2, nf3);
    face.edge.allocate(2, nf3);
    face.vert.allocate(2, nf3);
    for (auto* a : {&face.n, &face.dZ, &face.ptL, &face.ptR, &face.CFL_dt, &face.Pe_dt}) a->allocate(2, nf3);
    for (auto* a : {&face.L, &face.CFL_dx, &face.Lsmag, &face.dZb, &face.dP, &face.Dv}) a->allocate(nf3);
    for (auto* a : {&face.UL, &face.UR, &face.ULp, &face.URp, &face.ULk, &face.URk, &face.FiL, &face.FiR,
                    &face.FL, &face.FR})
      a->allocate(kNu, nf3);
    face.FiL_star.allocate(3, nf3);
    face.FiR_star.allocate(3, nf3);
    // Viscous fluxes have no water component, so the first index starts at 2. The raw pointer
    // handed to the library thus points at component 2 of face 1, and each face takes kNu - 1
    // values.
    face.Fv.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, nf3}});
    face.Ds.allocate(3, nf3);
    face.grad_wts.allocate(4, nf3);
    face.gradU.allocate(2, kNu, nf3);
    face.gradUp.allocate(2, kNu, nf3);
    cell.faces.allocate(4, nc3 + 1);
    cell.Fsign.allocate(4, nc3 + 1);
    // Counts, per layer cell, how many of its edge slots are taken so far. The slots are filled in
    // order of face number.
    std::vector<int32_t> used(static_cast<size_t>(nc3 + 2), 0);
    int32_t f = 1;
    for (int32_t j = 1; j <= nf2; ++j) {
      const edge2& x = e[static_cast<size_t>(j - 1)];
      face.NL(j) = nl[static_cast<size_t>(j - 1)];
      face.idx3(j) = f;
      // Face 6, between columns 4 and 5, is marked as a boundary face although both sides have
      // cells. Face 9 alone has the pressure term switched off.
      face.bcstat(j) = fv::to_flogical(j == 6);
      face.incldP(j) = fv::to_flogical(j != 9);
      // A face with a column on one side takes that column's bed on both sides. Face 1 does so
      // too, because its ghost is entered as a cell below and not as a column here.
      face.Zb(1, j) = x.a ? cell.Zb(x.a) : cell.Zb(x.b);
      face.Zb(2, j) = x.b ? cell.Zb(x.b) : cell.Zb(x.a);
      for (int32_t k = 1; k <= 3; ++k) face.Fwave(k, j) = uni(-0.05f, 0.05f);
      // One random direction per 2D face, shared by its layers. It does not follow the grid edge,
      // so both components of the normal take part in the kernels.
      const float angle = uni(0.0f, 6.2831855f);
      for (int32_t k = 0; k < face.NL(j); ++k, ++f) {
        face.idx2(f) = j;
        // The layer exists on this side only while k is below the column's own layer count.
        // Otherwise the entry is 0, which kernels must treat as no cell and not use as an index.
        face.cell(1, f) = x.a && k < kLayers[x.a - 1] ? cell.idx3(x.a) + k : 0;
        face.cell(2, f) = x.b && k < kLayers[x.b - 1] ? cell.idx3(x.b) + k : 0;
        // Replaces the 0 in the surface layer of face 1 by cell 15. The deeper layers of that face
        // keep 0, so one column face shows both kinds of outside.
        if (j == 1 && k == 0) face.cell(1, f) = nc3 + 1;  // a ghost on the outside
        face.n(1, f) = std::cos(angle);
        face.n(2, f) = std::sin(angle);
        // The rotation entries are cosine and sine of one angle, so turning forward and back keeps
        // the length of a vector. Left and right get different angles, which would expose swapped
        // sides.
        face.ptL(1, f) = std::cos(0.1f * angle);
        face.ptL(2, f) = std::sin(0.1f * angle);
        face.ptR(1, f) = std::cos(0.2f * angle);
        face.ptR(2, f) = -std::sin(0.2f * angle);
        face.L(f) = uni(5.0f, 10.0f);
        face.CFL_dx(f) = uni(2.0f, 6.0f);
        face.Lsmag(f) = uni(5.0f, 10.0f);
        // Nodes have a fixed 3 layers per vertex, whatever the columns have. Vertex 2 in its
        // second layer is node (2 - 1) * 3 + 1 + 1 = 5, and buildNodes maps 5 back to vertex 2.
        face.vert(1, f) = (x.p - 1) * 3 + k + 1;
        face.vert(2, f) = (x.q - 1) * 3 + k + 1;
        face.Dv(f) = uni(0.0f, 0.5f);
        for (int32_t w = 1; w <= 4; ++w) face.grad_wts(w, f) = uni(-0.5f, 0.5f);
        for (int32_t w = 1; w <= 3; ++w) face.Ds(w, f) = uni(0.0f, 0.3f);
        for (int32_t m = 1; m <= kNu; ++m)
          for (int32_t d = 1; d <= 2; ++d) face.gradUp(d, m, f) = uni(-0.2f, 0.2f);
        for (int32_t side = 1; side <= 2; ++side) {
          const int32_t c = face.cell(side, f);
          // Absent sides and the ghost get no edge slot, so faces and Fsign are filled for real
          // cells only. A layer cell meets exactly four faces at its own layer, which fills its 4
          // slots without overrunning them.
          if (c < 1 || c > nc3) continue;
          const int32_t slot = ++used[static_cast<size_t>(c)];
          face.edge(side, f) = slot;
          cell.faces(slot, c) = f;
          // The sign is +1 where the cell is on the left of the face and -1 where it is on the
          // right, so the same face flux counts with opposite signs in its two cells.
          cell.Fsign(slot, c) = side == 1 ? 1.0f : -1.0f;
        }
        // A side without a slot still needs a valid index into the 4 edges of Uk, so it is given 1
        // instead of 0.
        if (face.edge(1, f) == 0) face.edge(1, f) = 1;
        if (face.edge(2, f) == 0) face.edge(2, f) = 1;
      }
    }
  }

  void buildNodes() {
    const int32_t nv2 = (kNx + 1) * (kNy + 1), nv3 = nv2 * 3;
    node.NV2 = nv2;
    node.NV3 = nv3;
    node.NU = kNu;
    node.idx2.allocate(nv3);
    node.Zb.allocate(nv2);
    node.U.allocate(kNu, nv3);
    node.Uprim.allocate(kNu, nv3);
    for (int32_t v = 1; v <= nv2; ++v) node.Zb(v) = uni(-2.0f, -0.5f);
    for (int32_t v = 1; v <= nv3; ++v) {
      // Integer division turns layered nodes into vertices: nodes 1 to 3 give 1 and nodes 4 to 6
      // give 2. This has to match the numbering of face.vert.
      node.idx2(v) = (v - 1) / 3 + 1;
      for (int32_t m = 1; m <= kNu; ++m) {
        node.U(m, v) = uni(-1.0f, 1.0f);
        node.Uprim(m, v) = uni(-1.0f, 1.0f);
      }
    }
  }
};

// Face layer geometry, states, bed levels, gradients ---------------------------------------------------

TEST_F(LayeredGrid, BedStepsOfEveryVerticalMeshAndBedLevelsAgreeWithTheHost) {
  // With Nsig = 2 the z-layers begin below z(3) = -1.1, the level passed to the library later. The
  // three dz fractions add up to 1, as shares of the depth.
  mesh.NL = 3;
  mesh.Nsig = 2;
  mesh.layer.dz.allocate(3);
  mesh.layer.dz(1) = 0.2f;
  mesh.layer.dz(2) = 0.3f;
  mesh.layer.dz(3) = 0.5f;
  mesh.layer.z.allocate(4);
  mesh.layer.z(1) = 0.0f;
  mesh.layer.z(2) = -0.4f;
  mesh.layer.z(3) = -1.1f;
  mesh.layer.z(4) = -3.0f;
  struct variant {
    const char* name;
    bool split;
    int32_t type;
  };
  for (const variant v :
       {variant{"fixed", false, 0}, variant{"sigma", true, 0}, variant{"z-coordinate", true, 1}}) {
    // One host routine serves the three meshes and picks its branch from these globals, while the
    // library has a separate entry point for each. The variant has to be set before the host call.
    fvglobal_mod::mode_split = fvglobal_mod::external_mode_2d = v.split;
    fvglobal_mod::vert_mesh_typ = v.type;
    // the host updates the bed levels from the cells, then the steps of the chosen mesh
    fvface_type::fvface host = face;
    // The beds rise again in each round, to 0.75 in the end, so the levels already stored in the
    // face are out of date and an update that does nothing cannot pass.
    for (int32_t c = 1; c <= nc2; ++c) cell.Zb(c) += 0.25f;
    fvface_mod::fvface_update_bathy(host, cell, mesh);
    fvface_type::fvface lib = face;
    // The bed levels have to be updated before the steps, because the step kernels below read
    // lib.Zb.
    fvcFaceUpdateBathy(lib.Zb.data(), lib.idx3.data(), lib.cell.data(), cell.idx2.data(), cell.Zb.data(),
                       &nf2);
    EXPECT_TRUE(sameArray(host.Zb, lib.Zb)) << v.name;
    if (v.name[0] == 'f') {
      fvcFaceUpdatedZb3DFixed(lib.dZb.data(), lib.idx2.data(), lib.cell.data(), lib.Zb.data(), &nf3);
    } else if (v.type == 0) {
      fvcFaceUpdatedZb3DSigma(lib.dZb.data(), lib.idx2.data(), lib.idx3.data(), lib.Zb.data(),
                              mesh.layer.dz.data(), &nf3);
    } else {
      // The z-layer kernel gets plain numbers in place of the mesh: 2 sigma layers, their lower
      // level -1.1 and the share 1 / 2 per layer.
      int32_t s = mesh.Nsig;
      float zs = mesh.layer.z(s + 1), r = 1.0f / static_cast<float>(s);
      fvcFaceUpdatedZb3DZCoord(lib.dZb.data(), lib.NL.data(), lib.idx2.data(), lib.idx3.data(), lib.Zb.data(),
                               lib.dZ.data(), &nf3, &s, &zs, &r);
    }
    EXPECT_TRUE(sameArray(host.dZb, lib.dZb)) << v.name;
  }
  // The globals outlive the fixture, so they are put back for the tests that run later in the same
  // process.
  fvglobal_mod::mode_split = fvglobal_mod::external_mode_2d = false;
}

// With these two flags on, the host turns the vectors inside its own routines. The library leaves
// that to fvcFaceRotate, which must follow the state step with the forward sign and the flux
// totals with the backward sign.
TEST_F(LayeredGrid, SecondOrderStatesRotationsAndGradientsAgreeWithTheHost) {
  fvglobal_mod::spherical = fvglobal_mod::incl_ptrans = true;
  fvface_type::fvface host = face, lib = face;
  // the reconstructed states turned into the face frame, and the totals turned back
  fvface_mod::fvface_setuk(host, cell);
  fvface_mod::fvface_flux_total(host);
  fvcFaceSetukStep1(lib.ULk.data(), lib.URk.data(), lib.edge.data(), lib.cell.data(), lib.n.data(),
                    cell.Uk.data(), &nu, &nf3);
  const float forward = 1.0f, back = -1.0f;
  fvcFaceRotate(lib.ULk.data(), lib.URk.data(), lib.ptL.data(), lib.ptR.data(), &nu, &nf3, &forward);
  fvcFaceFluxTotal2(lib.FL.data(), lib.FR.data(), lib.L.data(), lib.FiL.data(), lib.FiR.data(), lib.Fv.data(),
                    &nu, &nf3);
  fvcFaceRotate(lib.FL.data(), lib.FR.data(), lib.ptL.data(), lib.ptR.data(), &nu, &nf3, &back);
  // The flags are cleared before the gradients, which are compared without the spherical option,
  // and so that no later test inherits them.
  fvglobal_mod::spherical = fvglobal_mod::incl_ptrans = false;
  EXPECT_TRUE(sameArray(host.ULk, lib.ULk));
  EXPECT_TRUE(sameArray(host.URk, lib.URk));
  EXPECT_TRUE(sameArray(host.FL, lib.FL));
  EXPECT_TRUE(sameArray(host.FR, lib.FR));

  fvface_mod::fvface_gradu(host, node);
  fvface_mod::fvface_gradzb(host, node);
  fvcFaceGradU(lib.gradU.data(), lib.vert.data(), node.U.data(), node.Uprim.data(), lib.UL.data(),
               lib.UR.data(), lib.ULp.data(), lib.URp.data(), lib.grad_wts.data(), &nu, &nf3);
  fvcFaceGradUp(lib.gradUp.data(), lib.vert.data(), node.Uprim.data(), lib.ULp.data(), lib.URp.data(),
                lib.grad_wts.data(), &nu, &nf3);
  // Bed gradients exist once per 2D face but the vertex table is layered. The kernel therefore
  // gets idx3 to find a layer face of the column and node.idx2 to come from its nodes to the bed
  // levels of the vertices.
  fvcFaceGradZb(lib.gradZb.data(), lib.idx3.data(), lib.vert.data(), lib.Zb.data(), lib.grad_wts.data(),
                node.idx2.data(), node.Zb.data(), &nf2);
  EXPECT_TRUE(sameArray(host.gradU, lib.gradU));
  EXPECT_TRUE(sameArray(host.gradUp, lib.gradUp));
  EXPECT_TRUE(sameArray(host.gradZb, lib.gradZb));
}

// Pressure terms, mode split ------------------------------------------------------------------------------

TEST_F(LayeredGrid, PressureTermsWithAndWithoutDensityAgreeWithTheHost) {
  // Has an entry for the ghost's column 7 too, because cell.idx2 of the ghost points there. The
  // values lie within 300 of the reference pressure mslpa.
  farray<float> mslp(kNc2 + 1);
  for (int32_t c = 1; c <= kNc2 + 1; ++c) mslp(c) = 101325.0f + uni(-300.0f, 300.0f);
  // buildFaces allocates the bed steps without filling them, so a test that uses them has to set
  // them first.
  for (int32_t f = 1; f <= nf3; ++f) face.dZb(f) = uni(-0.3f, 0.3f);
  for (bool baroclinic : {false, true}) {
    // The host chooses its pressure form from these globals. The library side is chosen by the if
    // below, so the two have to stay in step.
    fvglobal_mod::baroclinic = fvglobal_mod::incl_baroclinic_dp = baroclinic;
    fvface_type::fvface host = face, lib = face;
    // the host asks incldP only at boundary faces, where the program clears it
    host.bcstat.fill(fv::ffalse);
    // The boundary mark of face 6 from buildFaces is removed and face 9 marked instead, the one
    // face with incldP off. The library gets no bcstat, so both sides now skip the same face.
    host.bcstat(9) = fv::ftrue;
    // The value -7 marks entries that were not written. A skipped face keeps it on both sides.
    lib.dP.fill(-7.0f);
    host.dP.fill(-7.0f);
    fvface_mod::fvface_pressure(host, cell, &mslp);
    if (baroclinic) {
      // This form is passed the 2D face count nf2 and the layer counts NL, as it works down a
      // column. The form without density is passed nf3 and idx2 instead. The cell count nc3 tells
      // real cells from the ghost.
      fvcFacePressureBaroclinic(lib.dP.data(), lib.NL.data(), lib.idx3.data(), lib.stat.data(),
                                lib.incldP.data(), lib.cell.data(), lib.dZ.data(), lib.dZb.data(),
                                lib.UL.data(), lib.UR.data(), mslp.data(), cell.idx2.data(),
                                cell.sigma.data(), &nu, &nf2, &nc3);
    } else {
      fvcFacePressureNonBaroclinic(lib.dP.data(), lib.idx2.data(), lib.idx3.data(), lib.stat.data(),
                                   lib.incldP.data(), lib.cell.data(), lib.dZ.data(), mslp.data(),
                                   cell.idx2.data(), &nu, &nf3, &nc3);
    }
    EXPECT_TRUE(sameArray(host.dP, lib.dP)) << "baroclinic " << baroclinic;
    // a column without the pressure term keeps its old value; a face next to the ghost gets 0
    EXPECT_EQ(lib.dP(lib.idx3(9)), -7.0f);
    if (!baroclinic) {
      EXPECT_EQ(lib.dP(1), 0.0f);
    }
  }
  fvglobal_mod::baroclinic = fvglobal_mod::incl_baroclinic_dp = false;
}

// The steps follow the order of a mode-split time step and each uses the results of the one
// before: sums over the layers, flux integration over sub-steps, averaging, then the correction of
// the layer fluxes. A difference in an early step therefore shows up in the later ones too.
TEST_F(LayeredGrid, ModeSplitSumsIntegrationAveragingAndCorrectionsAgreeWithTheHost) {
  // the external-mode set: one face per column, three components
  fvface_type::fvface ext;
  // One layer per face makes the layered count equal to the 2D count of 17. Its rows hold 3
  // components against the 5 of the layered set, which is why both lengths are passed to the
  // library below.
  ext.NF2 = ext.NF3 = nf2;
  ext.NU = 3;
  ext.ext = true;
  ext.dP.allocate(nf2);
  ext.Fv.allocate_bounds({fv::bounds{2, 3}, fv::bounds{1, nf2}});
  ext.Pe_dt.allocate(2, nf2);
  for (auto* a : {&ext.FiL, &ext.FiR, &ext.UL, &ext.UR}) a->allocate(3, nf2);
  ext.FiL_star.allocate(3, nf2);
  ext.FiR_star.allocate(3, nf2);
  ext.CFL_dx.allocate(nf2);
  // Presets that differ from the computed sums, so an entry written by one side and left alone by
  // the other is found.
  ext.dP.fill(-1.0f);
  ext.Pe_dt.fill(-1.0f);
  for (int32_t f = 1; f <= nf3; ++f) {
    face.dP(f) = uni(-0.1f, 0.1f);
    face.Pe_dt(1, f) = uni(1.0f, 100.0f);
    // Every fifth face has a NaN in its second limit, so the way NaN is handled when a column is
    // reduced to one value is compared as well.
    face.Pe_dt(2, f) = f % 5 == 0 ? std::nanf("") : uni(1.0f, 100.0f);
    for (int32_t m = 2; m <= kNu; ++m) face.Fv(m, f) = uni(-0.01f, 0.01f);
  }
  for (int32_t c = 1; c <= nf2; ++c) {
    ext.CFL_dx(c) = uni(0.5f, 3.0f);
    for (int32_t m = 1; m <= 3; ++m) {
      ext.UL(m, c) = uni(0.02f, 1.0f);
      ext.UR(m, c) = uni(0.02f, 1.0f);
      ext.FiL(m, c) = uni(-0.6f, 0.6f);
      ext.FiR(m, c) = uni(-0.6f, 0.6f);
    }
  }
  fvface_type::fvface hostExt = ext, libExt = ext;
  int32_t nuExt = 3;
  // This one host call covers what the library does in two sums plus the clearing of the
  // integrated fluxes, which the test does by hand below. Without the clearing the sub-steps would
  // not start from the same values.
  fvface_mod::fvface_reset_external_mode(hostExt, face);
  fvcFaceDepthSum(libExt.dP.data(), face.NL.data(), face.idx3.data(), face.stat.data(), face.dP.data(), &nf2);
  fvcFaceDepthSumFv(libExt.Fv.data(), libExt.Pe_dt.data(), face.NL.data(), face.idx3.data(), face.stat.data(),
                    face.Fv.data(), face.Pe_dt.data(), &nuExt, &nu, &nf2);
  libExt.FiL_star.fill(0.0f);
  libExt.FiR_star.fill(0.0f);
  EXPECT_TRUE(sameArray(hostExt.dP, libExt.dP));
  EXPECT_TRUE(sameArray(hostExt.Fv, libExt.Fv));
  EXPECT_TRUE(sameArray(hostExt.Pe_dt, libExt.Pe_dt));

  // three sub-steps; the exit index is the first face past 0.9 of its side's water
  const float dts[3] = {0.5f, 0.7f, 0.6f};
  // The integrals build up over the three sub-steps and are not cleared in between, so the exit
  // test sees a growing flux against fixed states.
  for (float dt : dts) {
    bool exit = false;
    // Starts at -1 so that a result left unwritten cannot pass for 0, which means that no face is
    // over the limit.
    int32_t first = -1;
    fvface_mod::fvface_integrate_invisc_flux(hostExt, dt, exit);
    fvcFaceIntInviscidFlux(libExt.FiL_star.data(), libExt.FiR_star.data(), libExt.FiL.data(),
                           libExt.FiR.data(), libExt.UL.data(), libExt.UR.data(), libExt.CFL_dx.data(),
                           &nuExt, &nf2, &dt, &first);
    EXPECT_TRUE(sameArray(hostExt.FiL_star, libExt.FiL_star));
    EXPECT_TRUE(sameArray(hostExt.FiR_star, libExt.FiR_star));
    int32_t want = 0;
    // Counts down so that the lowest face number is the one that remains. A face with UL = 0.5 and
    // CFL_dx = 2 is over the limit once its integral exceeds 0.5 * 0.9 * 2 = 0.9. The integrals
    // used here were compared with the host just above.
    for (int32_t c = nf2; c >= 1; --c) {
      if (libExt.UL(1, c) * 0.9f * libExt.CFL_dx(c) < libExt.FiL_star(1, c) ||
          libExt.UR(1, c) * 0.9f * libExt.CFL_dx(c) < libExt.FiR_star(1, c))
        want = c;
    }
    EXPECT_EQ(first, want);
    EXPECT_EQ(exit, first != 0);
  }
  // The sum of the three sub-steps, 0.5 + 0.7 + 0.6, so the average is taken over the time that
  // was really integrated.
  float T = 1.8f;
  fvface_mod::fvface_average_invisc_flux(hostExt, T);
  fvcFaceAvgInviscidFlux(libExt.FiL.data(), libExt.FiR.data(), libExt.FiL_star.data(), libExt.FiR_star.data(),
                         &nuExt, &nf2, &T);
  EXPECT_TRUE(sameArray(hostExt.FiL, libExt.FiL));
  EXPECT_TRUE(sameArray(hostExt.FiR, libExt.FiR));

  // a depth-averaged external set corrects the layers; a set layered alike is copied
  hostExt.is3d = false;
  // New copies of face for both sides, so the correction starts from the random layer fluxes. The
  // host chooses its branch from hostExt.is3d, the library by the entry point called.
  fvface_type::fvface host = face, lib = face;
  fvface_mod::fvface_correct_internal_mode(host, hostExt);
  fvcFaceCorrectInternalMode2(lib.FiL.data(), lib.FiR.data(), lib.NL.data(), lib.idx3.data(), lib.cell.data(),
                              lib.dZ.data(), libExt.FiL.data(), libExt.FiR.data(), &nuExt, &nu, &nf2);
  EXPECT_TRUE(sameArray(host.FiL, lib.FiL));
  EXPECT_TRUE(sameArray(host.FiR, lib.FiR));
  hostExt.is3d = true;
  fvface_type::fvface host2 = face, lib2 = face;
  fvface_mod::fvface_correct_internal_mode(host2, hostExt);
  // The count is nf2, the size of the external set. With nf3 the call would read past the end of
  // the external arrays.
  fvcFaceCorrectInternalMode1(lib2.FiL.data(), lib2.FiR.data(), libExt.FiL.data(), libExt.FiR.data(), &nuExt,
                              &nu, &nf2);
  EXPECT_TRUE(sameArray(host2.FiL, lib2.FiL));
  EXPECT_TRUE(sameArray(host2.FiR, lib2.FiR));
}

// Flux kernels and their corrections -----------------------------------------------------------------------

TEST_F(LayeredGrid, LayerScalarAndViscousFluxesWithTheirLimitsAgreeWithTheHost) {
  fvctrl_type::fvctrl ctrl;
  ctrl.diffusivity_limiter_dt = 4.0f;
  for (int32_t f = 1; f <= nf3; ++f) {
    face.dZb(f) = uni(-0.3f, 0.3f);
    face.dP(f) = uni(-0.05f, 0.05f);
  }
  fvface_type::fvface host = face, lib = face;
  // The order matters: the scalar flux gets neither normals nor thicknesses and works from the
  // water flux the first call left in FiL and FiR.
  fvflux_mod::internal_inviscid_flux(host.FiL, host.FiR, host.CFL_dt, host.UL, host.UR, host.dZ, host.n,
                                     host.dZb, host.dP, host.CFL_dx, host.stat);
  fvflux_mod::scalar_inviscid_flux(host.FiL, host.FiR, host.UL, host.UR);
  // The one host call equals three library calls. The first limiter needs Pe_dt as the viscous
  // kernel left it to correct Fv, so it has to run before the second one, which rewrites Pe_dt
  // itself.
  fvface_mod::fvface_flux_visc(host, ctrl);
  fvcFluxInternalInviscid(lib.FiL.data(), lib.FiR.data(), lib.CFL_dt.data(), lib.UL.data(), lib.UR.data(),
                          lib.dZ.data(), lib.n.data(), lib.dZb.data(), lib.dP.data(), lib.CFL_dx.data(),
                          lib.stat.data(), &nu, &nf3);
  fvcFluxScalarInviscid(lib.FiL.data(), lib.FiR.data(), lib.UL.data(), lib.UR.data(), &nu, &nf3);
  fvcFluxViscous(lib.Fv.data(), lib.Pe_dt.data(), lib.UL.data(), lib.UR.data(), lib.gradUp.data(),
                 lib.dZ.data(), lib.n.data(), lib.Dv.data(), lib.Ds.data(), lib.CFL_dx.data(),
                 lib.Lsmag.data(), lib.stat.data(), &nu, &nf3);
  fvcFaceScalarViscousFluxLimit1(lib.Fv.data(), lib.Pe_dt.data(), &nu, &nf3, &ctrl.diffusivity_limiter_dt);
  fvcFaceScalarViscousFluxLimit2(lib.Pe_dt.data(), &nf3, &ctrl.diffusivity_limiter_dt);
  EXPECT_TRUE(sameArray(host.FiL, lib.FiL));
  EXPECT_TRUE(sameArray(host.FiR, lib.FiR));
  EXPECT_TRUE(sameArray(host.CFL_dt, lib.CFL_dt));
  EXPECT_TRUE(sameArray(host.Fv, lib.Fv));
  EXPECT_TRUE(sameArray(host.Pe_dt, lib.Pe_dt));
  // Guards against an empty comparison: at least one face must sit exactly at the limit of 4.
  // Testing with == works because the limit is stored unchanged.
  int limited = 0;
  for (int32_t f = 1; f <= nf3; ++f) limited += lib.Pe_dt(2, f) == ctrl.diffusivity_limiter_dt;
  EXPECT_GT(limited, 0);
}

TEST_F(LayeredGrid, StokesDriftAndAutomaticWeirsOfADepthAveragedSetAgreeWithTheHost) {
  // a depth-averaged set: the surface layer faces stand for the columns
  fvface_type::fvface flat;
  flat.NF2 = flat.NF3 = nf2;
  flat.NU = kNu;
  flat.idx3.allocate(nf2);
  // With a single layer, face number and layer face number are the same, so idx3 is the identity.
  for (int32_t j = 1; j <= nf2; ++j) flat.idx3(j) = j;
  flat.Zb = face.Zb;
  flat.Fwave = face.Fwave;
  for (auto* a : {&flat.UL, &flat.UR, &flat.FiL, &flat.FiR}) a->allocate(kNu, nf2);
  for (int32_t j = 1; j <= nf2; ++j) {
    for (int32_t m = 1; m <= kNu; ++m) {
      flat.UL(m, j) = face.UL(m, face.idx3(j));
      flat.UR(m, j) = face.UR(m, face.idx3(j));
      // Every third face gets a flux a thousand times smaller, so both weak and strong flows reach
      // the weir routine. The right flux starts as the exact opposite of the left.
      flat.FiL(m, j) = face.FiL(m, face.idx3(j)) * (j % 3 == 0 ? 1e-3f : 1.0f);
      flat.FiR(m, j) = -flat.FiL(m, j);
    }
  }
  // The weir data are optional in the face set and have to be created before their arrays can be
  // allocated.
  flat.autoweir.emplace();
  flat.autoweir->stat.allocate(nf2);
  flat.autoweir->zb.allocate(2, nf2);
  for (int32_t j = 1; j <= nf2; ++j) {
    // Faces 4, 8, 12 and 16 have the weir switched off, which leaves faces in the same run that
    // the routine should pass over.
    flat.autoweir->stat(j) = fv::to_flogical(j % 4 != 0);
    // crests below, across and above the water levels
    const float eta = std::max(flat.Zb(1, j) + flat.UL(1, j), flat.Zb(2, j) + flat.UR(1, j));
    // Heights are set against the higher of the two water levels. The first crest cycles over
    // three offsets and the second over two, so six combinations occur: face 2 has 0.2 and -0.4,
    // face 3 has -0.3 and 0.05.
    flat.autoweir->zb(1, j) = eta + (j % 3 == 0 ? -0.3f : (j % 3 == 1 ? -0.1f : 0.2f));
    flat.autoweir->zb(2, j) = eta + (j % 2 == 0 ? -0.4f : 0.05f);
  }
  fvface_type::fvface host = flat, lib = flat;
  // Both routines change FiL and FiR in place and the weir sees fluxes that already include the
  // Stokes part, so the library calls keep the same order.
  fvface_mod::fvface_stokes_flux(host, host.Fwave);
  fvface_mod::fvface_autoweir_flux(host);
  fvcFaceStokesFlux(lib.FiL.data(), lib.FiR.data(), lib.UL.data(), lib.UR.data(), lib.Fwave.data(), &nu,
                    &nf2);
  fvcFaceAutoweirFlux(lib.FiL.data(), lib.FiR.data(), lib.idx3.data(), lib.Zb.data(), lib.UL.data(),
                      lib.UR.data(), lib.autoweir->stat.data(), lib.autoweir->zb.data(), &nu, &nf2);
  EXPECT_TRUE(sameArray(host.FiL, lib.FiL));
  EXPECT_TRUE(sameArray(host.FiR, lib.FiR));

  // scalars with Stokes drift follow their own fraction of the wave transport
  fvglobal_mod::wave_par.stokes_factor[0] = 0.3f;
  fvglobal_mod::wave_par.stokes_factor[1] = 0.8f;
  fvface_type::fvface host2 = flat, lib2 = flat;
  fvflux_mod::scalar_inviscid_flux_stokes(host2.FiL, host2.FiR, host2.Fwave, host2.UL, host2.UR);
  fvcFluxScalarInviscidStokes(lib2.FiL.data(), lib2.FiR.data(), lib2.UL.data(), lib2.UR.data(),
                              lib2.Fwave.data(), fvglobal_mod::wave_par.stokes_factor.data(), &nu, &nf2);
  EXPECT_TRUE(sameArray(host2.FiL, lib2.FiL));
  EXPECT_TRUE(sameArray(host2.FiR, lib2.FiR));
  // Back to 1, as the factors are globals that later tests read.
  fvglobal_mod::wave_par.stokes_factor[0] = fvglobal_mod::wave_par.stokes_factor[1] = 1.0f;
}

TEST_F(LayeredGrid, DryingCutWithAndWithoutIntegratedFluxesAgreesWithTheHost) {
  cell.rt.allocate(nc3 + 1);
  // A factor of 1 in every third cell stands for no cut, the others keep between 0.2 and 0.99 of
  // the outflow. The ghost has an entry too, as it can be a neighbour.
  for (int32_t i = 1; i <= nc3 + 1; ++i) cell.rt(i) = i % 3 == 0 ? 1.0f : uni(0.2f, 0.99f);
  for (int32_t f = 1; f <= nf3; ++f) {
    for (int32_t m = 1; m <= kNu; ++m) {
      face.FL(m, f) = uni(-2.0f, 2.0f);
      face.FR(m, f) = uni(-2.0f, 2.0f);
    }
    for (int32_t m = 1; m <= 3; ++m) face.FiL_star(m, f) = face.FiR_star(m, f) = uni(-1.0f, 1.0f);
  }
  for (bool star : {true, false}) {
    fvface_type::fvface host = face, lib = face;
    // The host recognises the case without integrated fluxes by the unallocated FiL_star, the
    // library by the placeholder address in both arguments.
    if (!star) host.FiL_star.deallocate();
    const float dt = 0.8f;
    const int32_t layered = host.is3d ? 1 : 0;
    fvface_mod::fvface_drying_flux_adjust(host, cell, dt);
    // absent integrated fluxes are the caller's placeholder
    fvcFaceDryingFluxAdjust(lib.FL.data(), lib.FR.data(), lib.FiL.data(), lib.FiR.data(),
                            star ? lib.FiL_star.data() : &absentR, star ? lib.FiR_star.data() : &absentR,
                            cell.faces.data(), cell.rt.data(), cell.Fsign.data(), lib.UL.data(),
                            lib.UR.data(), lib.dZ.data(), lib.L.data(), &nu, &nc3, &dt, &layered);
    EXPECT_TRUE(sameArray(host.FL, lib.FL)) << "star " << star;
    EXPECT_TRUE(sameArray(host.FR, lib.FR)) << "star " << star;
    EXPECT_TRUE(sameArray(host.FiL, lib.FiL)) << "star " << star;
    EXPECT_TRUE(sameArray(host.FiR, lib.FiR)) << "star " << star;
    if (star) {
      EXPECT_TRUE(sameArray(host.FiL_star, lib.FiL_star));
      EXPECT_TRUE(sameArray(host.FiR_star, lib.FiR_star));
    }
  }
}

// Source terms
// ------------------------------------------------------------------------------------------------

TEST_F(LayeredGrid, SourceTermsAgreeWithTheHostSourceLoops) {
  const int32_t all = nc3 + 1;
  farray<float> Sf(kNc2), utau(kNc2), rough(kNc2), surf(kNc2), fcor(kNc2), ws(1), Kd(1), dzc(nc3);
  farray<float, 2> S(kNu, nc3), wave(12, kNc2);
  farray<float, 3> Ukz;
  Ukz.allocate_bounds({fv::bounds{2, kNu}, fv::bounds{1, 2}, fv::bounds{1, all}});
  std::vector<double> bio(kNc2);
  std::vector<float> sws(static_cast<size_t>(all)), dep(static_cast<size_t>(all)),
      pick(static_cast<size_t>(all));
  for (int32_t c = 1; c <= kNc2; ++c) {
    rough(c) = uni(0.01f, 0.04f);
    // Column 3 has no surface roughness and, below, column 4 has a negative vegetation value. Both
    // send an unusual input through the host and the library alike.
    surf(c) = c == 3 ? 0.0f : uni(0.001f, 0.05f);
    fcor(c) = uni(-1e-4f, 1e-4f);
    bio[static_cast<size_t>(c - 1)] = c == 4 ? -0.1 : uni(0.0f, 0.01f);
    for (int32_t k = 1; k <= 12; ++k) wave(k, c) = uni(-2.0f, 2.0f);
  }
  for (int32_t i = 1; i <= all; ++i) {
    for (int32_t m = 2; m <= kNu; ++m)
      for (int32_t s = 1; s <= 2; ++s) Ukz(m, s, i) = uni(-0.2f, 1.0f);
    sws[static_cast<size_t>(i - 1)] = uni(0.0f, 0.02f);
    dep[static_cast<size_t>(i - 1)] = uni(0.5f, 2.0f);
    pick[static_cast<size_t>(i - 1)] = uni(0.0f, 0.01f);
  }
  // The host source routines take their sizes from the arrays in some calls, so the inputs are
  // copied without the ghost cell.
  for (int32_t i = 1; i <= nc3; ++i) dzc(i) = cell.dZ(i);
  for (int32_t i = 1; i <= nc3; ++i)
    for (int32_t m = 1; m <= kNu; ++m) S(m, i) = uni(-0.1f, 0.1f);
  cell.U(4, 1) = -0.05f;  // a negative tracer content loses nothing
  ws(1) = 0.004f;
  Kd(1) = 1e-3f;
  const float dt = 5.0f;
  farray<float, 2> U(kNu, nc3);
  // The copy has to come after the negative tracer content was set above, otherwise that case
  // would not reach the source routines.
  for (int32_t i = 1; i <= nc3; ++i)
    for (int32_t m = 1; m <= kNu; ++m) U(m, i) = cell.U(m, i);
  farray<int32_t> NL(kNc2), idx3(kNc2), idx2(nc3);
  for (int32_t c = 1; c <= kNc2; ++c) {
    NL(c) = cell.NL(c);
    idx3(c) = cell.idx3(c);
  }
  for (int32_t i = 1; i <= nc3; ++i) idx2(i) = cell.idx2(i);
  farray<fv::flogical> age(1);
  age(1) = fv::ftrue;
  // The host routine takes no rate, so this number has to equal the one it uses itself, to the
  // last bit, for the comparison to hold.
  const float rate = 1.1574074e-5f;
  // relaxation: a column without a time scale, targets missing here and there, a variable
  // switched off
  farray<float, 2> Uprim(kNu, nc3), target(kNu, nc3);
  farray<float> relax_dt(kNc2), relax_stat(kNu);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t i = 1; i <= nc3; ++i)
    for (int32_t m = 1; m <= kNu; ++m) {
      Uprim(m, i) = uni(-1.0f, 1.0f);
      // Targets are missing where i + m is a multiple of 4, for instance component 3 of cell 1.
      // The gaps thus fall on different components from layer to layer.
      target(m, i) = (i + m) % 4 == 0 ? nan : uni(-1.0f, 1.0f);
    }
  for (int32_t c = 1; c <= kNc2; ++c) relax_dt(c) = c == 2 ? nan : uni(50.0f, 500.0f);
  for (int32_t m = 1; m <= kNu; ++m) relax_stat(m) = m == 3 ? 0.0f : 1.0f;

  // Each case runs the host routine and the entry point on copies of S, Sf, utau and Sb.
  struct out {
    // The members are filled by position in the loop below, so their order S, Sb, Sf, utau is part
    // of how the struct is used.
    farray<float, 2> S, Sb;
    farray<float> Sf, utau;
  };
  farray<float, 2> Sb0;
  // The bed source holds the sediment component alone, so its first index runs from 5 to 5 and its
  // raw data has one value per column.
  Sb0.allocate_bounds({fv::bounds{5, 5}, fv::bounds{1, kNc2}});
  for (int32_t c = 1; c <= kNc2; ++c) Sb0(5, c) = uni(0.0f, 1.0f);
  using run = std::function<void(out&)>;
  struct row {
    const char* name;
    run host, lib;
  };
  // depth-averaged view of the surface cells for the 2D scalar sources
  farray<float, 2> U2(kNu, kNc2), S2(kNu, kNc2);
  // Takes the surface cell of each column, which turns the layered arrays into the
  // one-row-per-column form the depth-averaged routines expect.
  for (int32_t c = 1; c <= kNc2; ++c)
    for (int32_t m = 1; m <= kNu; ++m) {
      U2(m, c) = U(m, idx3(c));
      S2(m, c) = S(m, idx3(c));
    }
  const std::vector<row> rows = {
      {"bed drag, Manning",
       [&](out& o) { fvsource_mod::bot_drag_mann(o.Sf, o.utau, U, rough, kNc2, idx3, NL, dzc); },
       [&](out& o) {
         fvcSourceBotDragMann(o.Sf.data(), o.utau.data(), NL.data(), idx3.data(), U.data(), rough.data(),
                              dzc.data(), &nu, &nc2);
       }},
      {"bed drag, roughness height then vegetation",
       [&](out& o) {
         // The vegetation drag works on the Sf and utau left by the roughness drag, so the two are
         // compared as one case and in this order on both sides.
         fvsource_mod::bot_drag_ks(o.Sf, o.utau, U, rough, kNc2, idx3, NL, dzc);
         fvsource_mod::bot_drag_bio(o.Sf, o.utau, U, bio, kNc2, idx3, NL, dzc);
       },
       [&](out& o) {
         fvcSourceBotDragKs(o.Sf.data(), o.utau.data(), NL.data(), idx3.data(), U.data(), rough.data(),
                            dzc.data(), &nu, &nc2);
         fvcSourceBotDragBio(o.Sf.data(), o.utau.data(), NL.data(), idx3.data(), U.data(), bio.data(),
                             dzc.data(), &nu, &nc2);
       }},
      {"surface drag", [&](out& o) { fvsource_mod::surf_drag(o.S, o.utau, U, surf, kNc2, idx3, NL, dzc); },
       [&](out& o) {
         fvcSourceSurfDragKs(o.S.data(), o.utau.data(), idx3.data(), U.data(), surf.data(), dzc.data(), &nu,
                             &nc2);
       }},
      {"Coriolis", [&](out& o) { fvsource_mod::coriolis(o.S, U, kNc2, nc3, idx3, NL, dzc); },
       [&](out& o) { fvcSourceCoriolis(o.S.data(), U.data(), dzc.data(), &nu, &nc3); }},
      {"Coriolis, spherical",
       [&](out& o) { fvsource_mod::coriolis_sph(o.S, U, fcor, kNc2, nc3, idx2, idx3, NL, dzc); },
       [&](out& o) {
         fvcSourceCoriolisSph(o.S.data(), idx2.data(), U.data(), dzc.data(), fcor.data(), &nu, &nc3);
       }},
      {"wave stress",
       [&](out& o) { fvsource_mod::wave_stress(o.S, U, wave, kNc2, nc3, idx2, idx3, NL, dzc); },
       [&](out& o) {
         fvcSourceWaveStress(o.S.data(), idx2.data(), U.data(), dzc.data(), wave.data(), &nu, &nc3);
       }},
      {"tracer settling and decay, layered",
       [&](out& o) {
         fvsource_mod::scalar_settling_decay_3d(o.S, U, Ukz, ws, Kd, dt, kNc2, idx2, idx3, NL, dzc);
       },
       [&](out& o) {
         fvcSourceScalarSettlingDecay3D(o.S.data(), NL.data(), idx2.data(), idx3.data(), U.data(), Ukz.data(),
                                        ws.data(), Kd.data(), dzc.data(), &nu, &nc3, &dt);
       }},
      {"relaxation",
       [&](out& o) {
         fvsource_mod::uprim_relax(o.S, target, relax_stat, relax_dt, U, Uprim, kNc2, nc3, idx2, idx3, NL, dzc);
       },
       [&](out& o) {
         fvcSourceUPrimRelax(o.S.data(), idx2.data(), idx3.data(), U.data(), Uprim.data(), target.data(),
                             dzc.data(), relax_dt.data(), relax_stat.data(), &nu, &nc3);
       }},
      {"water age", [&](out& o) { fvsource_mod::water_age_source(o.S, U, age, dt, dzc); },
       [&](out& o) { fvcSourceWaterAge(o.S.data(), U.data(), dzc.data(), age.data(), &rate, &nu, &nc3); }},
      {"sediment exchange, layered",
       [&](out& o) {
         // The host routine also takes Ukz, which has no counterpart in the argument list of the
         // library entry point.
         fvsource_mod::sed_settling_pickup_3d(o.S, o.Sb, U, Ukz, sws, dep, pick, dt, kNc2, idx3, NL, dzc);
       },
       [&](out& o) {
         fvcSourceSettlingPickup3D(o.S.data(), o.Sb.data(), NL.data(), idx3.data(), U.data(), sws.data(),
                                   dep.data(), pick.data(), dzc.data(), &nu, &nc2, &dt);
       }},
  };
  for (const row& r : rows) {
    // Both sides start from fresh copies of the same inputs, so no case sees the results of
    // another.
    out h{S, Sb0, Sf, utau}, l{S, Sb0, Sf, utau};
    r.host(h);
    r.lib(l);
    // All four outputs are compared in every case, which also finds a write to an array that the
    // source term has no business with.
    EXPECT_TRUE(sameArray(h.S, l.S)) << r.name;
    EXPECT_TRUE(sameArray(h.Sb, l.Sb)) << r.name;
    EXPECT_TRUE(sameArray(h.Sf, l.Sf)) << r.name;
    EXPECT_TRUE(sameArray(h.utau, l.utau)) << r.name;
  }
  // depth-averaged scalar sources on the surface cells as columns
  for (bool sediment : {false, true}) {
    out h{S2, Sb0, Sf, utau}, l{S2, Sb0, Sf, utau};
    if (sediment) {
      // The settling, deposition and pickup arrays are longer than the 6 columns; their first
      // values serve as column values here.
      fvsource_mod::sed_settling_pickup_2d(h.S, h.Sb, U2, sws, dep, pick, dt);
      fvcSourceSettlingPickup2D(l.S.data(), l.Sb.data(), U2.data(), sws.data(), dep.data(), pick.data(), &nu,
                                &nc2, &dt);
    } else {
      fvsource_mod::scalar_settling_decay_2d(h.S, U2, ws, Kd, dt);
      fvcSourceScalarSettlingDecay2D(l.S.data(), U2.data(), ws.data(), Kd.data(), &nu, &nc2, &dt);
    }
    EXPECT_TRUE(sameArray(h.S, l.S)) << "2D sediment " << sediment;
    EXPECT_TRUE(sameArray(h.Sb, l.Sb)) << "2D sediment " << sediment;
  }
}

// Entry points without a host loop: hand-worked values
// -----------------------------------------------------------

TEST(FaceKernelsByHand, TransportModeFluxesGiveTheDeepFacesStepAndCapTheShallowOnes) {
  // These tests do not use the fixture, so they load the parameters themselves.
  startBoth();  // hTransp = 0.2
  int32_t nu = 3, n = 3;
  // face 1 deep (flux 0.5 through a 1 m layer, CFL_dx 2: t = 4 s), face 2 shallow, face 3 deep and still
  std::vector<float> UL = {1.0f, 0, 0, 0.1f, 0, 0, 2.0f, 0, 0}, UR = {1.0f, 0, 0, 1.0f, 0, 0, 2.0f, 0, 0};
  // dZ holds left and right thickness in pairs, so face 2 has 0.1 and 0.05. Q has one signed flow
  // per face, positive from left to right.
  std::vector<float> dZ = {1.0f, 1.0f, 0.1f, 0.05f, 2.0f, 2.0f}, dx = {2.0f, 1.0f, 3.0f},
                     Q = {0.5f, -0.04f, 0.0f};
  // The presets of 7, like the 123 in dt, must be overwritten, since none of them is an expected
  // result.
  std::vector<float> FiL(9, 7.0f), FiR(9, 7.0f), cfl(6, 7.0f);
  float dt = 123.0f;
  fvcFaceTransportModeFluxUpdate(FiL.data(), FiR.data(), cfl.data(), UL.data(), UR.data(), dZ.data(),
                                 dx.data(), Q.data(), &nu, &n, &dt);
  // The step comes from the deep faces alone: thickness 1 times CFL_dx 2 over flux 0.5. It has to
  // be known before the shallow faces are capped, because their cap divides by it.
  EXPECT_FLOAT_EQ(dt, 4.0f);
  EXPECT_EQ(FiL[0], 0.5f);
  EXPECT_EQ(FiR[0], -0.5f);
  EXPECT_FLOAT_EQ(cfl[1], 4.0f);
  // the still face's step is capped at 9999 (k = 999900032)
  EXPECT_EQ(cfl[5], 9999.0f);
  // shallow: |q| capped at z CFL_dx / dt = 0.05 * 1 / 4 (the right side's layer, q < 0)
  EXPECT_FLOAT_EQ(FiL[3], -0.0125f);
  // The cap 0.0125 is below the requested 0.04, so it applies, and the sign of the flow is kept.
  EXPECT_FLOAT_EQ(FiR[3], 0.0125f);
  EXPECT_EQ(cfl[2], 9999.0f);
  // The capped flux over the thickness is 0.25 and CFL_dx is 1, which gives a limit of 4. The
  // floor of 1e-4 keeps the division finite for a vanishing flux.
  EXPECT_FLOAT_EQ(cfl[3], 1.0f / std::max(0.0125f / 0.05f, 1e-4f));
  // no deep face: the step is 9999 and the shallow flux is capped with it
  UL[0] = UL[6] = 0.1f;
  // Face 1 now has 0.1 on the left and still 1.0 on the right, so one shallow side is enough to
  // make a face shallow.
  fvcFaceTransportModeFluxUpdate(FiL.data(), FiR.data(), cfl.data(), UL.data(), UR.data(), dZ.data(),
                                 dx.data(), Q.data(), &nu, &n, &dt);
  EXPECT_EQ(dt, 9999.0f);
  // The cap is 1 * 2 / 9999, about 0.0002, far below the requested flow of 0.5.
  EXPECT_FLOAT_EQ(FiL[0], 1.0f * 2.0f / 9999.0f);
}

// A positive left flux takes water from the left side, a negative one from the right. The first
// kernel clears the water flux where the giving side is below 0.01 deep, unless the face's flag is
// set.
TEST(FaceKernelsByHand, DrySidesLoseNoWaterAndStructureFlowsReplaceOrAddToTheReceivingSide) {
  startBoth();  // hDry = 0.01
  int32_t nu = 4, n = 3;
  // face 1: dry left side losing water; face 2: dry right side losing; face 3 in a flagged column
  std::vector<float> FiL = {0.3f, 1, 1, 1, -0.2f, 1, 1, 1, 0.4f, 1, 1, 1}, FiR = FiL;
  FiR[0] = -0.3f;
  FiR[4] = 0.2f;
  FiR[8] = -0.4f;
  std::vector<float> UL = {0.001f, 0, 0, 0, 1.0f, 0, 0, 0, 0.001f, 0, 0, 0};
  std::vector<float> UR = {1.0f, 0, 0, 0, 0.001f, 0, 0, 0, 1.0f, 0, 0, 0};
  // The map has one entry per face and leads to the flag, so face 3 uses the third flag. It is not
  // looked up by cell: face 2 also touches cell 3 and is still corrected.
  std::vector<int32_t> cells = {1, 2, 2, 3, 3, 4}, flag = {0, 0, 1}, map = {1, 2, 3};
  fvcFaceCorrectInternalMode3(FiL.data(), FiR.data(), flag.data(), map.data(), cells.data(), UL.data(),
                              UR.data(), &nu, &n);
  EXPECT_EQ(FiL[0], 0.0f);
  // The == comparison treats both signs of zero as equal, so this checks the size of the result
  // and not its sign.
  EXPECT_EQ(FiR[0], -0.0f);
  EXPECT_EQ(FiR[4], 0.0f);
  EXPECT_EQ(FiL[4], -0.0f);
  EXPECT_EQ(FiL[8], 0.4f);  // flagged column untouched

  // one structure face on a two-layer column (faces 1, 2), side A flow positive into the left
  std::vector<int32_t> idx3 = {1}, sfaces = {1}, snl = {2};
  // FA holds one flow value per component for side A and q the sign that decides which side
  // receives. With q = 1 the left side receives and side B is expected to stay as it was.
  std::vector<float> FA = {2.0f, 0.5f, -0.5f, 0.1f}, FB = {-2.0f, 0, 0, 0}, q = {1.0f};
  std::vector<float> sUL = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0}, sUR = sUL, sdZ = {0.25f, 0.25f, 0.75f, 0.75f},
                     L = {2.0f, 2.0f};
  // With 0 the existing fluxes are replaced; with 1 the water and scalar parts are added to them,
  // while the momentum part is replaced in both cases.
  for (int32_t momentum : {0, 1}) {
    // Each array has its own preset, so an expected value tells whether an entry was cleared, kept
    // or added to: 3 for the layer fluxes, 1 for the totals, 5 for the viscous part.
    std::vector<float> FiA(8, 3.0f), FiB(8, 3.0f), TA(8, 1.0f), TB(8, 1.0f), Fv(6, 5.0f), per(2, 5.0f);
    int32_t stride = 4, count = 1, side = 1, single = 0;
    fvcFaceStructflux(FiA.data(), FiB.data(), TA.data(), TB.data(), Fv.data(), per.data(), idx3.data(),
                      sUL.data(), sUR.data(), sdZ.data(), L.data(), sfaces.data(), snl.data(), q.data(),
                      FA.data(), FB.data(), &nu, &stride, &count, &side, &momentum, &single);
    // layer weights 0.25 and 0.75 of the left depth; V L per component
    const float base = momentum != 0 ? 1.0f : 0.0f;
    // The layer shares are 0.25 / 1 and 0.75 / 1, so the water flow of 2 over a length of 2 puts 1
    // into the first layer and 3 into the second.
    EXPECT_FLOAT_EQ(TA[0], base + 0.25f * 2.0f * 2.0f) << momentum;
    EXPECT_FLOAT_EQ(TA[4], base + 0.75f * 2.0f * 2.0f) << momentum;
    // No base is added here even with momentum = 1, because the old momentum flux is dropped.
    EXPECT_FLOAT_EQ(TA[1], 0.25f * 0.5f * 2.0f) << momentum;
    EXPECT_FLOAT_EQ(TA[3], base + 0.25f * 0.1f * 2.0f) << momentum;
    EXPECT_EQ(FiA[1], 0.0f);
    EXPECT_EQ(FiA[0], momentum != 0 ? 3.0f : 0.0f);
    EXPECT_EQ(per[0], 0.0f);
    EXPECT_EQ(Fv[0], 0.0f);
    // Fv starts at component 2, so entry 0 is momentum and cleared in both runs, while entry 2 is
    // the scalar component 4 and is kept when momentum = 1.
    EXPECT_EQ(Fv[2], momentum != 0 ? 5.0f : 0.0f);
    EXPECT_EQ(TB, std::vector<float>(8, 1.0f));  // the other side is untouched
  }
}

// Structure sources may name a column more than once, and then the entries add up. The
// two-dimensional form spreads a source over the layers by thickness, the layered form takes one
// row of values per layer as given.
TEST(SourceKernelsByHand, StructureSourcesAddInListOrderAndRelaxationActsWhereTargetsExist) {
  startBoth();  // hWet = 0.05
  int32_t nu = 3, two = 2;
  // columns: 1 with layers 1-2 (depth 2, layers 0.5 and 1.5), 2 dry with layer 3
  std::vector<int32_t> NL = {2, 1}, idx3 = {1, 3}, cols = {1, 1};
  std::vector<float> U = {2.0f, 0, 0, 2.0f, 0, 0, 0.0f, 0, 0}, dZ = {0.5f, 1.5f, 0.0f};
  // Two rows of 3 components, both for column 1: water sources of 4 and 8.
  std::vector<float> Q = {4.0f, 1.0f, 0.0f, 8.0f, 0.0f, 1.0f};
  std::vector<float> S(9, 0.0f);
  fvcSourceStruct2D(S.data(), NL.data(), idx3.data(), U.data(), dZ.data(), cols.data(), Q.data(), &nu, &two);
  // Layer 1 holds 0.5 of the depth 2, a share of 0.25, so it gets 1 + 2 = 3. Layer 2 gets the
  // other 0.75 of 12, which is 9.
  EXPECT_FLOAT_EQ(S[0], 0.25f * 4.0f + 0.25f * 8.0f);  // listed twice: both sources
  EXPECT_FLOAT_EQ(S[3], 0.75f * 12.0f);
  std::vector<float> S3(9, 0.0f), Q3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<int32_t> cols3 = {2, 1};
  // Despite its name this is the number of listed columns, which is 2.
  int32_t one3 = 2;
  fvcSourceStruct3D(S3.data(), NL.data(), idx3.data(), cols3.data(), Q3.data(), &nu, &one3);
  // The rows of Q3 are read in list order, not in cell order: column 2 comes first and its only
  // layer, cell 3, takes row 1. Column 1 then takes rows 2 and 3 in cells 1 and 2.
  EXPECT_EQ(S3, (std::vector<float>{4, 5, 6, 7, 8, 9, 1, 2, 3}));

  // relaxation of a two-layer column: the level only at the surface cell
  const float nan = std::nanf("");
  std::vector<int32_t> idx2 = {1, 1}, idx3r = {1};
  std::vector<float> Ur = {2.0f, 0.4f, 0.2f, 2.0f, 0.6f, 0.2f}, Up = {1.0f, 0.2f, 0.1f, 1.0f, 0.4f, 0.1f};
  // The targets are given per layer: the surface has a level and a second component, the lower
  // layer the second component alone. The weight 0.5 halves the pull on that component.
  std::vector<float> target = {1.5f, 0.3f, nan, nan, 0.2f, nan}, dz = {0.8f, 1.2f}, T = {10.0f},
                     w = {1.0f, 0.5f, 1.0f};
  std::vector<float> Sr(6, 0.0f);
  fvcSourceUPrimRelax(Sr.data(), idx2.data(), idx3r.data(), Ur.data(), Up.data(), target.data(), dz.data(),
                      T.data(), w.data(), &nu, &two);
  // The level is 0.5 under its target, so with weight 1 and time scale 10 the water source is
  // 0.05.
  const float r0 = (1.5f - 1.0f) * 1.0f / 10.0f;
  EXPECT_FLOAT_EQ(Sr[0], r0);
  // Added water carries the present value with it, 0.05 * 0.2 = 0.01, and the pull to the target
  // adds 0.1 * 0.5 * 0.8 / 10 = 0.004, together 0.014.
  EXPECT_FLOAT_EQ(Sr[1], r0 * 0.2f + (0.3f - 0.2f) * 0.5f * 0.8f / 10.0f);
  // The third component has no target, so what remains is the share that comes with the added
  // water, 0.05 * 0.1 = 0.005.
  EXPECT_FLOAT_EQ(Sr[2], r0 * 0.1f);
  EXPECT_EQ(Sr[3], 0.0f);
  // The lower layer gets no water source, so only the pull is left: -0.2 * 0.5 * 1.2 / 10 =
  // -0.012.
  EXPECT_FLOAT_EQ(Sr[4], (0.2f - 0.4f) * 0.5f * 1.2f / 10.0f);
  EXPECT_EQ(Sr[5], 0.0f);
  T[0] = nan;  // a NaN time switches the column off
  std::vector<float> Sn(6, 0.0f);
  fvcSourceUPrimRelax(Sn.data(), idx2.data(), idx3r.data(), Ur.data(), Up.data(), target.data(), dz.data(),
                      T.data(), w.data(), &nu, &two);
  EXPECT_EQ(Sn, std::vector<float>(6, 0.0f));
}

}  // namespace
