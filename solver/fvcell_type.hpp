// Cell record: everything the solver keeps per cell of one cell set (the main record, or the
// depth-averaged external-mode copy used by mode splitting).
//
// Numbering: 2D cells 1..NC2, then the 2D ghost cells NC2+1..NC2+NG2; layer (3D) cells 1..NC3,
// then the ghost layer cells.  The layer cells of a column are contiguous from the surface:
// column i holds idx3(i) .. idx3(i)+NL(i)-1, and idx2 maps each back to i.  Column i owns the
// NL(i)+1 layer faces beginning at idx3(i)+i-1, surface first.  An extent written C2 below is
// NC2+NG2 entries, C3 is NC3+NG3; arrays sized NC2 or NC3 hold no ghost entries.
//
// U(1, j) is the depth of the whole column (the same in each layer cell), U(2:3) the momentum
// h*u, h*v of the layer, U(4:NU) h times the layer's concentrations.  Uprim holds the water level,
// the velocities and the concentrations.
//
// Logical arrays are 32-bit words (-1 true, 0 false, tested on the lowest bit) because they are
// registered with the compute library and written to the debug dump.  An array whose switch is
// off for the record is left unallocated: test `allocated()` before use.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/farray.hpp"

namespace fvcell_type {

/// Layer-face (vertical) part; its arrays exist only in a layered record.
struct zface_typ {
  int32_t NF = 0;               ///< number of layer faces, NC2 + NC3 (set in every record)
  bool nu_constant_set = false; ///< the CONSTANT vertical mixing coefficients have been set
  fv::farray<float, 2> FiV;     ///< (NU, NF) vertical advective flux, positive upward
  fv::farray<float, 2> FvV;     ///< (2:NU, NF) vertical diffusive flux of variables 2..NU
  fv::farray<float, 2> Nu;      ///< (2:NU, NF) vertical eddy viscosity / diffusivity [m2 s-1]
  fv::farray<float> ext_turb1;  ///< (NF) external turbulence profile 1; main, vertical mixing EXTERNAL
  fv::farray<float> ext_turb2;  ///< (NF) external turbulence profile 2
  fv::farray<float> ext_turb3;  ///< (NF) external turbulence profile 3
  fv::farray<float> spf2;       ///< (NF) squared shear frequency [s-2]; main
  fv::farray<float> bvf2;       ///< (NF) squared buoyancy frequency [s-2]; main
  fv::farray<float> cfl_dt;     ///< (NF) time-step limit of the vertical advection [s]
};

/// Link to the sediment model; arrays exist only in the main record with sediment simulated.
/// The first extent of Sb and Mb runs over the conserved-variable positions jsed1..jsed1+nsed-1.
struct sedlink_typ {
  fv::farray<float, 2> Sb;  ///< (jsed1:jsed1+nsed-1, NC2) bed-water exchange rate of each fraction
  fv::farray<float, 2> Mb;  ///< (jsed1:jsed1+nsed-1, NC2) mass of each fraction on the bed
  fv::farray<float> Zb0;    ///< (NC2) geometry bed level [m]
  fv::farray<float> dZb0;   ///< (NC2) bed change carried in by a restart [m]
  fv::farray<float> dZb;    ///< (NC2) total bed change since the geometry bed [m]
};

/// One record per 2D ghost cell.  Apart from NBC every part exists only once it has been set.
struct ghost_typ {
  int32_t NBC = 0;                   ///< number of linked boundary conditions
  std::vector<int32_t> bc;           ///< (NBC) indices into the boundary-condition list, ascending
  std::optional<int32_t> ghost_tag;  ///< partition of the cell this halo ghost stands for
  std::optional<int32_t> cell;       ///< 2D cell index of the related real cell
  std::optional<int32_t> ns;         ///< mesh nodestring holding the boundary face
  std::optional<int32_t> ns_pos;     ///< position of the boundary face in that nodestring
  std::optional<float> dh_obc;       ///< depth difference of the characteristic open boundary [m]
};

/// One cell set.
struct fvcell {
  // Scalars, in declaration order --------------------------------------------------------------
  bool layered = false;       ///< NC3 > NC2: the record has vertical layers
  bool is_ext = false;        ///< external-mode copy
  bool zero_dry_mass = true;  ///< clear the scalars of near-dry cells in the time integration
  /// Something after the step reads the reconstruction's gradients (gradU: point and profile
  /// outputs, the debug dump); without it the eight-column pass keeps those of the columns it
  /// finishes (the half step included) in its registers alone.
  bool gradients_read = true;
  int32_t NC2 = 0;            ///< 2D cells
  int32_t NC3 = 0;            ///< layer cells
  int32_t NG2 = 0;            ///< 2D ghost cells
  int32_t NG3 = 0;            ///< 3D ghost cells
  int32_t NU = 0;             ///< conserved variables per cell
  int32_t NL_max = 0;         ///< largest NL of any column (set by the mesh fill)
  int32_t nsig = 1;           ///< surface sigma layers of a z-layer mesh
  int32_t nu_restart = 0;     ///< conserved variables 1..nu_restart came from a restart file (0: none)
  /// The stable step [s] of the step under way when the smallest of TIMESTEP LIMITS holds the step
  /// above it (a Courant number above 1), else 0: a failure of that step says so.
  float held_stable_dt = 0.0f;

