// The LCD and MLG reconstructions of depth-averaged cells (depth and momentum only) eight cells at
// a time, from the AVX2 build of one file (solver/fvcell_recon_avx2.cpp), with the column work,
// the half step, Manning's bed friction and the speed bound's common case.  Same bits as the
// one-cell loops (fvcell_recon_flat.cpp and the rest); the caller asks
// fvflux_mod::fvflux_avx2_usable() first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fvcell_mod {

/// The arrays (first element of each) and constants of a depth-averaged reconstruction.
struct recon8_arrays {
  const float* U;         // 3 per cell (the primitive state is worked out from it and Zb)
  const float* r;         // 2 per side, 4 sides per cell
  const float* grad_wts;  // 4 per cell
  const float* Fsign;     // 4 per cell
  const float* Zb;
  const int32_t* faces;  // 4 per cell
  const float* UL;       // face states, 3 per face
  const float* UR;
  const float* ULp;
  const float* URp;
  const float* fgrad;   // face gradients of the level and the momentum, 2 x 3 per face
  const float* fgradp;  // face gradients of the level and the velocity, 2 x 3 per face
                        // (both null: worked out from the face states, the vertices' values and fwts)
  const float* fwts;    // face gradient weights, 4 per face
  // Where set (a model of one layer cell a column), the face states are taken from the cells the
  // face pass copied them from: the cells across the sides, the faces' side beds and their
  // status.  A face with a side of no cell or not active at the face pass keeps the face pass's
  // stored states.
  const int32_t* adj = nullptr;    // 4 per cell: the cell across each side, 0 for none
  const float* fzb = nullptr;      // 2 per face
  const int32_t* fstat = nullptr;  // a logical per face
  float hprim = 0.0f;              // the face pass's floor of the primitive values' depth
  const int32_t* vert;     // the faces' two vertices, 2 per face
  const float* nodeU;      // vertex momentum, 3 per vertex
  const float* nodeUprim;  // vertex level, 3 per vertex
  // 4 per cell: its vertices in the order of its sides (side j from vertex j to j + 1, the last
  // back to the first), and 16 bits per cell: bit j set where side j's face runs the other way,
  // bit j + 4 where the cell lies right of it, negative where the faces' vertices are not these
  // (fvcell::side_ways); or null.  A block of cells that all match reads each vertex's rows once
  // for the two sides that meet there; the face signs are taken from the bits.
  const int32_t* corners = nullptr;
  const int16_t* ways = nullptr;
  float* Uk;     // 3 per side, 4 sides per cell
  float* gradU;  // 2 x 3 per cell
  float alpha_eta, alpha_mom;
  float g;     // gravity [m s-2]
  float tiny;  // floor of the limiter's denominators
  float slow_froude;  // fvrecon_arith::triangle_slow_froude
  bool bed_slope;     // the cells take the bed's slope within them (fvcell_bedslope.hpp)
  int32_t cells = 0;  // the rows of faces and adj, which fused blocks read ahead within
};

/// Which of eight cells an eight-cell pass takes (the arrays' first elements; the optional
/// tests are left out where null or false).
struct lane_pick {
  const int32_t* stat;    // a logical per cell: the cell is wet
  const int32_t* rstat;   // a logical per cell: it is reconstructed this step
  const int32_t* idx3;    // its column's first layer cell, which must be itself (null: untested)
  const int32_t* nl;      // its column's layer count, which must be 1
  const int32_t* capped;  // a logical per cell, which must be false
  const int32_t* nv;      // its side count, at least 3 (counted up to 4)
  const int32_t* faces;   // 4 per cell: every counted side faced, where `faced`
  const float* U;         // nu per cell, the depth first
  size_t nu;
  float hwet;  // no film: the depth not below it
  float hmin;  // the depth above it, where `deeper`
  bool deeper, faced;
};

/// The cells of i0 .. i0 + 7 (1-based, all real cells) that pass the tests of p and have the side
/// count (3 or 4, returned in n) that most of the passing ones have.
unsigned pick8(const lane_pick& p, int32_t i0, int32_t& n);

