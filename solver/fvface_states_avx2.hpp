// The face states of a depth-averaged face set eight faces at a time, from the AVX2 build of one
// file (solver/fvface_states_avx2.cpp): the copies of fvface_setu's (the states, layer thicknesses
// and primitive states) and of fvface_setuk_stat and bed_face_steps::face (the second-order
// states, status and side beds) for faces between cells.  The caller asks
// fvflux_mod::fvflux_avx2_usable() first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fvface_mod {

/// The arrays (first element of each) of the face pass, depth and momentum only.
struct states8_arrays {
  const int32_t* cell;  // 2 per face: the side cells, 0 for none
  const int32_t* edge;  // 2 per face: the side of each cell (1 to 4)
  const float* Uk;      // the cells' side values, 3 per side, 4 sides per cell
  int32_t uk_rows;      // rows of three in Uk
  const float* UL;      // the faces' states, 3 per face (the depths [m])
  const float* UR;
  const int32_t* bcstat;  // a logical per face
  int32_t* stat;          // with ahead, the status is its bit 1 (setu8_arrays)
  float* ULk;  // 3 per face
  float* URk;
  float hdry;  // the dry depth [m]
  bool ahead = false;  // the first-order pass left the status in bit 1 of stat
  // With off set, the faces' side beds and steps (bed_face_steps::face) too.
  const float* off = nullptr;  // the cells' side beds less their beds, 4 per cell [m]
  const float* dZb = nullptr;  // a face's own step [m]
  float* bedk = nullptr;       // 2 per face [m]
  float* dZbk = nullptr;       // [m]
  int32_t nc2 = 0;             // real cells (ghosts beyond)
  // the side rows of the faces four blocks ahead fetched (a mesh whose neighbours are scattered
  // in the numbering)
  bool fetch = false;
};

/// Faces k0 .. k0 + 8 nb - 1 (0-based) in blocks of eight.  left[b] receives the faces of block b
/// (bit k - k0 - 8 b) left to the one-face code: a wall side, a ghost's side where the side beds
/// are set, or a side whose row is Uk's last.  Their side beds are kept as they were, their other
/// results are to be set; the other faces' states, status and side beds are set.  With spill, the first value of face k0 + 8 nb's states may be overwritten
/// (the caller sets it after).  With ahead and turned set, turned[b] receives the faces of block b
/// that turn idle (active at the last status, bit 0 of stat, and not now), whose primitive states
/// the caller keeps.
void face_states8(const states8_arrays& a, size_t k0, int32_t nb, bool spill, unsigned char* left,
                  unsigned char* turned = nullptr);

/// The arrays (first element of each) of the first-order states' pass, depth and momentum only,
/// each face its own column.
struct setu8_arrays {
  const int32_t* cell;  // 2 per face: the side cells, 0 for none
  const float* U;       // the cells' states, 3 per cell
  int32_t u_rows;       // rows of three in U
  const float* cdz;     // the cells' layer thicknesses, or null: no face thicknesses to set
  float* fdz;           // 2 per face
  float* UL;            // 3 per face
  float* UR;
  int32_t* stat;        // a logical per face: the faces whose primitive states are set
  const float* zb;      // 2 per face: the side beds [m]
  float* ULp;           // 3 per face; null: no primitive states stored
  float* URp;
  float hprim;  // the depth below which a primitive state has no speed [m]
  // With bcstat set, each face's new status (either depth above hdry, or open) goes into bit 1
  // of stat, its bit 0 (the status read until then) kept.
  const int32_t* bcstat = nullptr;
  bool status_now = false;  // with bcstat: the status itself (ltrue or lfalse, bit 1 too)
  float hdry = 0.0f;
  // With cfl_dx set, *shortest lowered by the predictor's Courant bound of the faces set here
  // (fvface_mod::courant_face: the normals n, 2 per face, the gravity g, eps and waves).
  const float* cfl_dx = nullptr;
  const float* n = nullptr;
  float g = 0.0f, eps = 0.0f;
  bool waves = true;
  float* shortest = nullptr;
};

/// Faces k0 .. k0 + 8 nb - 1 (0-based) in blocks of eight, as face_states8 takes them: left[b]
/// receives the faces of block b left to the one-face code (a wall side, or a side whose cell is
/// U's last row), which is to set all their results after; the faces' states and thicknesses
/// are set, and their primitive states where they are active (and with bcstat their status
/// ahead, also of the faces left, which the one-face code sets again; with cfl_dx the Courant
/// bound of the faces not left).  Nothing beyond the blocks' own faces is written.
void face_setu8(const setu8_arrays& a, size_t k0, int32_t nb, unsigned char* left);

}  // namespace fvface_mod