  // Arrays, in declaration order ---------------------------------------------------------------
  fv::farray<int32_t> id;            ///< (C2) mesh cell id; ghost cell k holds -k
  fv::farray<int32_t> NL;            ///< (C2) layers of the column
  fv::farray<int32_t> idx2;          ///< (C3) column (2D cell) of each layer cell
  fv::farray<int32_t> idx3;          ///< (C2) first (surface) layer cell of each column
  fv::farray<int32_t> NV;            ///< (C2) vertices, 3 or 4 (2 for a ghost)
  fv::farray<int32_t, 2> vert2;      ///< (4, C2) 2D node numbers of the vertices
  fv::farray<int32_t, 2> vert;       ///< (4, C3) layered node numbers of each layer cell's vertices
  fv::farray<int32_t, 2> material;   ///< (NMG, C2) material id per material group
  fv::farray<int32_t, 2> faces;      ///< (4, C3) face of each side; 0 for an absent side
  fv::farray<int32_t, 2> adj_cells;  ///< (4, C3) cell across each side; 0 for none
  fv::farray<float, 2> Fsign;        ///< (4, C3) +1 left of the side's face, -1 right of it
  /// (NC2) each side's face as the reconstruction's lanes read it: bit j - 1 set where the face
  /// of side j runs from vertex j + 1 to vertex j of vert2 (the last side's from 1 to NV), bit
  /// j + 3 where the cell lies right of it (Fsign -1), bit 15 (a negative value) where a face's
  /// vertices are not the side's two; depth-averaged, order 2
  fv::farray<int16_t> side_ways;
  /// Neighbours numbered far apart in no regular pattern (a mesh file's own element order), so that
  /// the passes that gather the rows of a cell's sides fetch those of the cells ahead
  /// (fvcell_mod::scattered_order)
  bool scattered = false;
  fv::farray<double, 2> ctrd;        ///< (2, C2) centroid x, y [m or rad]
  fv::farray<float> dZ;              ///< (C3) layer thickness (the depth without layers) [m]
  fv::farray<float> A;               ///< (C2) plan area [m2]
  fv::farray<float> Zb;              ///< (C2) bed elevation [m]
  fv::farray<float, 3> r;            ///< (2, 4, C2) centroid to side-centre offsets [m]; horizontal order > 1
  fv::farray<float, 2> U;            ///< (NU, C3) conserved variables
  fv::farray<float, 3> Uk;           ///< (NU, 4, C3) values reconstructed at the sides; horizontal order > 1
  fv::farray<float, 2> F;            ///< (NU, NC3) net flux of the step per unit area, positive for a loss
  fv::farray<float> Sf;              ///< (NC2) linear momentum source coefficient, Sf*U [s-1]
  fv::farray<float, 2> S;            ///< (NU, NC3) source terms of the step per unit area
  fv::farray<float> dh;              ///< (NC2) depth change of the step [m]
  fv::farray<float> dh_carry;        ///< (NC2) depth changes the single-precision depth has not yet taken [m]
  fv::farray<float, 2> u_carry;      ///< (NU, NC3) changes the single-precision scalars (rows 4..NU) have not yet taken
  fv::farray<float, 2> Uprim;        ///< (NU, C3) primitive variables (1: water level [m])
  fv::farray<fv::flogical> active;   ///< (C2) cell takes part in the computation
  fv::farray<fv::flogical> stat;     ///< (C2) wet/dry status
  fv::farray<fv::flogical>
      reconstruct_stat;               ///< (C2) second-order reconstruction allowed; horizontal order > 1
  fv::farray<float> rt;               ///< (NC3) fraction of the step the cell sustains its outflow [0..1]
  fv::farray<fv::flogical> adjust_F;  ///< (NC3) fluxes limited by the drying adjustment
  fv::farray<float, 2> grad_wts;      ///< (4, NC3) gradient weights of the sides
  fv::farray<float, 3> gradU;         ///< (2, NU, NC3) x, y gradient of each variable; horizontal order > 1
  fv::farray<float, 2> gradZb;        ///< (2, NC2) bed gradient; main, sediment or particle tracking
  fv::farray<float, 2> bed_off;       ///< (4, NC2) side bed less the cell's bed as the step takes it [m]; depth-averaged, order 2
  fv::farray<float, 2> bed_grad;      ///< (2, NC2) gradient of the side beds [nondim]; depth-averaged, order 2
  fv::farray<fv::flogical> bed_capped;  ///< (NC2) a side bed was held at its side's level; depth-averaged, order 2
  fv::farray<float, 2> bed_side;      ///< (4, NC2) side bed less the cell's bed from the vertices [m]; depth-averaged, order 2 (order 1 with Manning or roughness-height friction: its sheet columns)
  fv::farray<float> bed_zb;           ///< (NC2) the beds bed_side was set from [m]; depth-averaged, as bed_side
  fv::farray<float> Wprim;            ///< (NC3) vertical velocity [m s-1]; layered
  fv::farray<float, 3> Ukz;           ///< (2:NU, 2, NC3) values at the two layer faces; layered
  zface_typ zface;                    ///< layer-face part
  fv::farray<float> sigma;            ///< (C3) relative density anomaly; main, layered or baroclinic
  fv::farray<float> bot_rough;        ///< (NC2) bottom roughness: Manning n [s m-1/3] or ks [m]
  fv::farray<float> utau_b;           ///< (NC2) bottom friction velocity [m s-1]
  /// (5, NC2) the bed friction the second-order half step took and the state it took it from:
  /// depth and momenta of the column's one cell (whose layer is its depth), then Sf and utau_b;
  /// the next sources reuse it where the state is still the same.  Allocated by the first half
  /// step; cleared by a change of roughness.
  fv::farray<float, 2> drag_memo;
  fv::farray<float> surf_rough;       ///< (NC2) surface roughness height [m]
  fv::farray<float> utau_s;           ///< (NC2) surface friction velocity [m s-1]
  fv::farray<float, 2> vert_visc_limits;  ///< (2, NC2) min, max vertical eddy viscosity [m2 s-1]; main
  fv::farray<float, 2> vert_diff_limits;  ///< (2, NC2) min, max vertical eddy diffusivity [m2 s-1]; main
  fv::farray<float> fcor;                 ///< (NC2) Coriolis parameter [s-1]; main, spherical
  fv::farray<float, 2> wave;              ///< (12, NC2) wave quantities; main, wave forcing
  fv::farray<float, 2> Uprim_relax;       ///< (NU, NC3) relaxation targets, NaN for none; main, relaxation
  sedlink_typ sed;                        ///< sediment link
  fv::farray<ghost_typ> ghost;            ///< (NC2+1 : NC2+NG2) ghost records
};

/// Column of layer cell i: 0 for i = 0 (the array is not read), else idx2(i).
inline int32_t fvcell_idx2(const fvcell& cell, int32_t i) { return i == 0 ? 0 : cell.idx2(i); }
/// First layer cell of column i: 0 for i = 0 (the array is not read), else idx3(i).
inline int32_t fvcell_idx3(const fvcell& cell, int32_t i) { return i == 0 ? 0 : cell.idx3(i); }

}  // namespace fvcell_type
