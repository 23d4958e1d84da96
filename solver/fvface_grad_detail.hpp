// Face gradients of one face, shared by the gradient pass and the state pass that computes them
// on the way (the same operations in the same order, so both give the same bits).
#pragma once

#include <array>
#include <cstdint>

#include "mesh/fvnode_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvface_detail {

/// Which gradient sets a face set keeps.
enum class grad_sets { both, conserved, primitive, none };

inline grad_sets grad_sets_of(const fvface_type::fvface& face) {
  if (face.gradU.allocated()) return face.gradUp.allocated() ? grad_sets::both : grad_sets::conserved;
  return face.gradUp.allocated() ? grad_sets::primitive : grad_sets::none;
}

/// gradU and gradUp of face f: x = w1 d + w2 e, y = w3 d + w4 e from the jump d across the face
/// and the difference e along it.  Entry 1 of gradU takes the primitive water level: the depth
/// is reconstructed along the level, not along the depth itself, so a lake at rest has no depth
/// gradient over a sloping bed.
template <grad_sets S>
[[gnu::always_inline]] inline void face_gradient(fvface_type::fvface& face, const fvnode_type::fvnode& node, int32_t f) {
  if constexpr (S != grad_sets::none) {
    const int32_t nu = face.NU;
    const float w1 = face.grad_wts(1, f), w2 = face.grad_wts(2, f);
    const float w3 = face.grad_wts(3, f), w4 = face.grad_wts(4, f);
    const int32_t a = face.vert(1, f), b = face.vert(2, f);
    const float *ulp = face.ULp.ptr(1, f), *urp = face.URp.ptr(1, f);
    const float *npa = node.Uprim.ptr(1, a), *npb = node.Uprim.ptr(1, b);
    if constexpr (S == grad_sets::primitive) {
      float* gp = face.gradUp.ptr(1, 1, f);
      for (int32_t m = 0; m < nu; ++m) {
        const float dp = urp[m] - ulp[m], ep = npb[m] - npa[m];
        gp[2 * m] = w1 * dp + w2 * ep;
        gp[2 * m + 1] = w3 * dp + w4 * ep;
      }
    } else {
      const float *ul = face.UL.ptr(1, f), *ur = face.UR.ptr(1, f);
      const float *na = node.U.ptr(1, a), *nb = node.U.ptr(1, b);
      float* g = face.gradU.ptr(1, 1, f);
      float* gp = S == grad_sets::both ? face.gradUp.ptr(1, 1, f) : nullptr;
      for (int32_t m = 0; m < nu; ++m) {
        float dp = 0.0f, ep = 0.0f;
        if (S == grad_sets::both || m == 0) {
          dp = urp[m] - ulp[m];
          ep = npb[m] - npa[m];
        }
        if constexpr (S == grad_sets::both) {
          gp[2 * m] = w1 * dp + w2 * ep;
          gp[2 * m + 1] = w3 * dp + w4 * ep;
        }
        const float d = m == 0 ? dp : ur[m] - ul[m], e = m == 0 ? ep : nb[m] - na[m];
        g[2 * m] = w1 * d + w2 * e;
        g[2 * m + 1] = w3 * d + w4 * e;
      }
    }
  }
}

/// The gradient (x, y) of primitive variable k (1-based) at face f, worked out from the face's
/// primitive states and its vertices' values as face_gradient stores it (the same operations, so
/// the same bits), for a set that stores none.
[[gnu::always_inline]] inline std::array<float, 2> primitive_gradient(const fvface_type::fvface& face,
                                                                     const fvnode_type::fvnode& node, int32_t k,
                                                                     int32_t f) {
  const float* w = face.grad_wts.ptr(1, f);
  const float dp = face.URp(k, f) - face.ULp(k, f);
  const float ep = node.Uprim(k, face.vert(2, f)) - node.Uprim(k, face.vert(1, f));
  return {w[0] * dp + w[1] * ep, w[2] * dp + w[3] * ep};
}

/// The same for conserved variable k: the primitive water level's for k = 1 (as face_gradient).
[[gnu::always_inline]] inline std::array<float, 2> conserved_gradient(const fvface_type::fvface& face,
                                                                     const fvnode_type::fvnode& node, int32_t k,
                                                                     int32_t f) {
  if (k == 1) return primitive_gradient(face, node, 1, f);
  const float* w = face.grad_wts.ptr(1, f);
  const float d = face.UR(k, f) - face.UL(k, f);
  const float e = node.U(k, face.vert(2, f)) - node.U(k, face.vert(1, f));
  return {w[0] * d + w[1] * e, w[2] * d + w[3] * e};
}

}  // namespace fvface_detail
