// Structure flux and structure check CSVs from hand-made structure records: the side a flux is
// taken from, the flow-weighted concentrations of both sides and the culvert columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"
#include "structures/fvstruct_type.hpp"

namespace {

using fvstruct_type::fvstruct;

class StructureCsv : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // Depth, momentum and salinity.
    fvglobal_mod::nu = 4, fvglobal_mod::jsal = 4, fvglobal_mod::incl_sal = {true, false};
    make_cell();
    structs.allocate(3);
    structs(1) = side_structure("WEIR1", fvstruct_type::LOC_NODESTRING, fvstruct_type::FF_WEIR, 2.0f);
    structs(2) = {};  // a zone structure: not listed
    structs(2).loc_type = fvstruct_type::LOC_DESTRAT;
    structs(3) = side_structure("PIPE", fvstruct_type::LOC_LINKEDNODESTRINGS, fvstruct_type::FF_CULVERT, -1.0f);
    structs(3).culvert.emplace();
    structs(3).culvert->regime = "B2";
    structs(3).flux->A.wlm = 1.5f;
    structs(3).flux->B.wlm = 1.25f;
  }
  /// A structure on nodestring parts of two faces each: side A loses (1 + j, salt 10 + j) through
  /// face j, side B (-2 j, salt -20 j); face lengths 2 and 3.
  static fvstruct side_structure(const std::string& name, int32_t loc, int32_t func, float Q) {
    fvstruct s;
    s.name = name;
    s.loc_type = loc;
    s.nns = 2;
    s.ns.allocate(2);
    for (int32_t part = 1; part <= 2; ++part) {
      s.ns(part).nfaces = 2;
      s.ns(part).seglen.allocate(2);
      s.ns(part).seglen(1) = 2.0f;
      s.ns(part).seglen(2) = 3.0f;
    }
    s.flux.emplace();
    s.flux->func = func;
    s.flux->Q = Q;
    s.flux->FA.allocate(4, 2);
    s.flux->FB.allocate(4, 2);
    s.flux->FA.fill(0.0f);
    s.flux->FB.fill(0.0f);
    for (int32_t j = 1; j <= 2; ++j) {
      s.flux->FA(1, j) = 1.0f + static_cast<float>(j);
      s.flux->FA(4, j) = 10.0f + static_cast<float>(j);
      s.flux->FB(1, j) = -2.0f * static_cast<float>(j);
      s.flux->FB(4, j) = -20.0f * static_cast<float>(j);
    }
    return s;
  }
  std::vector<std::string> written(int32_t type, const std::string& file) {
    set_blocks({block(type, {}, file)});
    const std::vector<int32_t> locations = {1, 4, 3};
    testing::internal::CaptureStdout();
    fvout_mod::fvout_construct(outputs, ctrl, mesh, face, cell, node, wq, locations);
    fvout_mod::fvout_openout(outputs, mesh);
    auto st = state();
    st.structs = &structs;
    fvout_mod::fvout_wrtout(outputs, st);
    fvout_mod::fvout_destruct(outputs);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fverror_mod::errstat) << err();
    return outtest::read_lines(dir.file(file));
  }
  fv::farray<fvstruct> structs;
};

std::string e(float v) { return fortran_io::edit_e(v, 15, 7); }

TEST_F(StructureCsv, TheFluxOfAStructureIsTakenFromTheSideItsFlowLeaves) {
  const auto lines = written(fvout_type::STRUCTFLUX, "run_STRUCTFLUX.csv");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TIME,WEIR1_FLOW [m^3 s^-1],WEIR1_SALT_FLUX [psu m^3 s^-1],PIPE_FLOW [m^3 s^-1],"
                      "PIPE_SALT_FLUX [psu m^3 s^-1]");
  // The weir flows A to B: minus side B's losses; the pipe flows back: side A's.
  EXPECT_EQ(lines[1], "       0.000000," + e(6.0f) + "," + e(60.0f) + "," + e(5.0f) + "," + e(23.0f));
}

TEST_F(StructureCsv, TheCheckHasBothSidesAndTheCulvertLevelsAndRegime) {
  const auto lines = written(fvout_type::STRUCTCHECK, "run_STRUCTCHECK.csv");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TIME,WEIR1_FLOW A [m^3 s^-1],WEIR1_FLOW B [m^3 s^-1],WEIR1_SAL A [psu],WEIR1_SAL B [psu],"
                      "PIPE_FLOW A [m^3 s^-1],PIPE_FLOW B [m^3 s^-1],PIPE_SAL A [psu],PIPE_SAL B [psu],"
                      "PIPE_LEVEL A [M],PIPE_LEVEL B [M],PIPE_REGIME [-]");
  // The face entries are totals over their faces (m3/s): A 2 + 3 = 5, salt 11 + 12 = 23; B 2 + 4
  // = 6, salt 20 + 40 = 60; concentrations are salt over flow.  Side B's flow of the weir is the
  // flow its structure flux output reports (6), whatever the lengths of the faces (2 and 3 m).
  const std::string sides = e(5.0f) + "," + e(6.0f) + "," + e(23.0f / 5.0f) + "," + e(60.0f / 6.0f);
  EXPECT_EQ(lines[1], "       0.000000," + sides + "," + sides + "," + e(1.5f) + "," + e(1.25f) + ",B2");
  // a culvert that has not flowed yet: its blank regime keeps its two characters
  structs(3).culvert->regime = "";
  const auto blank = written(fvout_type::STRUCTCHECK, "run_STRUCTCHECK.csv");
  ASSERT_EQ(blank.size(), 2u);
  EXPECT_EQ(blank[1].substr(blank[1].size() - 3), ",  ") << blank[1];
}

}  // namespace
