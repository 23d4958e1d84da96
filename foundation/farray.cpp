#include "foundation/farray.hpp"

namespace fv::detail {

void prefault_pages(char* p, size_t len) {
  const int64_t pages = static_cast<int64_t>((len + huge_page - 1) / huge_page);
#pragma omp parallel for schedule(dynamic, 1) if (pages > 1)
  for (int64_t k = 0; k < pages; ++k) p[static_cast<size_t>(k) * huge_page] = 0;
}

}  // namespace fv::detail
