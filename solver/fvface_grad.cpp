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
#include "solver/fvface_grad_detail.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {

namespace {

template <fvface_detail::grad_sets S>
void face_gradients(fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  const int32_t nf = face.NF3;
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf; ++f) fvface_detail::face_gradient<S>(face, node, f);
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
  switch (fvface_detail::grad_sets_of(face)) {
    case fvface_detail::grad_sets::both: face_gradients<fvface_detail::grad_sets::both>(face, node); break;
    case fvface_detail::grad_sets::conserved: face_gradients<fvface_detail::grad_sets::conserved>(face, node); break;
    case fvface_detail::grad_sets::primitive: face_gradients<fvface_detail::grad_sets::primitive>(face, node); break;
    case fvface_detail::grad_sets::none: break;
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
