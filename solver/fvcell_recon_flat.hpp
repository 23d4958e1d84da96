// The LCD and MLG reconstructions on flat arrays for depth-averaged records with depth and momentum only.
#pragma once

#include <cstdint>

#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {

/// The reconstruction's work on blocks of eight cells (i0 = 8 b + 1, the ghosts' blocks last),
/// for a pass over the columns that does more with each block.
struct recon_blocks {
  int32_t nc2, cells;  // the real cells; with the ghosts
  bool mlg;
  const lane_pick* pick;        // the eight-cell path's lanes, null without AVX2
  const recon8_arrays* arrays;  // its arrays
  void (*one)(const void* ctx, int32_t i);  // the one-cell path of cell i
  const void* ctx;
  /// Reconstructs the cells i0 .. i1 but those set in done (bit i - i0), eight at a time where
  /// they allow.
  void block(int32_t i0, int32_t i1, unsigned done) const;
};

/// A pass that takes the reconstruction's blocks (every thread).
class recon_pass {
 public:
  virtual ~recon_pass() = default;
  virtual void run(const recon_blocks& blocks) const = 0;
};

/// Runs the LCD reconstruction of a depth-averaged record of three conserved variables (through
/// pass, where given) and returns true; returns false, doing nothing, for any other record.
bool reconstruct_lcd_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                          const recon_pass* pass = nullptr);
/// The same for the MLG reconstruction.
bool reconstruct_mlg_flat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node,
                          const recon_pass* pass = nullptr);

}  // namespace fvcell_mod
