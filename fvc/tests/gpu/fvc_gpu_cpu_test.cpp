// Every entry point of the compute library run on the same inputs once on its CPU path and once
// on its GPU path, the latter through the stand-in driver, which runs the kernel module's host
// execution over the launch grid on eight threads, work item w on thread w % 8, each thread on
// copies of the arrays of its own that are merged after: as on a device, where the threads that
// update one value each read it before any writes it back, a kernel that updates a value of
// several work items by a plain read-modify-write loses updates, and one whose items depend on
// their order differs.  The inputs are a small layered model: 192 columns of one to three layers
// on a 16 x 12 grid, 400 3D cells, faces with walls on one edge, dry and shallow columns, a
// column of NaN depth, NaN time-step limits, relaxation times and targets, two structure faces
// and two global-source entries in one column, and reductions whose answer lies beyond the first
// block of the launch.
//
// Outputs must agree bit for bit (two NaNs count as equal, since a device's NaN need not carry
// the host's payload), except where a kernel calls exp, log or pow: the module brings its own
// implementations of these (rounded from double precision, at most one ulp from the C library),
// and the few operations after them carry that difference on.  Those kernels are compared to a
// relative 1e-5 and say so in the table: the bed drag by Manning n and by roughness height, the
// surface drag, the Wu and Elder closures, the parametric vertical mixing and the automatic
// weirs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../fvc_test_util.hpp"
#include "fvc/dmm.hpp"

using fvctest::setHardware;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
/// Threads of the stand-in that share every launch, work item w on thread w % kWorkers.
constexpr int kWorkers = 8;
// the reconstruction with the bed's slope within the cells (its other branch has its host twin)
const int32_t sloped = 1;

/// The arrays of the model, by name, and its sizes.
struct Model {
  std::map<std::string, std::vector<float>> r;
  std::map<std::string, std::vector<int32_t>> i;
  std::map<std::string, std::vector<double>> d;
  int32_t nu = 5, nx = 16, ny = 12, nc2 = 0, nc3 = 0, nf2 = 0, nf3 = 0, nzf = 0, nn = 0;

  float* R(const std::string& name) { return r.at(name).data(); }
  int32_t* I(const std::string& name) { return i.at(name).data(); }
  double* D(const std::string& name) { return d.at(name).data(); }
};

/// Model parameters of the cases: the integer and real blocks of fvcSetParams.
struct Params {
  int32_t incl_mslp = 1, vert_mesh_typ = 1, limiter3 = 2, nSed = 1, jSed1 = 4, nTrace = 1, jTrace1 = 5,
          bot_drag_model = 1;
  std::vector<float> reals = {9.81f, 1000.0f, 35.0f,   20.0f,     0.001f, 0.01f, 0.2f, 1.0f,    1.0f,
                              0.5f,  0.4f,    1.0e-4f, 101325.0f, 0.01f,  0.9f,  0.9f, 0.9f,    0.8f,
                              0.8f,  0.0f,    100.0f,  0.05f,     0.7f,   0.4f,  0.4f, 1.0e-6f, 0.05f,
                              0.05f, 1.7f,    1.5f,    1.5f,      0.385f, 0.1f,  0.5f};
  std::vector<int32_t> ints() const {
    return {incl_mslp, vert_mesh_typ, limiter3, nSed, jSed1, nTrace, jTrace1, bot_drag_model};
  }
};

