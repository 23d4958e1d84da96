// The scheduling of the per-step structure update: due times, the catch-up after a long step,
// and which structures take part in the external sub-loop.
#include <gtest/gtest.h>

#include "atmosphere/fvatmos_type.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_mod.hpp"

namespace {

using fvstruct_type::fvstruct;

class StructUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::disable_hydros = false;
    fvglobal_mod::t = 0.0;
  }
  void TearDown() override {
    fvglobal_mod::t = 0.0;
    fverror_mod::reset_for_tests();
  }
  void update_at(double t, bool external = false) {
    fvglobal_mod::t = t;
    cell.is_ext = external;
    fvstruct_mod::fvstruct_update(list, cell, face, atmos);
  }
  fvstruct_mod::struct_array list;
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvatmos_type::fvatmos atmos;
};

TEST_F(StructUpdate, AStructureIsDueAtItsStartTimeThenEveryIntervalAndCatchesUpAfterALongStep) {
  list.allocate(1);
  list(1).loc_type = fvstruct_type::LOC_NODESTRING;
  list(1).dt = 3600.0;
  list(1).flux = fvstruct_type::fvstruct_flux{};
  list(1).flux->fraction_open = 0.3f;
  update_at(0.0);
  EXPECT_TRUE(list(1).stat);
  EXPECT_EQ(list(1).flux->fraction_open, 1.0f);  // the controls start again from fully open
  EXPECT_EQ(list(1).t_next, 3600.0);
  update_at(600.0);
  EXPECT_FALSE(list(1).stat);
  // Within the 4-byte 1e-5 s of the due time the structure is due.
  update_at(3600.0 - 5.0e-6);
  EXPECT_TRUE(list(1).stat);
  EXPECT_EQ(list(1).t_next, 7200.0);
  // A step far past the next time: the next time catches up to the model time.
  update_at(20000.0);
  EXPECT_TRUE(list(1).stat);
  EXPECT_EQ(list(1).t_next, 20000.0);
}

TEST_F(StructUpdate, OnlyFlowStructuresThatAskForItTakePartInTheExternalSubLoop) {
  const int32_t codes[] = {fvstruct_type::LOC_NODESTRING, fvstruct_type::LOC_NODESTRING,
                           fvstruct_type::LOC_LINKEDZONES, fvstruct_type::LOC_NONE};
  const int32_t ext[] = {1, -1, 1, -1};
  list.allocate(4);
  for (int k = 1; k <= 4; ++k) {
    list(k).loc_type = codes[k - 1];
    list(k).ext_update = ext[k - 1];
  }
  update_at(0.0, true);
  EXPECT_TRUE(list(1).stat);   // EXTERNAL LOOP UPDATE == 1
  EXPECT_FALSE(list(2).stat);  // not given: off
  EXPECT_FALSE(list(3).stat);  // linked zones: never
  EXPECT_TRUE(list(4).stat);   // a zone without flux: always
}

TEST_F(StructUpdate, AnEmptyListOrDisabledHydrodynamicsUpdateNothing) {
  fvstruct_mod::fvstruct_update(list, cell, face, atmos);
  EXPECT_FALSE(fverror_mod::errstat.load());
  list.allocate(1);
  fvglobal_mod::disable_hydros = true;
  update_at(0.0);
  EXPECT_FALSE(list(1).stat);
  fvglobal_mod::disable_hydros = false;
}

}  // namespace
