// Face record: everything the solver keeps per face of one face set (main or external mode).
//
// A 2D face is an edge of the horizontal mesh; in a layered set it is split into a stack of layer
// faces (the 3D faces), numbered consecutively from the surface down.  Per-face physics lives on
// the 3D faces; data of the edge as a whole (bed levels, centroid, boundary and nodestring
// membership, material coefficients, automatic weirs) on the 2D faces.  In every two-sided array
// index 1 is the left side and 2 the right side; the unit normal `n` points from left to right.
// An array whose switch is off for the set is left unallocated (test `allocated()` before use).
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/boxed_optional.hpp"
#include "foundation/farray.hpp"

namespace fvface_type {

/// Automatic-weir data of a face set.
struct autoweir {
  fv::farray<fv::flogical> stat;  ///< (NF2) the 2D face is an automatic weir
  fv::farray<float, 2> zb;        ///< (2, NF2) crest levels at the face's two vertices [m]
};

/// Nodestring membership of a 2D face.
struct ns_typ {
  int32_t nsid = 0;  ///< nodestring on which the face lies
  int32_t seg = 0;   ///< segment: the face joins the nodestring's nodes seg and seg+1
};

/// Per-2D-face nodestring entry; empty for faces on no nodestring.
struct ns_ptr {
  std::optional<ns_typ> p;
};

/// Open-boundary / structure membership of a 2D face.
struct bc_typ {
  fv::farray<int32_t> bcid;  ///< numbers of the open boundaries acting on the face; unallocated for a structure face
  bool incl_dp = true;       ///< the pressure term applies at this face (same as the face's incldP)
  /// Side (1 left, 2 right) of the ghost cell of a face whose boundaries set no layer velocities
  /// (flows and water levels): under mode splitting the water that enters there comes in over
  /// the depth at the external mode's velocity.  0: none.
  int32_t uniform_inflow_side = 0;
};

/// Per-2D-face boundary entry; empty for faces with no open boundary and no structure (boxed:
/// most faces have none, and the entry is several times the size of a pointer).
struct bc_ptr {
  fv::boxed_optional<bc_typ> p;
};

/// One face set.
struct fvface {
  // Scalars ------------------------------------------------------------------------------------
  bool bed_sides = false;  ///< the cells' side beds set dZbk and bedk this run (second order, depth-averaged)
  bool is3d = false;   ///< the set has layer faces (NF2 < NF3)
  bool ext = false;    ///< external-mode face set
  int32_t NF2 = 0;     ///< number of 2D faces
  int32_t NF3 = 0;     ///< number of 3D faces
  int32_t NU = 0;      ///< conserved variables per face state
  int32_t NLmax = 0;   ///< largest NL of any face (set by the face geometry)

  // Layer maps and topology --------------------------------------------------------------------
  fv::farray<int32_t> NL;       ///< (NF2) 3D faces of each 2D face
  fv::farray<int32_t> idx2;     ///< (NF3) 2D face of each 3D face
  fv::farray<int32_t> idx3;     ///< (NF2) first (surface) 3D face of each 2D face
  fv::farray<int32_t, 2> cell;  ///< (2, NF3) left and right 3D cell; 0 where a side has no cell
  fv::farray<int32_t, 2> edge;  ///< (2, NF3) edge slot of the face in the left and the right cell
  fv::farray<int32_t, 2> vert;  ///< (2, NF3) the face's two vertices (3D vertex numbers of its layer)

  // Geometry -----------------------------------------------------------------------------------
  fv::farray<double, 2> ctrd;   ///< (2, NF2) face centroid x, y [m] or longitude, latitude [rad]
  fv::farray<float, 2> dZ;      ///< (2, NF3) layer thickness at the face, left and right [m]
  fv::farray<float, 2> n;       ///< (2, NF3) unit normal x, y, left to right [nondim]
  fv::farray<float> L;          ///< (NF3) face length [m]
  fv::farray<float> Lsmag;      ///< (NF3) face-centroid distances to both cell centroids, summed [m]
  fv::farray<float, 2> Zb;      ///< (2, NF2) bed level left and right [m]
  fv::farray<float> dZb;        ///< (NF3) part of the bed step Zb(2)-Zb(1) within this layer face [m]
  fv::farray<float> dZbk;       ///< (NF3) bed step between the side beds of the step [m]; depth-averaged, order 2 (order 1: as cell.bed_side)
  fv::farray<float, 2> bedk;    ///< (2, NF3) side beds less the cells' beds, left and right [m]; depth-averaged, as dZbk
  fv::farray<float, 2> ptL;     ///< (2, NF3) parallel transport (cos, sin), left cell frame to face frame; spherical
  fv::farray<float, 2> ptR;     ///< (2, NF3) the same for the right side; spherical