Model makeModel() {
  Model m;
  std::mt19937 rng(20240611);
  const auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const auto fill = [&](const char* name, size_t n, float a, float b) {
    auto& v = m.r[name];
    v.resize(n);
    for (float& x : v) x = uni(a, b);
    return &v;
  };
  const int32_t nu = m.nu, nx = m.nx, ny = m.ny;
  m.nc2 = nx * ny;
  const int32_t nc2 = m.nc2;

  // Columns, layers and states.
  auto& NL = m.i["NL"];
  auto& idx3 = m.i["idx3"];
  for (int32_t c = 1, t = 1; c <= nc2; ++c) {
    const int32_t ix = (c - 1) % nx, iy = (c - 1) / nx;
    NL.push_back(1 + (ix + 2 * iy) % 3);
    idx3.push_back(t);
    t += NL.back();
    m.nc3 = t - 1;
  }
  const int32_t nc3 = m.nc3;
  auto& idx2 = m.i["idx2"];
  for (int32_t c = 1; c <= nc2; ++c)
    for (int32_t k = 0; k < NL[c - 1]; ++k) idx2.push_back(c);
  std::vector<float> h(nc2);
  for (int32_t c = 1; c <= nc2; ++c) {
    h[c - 1] = c % 11 == 0 ? 0.0005f : c % 7 == 0 ? 0.1f : uni(0.5f, 3.0f);  // dry, shallow, deep
  }
  h[49] = kNaN;
  auto& Zb = *fill("Zb", nc2, -3.0f, -0.5f);
  auto& U = m.r["U"];
  auto& Uprim = m.r["Uprim"];
  auto& dZ = m.r["dZ"];
  for (int32_t i = 1; i <= nc3; ++i) {
    const int32_t c = idx2[i - 1];
    const float hc = h[c - 1];
    const float q[5] = {hc, hc * uni(-1.0f, 1.0f), hc * uni(-1.0f, 1.0f), hc * uni(0.0f, 50.0f),
                        hc * uni(-0.5f, 10.0f)};
    U.insert(U.end(), q, q + 5);
    const bool wet = hc > 1.0e-5f;
    for (int32_t k = 0; k < nu; ++k) Uprim.push_back(k == 0 ? Zb[c - 1] + hc : wet ? q[k] / hc : 0.0f);
    dZ.push_back(hc / static_cast<float>(NL[c - 1]));
  }
  auto& stat = m.i["stat"];
  auto& active = m.i["active"];
  auto& rstat = m.i["rstat"];
  for (int32_t c = 1; c <= nc2; ++c) {
    stat.push_back(h[c - 1] > 0.001f ? 1 : 0);
    active.push_back(c % 13 == 0 ? 0 : -1);
    rstat.push_back(c % 17 == 0 ? 0 : 1);
  }
  m.i["NV"].assign(nc2, 4);
  fill("A", nc2, 50.0f, 150.0f);
  fill("F", nu * nc3, -0.01f, 0.01f);
  fill("S", nu * nc3, -0.01f, 0.01f);
  for (int32_t i = idx3[19]; i < idx3[19] + NL[19]; ++i) m.r["F"][nu * (i - 1)] = 100.0f;  // runs dry
  for (int32_t i = idx3[120]; i < idx3[120] + NL[120]; ++i) m.r["F"][nu * (i - 1)] = 50.0f;
  fill("dh", nc2, -0.01f, 0.01f);
  fill("Sf", nc2, -0.01f, 0.0f);
  fill("precip", 2 * nc2, 0.0f, 2.0e-7f);

  // Faces: east and north neighbours, and a wall on the west edge (no left cell).
  struct Face2 {
    int32_t cl, cr;
    float nx, ny;
    int32_t n1, n2;  // end nodes
  };
  const auto node = [&](int32_t ix, int32_t iy) { return 1 + ix + (nx + 1) * iy; };
  std::vector<Face2> faces2;
  for (int32_t iy = 0; iy < ny; ++iy)
    faces2.push_back({0, 1 + nx * iy, 1.0f, 0.0f, node(0, iy), node(0, iy + 1)});
  for (int32_t iy = 0; iy < ny; ++iy)
    for (int32_t ix = 0; ix + 1 < nx; ++ix)
      faces2.push_back(
          {1 + ix + nx * iy, 2 + ix + nx * iy, 1.0f, 0.0f, node(ix + 1, iy), node(ix + 1, iy + 1)});
  for (int32_t iy = 0; iy + 1 < ny; ++iy)
    for (int32_t ix = 0; ix < nx; ++ix)
      faces2.push_back(
          {1 + ix + nx * iy, 1 + ix + nx * (iy + 1), 0.0f, 1.0f, node(ix, iy + 1), node(ix + 1, iy + 1)});
  m.nf2 = static_cast<int32_t>(faces2.size());
  m.nn = (nx + 1) * (ny + 1);
  auto& fNL = m.i["fNL"];
  auto& fidx3 = m.i["fidx3"];
  auto& fidx2 = m.i["fidx2"];
  auto& cell = m.i["cell"];
  auto& vert = m.i["vert"];
  auto& edge = m.i["edge"];
  auto& n = m.r["n"];
  auto& fZb = m.r["fZb"];
  m.i["faces"].assign(4 * nc3, 0);
  m.i["adj"].assign(4 * nc3, 0);
  m.r["Fsign"].assign(4 * nc3, 0.0f);
  m.i["bcstat"].clear();
  for (int32_t e = 1; e <= m.nf2; ++e) {
    const Face2& F2 = faces2[e - 1];
    const int32_t nl = F2.cl == 0 ? NL[F2.cr - 1] : std::min(NL[F2.cl - 1], NL[F2.cr - 1]);
    fNL.push_back(nl);
    fidx3.push_back(static_cast<int32_t>(fidx2.size()) + 1);
    m.i["bcstat"].push_back(F2.cl == 0 ? 1 : 0);
    fZb.push_back(Zb[(F2.cl == 0 ? F2.cr : F2.cl) - 1]);
    fZb.push_back(Zb[F2.cr - 1]);
    for (int32_t k = 0; k < nl; ++k) {
      const int32_t a = F2.cl == 0 ? 0 : idx3[F2.cl - 1] + k, b = idx3[F2.cr - 1] + k;
      const int32_t f = static_cast<int32_t>(fidx2.size()) + 1;
      fidx2.push_back(e);
      cell.push_back(a);
      cell.push_back(b);
      n.push_back(F2.nx);
      n.push_back(F2.ny);
      vert.push_back(F2.n1);
      vert.push_back(F2.n2);
      // side slots: south 1, east 2, north 3, west 4
      const int32_t sa = F2.nx > 0.0f ? 2 : 3, sb = F2.nx > 0.0f ? 4 : 1;
      edge.push_back(sa);
      edge.push_back(sb);
      if (a > 0) {
        m.i["faces"][4 * (a - 1) + sa - 1] = f;
        m.r["Fsign"][4 * (a - 1) + sa - 1] = 1.0f;
        m.i["adj"][4 * (a - 1) + sa - 1] = b;
      }
      m.i["faces"][4 * (b - 1) + sb - 1] = f;
      m.r["Fsign"][4 * (b - 1) + sb - 1] = -1.0f;
      m.i["adj"][4 * (b - 1) + sb - 1] = a;
    }
  }
  m.nf3 = static_cast<int32_t>(fidx2.size());
  const int32_t nf2 = m.nf2, nf3 = m.nf3;
  auto& UL = m.r["UL"];
  auto& UR = m.r["UR"];
  auto& fdZ = m.r["fdZ"];
  auto& fstat = m.i["fstat"];
  for (int32_t f = 1; f <= nf3; ++f) {
    const int32_t a = cell[2 * (f - 1)], b = cell[2 * (f - 1) + 1];
    for (int32_t k = 0; k < nu; ++k) {
      const float ub = U[nu * (b - 1) + k] * uni(0.95f, 1.05f);
      UR.push_back(ub);
      UL.push_back(a > 0 ? U[nu * (a - 1) + k] * uni(0.95f, 1.05f) : (k == 1 ? -ub : ub));
    }
    fdZ.push_back(dZ[(a > 0 ? a : b) - 1]);
    fdZ.push_back(dZ[b - 1]);
    fstat.push_back(UL[nu * (f - 1)] > 0.001f || UR[nu * (f - 1)] > 0.001f ? 1 : 0);
  }
  fstat.resize(nf3 + 4, 0);  // the status of a column reads as many layer faces as it has layers
  auto& ULp = m.r["ULp"];
  auto& URp = m.r["URp"];
  for (int32_t f = 1; f <= nf3; ++f) {
    const int32_t e = fidx2[f - 1];
    for (int32_t k = 0; k < nu; ++k) {
      const float hl = UL[nu * (f - 1)], hr = UR[nu * (f - 1)];
      ULp.push_back(k == 0 ? hl + fZb[2 * (e - 1)] : hl > 1.0e-5f ? UL[nu * (f - 1) + k] / hl : 0.0f);
      URp.push_back(k == 0 ? hr + fZb[2 * (e - 1) + 1] : hr > 1.0e-5f ? UR[nu * (f - 1) + k] / hr : 0.0f);
    }
  }
  fill("dZb", nf3, -0.1f, 0.1f);
  fill("dP", nf3, -1.0e-3f, 1.0e-3f);
  fill("CFL_dx", nf3, 5.0f, 20.0f);
  fill("L", nf3, 5.0f, 15.0f);
  // Fluxes as the flux kernels leave them: the mass flux leaves one side only, and the totals
  // are the fluxes times the face length.
  auto& FiL = *fill("FiL", nu * nf3, -0.5f, 0.5f);
  auto& FiR = *fill("FiR", nu * nf3, -0.5f, 0.5f);
  auto& FL = m.r["FL"];
  auto& FR = m.r["FR"];
  for (int32_t f = 0; f < nf3; ++f) {
    FiR[nu * f] = -FiL[nu * f];
    for (int32_t k = 0; k < nu; ++k) {
      FL.push_back(FiL[nu * f + k] * m.r["L"][f]);
      FR.push_back(FiR[nu * f + k] * m.r["L"][f]);
    }
  }
  fill("Fv", (nu - 1) * nf3, -0.01f, 0.01f);
  fill("Pe_dt", 2 * nf3, 0.5f, 50.0f);
  fill("CFL_dt", 2 * nf3, 0.5f, 50.0f)->at(77) = kNaN;
  fill("gradU", 2 * nu * nf3, -0.01f, 0.01f);
  fill("gradUp", 2 * nu * nf3, -0.01f, 0.01f);
  fill("wts", 4 * nf3, -1.0f, 1.0f);
  fill("ptL", 2 * nf3, -1.0f, 1.0f);
  fill("ptR", 2 * nf3, -1.0f, 1.0f);
  fill("fGradZb", 2 * nf2, -0.1f, 0.1f);
  fill("r", 8 * nc2, -5.0f, 5.0f);
  fill("cellWts", 4 * nc3, -0.5f, 0.5f);
  fill("cellUk", 4 * nu * nc3, -1.0f, 1.0f);
  fill("ULk", nu * nf3, 0.0f, 0.0f);
  fill("URk", nu * nf3, 0.0f, 0.0f);
  fill("Fwave", 3 * nf3, -0.01f, 0.01f);
  m.r["stokes"] = {0.5f, 1.0f};
  fill("Q", nf3, -1.0f, 1.0f);

  // Nodes: the top layer cells of the up to four columns round each.
  fill("nodeU", nu * m.nn, -1.0f, 1.0f);
  fill("nodeUprim", nu * m.nn, -1.0f, 1.0f);
  fill("nodeZb", m.nn, -3.0f, -0.5f);
  auto& nidx2 = m.i["nidx2"];
  for (int32_t k = 1; k <= m.nn; ++k) nidx2.push_back(k);
  auto& ptr = m.i["ptr"];
  auto& NVC = m.i["NVC"];
  auto& nidx = m.i["nidx"];
  auto& nidx2d = m.i["nidx2d"];  // the same lists by column, for the bed levels
  auto& wgt = m.r["weights"];
  for (int32_t iy = 0; iy <= ny; ++iy) {
    for (int32_t ix = 0; ix <= nx; ++ix) {
      ptr.push_back(static_cast<int32_t>(nidx.size()) + 1);
      int32_t count = 0;
      for (int32_t dy = -1; dy <= 0; ++dy)
        for (int32_t dx = -1; dx <= 0; ++dx) {
          const int32_t cx = ix + dx, cy = iy + dy;
          if (cx < 0 || cy < 0 || cx >= nx || cy >= ny || node(ix, iy) == 5) continue;
          nidx.push_back(idx3[cx + nx * cy]);
          nidx2d.push_back(1 + cx + nx * cy);
          wgt.push_back(uni(0.1f, 1.0f));
          ++count;
        }
      NVC.push_back(count);
    }
  }
  m.r["nodeZbOut"] = m.r["nodeZb"];

  // Layer faces of the columns and their fluxes.
  m.nzf = nc3 + nc2;
  const int32_t nzf = m.nzf;
  fill("FiV", nu * nzf, -1.0e-3f, 1.0e-3f);
  fill("Nu", (nu - 1) * nzf, 1.0e-4f, 1.0e-2f);
  fill("FvV", (nu - 1) * nzf, -1.0e-4f, 1.0e-4f);
  fill("zcfl", nzf, 0.0f, 0.0f);
  fill("spf2", nzf, 0.0f, 0.05f);
  fill("bvf2", nzf, -0.01f, 0.05f);
  fill("dtInterfaces", nzf, 1.0f, 100.0f)->at(33) = kNaN;
  fill("Wprim", nc3, 0.0f, 0.0f);
  fill("Ukz", 2 * (nu - 1) * nc3, -1.0f, 5.0f);
  m.r["sigmaDz"] = {0.5f, 0.3f, 0.2f};
  m.r["layerZ"] = {0.0f, -0.6f, -1.2f, -1.8f};
  m.r["layerDz"] = {0.6f, 0.6f, 0.6f};

  // Sources, sediment and tracers.
  fill("botRough", nc2, 0.02f, 0.04f);
  fill("ks", nc2, 0.01f, 0.1f);
  auto& surf = *fill("surfRough", nc2, 0.0f, 0.02f);
  for (size_t c = 0; c < surf.size(); c += 5) surf[c] = 0.0f;
  auto& bio = m.d["biodrag"];
  for (int32_t c = 0; c < nc2; ++c)
    bio.push_back(c % 9 == 0 ? -0.001 : static_cast<double>(uni(0.0f, 0.01f)));
  fill("utau_b", nc2, 0.0f, 0.05f);
  fill("utau_s", nc2, 0.0f, 0.05f);
  fill("fcor", nc2, -1.0e-4f, 1.0e-4f);
  fill("wave", 12 * nc2, -1.0f, 1.0f);
  m.r["trace_ws"] = {1.0e-3f};
  m.r["trace_Kd"] = {1.0e-5f};
  m.i["waterAge"] = {-1};
  fill("sed_ws", nc3, 1.0e-4f, 1.0e-2f);
  fill("depfactor", nc3, 0.0f, 1.0f);
  fill("pickup", nc3, 0.0f, 1.0e-3f);
  fill("Sb", nc3, 0.0f, 0.0f);
  fill("beta", nc3 + 1, 0.5f, 1.5f);
  fill("diffactor", nc3, 0.5f, 1.5f);
  auto& vl = m.r["viscLimits"];
  auto& dl = m.r["diffLimits"];
  for (int32_t c = 0; c < nc2; ++c) {
    vl.insert(vl.end(), {2.0e-4f, 5.0e-3f});
    dl.insert(dl.end(), {1.0e-4f, 8.0e-3f});
  }
  m.r["rhos"] = {2650.0f};
  fill("sigma", nc3, 0.0f, 0.03f);
  fill("mslp", nc2, 101125.0f, 101525.0f);
  m.i["incldP"].assign(nf2, 1);
  m.i["incldP"][3] = 0;
  auto& target = *fill("target", nu * nc3, -1.0f, 1.0f);
  for (size_t k = 0; k < target.size(); k += 7) target[k] = kNaN;
  auto& relaxDt = *fill("relaxDt", nc2, 100.0f, 1000.0f);
  for (size_t c = 0; c < relaxDt.size(); c += 4) relaxDt[c] = kNaN;
  m.r["relaxStat"] = {1.0f, 0.5f, 0.5f, 1.0f, 1.0f};

  // Turbulence.
  fill("Dv", nf3, 1.0e-3f, 1.0f);
  fill("Ds", 3 * nf3, 1.0e-3f, 1.0f);
  fill("Lsmag", nf3, 1.0f, 10.0f);
  fill("Dv_coef", nf2, 0.1f, 0.3f);
  fill("Ds_coef", 2 * nf2, 0.1f, 5.0f);
  auto& dvl = m.r["Dv_limits"];
  auto& dsl = m.r["Ds_limits"];
  for (int32_t e = 0; e < nf2; ++e) {
    dvl.insert(dvl.end(), {1.0e-3f, 2.0f});
    dsl.insert(dsl.end(), {1.0e-3f, 3.0f});
  }
  fill("fBotRough", nf2, 0.02f, 0.04f);

  // External mode, integrated fluxes, weirs, transport data, structures, global sources.
  fill("eU", 3 * nc3, 0.0f, 3.0f);
  fill("eS", 3 * nc3, 0.0f, 0.0f);
  fill("edZ", nc3, 0.0f, 0.0f);
  fill("eSf", nc2, -0.01f, 0.0f);
  m.i["estat"].assign(nc2, 0);
  fill("FiLs", 3 * nf3, -0.5f, 0.5f);
  fill("FiRs", 3 * nf3, -0.5f, 0.5f);
  fill("extFv", 2 * nf2, 0.0f, 0.0f);
  fill("extPe", 2 * nf2, 0.0f, 0.0f);
  fill("extFiL", 3 * nf2, -1.0f, 1.0f);
  fill("extFiR", 3 * nf2, -1.0f, 1.0f);
  auto& aw = m.i["awStat"];
  auto& awZb = m.r["awZb"];
  for (int32_t e = 1; e <= nf2; ++e) {
    aw.push_back(e % 4 == 0 ? -1 : 0);
    const float level = std::max(fZb[2 * (e - 1)], fZb[2 * (e - 1) + 1]) + uni(-0.5f, 1.5f);
    awZb.insert(awZb.end(), {level, level + uni(0.0f, 0.3f)});
  }
  fill("tA", 4 * nc3, 0.1f, 2.0f);
  fill("tB", 4 * nc3, 0.1f, 2.0f);
  fill("nuA", 4 * nzf, 1.0e-4f, 1.0e-2f);
  fill("nuB", 4 * nzf, 1.0e-4f, 1.0e-2f);
  // the last structure face lies in the column of the second: both add to its faces
  m.i["sFaces"] = {20, 45, 46, 200, 301, 45};
  for (int32_t s : m.i["sFaces"]) m.i["sNL"].push_back(fNL[s - 1]);
  m.r["sQ"] = {0.5f, -0.2f, 0.0f, 1.5f, -2.0f, -0.7f};
  fill("FA", nu * 6, -1.0f, 1.0f);
  fill("FB", nu * 6, -1.0f, 1.0f);
  fill("TA", nu * nf3, -1.0f, 1.0f);
  fill("TB", nu * nf3, -1.0f, 1.0f);
  fill("perFace", nf3, 1.0f, 2.0f);
  m.i["cols"] = {3, 40, 41, 99};
  fill("Qs", nu * 4, -1.0f, 1.0f);
  int32_t layers = 0;
  for (int32_t c : m.i["cols"]) layers += NL[c - 1];
  fill("Qs3", nu * layers, -1.0f, 1.0f);
  // the last entry of the global source names the column of the first again
  m.i["gsActive"] = {-1, -1, 0, -1, -1, -1, -1};
  for (int32_t c : {5, 6, 7, 60, 61, 150, 5}) {
    m.i["gsNL"].push_back(NL[c - 1]);
    m.i["gsIdx3"].push_back(idx3[c - 1]);
  }
  m.i["applied"].assign(7, 0);
  m.r["gsSource"] = {0.25f, 12.0f, 3.0f};
  fill("gsC", nu * nc3, 0.0f, 10.0f);
  m.i["colFlag"].assign(nf2, 0);
  for (int32_t e = 0; e < nf2; e += 3) m.i["colFlag"][e] = 1;

  // Time-step statistics, bound checks, scratch outputs.
  fill("dtMin", 2 * nf2, 5.0f, 60.0f);
  m.d["dtSum"].assign(2 * nf2, 1.5);
  fill("dtMin2", nc2, 5.0f, 60.0f);
  m.d["dtSum2"].assign(nc2, 2.5);
  fill("rt", nc3, 0.0f, 0.0f);
  for (int32_t k = 0; k < nc3; ++k) m.i["adjust"].push_back(k % 3 == 0 ? 1 : 0);
  auto& rtIn = *fill("rtIn", nc3, 0.5f, 1.5f);
  for (float& x : rtIn) x = std::min(x, 1.0f);
  fill("out", 4 * nu * nc3, 0.0f, 0.0f);  // a general output
  fill("out2", 4 * nu * nc3, 0.0f, 0.0f);
  m.i["result"] = {-5};
  m.r["minDt"] = {-5.0f};

  // Vector operands: 1000 values with NaNs, index lists without repeats.
  auto& va = *fill("va", 1000, -2.0f, 2.0f);
  va[356] = va[599] = va[940] = kNaN;
  fill("vb", 1000, -2.0f, 2.0f);
  fill("packed", 1200, -9.0f, 9.0f);
  for (int32_t k = 0; k < 1000; ++k) m.i["ia"].push_back(k * 37 % 201 - 100);
  for (int32_t k = 0; k < 300; ++k) m.i["list"].push_back(k % 10 == 3 ? 0 : 1 + (k * 7) % 1000);
  for (int32_t k = 0; k < 200; ++k) m.i["listNU"].push_back(k % 9 == 4 ? 0 : 1 + (k * 13) % nc3);
  // the depth changes carried from earlier steps, below a unit in the depth's last place
  fill("carry", nc2, -1e-7f, 1e-7f);
  // and the scalars' carries, below a unit in their last place
  fill("u_carry", nu * nc3, -1e-7f, 1e-7f);
  return m;
}