/// The arrays (first element of each) and constants of the second order's column pass over the
/// side beds (bed_slope_pass::column in fvcell_bedslope.cpp).
struct column8_arrays {
  const float* U;  // nu_cell per cell, the depth first
  size_t nu_cell;
  const float* Zb;
  const float* side_bed;  // 4 per cell
  const float* Fsign;     // 4 per cell
  const int32_t* faces;   // 4 per cell
  const float* UL;        // face states, nu_face per face (the depth)
  const float* UR;
  size_t nu_face;
  const float* ULp;  // primitive face states, nu_prim per face (the level)
  const float* URp;
  size_t nu_prim;
  const float* dZb;     // the faces' steps
  const float* L;       // face lengths
  const float* normal;  // 2 per face
  const float* area;
  float* Uk;  // nu_side per side, uk_column per cell
  size_t nu_side, uk_column;
  float* off;          // 4 per cell
  float* grad;         // 2 per cell
  int32_t* capped_at;  // a logical per cell
  float side_keep;     // the share of its depth a column keeps at a side
  // With fstat set, the far level of a face active at the last status (fstat) is its far depth
  // and side bed (fzb, 2 per face), as fvface_mod::face_primitives works it out, not ULp or URp.
  const int32_t* fstat = nullptr;
  const float* fzb = nullptr;
};

/// The column pass of those of the cells i0 .. i0 + 7 (1-based, depth and momentum only) whose
/// bit is set in cells; each of them is wet above the film depth (reconstructed this step), deeper
/// than the wet depth, and has n sides (3 or 4), all with a face.  Returns the cells it wrote:
/// those set in cells less the perched ones (a sheet may form there) and those whose faces step
/// with no side bed off their own, which are left for the one-cell path.
unsigned bed_columns8(const column8_arrays& a, int32_t i0, int32_t n, unsigned cells);

/// The arrays (first element of each) and constants of the second order's half step of
/// depth-averaged columns (the half step of fvcell_recon.cpp).
struct half8_arrays {
  const float* U;  // nu_u per cell
  size_t nu_u;
  const float* Uprim;  // nu_p per cell
  size_t nu_p;
  const float* gradU;       // 2 x 3 per cell
  const float* slope_grad;  // 2 per cell, or null
  float* Uk;                // 3 per side, 4 sides per cell
  float half, g;            // half the step, gravity
};

/// The half step of the cells i0 .. i0 + 7 (1-based, each its own column's only layer cell, depth
/// and momentum only) whose bit is set in cells, each with n sides (3 or 4), with their friction
/// factors sf (fvrecon_arith::half_step, friction_half_step, the slope's share, a side that the
/// predicted depth would empty keeping its values).  Returns cells.
unsigned half_step8(const half8_arrays& a, int32_t i0, int32_t n, unsigned cells, const float* sf);

/// The arrays (first element of each) and constants of the half step's bed friction under
/// Manning's law (fvsource_arith::manning_drag) with the memo the sources read.
struct friction8_arrays {
  const float* U;  // nu_u per cell
  size_t nu_u;
  const float* dZ;      // the cells' layer thicknesses
  const int32_t* idx3;  // the columns' first layer cells
  const int32_t* nl;    // their layer counts
  const float* n;       // the columns' Manning coefficients
  float* memo;          // 5 per column: depth, momenta, friction factor, friction velocity (or null)
  float hdry, h3d, kappa, sqrtg;
  bool plain = false;   // a record without layers: each column its own only layer cell (idx3, nl unread)
};

/// The friction factors sf of the columns i0 .. i0 + 7 (1-based, each its own first layer cell)
/// and their memo rows (where there is a memo), where Manning's law over the whole depth applies
/// (manning_depth_drag's own arithmetic lane by lane, so the same bits): returns the columns it
/// leaves to the one-column path (a layer thinner than the depth, the law's two corners; all where
/// a column's first layer cell is not its own number).
unsigned manning8(const friction8_arrays& a, int32_t i0, float* sf);

