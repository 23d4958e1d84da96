// Layer thicknesses from the column depth and the vertical mesh, and the layer-face elevations.
#include <algorithm>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

void update_dz_sigma(std::span<float> dz, float h, std::span<const float> sig, int32_t n) {
  for (int32_t k = 0; k < n; ++k) dz[k] = h * sig[k];
}

void update_dz_zcoord(std::span<float> dz, float h, float zb, std::span<const float> z,
                      std::span<const float> dzm, int32_t n, int32_t nsig) {
  if (n < 1) return;
  if (nsig >= n) {
    // The whole column follows the free surface.
    for (int32_t k = 0; k < n; ++k) dz[k] = h / static_cast<float>(n);
    return;
  }
  // The nsig surface layers share the water above the first fixed face below them; the layers
  // between keep their mesh thickness; the bottom layer is cut by the bed.
  if (nsig > 0) {
    const float top = (h - (z[nsig] - zb)) / static_cast<float>(nsig);
    for (int32_t k = 0; k < nsig; ++k) dz[k] = top;
  }
  for (int32_t k = nsig; k < n - 1; ++k) dz[k] = dzm[k];
  dz[n - 1] = z[n - 1] - zb;
}

void fvcell_update_dz(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh,
                      std::optional<std::array<int32_t, 2>> columns, bool host_only) {
  if (cell.dZ.allocated()) {
    const int32_t nu = cell.NU;
    const float* u = cell.U.data();
    float* dz = cell.dZ.data();
    if (cell.layered) {
      const int32_t c = columns ? (*columns)[0] : 1;
      const int32_t d = columns ? (*columns)[1] : cell.NC2;
      const int32_t* idx3 = cell.idx3.data();
      const int32_t* nl = cell.NL.data();
      const float* zb = cell.Zb.data();
      const int32_t typ = fvglobal_mod::vert_mesh_typ;
      const int32_t nsig = cell.nsig;
      const std::span<const float> mz(mesh.layer.z.data(), static_cast<size_t>(mesh.layer.z.size()));
      const std::span<const float> mdz(mesh.layer.dz.data(), static_cast<size_t>(mesh.layer.dz.size()));
      // A column never has more layers than the table; guard the reads all the same.
      const int32_t nmax = static_cast<int32_t>(
          typ == 0 ? mdz.size() : std::min(mdz.size(), mz.empty() ? size_t{0} : mz.size() - 1));
      const int32_t kernel = typ == 0 ? 101 : typ == 1 ? 102 : 0;
      if (kernel != 0 && ravlen_fvc::fvckernelactive(kernel) && !host_only) {
        // The library works on the layer cells of the columns' range.
        const int32_t first = d >= c ? idx3[c - 1] : 1, last = d >= c ? idx3[d - 1] + nl[d - 1] - 1 : 0;
#pragma omp single nowait
        {
          if (first <= last && typ == 0) {
            fvcCellUpdatedZSigma(dz, cell.idx2.data(), idx3, u, mdz.data(), &first, &last, &nu);
          } else if (first <= last) {
            fvcCellUpdatedZCoord(dz, nl, cell.idx2.data(), idx3, u, zb, mz.data(), mdz.data(), &nsig, &first,
                                 &last, &nu);
          }
        }
      } else {
#pragma omp for schedule(static) nowait
        for (int32_t i = c; i <= d; ++i) {
          const int32_t j = idx3[i - 1], n = std::min(nl[i - 1], nmax);
          if (n < 1) continue;
          const float h = u[static_cast<size_t>(j - 1) * nu];
          const std::span<float> col(dz + (j - 1), static_cast<size_t>(n));
          if (typ == 0) {
            update_dz_sigma(col, h, mdz, n);
          } else if (typ == 1) {
            update_dz_zcoord(col, h, zb[i - 1], mz, mdz, n, nsig);
          }
        }
      }
    } else {
      // Without layers the thickness is the depth.
      const int32_t c = columns ? (*columns)[0] : 1;
      const int32_t d = columns ? (*columns)[1] : cell.NC2;
      if (ravlen_fvc::fvckernelactive(5) && !host_only) {
        const int32_t one = 1;
#pragma omp single nowait
        fvcVectorCopyStride(dz, u, &c, &d, &one, &one, &one, &one, &nu);
      } else {
#pragma omp for schedule(static) nowait
        for (int32_t i = c; i <= d; ++i) dz[i - 1] = u[static_cast<size_t>(i - 1) * nu];
      }
    }
  }
#pragma omp barrier
}

void fvcell_layer_face_elev(std::span<float> faces, const fvcell_type::fvcell& cell) {
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    const int32_t j = cell.idx3(i);
    const size_t p = static_cast<size_t>(j + i - 1) - 1;
    faces[p] = cell.Uprim(1, j);
    for (int32_t k = 1; k <= cell.NL(i); ++k) faces[p + k] = faces[p + k - 1] - cell.dZ(j + k - 1);
  }
}

}  // namespace fvcell_mod