/// The absent-array placeholder of the cases (the sentinel given to fvcSetParams).
float absent = 0.0f;

/// One row of the table: the entry point's call on a model, the arrays it produces (compared by
/// name), and the relative tolerance (0: bits).  A name starting with '@' is compared as its
/// device copy stands after the call, for entry points that by design flag nothing for a pull.
/// `prepare` changes both models before the call: every row's inputs are such that a launch
/// that did nothing, or ran only its first block, would leave outputs other than the CPU's.
struct Case {
  const char* name;
  std::function<void(Model&)> call;
  std::vector<std::string> outputs;
  double tolerance = 0.0;
  std::function<void(Params&)> params = nullptr;
  std::function<void(Model&)> prepare = nullptr;
};

/// A value that no kernel writes: outputs set to it before a call must all be overwritten.
constexpr float kUnwritten = -777.0f;
/// prepare: the named real arrays set to kUnwritten.
std::function<void(Model&)> unwritten(std::vector<std::string> names) {
  return [names](Model& m) {
    for (const std::string& n : names) m.r.at(n).assign(m.r.at(n).size(), kUnwritten);
  };
}

/// prepare of the bound checks: every cell well within the limits but for the surface cells of
/// two wet columns, the first from layer cell 140 on and the first from 270 on (the third and
/// fifth blocks of a launch over layer cells, the second and third of one over columns), which
/// run too fast and stand below the top layer; the first of them is the answer.
void twoCellsOutOfBounds(Model& m) {
  std::vector<float>& Uprim = m.r.at("Uprim");
  const size_t nu = static_cast<size_t>(m.nu);
  for (size_t i = 0; i < static_cast<size_t>(m.nc3); ++i) {
    Uprim[nu * i] = -0.5f;  // level: below the surface limit, above the top layer
    Uprim[nu * i + 1] = Uprim[nu * i + 2] = 0.0f;
  }
  for (int32_t from : {140, 270}) {
    int32_t i = from;
    for (;; ++i) {
      const int32_t c = m.i.at("idx2")[i - 1];
      if (m.i.at("idx3")[c - 1] == i && m.i.at("stat")[c - 1] != 0) break;
    }
    Uprim[nu * (i - 1)] = -1.5f;
    Uprim[nu * (i - 1) + 1] = 2.0f;
  }
}

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

void setUpPath(int32_t option, const Model& m, const Params& p) {
  int32_t count = 0;
  if (option == FVC_HARDWARE_GPU) fvcCheckGPUs(&count);
  ASSERT_EQ(setHardware(option, 1, {0}), FVC_STATUS_OK);
  std::vector<int32_t> ints = p.ints();
  std::vector<float> reals = p.reals;
  int32_t status = -7;
  fvcSetParams(ints.data(), reals.data(), &absent, nullptr, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  int32_t nc2 = m.nc2, nc3 = m.nc3;
  fvcInitialiseGPU(&nc2, &nc3, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  fvcClearMessages();
}

/// Every array of the model as a field of the GPU path, flagged changed on the host.
void registerAll(Model& m) {
  int32_t status = -7;
  for (auto& [name, v] : m.r) {
    const uint64_t bytes = sizeof(float) * v.size();
    fvcRegisterFieldR(name.c_str(), v.data(), &bytes, &status);
    ASSERT_EQ(status, FVC_STATUS_OK) << name;
    fvcFlagFieldHostModifiedR(v.data());
  }
  for (auto& [name, v] : m.i) {
    const uint64_t bytes = sizeof(int32_t) * v.size();
    fvcRegisterFieldI(name.c_str(), v.data(), &bytes, &status);
    ASSERT_EQ(status, FVC_STATUS_OK) << name;
    fvcFlagFieldHostModifiedI(v.data());
  }
  for (auto& [name, v] : m.d) {
    const uint64_t bytes = sizeof(double) * v.size();
    fvcRegisterFieldD(name.c_str(), v.data(), &bytes, &status);
    ASSERT_EQ(status, FVC_STATUS_OK) << name;
    fvcFlagFieldHostModifiedD(v.data());
  }
}

/// The values of an output as the CPU run left it and as the GPU run brought it back (a pull, or
/// the device copy for an '@' name).
template <typename T>
std::vector<T> deviceCopy(const std::vector<T>& host) {
  std::vector<T> v(host.size());
  const fvc::CUdeviceptr d = fvc::dmmGetDevicePointer(0, host.data());
  if (d != 0)
    std::memcpy(v.data(), reinterpret_cast<const void*>(static_cast<uintptr_t>(d)), sizeof(T) * v.size());
  return v;
}

template <typename T>
void expectSame(const std::string& what, const std::vector<T>& cpu, const std::vector<T>& gpu, double tol) {
  ASSERT_EQ(cpu.size(), gpu.size()) << what;
  int shown = 0;
  for (size_t k = 0; k < cpu.size() && shown < 5; ++k) {
    const T a = cpu[k], b = gpu[k];
    bool same;
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(a) || std::isnan(b)) {
        same = std::isnan(a) && std::isnan(b);
      } else if (tol == 0.0) {
        same = std::memcmp(&a, &b, sizeof(T)) == 0;
      } else {
        same = std::fabs(static_cast<double>(a) - b) <=
               tol * std::max(std::fabs(double{a}), std::fabs(double{b}));
      }
    } else {
      same = a == b;
    }
    if (!same) {
      ++shown;
      ADD_FAILURE() << what << "[" << k << "]: CPU " << std::hexfloat << +a << ", GPU " << +b
                    << std::defaultfloat << " (" << +a << " and " << +b << ")";
    }
  }
}

