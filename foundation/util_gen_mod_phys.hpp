// General utilities, small physical and geometric routines: the wave number of linear water
// waves, bed shear stresses under currents and waves, and the interpolation weights of a point
// in a triangle or a quadrilateral.
//
// Part of module util_gen_mod.  No routine keeps state; errors and warnings go through the
// locked error stack, so the weights may be computed from parallel loops.
#pragma once

#include <array>

namespace util_gen_mod {

/// kh solving kh·tanh(kh) = y, with y = ω²h/g (Newton from a series or deep-water guess, at
/// most 10 steps, relative change below 1e-3).  0 for y <= 0.
float kh_calc_r(float y);
double kh_calc_d(double y);

/// Bed shear stresses [N m-2] under combined current and waves: (1) current alone, (2) wave
/// amplitude times 1/√2, (3) mean combined, (4) r.m.s. combined, (5) maximum combined.
/// hw depth [m] deciding whether waves act; u, v velocity [m s-1]; z height of the log profile
/// [m]; ub near-bed orbital velocity [m s-1]; T period [s]; theta wave direction [deg]; ks bed
/// roughness for the current [m]; kw roughness for the wave friction factor [m]; nu kinematic
/// viscosity [m2 s-1]; rho density [kg m-3]; hmin least depth for waves [m].
std::array<float, 5> bedshear_calc(float hw, float u, float v, float z, float ub, float T, float theta,
                                   float ks, float kw, float nu = 1.05e-6f, float rho = 1000.0f,
                                   float hmin = 0.1f);

/// Barycentric weights of (x, y) in the triangle of the vertices (xv, yv), computed in double
/// precision.  Weights beyond [0, 1] by rounding only (a few float epsilons, as for a point that
/// the point-in-polygon test accepts on an edge) are clipped; beyond that, or for a degenerate
/// triangle, the error "error calculating bilinear interpolation weights" is raised and the
/// weights stay as computed.
void bilinear_interp_weights_tri(std::array<float, 3>& w, double x, double y, const std::array<double, 3>& xv,
                                 const std::array<double, 3>& yv);
/// Weights of (x, y) in the quadrilateral of the vertices (xv, yv), in order round its outline,
/// by Newton inversion of the bilinear map (at most 10 steps, local coordinates clipped to
/// [0, 1]); warns when it does not converge.  The weights always lie in [0, 1] and sum to 1.
void bilinear_interp_weights_quad(std::array<float, 4>& w, double x, double y,
                                  const std::array<double, 4>& xv, const std::array<double, 4>& yv);

}  // namespace util_gen_mod