/// The sources' bed friction under Manning's law (fvsource_mod::bot_drag_mann) of the columns
/// i0 .. i0 + 7 (1-based), manning8's arithmetic: their friction factors into sf and velocities
/// into utau (zero for a dry column), a's memo unused.  Returns the columns it leaves to the
/// one-column path: those of manning8, and the columns of layers.
unsigned manning_drag8(const friction8_arrays& a, int32_t i0, float* sf, float* utau);

/// Whether the drag memo (rows of five as friction8_arrays' memo) of all of the columns i0 .. i0 + 7
/// (1-based, each its own first layer cell) holds the friction of their state now (fvsource_mod's
/// memo_holds, lane by lane; a's n, memo, h3d, kappa and sqrtg unused): then their friction
/// factors and velocities go into sf and utau.
bool memo_friction8(const friction8_arrays& a, const float* memo, int32_t i0, float* sf, float* utau);

/// The arrays (first element of each) and constants of the speed bound of thin water after the
/// time integration (fvcell_limit_front_speed in fvcell_speed.cpp).
struct speed8_arrays {
  const int32_t* stat;   // a logical per column: wet
  const int32_t* idx3;   // the columns' top cells
  const int32_t* nl;     // their layer counts, null without layers (a column of layers is left alone)
  const int32_t* nv;     // their side counts
  const int32_t* faces;  // nside per top cell
  const int32_t* adj;    // the cells across the sides, nside per column
  const float* Fsign;    // nside per top cell
  size_t nside;
  const int16_t* ways;  // the columns' side bits (fvcell::side_ways) for Fsign's signs, or null
  const float* Zb;      // the columns' beds
  int32_t nc2;      // the real columns' count
  float* U;         // nu per cell, the depth and momenta first
  size_t nu;
  const float* UL;  // face states of the start of the step, nu_face per face
  const float* UR;
  size_t nu_face;
  const float* cfl_dt;  // the faces' stable steps, 2 per face
  float dt;             // the step
  float hwet;           // the wet depth
  float hkeep;          // the depth above which a column keeps its momentum
  float near_dry;       // the depth above which a state carries momentum (fvcell_arith::near_dry)
  float g;
};

/// The speed bound of the columns i0 .. i0 + 7 (1-based, all real columns) that are wet, their
/// own top cell, deeper than the wet depth, and whose first side has a face: the bound of their
/// own start (fvcell_arith::front_reach less the celerity the column ends with), and for those
/// faster than that the bound of their neighbours' water, the cap on the step's length and the
/// speed cap (fvcell_limit_front_speed's arithmetic lane by lane, the same bits).  Returns the
/// other columns, which are the one-column path's.
unsigned front_speed8(const speed8_arrays& a, int32_t i0);

/// The arrays (first element of each) and constants of the flux sums of depth-averaged cells of
/// depth and momentum only (fvcell_spaceint).
struct sums8_arrays {
  int32_t* stat;         // a logical per cell: wet
  const int32_t* faces;  // 4 per cell
  const float* fsign;    // 4 per cell
  const float* fl;       // the faces' fluxes to their left and right cells, 3 per face
  const float* fr;
  float* F;  // the cells' sums, 3 per cell
  const float* area;
  const float* dz;  // the cells' depths at the start of the step
  float* rt;        // the drying measure, per cell
  float eps;        // outflow above it counts
  float dt;
  float threshold;  // a cell whose measure is below it is limited
  bool drying;      // the drying measure is taken
  int32_t wet;      // the logical true, stored for a dry cell that takes water
  // Where set, the rows of the sides of the cells this many ahead are fetched (a mesh whose
  // neighbours are scattered in the numbering), of the first ncells only.
  size_t ahead = 0;
  size_t ncells = 0;
};

/// The flux sums over the sides, divided by the area, of the cells i0 .. i0 + 7 (1-based) and
/// their drying measures (spaceint_flat's arithmetic lane by lane, the same bits): a dry cell
/// that some side brings water is wet from then on and summed, the other dry cells' sums are
/// zeros and their measures kept.  False, and nothing written, where the build has no eight-lane
/// paths.  low gets the summed cells whose measure is below the threshold, whose flags the caller
/// sets; idle_low whether some dry cell left out keeps a measure below it.
bool flux_sums8(const sums8_arrays& a, int32_t i0, unsigned& low, bool& idle_low);

