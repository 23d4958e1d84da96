// Per-cell boundary conditions: dispatch by type code.  See the header for the threading.
#include "solver/fvcell_bc.hpp"

#include "solver/fvcellbc_mod.hpp"

namespace fvcell_mod {

namespace {

bool has_list(const cellbc_item& b) { return b.cells != nullptr && b.x2 != nullptr && b.x2->allocated(); }
bool has_columns(const cellbc_item& b) { return has_list(b) && b.first != nullptr; }

}  // namespace

void fvcell_cellbc(fvcell_type::fvcell& cell, std::span<const cellbc_item> bcs, float dt, const library_sync* sync) {
  // Without conditions nothing is written: nothing for the team to meet for.
  if (bcs.empty()) return;
  for (const cellbc_item& b : bcs) {
#pragma omp barrier
    switch (b.code) {
      case 101:  // Q: subtypes 2 and 4 enter as sources in the nodestring's cells
        if ((b.subtype == 2 || b.subtype == 4) && has_list(b))
          fvcellbc_mod::nodestring_source_bc(cell, *b.cells, *b.x2);
        break;
      case 202:  // QG
        if (b.x1 != nullptr && b.x1->allocated()) {
          if (sync != nullptr) {
#pragma omp master
            sync->before();
#pragma omp barrier
          }
          fvcellbc_mod::global_source_bc(cell, b.subtype, std::span<const float>(b.x1->data(), b.x1->size()),
                                         b.layer);
          if (sync != nullptr) {
#pragma omp barrier
#pragma omp master
            sync->after();
          }
        }
        break;
      case 301:
      case 351:
      case 701:
      case 551:
        if (has_columns(b)) fvcellbc_mod::profile_source_bc(cell, b.subtype, *b.cells, *b.first, *b.x2);
        break;
      case 302:
      case 352:
      case 702:
      case 552:
        if (has_columns(b)) fvcellbc_mod::profile_scalar_source_bc(cell, *b.cells, *b.first, *b.x2);
        break;
      case 303:
      case 353:
      case 703:
        if (has_list(b)) fvcellbc_mod::bed_mass_source_bc(cell, *b.cells, *b.x2);
        break;
      case 304:
      case 354:
      case 704:
        if (has_columns(b)) fvcellbc_mod::profile_force_bc(cell, *b.cells, *b.first, *b.x2);
        break;
      case 305:
      case 355:
      case 705:
        if (has_columns(b)) fvcellbc_mod::profile_tke_source_bc(cell, *b.cells, *b.first, *b.x2, dt);
        break;
      case 601:
        if (has_list(b)) fvcellbc_mod::profile_concentration_bc(cell, *b.cells, *b.x2);
        break;
      default:  // open boundaries act through their ghost cells; the gridded kinds have their own terms
        break;
    }
  }
#pragma omp barrier
}

}  // namespace fvcell_mod
