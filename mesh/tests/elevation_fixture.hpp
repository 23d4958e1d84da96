// Elevation inputs run through the mesh construction on one small mesh: 4 by 2 squares of side 10,
// cells 1..4 along y 0..10 and 5..8 along y 10..20, node ids 1..5 at y 0, 6..10 at y 10 and
// 11..15 at y 20; every level starts at 0.  The log and the warnings of the run are kept.
#pragma once

#include <string>
#include <vector>

#include "mesh/tests/mesh_fixture.hpp"

namespace meshtest {

class ElevationRun : public MeshTest {
 protected:
  bool run(const std::vector<fvgeo_mod::zfile_input>& entries, double snap_tolerance = 0.001) {
    fvgeo_mod::mesh_settings s;
    s.zfile = entries;
    s.snap_tolerance = snap_tolerance;
    const rect r(4, 2, 10.0, 0.0, 0.0, true);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = build(m, make_2dm(r.nodes, r.elems), s);
    log = ::testing::internal::GetCapturedStdout();
    warnings = ::testing::internal::GetCapturedStderr();
    return ok;
  }
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
  double zb(int32_t c) const { return m.cell.ctrd(3, c); }
  fvgeo_type::fvmesh m;
  std::string log, warnings;
};

}  // namespace meshtest