/// Every case starts with the stand-in driver reset, its launches shared by kWorkers threads.
class StandInDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // the stand-in driver, with one device and no failures set by other tests
    void* driver = dlopen("libcuda.so", RTLD_NOW);
    ASSERT_NE(driver, nullptr) << "the stand-in libcuda.so is not on the library path";
    reinterpret_cast<void (*)()>(dlsym(driver, "fake_cuda_reset"))();
    reinterpret_cast<void (*)(int)>(dlsym(driver, "fake_cuda_set_workers"))(kWorkers);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    fvcFinalise();  // GPU path: releases the fields and the module; then the CPU path's scratch
    fvcFinalise();
    testing::internal::GetCapturedStdout();
    fvc::dmmUnmapAllFields(0);
    fvc::hardwareOption_ = FVC_HARDWARE_CPU;
    fvcClearMessages();
  }
  /// The call on the CPU path with one model, then on the GPU path with the other, every array of
  /// it a field changed on the host; the GPU model's fields are pulled after.
  static void runOnBothPaths(Model& cpu, Model& gpu, const Params& p,
                             const std::function<void(Model&)>& call) {
    setUpPath(FVC_HARDWARE_CPU, cpu, p);
    call(cpu);
    testing::internal::CaptureStdout();
    fvcFinalise();
    testing::internal::GetCapturedStdout();

    setUpPath(FVC_HARDWARE_GPU, gpu, p);
    registerAll(gpu);
    ASSERT_TRUE(fvctest::messages().empty()) << fvctest::messages().front();
    call(gpu);
    EXPECT_TRUE(fvctest::messages().empty()) << fvctest::messages().front();
    fvcPullAll();
  }
};

class GpuAgainstCpu : public StandInDriver, public ::testing::WithParamInterface<Case> {};

TEST_P(GpuAgainstCpu, OutputsAgree) {
  const Case& c = GetParam();
  Params p;
  if (c.params) c.params(p);

  Model cpu = makeModel(), gpu = makeModel();
  if (c.prepare) {
    c.prepare(cpu);
    c.prepare(gpu);
  }
  runOnBothPaths(cpu, gpu, p, c.call);

  for (const std::string& out : c.outputs) {
    const bool mirror = out[0] == '@';
    const std::string name = mirror ? out.substr(1) : out;
    if (cpu.r.count(name)) {
      expectSame(name, cpu.r[name], mirror ? deviceCopy(gpu.r[name]) : gpu.r[name], c.tolerance);
    } else if (cpu.i.count(name)) {
      expectSame(name, cpu.i[name], mirror ? deviceCopy(gpu.i[name]) : gpu.i[name], 0.0);
    } else {
      expectSame(name, cpu.d.at(name), mirror ? deviceCopy(gpu.d[name]) : gpu.d[name], 0.0);
    }
  }
}

// The scalars of the calls.
int32_t zero = 0, one = 1, two = 2, three = 3, seven = 7, minusOne = -1;

/// Calls that more than one row makes.
void wuhu(Model& m) {
  fvcTurbulenceWuhu(m.R("Dv"), m.I("fidx3"), m.I("fNL"), m.R("UL"), m.R("UR"), m.R("fdZ"), m.R("fBotRough"),
                    m.R("Dv_coef"), m.R("Dv_limits"), &m.nu, &m.nf2);
}
void elder(Model& m) {
  fvcTurbulenceElder(m.R("Ds"), m.R("UL"), m.R("UR"), m.R("fdZ"), m.R("fBotRough"), m.R("Ds_coef"),
                     m.R("Ds_limits"), m.I("fNL"), m.I("fidx3"), &m.nu, &m.nf2);
}
/// Structure fluxes of six structure faces from side (1 A, 2 B), adding to the momentum totals
/// (momentum) or replacing them, in one layer (single) or all, with or without the optional arrays.
void structflux(Model& m, int32_t side, int32_t momentum, int32_t single, bool optional) {
  int32_t count = 6;
  fvcFaceStructflux(m.R("FiL"), m.R("FiR"), m.R("TA"), m.R("TB"), optional ? m.R("Fv") : &absent,
                    optional ? m.R("perFace") : &absent, m.I("fidx3"), m.R("UL"), m.R("UR"), m.R("fdZ"),
                    m.R("L"), m.I("sFaces"), m.I("sNL"), m.R("sQ"), m.R("FA"), m.R("FB"), &m.nu, &m.nu,
                    &count, &side, &momentum, &single);
}