/// Whether the n values from u are all finite, tested eight at a time: false where one is not, or
/// where the build has no eight-lane paths.
bool known_finite(const float* u, size_t n);

/// Whether none of the columns i0 .. i0 + 7 (1-based, each its own only cell: false otherwise)
/// that are wet (stat) has its level (up, nup per cell, the level and the velocities first) above
/// wl or its speed above vl, tested eight at a time (the run's bound checks, chkbnds): false
/// where one has, or where the build has no eight-lane paths.
bool within_limits8(const int32_t* stat, const int32_t* idx3, const float* up, size_t nup, int32_t i0, float wl,
                    float vl);

/// The column pass's tests beyond the reconstruction's lanes (bed_slope_pass::block): the depth
/// above which a column is no film, and the lanes of columns with an open side or a side bed from
/// the boundary's own vertex beds, which it leaves to the one-column path; and the columns'
/// layer counts, which must be 1 for the half step.  With gradients, every reconstructed
/// column's gradients are stored; without, only those of the columns whose half step the
/// one-column code takes (which reads them).
struct fused8_tests {
  float hmin;
  unsigned boundary;
  const int32_t* nl;  // the columns' layer counts (null: one layer cell each)
  bool gradients;
  /// Further per-cell arrays the caller's tests of a block read before the pass (each at the row
  /// of the first cell, with its bytes a cell, at most 8: a block's rows in one line), which the
  /// pass fetches ahead with its own rows: n_ahead (at most max_ahead) of them from ahead (the
  /// caller's, so that a block's tests copy no rows of them), none null.
  struct cell_rows {
    const void* p = nullptr;
    size_t bytes = 0;
  };
  static constexpr int max_ahead = 8;
  const cell_rows* ahead = nullptr;
  int n_ahead = 0;
  /// With friction (Manning's law in lanes, no memo, each column its own only layer cell), the
  /// pass works the block's friction factors out into sf itself (manning8's operations), first,
  /// so that the law's long chain of divisions and roots runs beside the reconstruction's loads.
  const friction8_arrays* friction = nullptr;
};

/// What recon_column_half8 did: the cells whose reconstruction, column pass and half step it
/// took (the half step's also where a column keeps its reconstructed values); with the friction,
/// whether it wrote the block's factors (friction) and the columns it left to the one-column law
/// (rest), whose half step it did not take.
struct fused8_done {
  unsigned recon = 0, column = 0, half = 0;
  bool friction = false;
  unsigned rest = 0;
};

/// The reconstruction (LCD, or MLG where mlg), the column pass over the side beds and the half
/// step of those of the cells i0 .. i0 + 7 whose bit is set in cells (as for reconstruct_lcd8),
/// one after the other in the same registers: the operations of reconstruct_lcd8 (or
/// reconstruct_mlg8), bed_columns8 and half_step8 (with the friction factors sf) lane by lane,
/// so the same bits.  The column pass takes the reconstructed cells that pass t, the half step
/// those of them that the column pass did not cap; the caller takes every other cell's part
/// through the one-cell paths, in the same order.
fused8_done recon_column_half8(const recon8_arrays& r, bool mlg, const column8_arrays& c, const half8_arrays& h,
                               const fused8_tests& t, int32_t i0, int32_t n, unsigned cells, float* sf);

/// LCD-reconstructs those of the cells i0 .. i0 + 7 (1-based, each its own column's only layer
/// cell) whose bit is set in cells; each of them is wet, due for reconstruction and has n sides
/// (3 or 4), all with a face.  Returns the cells it wrote: those set in cells less the perched ones (bed
/// above a neighbour's level), which are left for the one-cell path.
unsigned reconstruct_lcd8(const recon8_arrays& a, int32_t i0, int32_t n, unsigned cells);
/// The same for the MLG reconstruction.
unsigned reconstruct_mlg8(const recon8_arrays& a, int32_t i0, int32_t n, unsigned cells);

}  // namespace fvcell_mod
