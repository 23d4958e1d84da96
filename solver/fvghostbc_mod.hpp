// Ghost-cell states by boundary kind: reflecting and no-slip walls, zero-gradient copies,
// prescribed levels, velocities and concentrations, inflows from a prescribed flow, normal-depth
// flows and the characteristic (Riemann-invariant) treatment of the depth-averaged state.
//
// Two families: the layered rules (`bc_ghost_u`) set a whole ghost column layer by layer; the
// depth-averaged rules (`bc_ghost_u_barotropic`) set one ghost vector and use the inflow solver
// `qbc`.  A ghost column enters the layered rules filled with a quiet NaN: a component that is
// still NaN has not been set by an earlier condition of the list.  The rules work on one ghost at
// a time, keep no state and may run on any thread.
//
// Vectors are conserved variables (h, h*u, h*v, h*C...), a column is nu values per layer, layer 1
// at the surface.  The face normal n = (nx, ny) is the unit normal of the boundary face.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

namespace fvghostbc_mod {

/// Depth floor of the characteristic rule [m].
constexpr float SMALL = 1.1920929e-5f;

class bc_list;

/// What one open-boundary condition gives one ghost cell this step: the condition's settings and
/// the current data of the ghost's boundary-face position p in the condition's nodestring part.
/// Absent data are null pointers or NaN.
struct bc_values {
  int32_t code = 0;           ///< type code (RS 1 .. TRANSPORT 1201)
  int32_t subtype = 0;        ///< the condition's subtype
  int32_t index = 0;          ///< position of the condition in the list (for messages)
  bool includes_mslp = true;  ///< prescribed levels already hold the inverse-barometer effect
  /// Zero-gradient switch per conserved variable (variable m at m - 1); empty means all on.
  std::span<const fv::flogical> bc_flag;
  /// Open-boundary data of the face: layer l's column starts at cols + (l - 1) * ld and holds
  /// nrow rows (1 the level or depth increment, 2 and 3 the velocities, m >= 4 the concentration
  /// of variable m).
  const float* cols = nullptr;
  int32_t ld = 0;
  int32_t nrow = 0;
  int32_t nl = 0;  ///< layers of the ghost column to set
  /// Inflow data of the face: row 1 the flow [m3 s-1], row m - 2 the concentration of variable m.
  const float* qcol = nullptr;
  int32_t qrow = 0;
  float width = 0.0f;  ///< face width in the condition's first nodestring part [m]
  float slope = std::numeric_limits<float>::quiet_NaN();      ///< normal-depth slope [nondim]
  float roughness = std::numeric_limits<float>::quiet_NaN();  ///< Manning n, or ks [m], of the face
  /// Where the values apply, for messages: the list and part they came from, the ghost's interior
  /// 2D cell (0: unknown).
  const bc_list* list = nullptr;
  int32_t part = 0;
  int32_t cell = 0;
};

/// What the ghost cells read of the domain's boundary-condition list; the boundary conditions
/// provide it.  Conditions and parts are numbered from 1.  `values` is called from every thread
/// of the parallel region and must not modify shared state.
class bc_list {
 public:
  virtual ~bc_list() = default;
  /// Number of conditions.
  virtual int32_t size() const = 0;
  /// Type code of condition b.
  virtual int32_t code(int32_t b) const = 0;
  /// Number of nodestring parts of condition b.
  virtual int32_t nparts(int32_t b) const = 0;
  /// Nodestring id of part k of condition b (up to 30 characters).
  virtual std::string part_id(int32_t b, int32_t k) const = 0;
  /// Mesh nodestring index of part k of condition b.
  virtual int32_t part_ns_idx(int32_t b, int32_t k) const = 0;
  /// The values of condition b for face position p of its part k.
  virtual void values(int32_t b, int32_t k, int32_t p, bc_values& v) const = 0;
};

/// Support address quoted by internal errors.
inline constexpr std::string_view support_address = "support@ravlenfv.org";

/// Layered rules: set the ghost column g (nu x n) from the interior column i (nu x n), the normal
/// of the top face, the ghost bed level zb [m] and the mean-sea-level pressure mslp [Pa] at the
/// interior cell.
void bc_ghost_u(std::span<float> g, std::span<const float> i, int32_t nu, int32_t n,
                std::span<const float, 2> nrm, float zb, const bc_values& bc, float mslp);
/// Depth-averaged rules on one ghost vector g (nu values) with its characteristic depth difference.
/// Where a rule changes the depth an earlier rule set, the scalars keep their concentrations.
void bc_ghost_u_barotropic(std::span<float> g, float& dh_obc, std::span<const float> i,
                           std::span<const float, 2> nrm, const bc_values& bc);
/// Depth-averaged rules on a layered ghost column g (nu x n) without mode splitting, with the
/// depth average i_avg (nu values) of the interior column.  A flow rule (the inflow solver) sets
/// the state of the whole column from the depth average, every layer taking the same depth and
/// velocity and keeping its concentrations, so the layer faces together carry the prescribed
/// flow; the other rules act on the top layer as in a depth-averaged record.  One layer: the
/// depth-averaged rules on it.
void bc_ghost_column_barotropic(std::span<float> g, int32_t n, float& dh_obc, std::span<const float> i_top,
                                std::span<const float> i_avg, std::span<const float, 2> nrm, const bc_values& bc);
/// Inflow solver: ghost state carrying the flow per unit width q [m2 s-1] and the interior's
/// outgoing invariant; method 1 (double precision, bracketed) or 2 (single precision).  The
/// warning of a flow it cannot match names the boundary's nodestring and cell when `where` does.
void qbc(std::span<float> g, float q, std::span<const float> i, std::span<const float, 2> nrm, int32_t bcidx,
         int32_t method, const bc_values* where = nullptr);
/// Characteristic rule of the given subtype.
void obc(std::span<float> g, float& dh_obc, std::span<const float> i, std::span<const float, 2> nrm,
         int32_t subtype);
/// Reflecting wall: normal momentum reversed, tangential kept.
void rsbc(std::span<float> result, std::span<const float> u, std::span<const float, 2> nrm);
/// No-slip wall: both momentum components reversed.
void rnsbc(std::span<float> result, std::span<const float> u);

}  // namespace fvghostbc_mod
