// Face gradients of the conserved and primitive variables and of the bed level.
//
// A face gradient comes from two differences only: the jump across the face (right state minus
// left state) and the difference along it (second vertex minus first), combined with the face's
// four fixed weights: x = w1 d + w2 e, y = w3 d + w4 e.  The weights (face geometry) hold the
// normal over the Smagorinsky length and the tangent over the face length, so the result is the
// gradient that reproduces both differences.
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvnode_type.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {

namespace {

/// g(:, m, f) for every face and variable from the jump d(m, f) across the face and the
/// difference e(m, a, b) along it (vertices a, b).  Static loop over the faces, no barrier.
template <class Jump, class Along>
void face_gradients(const fvface_type::fvface& face, fv::farray<float, 3>& g, const Jump& d, const Along& e) {
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) {
    const float w1 = face.grad_wts(1, f), w2 = face.grad_wts(2, f);
    const float w3 = face.grad_wts(3, f), w4 = face.grad_wts(4, f);
    const int32_t a = face.vert(1, f), b = face.vert(2, f);
    for (int32_t m = 1; m <= nu; ++m) {
      const float dm = d(m, f), em = e(m, a, b);
      g(1, m, f) = w1 * dm + w2 * em;
      g(2, m, f) = w3 * dm + w4 * em;
    }
  }
}

}  // namespace

float grad(float a, float b, float c, float d, float w1, float w2) { return (b - a) * w1 + (d - c) * w2; }

void fvface_gradu(fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  const bool lib_u = face.gradU.allocated() && ravlen_fvc::fvckernelactive(223);
  const bool lib_up = face.gradUp.allocated() && ravlen_fvc::fvckernelactive(224);
  if ((lib_u || !face.gradU.allocated()) && (lib_up || !face.gradUp.allocated()) && (lib_u || lib_up)) {
    const int32_t nu = face.NU, nf = face.NF3;
#pragma omp single
    {
      if (lib_u) {
        fvcFaceGradU(face.gradU.data(), face.vert.data(), node.U.data(), node.Uprim.data(), face.UL.data(),
                     face.UR.data(), face.ULp.data(), face.URp.data(), face.grad_wts.data(), &nu, &nf);
      }
      if (lib_up) {
        fvcFaceGradUp(face.gradUp.data(), face.vert.data(), node.Uprim.data(), face.ULp.data(), face.URp.data(),
                      face.grad_wts.data(), &nu, &nf);
      }
    }
    return;
  }
  if (face.gradU.allocated() && face.gradUp.allocated()) {
    // Both sets in one pass over the faces (the same differences and weights as below).
    const int32_t nf = face.NF3;
    const int32_t nu = face.NU;
#pragma omp for schedule(static) nowait
    for (int32_t f = 1; f <= nf; ++f) {
      const float w1 = face.grad_wts(1, f), w2 = face.grad_wts(2, f);
      const float w3 = face.grad_wts(3, f), w4 = face.grad_wts(4, f);
      const int32_t a = face.vert(1, f), b = face.vert(2, f);
      const float *ul = face.UL.ptr(1, f), *ur = face.UR.ptr(1, f);
      const float *ulp = face.ULp.ptr(1, f), *urp = face.URp.ptr(1, f);
      const float *na = node.U.ptr(1, a), *nb = node.U.ptr(1, b);
      const float *npa = node.Uprim.ptr(1, a), *npb = node.Uprim.ptr(1, b);
      float* g = face.gradU.ptr(1, 1, f);
      float* gp = face.gradUp.ptr(1, 1, f);
      for (int32_t m = 0; m < nu; ++m) {
        const float dp = urp[m] - ulp[m], ep = npb[m] - npa[m];
        gp[2 * m] = w1 * dp + w2 * ep;
        gp[2 * m + 1] = w3 * dp + w4 * ep;
        // Entry 1 mixes in the primitive water level: the depth is reconstructed along the
        // level, not along the depth itself, so a lake at rest has no depth gradient over a
        // sloping bed.
        const float d = m == 0 ? dp : ur[m] - ul[m], e = m == 0 ? ep : nb[m] - na[m];
        g[2 * m] = w1 * d + w2 * e;
        g[2 * m + 1] = w3 * d + w4 * e;
      }
    }
  } else if (face.gradU.allocated()) {
    face_gradients(
        face, face.gradU,
        [&](int32_t m, int32_t f) {
          return m == 1 ? face.URp(1, f) - face.ULp(1, f) : face.UR(m, f) - face.UL(m, f);
        },
        [&](int32_t m, int32_t a, int32_t b) {
          return m == 1 ? node.Uprim(1, b) - node.Uprim(1, a) : node.U(m, b) - node.U(m, a);
        });
  } else if (face.gradUp.allocated()) {
    face_gradients(
        face, face.gradUp, [&](int32_t m, int32_t f) { return face.URp(m, f) - face.ULp(m, f); },
        [&](int32_t m, int32_t a, int32_t b) { return node.Uprim(m, b) - node.Uprim(m, a); });
  }
#pragma omp barrier
}

void fvface_gradzb(fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (!face.gradZb.allocated() || !face.grad_wts.allocated()) return;
  const int32_t nf2 = face.NF2;
  if (ravlen_fvc::fvckernelactive(225)) {
#pragma omp single
    fvcFaceGradZb(face.gradZb.data(), face.idx3.data(), face.vert.data(), face.Zb.data(), face.grad_wts.data(),
                  node.idx2.data(), node.Zb.data(), &nf2);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf2; ++i) {
    // the top layer face's weights and vertices stand for the whole column
    const int32_t F = face.idx3(i);
    const float w1 = face.grad_wts(1, F), w2 = face.grad_wts(2, F);
    const float w3 = face.grad_wts(3, F), w4 = face.grad_wts(4, F);
    const float d = face.Zb(2, i) - face.Zb(1, i);
    const float e = node.Zb(node.idx2(face.vert(2, F))) - node.Zb(node.idx2(face.vert(1, F)));
    face.gradZb(1, i) = w1 * d + w2 * e;
    face.gradZb(2, i) = w3 * d + w4 * e;
  }
}

}  // namespace fvface_mod