const Case kCases[] = {
    // Vector ------------------------------------------------------------------------------------
    {"VectorSetI",
     [](Model& m) {
       int32_t v = 7, f = 11, l = 990;
       fvcVectorSetI(m.I("ia"), &v, &f, &l);
     },
     {"ia"}},
    {"VectorSetL",
     [](Model& m) {
       int32_t f = 1, l = 1000;
       fvcVectorSetL(m.I("ia"), &minusOne, &f, &l);
     },
     {"ia"}},
    {"VectorSetR",
     [](Model& m) {
       float v = 2.5f;
       int32_t f = 2, l = 999;
       fvcVectorSetR(m.R("va"), &v, &f, &l);
     },
     {"va"}},
    {"VectorSetStrideR",
     [](Model& m) {
       float v = -1.0f;
       int32_t f = 3, l = 300;
       fvcVectorSetStrideR(m.R("va"), &v, &f, &l, &two, &three);
     },
     {"va"}},
    {"VectorCopy",
     [](Model& m) {
       int32_t f = 1, l = 1000;
       fvcVectorCopy(m.R("vb"), m.R("va"), &f, &l);
     },
     {"vb"}},
    {"VectorCopyStride1",
     [](Model& m) {
       int32_t f = 1, l = 300;
       fvcVectorCopyStride(m.R("vb"), m.R("va"), &f, &l, &one, &three, &one, &three, &two);
     },
     {"vb"}},
    {"VectorCopyStride2",
     [](Model& m) {
       int32_t f = 5, l = 320;
       fvcVectorCopyStride(m.R("vb"), m.R("va"), &f, &l, &two, &one, &two, &three, &three);
     },
     {"vb"}},
    {"VectorAddAppend",
     [](Model& m) {
       float a = 0.3f;
       int32_t f = 1, l = 1000;
       fvcVectorAddAppend(m.R("vb"), m.R("va"), &f, &l, &a);
     },
     {"vb"}},
    {"VectorScaleInPlace",
     [](Model& m) {
       float a = -1.7f;
       int32_t f = 10, l = 1000;
       fvcVectorScaleInPlace(m.R("va"), &a, &f, &l);
     },
     {"va"}},
    {"VectorBound",
     [](Model& m) {
       float lo = -0.5f, hi = 0.75f;
       int32_t f = 1, l = 1000;
       fvcVectorBound(m.R("va"), &lo, &hi, &f, &l);
     },
     {"va"}},
    // the smallest of three NaN indices, over 16 blocks; and from the second on
    {"VectorHasNaNs",
     [](Model& m) {
       int32_t f = 1, l = 1000, g = 400;
       fvcVectorHasNaNs(m.R("va"), &f, &l, m.I("result"));
       fvcVectorHasNaNs(m.R("va"), &g, &l, &m.I("ia")[0]);
     },
     {"result", "ia"}},
    {"VectorPackL",
     [](Model& m) {
       int32_t o = 17, k = 300;
       fvcVectorPackL(m.R("packed"), m.I("ia"), m.I("list"), &o, &k);
     },
     {"packed"}},
    {"VectorPackR",
     [](Model& m) {
       int32_t o = 3, k = 300;
       fvcVectorPackR(m.R("packed"), m.R("va"), m.I("list"), &o, &k);
     },
     {"packed"}},
    // the unpack entry points flag nothing for a pull: their results are read on the device
    {"VectorUnpackL",
     [](Model& m) {
       int32_t o = 100, k = 300;
       fvcVectorUnpackL(m.I("ia"), m.R("packed"), m.I("list"), &o, &k);
     },
     {"@ia"}},
    {"VectorUnpackR",
     [](Model& m) {
       int32_t o = 0, k = 300;
       fvcVectorUnpackR(m.R("vb"), m.R("packed"), m.I("list"), &o, &k);
     },
     {"@vb"}},
    {"VectorPackRNU",
     [](Model& m) {
       int32_t o = 2, k = 200;
       fvcVectorPackRNU(m.R("packed"), m.R("U"), m.I("listNU"), &o, &m.nu, &k);
     },
     {"packed"}},
    {"VectorUnpackRNU",
     [](Model& m) {
       int32_t o = 5, k = 200;
       fvcVectorUnpackRNU(m.R("U"), m.R("packed"), m.I("listNU"), &o, &m.nu, &k);
     },
     {"@U"}},

    // Node and domain ---------------------------------------------------------------------------
    {"NodeSetu",
     [](Model& m) {
       fvcNodeSetu(m.R("nodeU"), m.I("ptr"), m.I("NVC"), m.I("nidx"), m.R("weights"), m.R("U"), &m.nu, &m.nn);
     },
     {"nodeU"}},
    {"NodeSetuprim",
     [](Model& m) {
       fvcNodeSetuprim(m.R("nodeUprim"), m.I("ptr"), m.I("NVC"), m.I("nidx"), m.R("weights"), m.R("U"),
                       m.R("Uprim"), &m.nu, &m.nn);
     },
     {"nodeUprim"}},
    {"NodeUpdateBathy",
     [](Model& m) {
       fvcNodeUpdateBathy(m.R("nodeZbOut"), m.I("ptr"), m.I("NVC"), m.I("nidx2d"), m.R("weights"), m.R("Zb"),
                          &m.nn);
     },
     {"nodeZbOut"}},
    {"DomainCFLStats1",
     [](Model& m) {
       float dt = 0.5f;
       fvcDomainCFLStats1(m.R("dtMin"), m.D("dtSum"), m.I("fNL"), m.I("fidx3"), m.R("CFL_dt"), m.R("Pe_dt"),
                          &seven, &m.nf2, &two, &dt, m.R("minDt"));
     },
     {"dtMin", "dtSum", "minDt"}},
    {"DomainCFLStats2",
     [](Model& m) {
       float dt = 0.25f;
       fvcDomainCFLStats2(m.R("dtMin2"), m.D("dtSum2"), m.I("NL"), m.I("idx3"), m.R("dtInterfaces"), &m.nu,
                          &m.nc2, &dt, m.R("minDt"));
     },
     {"dtMin2", "dtSum2", "minDt"}},
    {"DomainChkBnds1",
     [](Model& m) {
       float zmax = 0.4f, umax = 0.9f;
       fvcDomainChkBnds1(m.R("Uprim"), m.I("idx2"), m.I("stat"), &m.nu, &m.nc3, &zmax, &umax, m.I("result"));
     },
     {"result"},
     0.0,
     nullptr,
     twoCellsOutOfBounds},
    {"DomainChkBnds2",
     [](Model& m) {
       float ztop = -1.0f;
       fvcDomainChkBnds2(m.R("Uprim"), m.I("idx3"), m.I("stat"), &m.nu, &m.nc2, &ztop, m.I("result"));
     },
     {"result"},
     0.0,
     nullptr,
     twoCellsOutOfBounds},
    // Cell ----------------------------------------------------------------------------------------
    {"CellUpdatedZSigma",
     [](Model& m) {
       fvcCellUpdatedZSigma(m.R("dZ"), m.I("idx2"), m.I("idx3"), m.R("U"), m.R("sigmaDz"), &one, &m.nc3,
                            &m.nu);
     },
     {"dZ"}},
    {"CellUpdatedZCoord",
     [](Model& m) {
       fvcCellUpdatedZCoord(m.R("dZ"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("U"), m.R("Zb"),
                            m.R("layerZ"), m.R("layerDz"), &one, &two, &m.nc3, &m.nu);
     },
     {"dZ"}},
    {"CellStat1",
     [](Model& m) {
       fvcCellStat1(m.I("stat"), m.R("U"), m.I("NL"), m.I("idx3"), m.I("NV"), m.I("faces"), m.I("active"),
                    m.I("fstat"), &m.nu, &m.nc2);
     },
     {"stat"}},
    {"CellStat2",
     [](Model& m) { fvcCellStat2(m.I("stat"), m.I("active"), m.R("precip"), &m.nc2); },
     {"stat"}},
    {"CellSpaceint",
     [](Model& m) {
       float dt = 20.0f;
       fvcCellSpaceint(m.R("F"), m.R("rt"), m.I("adjust"), m.I("idx2"), m.I("stat"), m.I("faces"), m.I("adj"),
                       m.R("Fsign"), m.R("dZ"), m.R("A"), m.R("FL"), m.R("FR"), &m.nu, &m.nc3, &dt,
                       &minusOne);
     },
     {"F", "rt", "adjust"}},
    {"CellDryingFluxAdjust",
     [](Model& m) {
       fvcCellDryingFluxAdjust(m.R("F"), m.I("adjust"), m.I("idx2"), m.I("faces"), m.R("Fsign"), m.R("A"),
                               m.R("FL"), m.R("FR"), &m.nu, &m.nc3);
     },
     {"F"}},
    // two columns run dry: the smaller one comes back
    {"CellTimeintDepth2D",
     [](Model& m) {
       float dt = 5.0f;
       fvcCellTimeintDepth2D(m.R("dh"), m.R("carry"), m.I("stat"), m.R("U"), m.R("F"), m.R("S"), &m.nu, &m.nc2,
                             &dt, m.I("result"));
     },
     {"dh", "carry", "result"}},
    {"CellTimeintDepth3D",
     [](Model& m) {
       float dt = 5.0f;
       fvcCellTimeintDepth3D(m.R("dh"), m.R("carry"), m.I("NL"), m.I("idx3"), m.I("stat"), m.R("U"), m.R("F"),
                             m.R("S"), &m.nu, &m.nc2, &dt, m.I("result"));
     },
     {"dh", "carry", "result"}},
    {"CellTimeint2D",
     [](Model& m) {
       float dt = 2.0f;
       fvcCellTimeint2D(m.R("U"), m.R("dZ"), m.R("u_carry"), m.I("stat"), m.R("F"), m.R("S"), m.R("Sf"),
                        m.R("dh"), &m.nu, &m.nc2, &dt);
     },
     {"U", "dZ", "u_carry"}},
    {"CellTimeintCheckScalar",
     [](Model& m) { fvcCellTimeintCheckScalar(m.R("U"), m.R("dh"), m.I("idx2"), &m.nu, &m.nc3); },
     {"U"},
     0.0,
     nullptr,
     [](Model& m) {
       // dry cells that still carry scalars: every twelfth layer cell (dh of either sign)
       for (int32_t i = 0; i < m.nc3; i += 12) {
         m.r.at("U")[static_cast<size_t>(m.nu) * i] = 1.0e-6f;
         m.r.at("U")[static_cast<size_t>(m.nu) * i + 3] = 3.0f;
         m.r.at("U")[static_cast<size_t>(m.nu) * i + 4] = -2.0f;
       }
     }},
    {"CellCalcUprim",
     [](Model& m) {
       fvcCellCalcUprim(m.R("Uprim"), m.I("idx2"), m.I("idx3"), m.I("stat"), m.R("U"), m.R("Zb"), &m.nu,
                        &m.nc3);
     },
     {"Uprim"},
     0.0,
     nullptr,
     unwritten({"Uprim"})},

    // Layered cell ----------------------------------------------------------------------------------
    {"CellTimeint3D",
     [](Model& m) {
       float dt = 2.0f;
       fvcCellTimeint3D(m.R("U"), m.R("dZ"), m.R("u_carry"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.I("stat"), m.R("F"),
                        m.R("S"), m.R("Sf"), m.R("dh"), m.R("Zb"), m.R("FiV"), m.R("Nu"), m.R("FvV"),
                        m.R("layerZ"), m.R("layerDz"), &m.nu, &m.nc2, &m.nc3, &one, &dt);
     },
     {"U", "dZ", "u_carry"}},
    {"CellTimeint3DSigma",
     [](Model& m) {
       float dt = 2.0f;
       fvcCellTimeint3D(m.R("U"), m.R("dZ"), m.R("u_carry"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.I("stat"), m.R("F"),
                        m.R("S"), m.R("Sf"), m.R("dh"), m.R("Zb"), m.R("FiV"), m.R("Nu"), m.R("FvV"),
                        m.R("layerZ"), m.R("sigmaDz"), &m.nu, &m.nc2, &m.nc3, &one, &dt);
     },
     {"U", "dZ", "u_carry"},
     0.0,
     [](Params& p) { p.vert_mesh_typ = 0; }},
    {"CellTransportModeUpdate",
     [](Model& m) {
       float x = 0.3f;
       int32_t ncomp = 4;
       fvcCellTransportModeUpdate(m.R("U"), m.R("dZ"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("tA"),
                                  m.R("tB"), m.R("Zb"), m.R("layerZ"), m.R("layerDz"), &m.nu, &ncomp, &m.nc3,
                                  &one, &x);
     },
     {"U", "dZ"}},
    // without the mesh layer arrays (absent fields: a null address on both paths)
    {"CellTransportModeUpdateWithoutLayerArrays",
     [](Model& m) {
       float x = 0.7f;
       int32_t ncomp = 3;
       fvcCellTransportModeUpdate(m.R("U"), m.R("dZ"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("tA"),
                                  m.R("tB"), m.R("Zb"), &absent, &absent, &m.nu, &ncomp, &m.nc3, &one, &x);
     },
     {"U", "dZ"}},
    {"CellVertFlux1",
     [](Model& m) {
       float dt = 2.0f;
       fvcCellVertFlux1(m.R("FiV"), m.R("zcfl"), m.R("Wprim"), m.I("NL"), m.I("idx3"), m.R("dh"), m.R("dZ"),
                        m.R("U"), m.R("F"), m.R("S"), m.R("Ukz"), &m.nu, &m.nc2, &one, &dt);
     },
     {"FiV", "zcfl", "Wprim"}},
    {"CellVertFlux2",
     [](Model& m) {
       fvcCellVertFlux2(m.R("FvV"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("dh"), m.R("dZ"), m.R("U"),
                        m.R("Uprim"), m.R("Nu"), &m.nu, &m.nc3);
     },
     {"FvV"}},
    {"CellVertFluxSed",
     [](Model& m) {
       float dt = 30.0f;
       fvcCellVertFluxSed(m.R("FiV"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("dh"), m.R("dZ"), m.R("U"),
                          m.R("sed_ws"), m.R("depfactor"), m.R("FvV"), &m.nu, &m.nc3, &dt);
     },
     {"FiV"}},
    {"CellVertFluxScalar",
     [](Model& m) {
       float dt = 30.0f;
       fvcCellVertFluxScalar(m.R("FiV"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("dh"), m.R("dZ"), m.R("U"),
                             m.R("Ukz"), m.R("trace_ws"), m.R("FvV"), &m.nu, &m.nc3, &dt);
     },
     {"FiV"}},
    {"CellReconstructLCD",
     [](Model& m) {
       fvcCellReconstructLCD(m.R("out"), m.R("out2"), m.I("idx2"), m.I("idx3"), m.I("stat"), m.I("rstat"),
                             m.I("NV"), m.I("faces"), m.R("U"), m.R("Uprim"), m.R("Fsign"), m.R("Zb"),
                             m.R("r"), m.R("cellWts"), m.R("UL"), m.R("UR"), m.R("ULp"), m.R("URp"),
                             m.R("gradU"), m.R("gradUp"), m.I("vert"), m.R("nodeU"), m.R("nodeUprim"), &sloped,
                             &m.nu, &m.nc3);
     },
     {"out", "out2"}},
    {"CellReconstructMLG",
     [](Model& m) {
       fvcCellReconstructMLG(m.R("out"), m.R("out2"), m.I("idx2"), m.I("idx3"), m.I("stat"), m.I("rstat"),
                             m.I("NV"), m.I("faces"), m.R("U"), m.R("Uprim"), m.R("Fsign"), m.R("Zb"),
                             m.R("r"), m.R("UL"), m.R("UR"), m.R("ULp"), m.R("URp"), m.R("gradU"),
                             m.R("gradUp"), m.I("vert"), m.R("nodeU"), m.R("nodeUprim"), &sloped, &m.nu, &m.nc3);
     },
     {"out", "out2"}},
    {"CellReconstructVerticalFirstOrder",
     [](Model& m) { fvcCellReconstructVerticalFirstOrder(m.R("Ukz"), m.R("U"), &m.nu, &m.nc3); },
     {"Ukz"}},
    {"CellReconstructVerticalTVD",
     [](Model& m) {
       fvcCellReconstructVerticalTVD(m.R("Ukz"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("dZ"), m.R("U"),
                                     &m.nu, &m.nc3);
     },
     {"Ukz"}},
    {"CellResetExternalMode2D",
     [](Model& m) {
       fvcCellResetExternalMode2D(m.R("eU"), m.R("edZ"), m.R("eS"), m.R("eSf"), m.I("estat"), m.R("U"),
                                  m.R("dZ"), m.R("S"), m.R("Sf"), m.I("stat"), m.I("idx2"), m.I("idx3"),
                                  &three, &m.nu, &m.nc3);
     },
     {"eU", "edZ", "eS", "eSf", "estat"}},
    {"CellResetExternalMode3DA",
     [](Model& m) {
       fvcCellResetExternalMode3DA(m.I("estat"), m.R("edZ"), m.R("eU"), m.R("eS"), m.I("NL"), m.I("idx3"),
                                   m.I("stat"), m.R("dZ"), m.R("U"), m.R("S"), &three, &m.nu, &m.nc2);
     },
     {"estat", "edZ", "eU", "eS"}},
    {"CellResetExternalMode3DB",
     [](Model& m) {
       fvcCellResetExternalMode3DB(m.R("eS"), m.I("NL"), m.I("idx3"), m.R("eU"), m.R("eSf"), m.R("dZ"),
                                   m.R("U"), m.R("Sf"), &three, &m.nu, &m.nc2);
     },
     {"eS"}},
    {"CellGradZb",
     [](Model& m) {
       fvcCellGradZb(m.R("out"), m.I("active"), m.I("NV"), m.I("idx3"), m.I("adj"), m.I("faces"),
                     m.R("cellWts"), m.I("fidx2"), m.R("fGradZb"), &m.nc2);
     },
     {"out"}},
    {"CellViscSedFactor",
     [](Model& m) {
       fvcCellViscSedFactor(m.R("Nu"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("U"), m.R("beta"),
                            m.R("diffactor"), &m.nu, &m.nc3);
     },
     {"Nu"}},
    {"CellViscBound",
     [](Model& m) {
       fvcCellViscBound(m.R("Nu"), m.I("idx2"), m.I("idx3"), m.R("viscLimits"), m.R("diffLimits"), &m.nu,
                        &m.nc3);
     },
     {"Nu"}},
    {"CellExternalTransportUpdate",
     [](Model& m) {
       float x = 0.4f;
       int32_t n = m.nu - 1;
       fvcCellExternalTransportUpdate(m.R("Nu"), m.R("nuA"), m.R("nuB"), &n, &m.nzf, &x);
     },
     {"Nu"}},
    {"CellBCGlobalSourceBC1",
     [](Model& m) {
       int32_t count = 7;
       fvcCellBCGlobalSourceBC1(m.R("S"), m.I("applied"), m.I("gsActive"), m.I("gsNL"), m.I("gsIdx3"),
                                m.R("gsSource"), &two, &m.nu, &count);
     },
     {"S", "applied"}},
    {"CellBCGlobalSourceBC2",
     [](Model& m) {
       int32_t count = 7;
       float q = 0.3f;
       fvcCellBCGlobalSourceBC2(m.R("S"), m.I("applied"), m.I("gsActive"), m.I("gsNL"), m.I("gsIdx3"),
                                m.R("gsC"), &q, &one, &m.nu, &count);
     },
     {"S", "applied"}},

    // Equation of state and turbulence -------------------------------------------------------------
    {"Water1",
     [](Model& m) {
       int32_t k = 5;
       fvcWater1(m.R("sigma"), m.R("U"), &m.nu, &m.nc3, &k);
     },
     {"sigma"}},
    {"Water2345",
     [](Model& m) {
       int32_t s = 4, t = 5;
       fvcWater2345(m.R("sigma"), m.R("U"), &m.nu, &m.nc3, &s, &t);
     },
     {"sigma"}},
    {"Water6789",
     [](Model& m) {
       int32_t s = 4, t = 0;
       fvcWater6789(m.R("sigma"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("dZ"), &m.nu, &m.nc2, &s, &t);
     },
     {"sigma"}},
    {"WaterSed",
     [](Model& m) { fvcWaterSed(m.R("sigma"), m.R("U"), m.R("rhos"), &m.nu, &m.nc3); },
     {"sigma"}},
    {"TurbulenceSmagv",
     [](Model& m) {
       fvcTurbulenceSmagv(m.R("Dv"), m.R("gradUp"), m.R("Lsmag"), m.R("Dv_coef"), m.R("Dv_limits"),
                          m.I("fidx2"), &m.nu, &m.nf3);
     },
     {"Dv"}},
    {"TurbulenceSmags",
     [](Model& m) {
       fvcTurbulenceSmags(m.R("Ds"), m.R("gradUp"), m.R("Lsmag"), m.R("Ds_coef"), m.R("Ds_limits"),
                          m.I("fidx2"), &m.nu, &m.nf3);
     },
     {"Ds"}},
    {"TurbulenceSmagvSubdepth",
     [](Model& m) {
       fvcTurbulenceSmagvSubdepth(m.R("Dv"), m.R("UL"), m.R("UR"), m.R("gradUp"), m.R("Lsmag"),
                                  m.R("Dv_coef"), m.R("Dv_limits"), m.I("fidx2"), &m.nu, &m.nf3);
     },
     {"Dv"}},
    {"TurbulenceSmagsSubdepth",
     [](Model& m) {
       fvcTurbulenceSmagsSubdepth(m.R("Ds"), m.R("UL"), m.R("UR"), m.R("gradUp"), m.R("Lsmag"),
                                  m.R("Ds_coef"), m.R("Ds_limits"), m.I("fidx2"), &m.nu, &m.nf3);
     },
     {"Ds"}},
    // pow of the Manning law, log of the roughness-height law (device implementations)
    {"TurbulenceWuhuManning", wuhu, {"Dv"}, 1e-5},
    {"TurbulenceWuhuRoughnessHeight", wuhu, {"Dv"}, 1e-5, [](Params& p) { p.bot_drag_model = 2; }},
    {"TurbulenceElderManning", elder, {"Ds"}, 1e-5},
    {"TurbulenceElderRoughnessHeight", elder, {"Ds"}, 1e-5, [](Params& p) { p.bot_drag_model = 2; }},
    {"TurbulenceWarmup",
     [](Model& m) {
       float k = 0.1f;
       fvcTurbulenceWarmup(m.R("Ds"), m.R("CFL_dx"), &m.nf3, &k);
     },
     {"Ds"}},
    // pow of the Richardson-number factors
    {"TurbulenceVertMixParametric",
     [](Model& m) {
       int32_t s = 4, t = 5;
       fvcTurbulenceVertMixParametric(m.R("Nu"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("dZ"), m.R("spf2"),
                                      m.R("bvf2"), m.R("utau_s"), m.R("utau_b"), &m.nu, &m.nc2, &s, &t);
     },
     {"Nu"},
     1e-5},
    {"TurbulenceShear",
     [](Model& m) {
       fvcTurbulenceShear(m.R("spf2"), m.R("Uprim"), m.R("dZ"), m.I("NL"), m.I("idx2"), m.I("idx3"), &m.nu,
                          &m.nc3);
     },
     {"spf2"}},
    {"TurbulenceStratification",
     [](Model& m) {
       fvcTurbulenceStratification(m.R("bvf2"), m.R("sigma"), m.R("dZ"), m.I("NL"), m.I("idx2"), m.I("idx3"),
                                   &m.nc3);
     },
     {"bvf2"}},

    // Face -----------------------------------------------------------------------------------------
    {"FaceUpdatedZ",
     [](Model& m) {
       fvcFaceUpdatedZ(m.R("fdZ"), m.I("fNL"), m.I("fidx3"), m.I("cell"), m.R("dZ"), &m.nu, &m.nf2);
     },
     {"fdZ"},
     0.0,
     nullptr,
     unwritten({"fdZ"})},
    {"FaceUpdatedZb2D", [](Model& m) { fvcFaceUpdatedZb2D(m.R("dZb"), m.R("fZb"), &m.nf2); }, {"dZb"}},
    {"FaceSetuStep1",
     [](Model& m) { fvcFaceSetuStep1(m.R("UL"), m.R("UR"), m.I("cell"), m.R("n"), m.R("U"), &m.nu, &m.nf3); },
     {"UL", "UR"}},
    {"FaceSetuStep3",
     [](Model& m) {
       fvcFaceSetuStep3(m.R("ULp"), m.R("URp"), m.I("fidx2"), m.R("UL"), m.R("UR"), m.R("fZb"), &m.nu,
                        &m.nf3);
     },
     {"ULp", "URp"},
     0.0,
     nullptr,
     unwritten({"ULp", "URp"})},
    {"FaceStat",
     [](Model& m) {
       fvcFaceStat(m.I("fstat"), m.I("fidx2"), m.I("bcstat"), m.R("UL"), m.R("UR"), &m.nu, &m.nf3);
     },
     {"fstat"},
     0.0,
     nullptr,
     [](Model& m) { m.i.at("fstat").assign(m.i.at("fstat").size(), -5); }},
    {"FaceFluxTotal1",
     [](Model& m) {
       fvcFaceFluxTotal1(m.R("FL"), m.R("FR"), m.R("L"), m.R("FiL"), m.R("FiR"), &m.nu, &m.nf3);
     },
     {"FL", "FR"},
     0.0,
     nullptr,
     unwritten({"FL", "FR"})},
    {"FaceFluxTotal2",
     [](Model& m) {
       fvcFaceFluxTotal2(m.R("FL"), m.R("FR"), m.R("L"), m.R("FiL"), m.R("FiR"), m.R("Fv"), &m.nu, &m.nf3);
     },
     {"FL", "FR"}},
    {"FaceUpdatedZb3DFixed",
     [](Model& m) { fvcFaceUpdatedZb3DFixed(m.R("dZb"), m.I("fidx2"), m.I("cell"), m.R("fZb"), &m.nf3); },
     {"dZb"}},
    {"FaceUpdatedZb3DSigma",
     [](Model& m) {
       fvcFaceUpdatedZb3DSigma(m.R("dZb"), m.I("fidx2"), m.I("fidx3"), m.R("fZb"), m.R("sigmaDz"), &m.nf3);
     },
     {"dZb"}},
    {"FaceUpdatedZb3DZCoord",
     [](Model& m) {
       float zs = -1.0f, r = 0.5f;
       fvcFaceUpdatedZb3DZCoord(m.R("dZb"), m.I("fNL"), m.I("fidx2"), m.I("fidx3"), m.R("fZb"), m.R("fdZ"),
                                &m.nf3, &one, &zs, &r);
     },
     {"dZb"}},
    {"FaceRotate",
     [](Model& m) {
       float s = -1.0f;
       fvcFaceRotate(m.R("UL"), m.R("UR"), m.R("ptL"), m.R("ptR"), &m.nu, &m.nf3, &s);
     },
     {"UL", "UR"}},
    {"FaceSetukStep1",
     [](Model& m) {
       fvcFaceSetukStep1(m.R("ULk"), m.R("URk"), m.I("edge"), m.I("cell"), m.R("n"), m.R("cellUk"), &m.nu,
                         &m.nf3);
     },
     {"ULk", "URk"}},
    {"FaceUpdateBathy",
     [](Model& m) {
       fvcFaceUpdateBathy(m.R("fZb"), m.I("fidx3"), m.I("cell"), m.I("idx2"), m.R("Zb"), &m.nf2);
     },
     {"fZb"},
     0.0,
     nullptr,
     unwritten({"fZb"})},
    {"FaceGradU",
     [](Model& m) {
       fvcFaceGradU(m.R("gradU"), m.I("vert"), m.R("nodeU"), m.R("nodeUprim"), m.R("UL"), m.R("UR"),
                    m.R("ULp"), m.R("URp"), m.R("wts"), &m.nu, &m.nf3);
     },
     {"gradU"}},
    {"FaceGradUp",
     [](Model& m) {
       fvcFaceGradUp(m.R("gradUp"), m.I("vert"), m.R("nodeUprim"), m.R("ULp"), m.R("URp"), m.R("wts"), &m.nu,
                     &m.nf3);
     },
     {"gradUp"}},
    {"FaceGradZb",
     [](Model& m) {
       fvcFaceGradZb(m.R("fGradZb"), m.I("fidx3"), m.I("vert"), m.R("fZb"), m.R("wts"), m.I("nidx2"),
                     m.R("nodeZb"), &m.nf2);
     },
     {"fGradZb"}},
    {"FaceDepthSum",
     [](Model& m) { fvcFaceDepthSum(m.R("out"), m.I("fNL"), m.I("fidx3"), m.I("fstat"), m.R("L"), &m.nf2); },
     {"out"}},
    {"FaceDepthSumFv",
     [](Model& m) {
       fvcFaceDepthSumFv(m.R("extFv"), m.R("extPe"), m.I("fNL"), m.I("fidx3"), m.I("fstat"), m.R("Fv"),
                         m.R("Pe_dt"), &three, &m.nu, &m.nf2);
     },
     {"extFv", "extPe"}},
    {"FacePressureNonBaroclinic",
     [](Model& m) {
       fvcFacePressureNonBaroclinic(m.R("dP"), m.I("fidx2"), m.I("fidx3"), m.I("fstat"), m.I("incldP"),
                                    m.I("cell"), m.R("fdZ"), m.R("mslp"), m.I("idx2"), &m.nu, &m.nf3, &m.nc3);
     },
     {"dP"}},
    {"FacePressureBaroclinic",
     [](Model& m) {
       fvcFacePressureBaroclinic(m.R("dP"), m.I("fNL"), m.I("fidx3"), m.I("fstat"), m.I("incldP"),
                                 m.I("cell"), m.R("fdZ"), m.R("dZb"), m.R("UL"), m.R("UR"), m.R("mslp"),
                                 m.I("idx2"), m.R("sigma"), &m.nu, &m.nf2, &m.nc3);
     },
     {"dP"}},
    {"FaceIntInviscidFlux",
     [](Model& m) {
       float dt = 3.0f;
       fvcFaceIntInviscidFlux(m.R("FiLs"), m.R("FiRs"), m.R("FiL"), m.R("FiR"), m.R("UL"), m.R("UR"),
                              m.R("CFL_dx"), &m.nu, &m.nf3, &dt, m.I("result"));
     },
     {"FiLs", "FiRs", "result"}},
    {"FaceAvgInviscidFlux",
     [](Model& m) {
       float T = 3.5f;
       fvcFaceAvgInviscidFlux(m.R("FiL"), m.R("FiR"), m.R("FiLs"), m.R("FiRs"), &m.nu, &m.nf3, &T);
     },
     {"FiL", "FiR"}},
    {"FaceStokesFlux",
     [](Model& m) {
       fvcFaceStokesFlux(m.R("FiL"), m.R("FiR"), m.R("UL"), m.R("UR"), m.R("Fwave"), &m.nu, &m.nf3);
     },
     {"FiL", "FiR"}},
    // pow of the weir law
    {"FaceAutoweirFlux",
     [](Model& m) {
       fvcFaceAutoweirFlux(m.R("FiL"), m.R("FiR"), m.I("fidx3"), m.R("fZb"), m.R("UL"), m.R("UR"),
                           m.I("awStat"), m.R("awZb"), &m.nu, &m.nf2);
     },
     {"FiL", "FiR"},
     1e-5},
    {"FaceScalarViscousFluxLimit1",
     [](Model& m) {
       float dt = 5.0f;
       fvcFaceScalarViscousFluxLimit1(m.R("Fv"), m.R("Pe_dt"), &m.nu, &m.nf3, &dt);
     },
     {"Fv"}},
    {"FaceScalarViscousFluxLimit2",
     [](Model& m) {
       float dt = 5.0f;
       fvcFaceScalarViscousFluxLimit2(m.R("Pe_dt"), &m.nf3, &dt);
     },
     {"Pe_dt"}},
    // with and without the integrated external fluxes (absent fields)
    {"FaceDryingFluxAdjust",
     [](Model& m) {
       float dt = 3.0f;
       fvcFaceDryingFluxAdjust(m.R("FL"), m.R("FR"), m.R("FiL"), m.R("FiR"), m.R("FiLs"), m.R("FiRs"),
                               m.I("faces"), m.R("rtIn"), m.R("Fsign"), m.R("UL"), m.R("UR"), m.R("fdZ"),
                               m.R("L"), &m.nu, &m.nc3, &dt, &one);
     },
     {"FL", "FR", "FiL", "FiR", "FiLs", "FiRs"}},
    {"FaceDryingFluxAdjustWithoutIntegratedFluxes",
     [](Model& m) {
       float dt = 3.0f;
       fvcFaceDryingFluxAdjust(m.R("FL"), m.R("FR"), m.R("FiL"), m.R("FiR"), &absent, &absent, m.I("faces"),
                               m.R("rtIn"), m.R("Fsign"), m.R("UL"), m.R("UR"), m.R("fdZ"), m.R("L"), &m.nu,
                               &m.nc3, &dt, &zero);
     },
     {"FL", "FR", "FiL", "FiR", "FiLs", "FiRs"}},
    // two launches, the second with the step the first reduced
    {"FaceTransportModeFluxUpdate",
     [](Model& m) {
       fvcFaceTransportModeFluxUpdate(m.R("FiL"), m.R("FiR"), m.R("CFL_dt"), m.R("UL"), m.R("UR"), m.R("fdZ"),
                                      m.R("CFL_dx"), m.R("Q"), &m.nu, &m.nf3, m.R("minDt"));
     },
     {"FiL", "FiR", "CFL_dt", "minDt"},
     0.0,
     [](Params& p) { p.reals[21] = 0.3f; }},
    {"FaceCorrectInternalMode1",
     [](Model& m) {
       fvcFaceCorrectInternalMode1(m.R("out"), m.R("out2"), m.R("FiL"), m.R("FiR"), &m.nu, &three, &m.nf3);
     },
     {"out", "out2"}},
    {"FaceCorrectInternalMode2",
     [](Model& m) {
       fvcFaceCorrectInternalMode2(m.R("FiL"), m.R("FiR"), m.I("fNL"), m.I("fidx3"), m.I("cell"), m.R("fdZ"),
                                   m.R("extFiL"), m.R("extFiR"), &three, &m.nu, &m.nf2);
     },
     {"FiL", "FiR"}},
    {"FaceCorrectInternalMode3",
     [](Model& m) {
       fvcFaceCorrectInternalMode3(m.R("FiL"), m.R("FiR"), m.I("colFlag"), m.I("fidx2"), m.I("cell"),
                                   m.R("UL"), m.R("UR"), &m.nu, &m.nf3);
     },
     {"FiL", "FiR"}},
    // structures: side A replacing, side B adding to the momentum totals, one layer without the
    // optional arrays
    {"FaceStructfluxSideA",
     [](Model& m) { structflux(m, 1, 0, 0, true); },
     {"FiL", "FiR", "TA", "TB", "Fv", "perFace"}},
    {"FaceStructfluxSideBMomentum",
     [](Model& m) { structflux(m, 2, -1, 0, true); },
     {"FiL", "FiR", "TA", "TB", "Fv", "perFace"}},
    {"FaceStructfluxSingleLayerWithoutOptionalArrays",
     [](Model& m) { structflux(m, 1, 0, -1, false); },
     {"FiL", "FiR", "TA", "TB", "Fv", "perFace"}},

    // Flux -----------------------------------------------------------------------------------------
    {"FluxExternalInviscid",
     [](Model& m) {
       fvcFluxExternalInviscid(m.R("FiL"), m.R("FiR"), m.R("CFL_dt"), m.R("UL"), m.R("UR"), m.R("UL"),
                               m.R("UR"), m.R("n"), m.R("dZb"), m.R("dP"), m.R("CFL_dx"), m.I("fstat"), &m.nu,
                               &m.nf3);
     },
     {"FiL", "FiR", "CFL_dt"}},
    {"FluxInternalInviscid",
     [](Model& m) {
       fvcFluxInternalInviscid(m.R("FiL"), m.R("FiR"), m.R("CFL_dt"), m.R("UL"), m.R("UR"), m.R("fdZ"),
                               m.R("n"), m.R("dZb"), m.R("dP"), m.R("CFL_dx"), m.I("fstat"), &m.nu, &m.nf3);
     },
     {"FiL", "FiR", "CFL_dt"}},
    {"FluxScalarInviscid",
     [](Model& m) { fvcFluxScalarInviscid(m.R("FiL"), m.R("FiR"), m.R("UL"), m.R("UR"), &m.nu, &m.nf3); },
     {"FiL", "FiR"}},
    {"FluxScalarInviscidStokes",
     [](Model& m) {
       fvcFluxScalarInviscidStokes(m.R("FiL"), m.R("FiR"), m.R("UL"), m.R("UR"), m.R("Fwave"), m.R("stokes"),
                                   &m.nu, &m.nf3);
     },
     {"FiL", "FiR"}},
    {"FluxViscous",
     [](Model& m) {
       fvcFluxViscous(m.R("Fv"), m.R("Pe_dt"), m.R("UL"), m.R("UR"), m.R("gradUp"), m.R("fdZ"), m.R("n"),
                      m.R("Dv"), m.R("Ds"), m.R("CFL_dx"), m.R("Lsmag"), m.I("fstat"), &m.nu, &m.nf3);
     },
     {"Fv", "Pe_dt"}},

    // Source, sediment and structures ---------------------------------------------------------------
    // exp, pow and log of the Manning roughness height and the log law
    {"SourceBotDragMann",
     [](Model& m) {
       fvcSourceBotDragMann(m.R("Sf"), m.R("utau_b"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("botRough"),
                            m.R("dZ"), &m.nu, &m.nc2);
     },
     {"Sf", "utau_b"},
     1e-5},
    {"SourceBotDragKs",
     [](Model& m) {
       fvcSourceBotDragKs(m.R("Sf"), m.R("utau_b"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("ks"), m.R("dZ"),
                          &m.nu, &m.nc2);
     },
     {"Sf", "utau_b"},
     1e-5},
    {"SourceBotDragBio",
     [](Model& m) {
       fvcSourceBotDragBio(m.R("Sf"), m.R("utau_b"), m.I("NL"), m.I("idx3"), m.R("U"), m.D("biodrag"),
                           m.R("dZ"), &m.nu, &m.nc2);
     },
     {"Sf", "utau_b"}},
    {"SourceSurfDragKs",
     [](Model& m) {
       fvcSourceSurfDragKs(m.R("S"), m.R("utau_s"), m.I("idx3"), m.R("U"), m.R("surfRough"), m.R("dZ"), &m.nu,
                           &m.nc2);
     },
     {"S", "utau_s"},
     1e-5},
    {"SourceCoriolis",
     [](Model& m) { fvcSourceCoriolis(m.R("S"), m.R("U"), m.R("dZ"), &m.nu, &m.nc3); },
     {"S"}},
    {"SourceCoriolisSph",
     [](Model& m) {
       fvcSourceCoriolisSph(m.R("S"), m.I("idx2"), m.R("U"), m.R("dZ"), m.R("fcor"), &m.nu, &m.nc3);
     },
     {"S"}},
    {"SourceWaveStress",
     [](Model& m) {
       fvcSourceWaveStress(m.R("S"), m.I("idx2"), m.R("U"), m.R("dZ"), m.R("wave"), &m.nu, &m.nc3);
     },
     {"S"}},
    {"SourceScalarSettlingDecay2D",
     [](Model& m) {
       float dt = 30.0f;
       fvcSourceScalarSettlingDecay2D(m.R("S"), m.R("U"), m.R("trace_ws"), m.R("trace_Kd"), &m.nu, &m.nc2,
                                      &dt);
     },
     {"S"}},
    {"SourceScalarSettlingDecay3D",
     [](Model& m) {
       float dt = 30.0f;
       fvcSourceScalarSettlingDecay3D(m.R("S"), m.I("NL"), m.I("idx2"), m.I("idx3"), m.R("U"), m.R("Ukz"),
                                      m.R("trace_ws"), m.R("trace_Kd"), m.R("dZ"), &m.nu, &m.nc3, &dt);
     },
     {"S"}},
    {"SourceWaterAge",
     [](Model& m) {
       float rate = 1.0f / 86400.0f;
       fvcSourceWaterAge(m.R("S"), m.R("U"), m.R("dZ"), m.I("waterAge"), &rate, &m.nu, &m.nc3);
     },
     {"S"}},
    {"SourceSettlingPickup2D",
     [](Model& m) {
       float dt = 30.0f;
       fvcSourceSettlingPickup2D(m.R("S"), m.R("Sb"), m.R("U"), m.R("sed_ws"), m.R("depfactor"),
                                 m.R("pickup"), &m.nu, &m.nc2, &dt);
     },
     {"S", "Sb"}},
    {"SourceSettlingPickup3D",
     [](Model& m) {
       float dt = 30.0f;
       fvcSourceSettlingPickup3D(m.R("S"), m.R("Sb"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("sed_ws"),
                                 m.R("depfactor"), m.R("pickup"), m.R("dZ"), &m.nu, &m.nc2, &dt);
     },
     {"S", "Sb"}},
    {"SourceStruct2D",
     [](Model& m) {
       int32_t count = 4;
       fvcSourceStruct2D(m.R("S"), m.I("NL"), m.I("idx3"), m.R("U"), m.R("dZ"), m.I("cols"), m.R("Qs"), &m.nu,
                         &count);
     },
     {"S"}},
    {"SourceStruct3D",
     [](Model& m) {
       int32_t count = 4;
       fvcSourceStruct3D(m.R("S"), m.I("NL"), m.I("idx3"), m.I("cols"), m.R("Qs3"), &m.nu, &count);
     },
     {"S"}},
    {"SourceUPrimRelax",
     [](Model& m) {
       fvcSourceUPrimRelax(m.R("S"), m.I("idx2"), m.I("idx3"), m.R("U"), m.R("Uprim"), m.R("target"),
                           m.R("dZ"), m.R("relaxDt"), m.R("relaxStat"), &m.nu, &m.nc3);
     },
     {"S"}},
};

INSTANTIATE_TEST_SUITE_P(Kernels, GpuAgainstCpu, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

/// A row of 16 drying cells, face f between cells f and f + 1, whose faces lose water to both
/// their cells (a sink on the face, as structure flows can make it): both cells of a face cut it.
Model dryingRow() {
  Model m;
  const int32_t n = 16, nf = n - 1, nu = m.nu;
  m.nc2 = m.nc3 = n;
  m.nf2 = m.nf3 = nf;
  auto& faces = m.i["faces"];
  auto& Fsign = m.r["Fsign"];
  faces.assign(4 * n, 0);
  Fsign.assign(4 * n, 0.0f);
  for (int32_t f = 1; f <= nf; ++f) {
    faces[4 * (f - 1) + 1] = f;  // east side of cell f
    Fsign[4 * (f - 1) + 1] = 1.0f;
    faces[4 * f + 3] = f;  // west side of cell f + 1
    Fsign[4 * f + 3] = -1.0f;
  }
  auto& rt = m.r["rt"];
  for (int32_t i = 1; i <= n; ++i) rt.push_back(i % 2 == 1 ? 0.9f : 0.8f);
  auto &FiL = m.r["FiL"], &FiR = m.r["FiR"], &FL = m.r["FL"], &FR = m.r["FR"];
  auto &L = m.r["L"], &UL = m.r["UL"], &UR = m.r["UR"], &dZ = m.r["fdZ"];
  for (int32_t f = 1; f <= nf; ++f) {
    L.push_back(10.0f + f);
    const float out = 0.3f + 0.01f * f;
    const float l[5] = {out, 0.1f, -0.1f, 2.0f * out, 5.0f * out};
    const float r[5] = {0.2f, -0.1f, 0.1f, 0.4f, 1.0f};
    for (int32_t k = 0; k < nu; ++k) {
      FiL.push_back(l[k]);
      FiR.push_back(r[k]);
      FL.push_back(l[k] * L.back());
      FR.push_back(r[k] * L.back());
      UL.push_back(k == 0 ? 1.0f : 0.0f);
      UR.push_back(k == 0 ? 1.2f : 0.0f);
    }
    dZ.insert(dZ.end(), {0.5f, 0.6f});
    m.r["FiLs"].insert(m.r["FiLs"].end(), {3.0f, 0.0f, 0.0f});
    m.r["FiRs"].insert(m.r["FiRs"].end(), {2.0f, 0.0f, 0.0f});
  }
  return m;
}

void cutDryingRow(Model& m, int32_t layered) {
  float dt = 2.0f;
  fvcFaceDryingFluxAdjust(m.R("FL"), m.R("FR"), m.R("FiL"), m.R("FiR"), m.R("FiLs"), m.R("FiRs"),
                          m.I("faces"), m.R("rt"), m.R("Fsign"), m.R("UL"), m.R("UR"), m.R("fdZ"), m.R("L"),
                          &m.nu, &m.nc3, &dt, &layered);
}

/// The faces of a depth-averaged set (0) or of a layered one (1).
class SharedDryingFace : public StandInDriver, public ::testing::WithParamInterface<int32_t> {};

}  // namespace

// The GPU cuts a face's fluxes out of both its drying cells at once, each cut taken from the flux
// as that cell finds it; the CPU cuts cell after cell.  Both cuts must land: the results differ
// only by what the order changes, the product of the two cuts' fractions of the flux, where a
// lost cut would leave the whole fraction (1 - rt) of one cell behind.
TEST_P(SharedDryingFace, BothDryingCellsOfTheFaceCutItOnTheGpu) {
  const int32_t layered = GetParam();
  Model cpu = dryingRow(), gpu = dryingRow();
  runOnBothPaths(cpu, gpu, Params{}, [&](Model& m) { cutDryingRow(m, layered); });

  const Model before = dryingRow();
  const int32_t nu = before.nu;
  // what a cut of FiL by a fraction changes in each array: the face length in the totals, times
  // the layer share z/h = 0.55/1.1 of a depth-averaged set; the step (2 s) in the integrated fluxes
  const auto scale = [&](const std::string& name, int32_t f) {
    const float share = layered != 0 ? 1.0f : 0.5f;
    return name == "FL" || name == "FR" ? share * before.r.at("L")[f - 1] : name.size() == 4 ? 2.0f : 1.0f;
  };
  for (const std::string name : {"FiL", "FiR", "FL", "FR", "FiLs", "FiRs"}) {
    const bool integrated = name.size() == 4;  // the mass component only, three values per face
    for (int32_t f = 1; f <= before.nf3; ++f) {
      const double r1 = before.r.at("rt")[f - 1], r2 = before.r.at("rt")[f];
      for (int32_t k = 0; k < (integrated ? 1 : nu); ++k) {
        const size_t e = static_cast<size_t>(f - 1) * (integrated ? 3 : nu) + k;
        const double cut = std::fabs(before.r.at("FiL")[static_cast<size_t>(f - 1) * nu + k]);
        const double order = (1.0 - r1) * (1.0 - r2) * cut * scale(name, f);
        const double d = std::fabs(double{gpu.r[name][e]} - cpu.r[name][e]);
        EXPECT_LE(d, order * 1.001 + 1e-6) << name << " of face " << f << ", component " << k + 1 << ": CPU "
                                           << cpu.r[name][e] << ", GPU " << gpu.r[name][e];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SharedDryingFace, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param != 0 ? "Layered" : "DepthAveraged"; });
