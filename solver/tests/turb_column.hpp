// The turbulence plug-in's shared column record sized as a plug-in's constructor sizes it, and
// freed again, for tests that call the external turbulence host with the delivered plug-in.
#pragma once

#include <cstdlib>

#include "plugins/include/ravlenfv_external_plugin.h"

namespace turbtest {

/// Layers 1..nmax and faces 0..nmax of the shared column.
inline void size_column(int nmax) {
  auto& t = ravlenfv_external_turb::turb;
  ravlenfv_allocate_real64_1d(&t.dz, 1, nmax);
  for (auto* a : {&t.bvf2, &t.spf2, &t.tke, &t.eps, &t.L, &t.num, &t.nuh, &t.nus})
    ravlenfv_allocate_real64_1d(a, 0, nmax);
}

inline void free_column() {
  auto& t = ravlenfv_external_turb::turb;
  for (auto* a : {&t.dz, &t.bvf2, &t.spf2, &t.tke, &t.eps, &t.L, &t.num, &t.nuh, &t.nus}) {
    std::free(a->base);
    a->base = nullptr;
  }
}

}  // namespace turbtest