  // States -------------------------------------------------------------------------------------
  fv::farray<float, 2> UL;      ///< (NU, NF3) left state, conserved: h [m], hu, hv [m2 s-1], hC
  fv::farray<float, 2> UR;      ///< (NU, NF3) right state, conserved
  fv::farray<float, 2> ULp;     ///< (NU, NF3) left state, primitive: level [m], u, v [m s-1], C
  fv::farray<float, 2> URp;     ///< (NU, NF3) right state, primitive
  fv::farray<float, 2> ULk;     ///< (NU, NF3) left state from the second-order reconstruction
  fv::farray<float, 2> URk;     ///< (NU, NF3) right state from the second-order reconstruction
  fv::farray<float> dP;         ///< (NF3) pressure difference over rho0 times the layer [m3 s-2]; + when higher on the right
  bool dP_zero = true;          ///< no pressure term has written a dP yet, so every dP is zero
  fv::farray<float> dP_col;     ///< (NF3) layered set under the depth-averaged solver: dP over the layer face's share of the flow [m3 s-2]

  // Fluxes -------------------------------------------------------------------------------------
  fv::farray<float, 2> FiL;       ///< (NU, NF3) inviscid flux leaving the left cell, per unit length
  fv::farray<float, 2> FiR;       ///< (NU, NF3) inviscid flux leaving the right cell, per unit length
  fv::farray<float, 2> Fv;        ///< (2:NU, NF3) viscous / diffusive flux, per unit length
  fv::farray<float, 2> FL;        ///< (NU, NF3) total flux leaving the left cell (times L)
  fv::farray<float, 2> FR;        ///< (NU, NF3) total flux leaving the right cell (times L)
  fv::farray<float, 2> FiL_star;  ///< (3, NF3) external mode: left inviscid flux integrated over the step
  fv::farray<float, 2> FiR_star;  ///< (3, NF3) external mode: the same for the right side
  fv::farray<float, 2> Fwave;     ///< (3, NF2) wave-driven face flux, depth-averaged components

  // Status and time-step limits ----------------------------------------------------------------
  fv::farray<fv::flogical> stat;  ///< (NF3) face is active (wet)
  fv::farray<float> CFL_dx;       ///< (NF3) length scale of the time-step limits [m]
  fv::farray<float, 2> CFL_dt;    ///< (2, NF3) limits: 1 wave speed, 2 flow speed [s]; 9999 none
  fv::farray<float, 2> Pe_dt;     ///< (2, NF3) diffusive limits: 1 momentum, 2 scalars [s]; 9999 none

  // Gradients and mixing -----------------------------------------------------------------------
  fv::farray<float, 2> grad_wts;  ///< (4, NF3) face gradient weights
  fv::farray<float> Dv;           ///< (NF3) horizontal eddy viscosity [m2 s-1]
  fv::farray<float, 2> Ds;        ///< (3, NF3) horizontal scalar diffusivity xx, xy, yy [m2 s-1]
  fv::farray<float, 3> gradU;     ///< (2, NU, NF3) face gradient (x, y) of each conserved variable
  fv::farray<float, 3> gradUp;    ///< (2, NU, NF3) face gradient (x, y) of each primitive variable
  fv::farray<float, 2> gradZb;    ///< (2, NF3) face gradient (x, y) of the bed level [nondim]
  fv::farray<float> bot_rough;    ///< (NF2) bottom roughness of the 2D face (Manning n [s m-1/3] or ks [m])
  fv::farray<float> Dv_coef;      ///< (NF2) eddy-viscosity coefficient of the face's material
  fv::farray<float, 2> Dv_limits; ///< (2, NF2) lower and upper eddy viscosity [m2 s-1]
  fv::farray<float, 2> Ds_coef;   ///< (2, NF2) the two scalar-diffusivity coefficients
  fv::farray<float, 2> Ds_limits; ///< (2, NF2) lower and upper scalar diffusivity [m2 s-1]

  // Membership ---------------------------------------------------------------------------------
  fv::farray<ns_ptr> ns;                          ///< (NF2) nodestring entry or none; main set only
  std::optional<fvface_type::autoweir> autoweir;  ///< automatic weirs, when switched on
  fv::farray<fv::flogical> bcstat;                ///< (NF2) open boundary or structure face
  fv::farray<bc_ptr> bc;                          ///< (NF2) boundary entry or none; main set only
  fv::farray<fv::flogical> incldP;                ///< (NF2) pressure term applied; main set only
};

/// Logical word values of the record's logical arrays.
constexpr fv::flogical ltrue = -1;
constexpr fv::flogical lfalse = 0;
/// Test of a logical word by its lowest bit.
inline bool is_true(fv::flogical v) { return (v & 1) != 0; }

}  // namespace fvface_type
