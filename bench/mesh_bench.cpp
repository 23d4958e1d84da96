// Mesh construction at the sizes users bring: 10^6 cells with UTM coordinates.
//
//   mesh_bench                     all cases
//   mesh_bench --benchmark_filter=Read2dm
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace {

// A 1000 by 500 grid of squares split into 10^6 triangles, near (500000, 7000000), with one
// nodestring along its southern edge.
std::string generated_2dm() {
  // The path is kept for the life of the process, so the file is written on the first call and
  // later calls only return its name.
  static std::string path;
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() / "ravlen_mesh_bench.2dm").string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  const int nx = 1000, ny = 500;
  const double h = 10.0, x0 = 500000.0, y0 = 7000000.0;
  std::fprintf(f, "MESH2D\n");
  int id = 0;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // Nodes are numbered from 1 along each row of nx + 1. The first square has a = 1, b = 2, c =
      // 1003, d = 1002, and its two triangles share the diagonal from a to c, both running
      // anticlockwise.
      const int a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 2, d = a + nx + 1;
      std::fprintf(f, "E3T %d %d %d %d 1\n", ++id, a, b, c);
      std::fprintf(f, "E3T %d %d %d %d 1\n", ++id, a, c, d);
    }
  }
  // The node number uses the same formula as the elements above, and the two must stay in step.
  // The bed falls eastwards from -5 to -6.
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      std::fprintf(f, "ND %d %.3f %.3f %.3f\n", j * (nx + 1) + i + 1, x0 + i * h, y0 + j * h, -5.0 - 0.001 * i);
  std::fprintf(f, "NS");
  for (int i = 1; i <= nx; ++i) std::fprintf(f, " %d", i);
  // In the 2dm format a negative node number closes the nodestring, here node 1001 at the
  // south-east corner.
  std::fprintf(f, " -%d south\n", nx + 1);
  std::fclose(f);
  return path;
}

void Read2dmAndConstruct(benchmark::State& state) {
  // Called before the timed loop, so writing the file does not count towards the result.
  const std::string file = generated_2dm();
  fvglobal_mod::spherical = false;
  fvgeo_mod::mesh_settings s;
  s.geometry2d = file;
  for (auto _ : state) {
    // Clears any error left by an earlier iteration or benchmark, so the check below reports this
    // pass alone.
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh read, work;
    fvgeo_mod::fvmesh_construct(read, s);
    fvgeo_mod::fvmesh_sub_domain(work, read, 0);
    if (fverror_mod::errstat) state.SkipWithError(fverror_mod::errstr().c_str());
    benchmark::DoNotOptimize(work.NF2);
    state.counters["cells"] = read.NC2;
    state.counters["faces"] = read.NF2;
    state.counters["ghosts"] = work.NG2;
  }
}
// The count is fixed at two because one pass is long; otherwise the library would choose the
// number of iterations itself.
BENCHMARK(Read2dmAndConstruct)->Unit(benchmark::kSecond)->Iterations(2);

void FixedGridConstruct(benchmark::State& state) {
  fvgeo_mod::mesh_settings s;
  s.fixed_grid = true;
  s.grid_origin = {500000.0, 7000000.0};
  s.grid_rotation = 30.0;
  s.cell_size = {10.0, 10.0};
  // 10000 m at 10 m a cell gives 1000 by 1000, the same 10^6 cells as the file case, but without
  // reading a file or making a sub-domain.
  s.grid_size = {10000.0, 10000.0};
  for (auto _ : state) {
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    fvgeo_mod::fvmesh_construct(m, s);
    if (fverror_mod::errstat) state.SkipWithError(fverror_mod::errstr().c_str());
    state.counters["cells"] = m.NC2;
  }
}
BENCHMARK(FixedGridConstruct)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
