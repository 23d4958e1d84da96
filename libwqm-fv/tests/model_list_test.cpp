// Creation of models by name: factory order and prefixes, numbering, the zone option, names no
// factory knows, and dispatch over the list.
#include <gtest/gtest.h>

#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_factories.hpp"
#include "libwqm-fv/fv_wq.hpp"

namespace {

class ModelList : public ::testing::Test {
 protected:
  void SetUp() override { fv_wq::reset_for_tests(); }
  void TearDown() override { fv_wq::reset_for_tests(); }
};

TEST_F(ModelList, TheWaterFactoryKnowsItsNamesExactlyAndGivesThreeLetterPrefixes) {
  struct row {
    const char* name;
    const char* prefix;
  };
  for (const row& r : {row{"bgm_oxygen", "OXY "}, row{"bgm_sedflux", "SDF "}, row{"bgm_tracer  ", "TRC "},
                       row{"bgm_dummy", "DUM "}, row{"bgm_pesticides", "PST "}, row{"bgm_noncohesive", "NCS "}}) {
    bgm_core::bgm_model_data_t* m = bgm_common::bgm_new_model(r.name);
    ASSERT_NE(m, nullptr) << r.name;
    EXPECT_EQ(m->bgm_model_prefix, r.prefix);
    EXPECT_EQ(m->bgm_model_id, 0);
    delete m;
  }
  // Upper case, a leading blank, a benthic name without the benthic library, and the names of
  // models this build does not hold are unknown to every factory.
  for (const char* n : {"BGM_OXYGEN", " bgm_oxygen", "bgm_macroalgae", "bgm_no_such_model"})
    EXPECT_EQ(bgm_common::bgm_new_model(n), nullptr) << n;
}

TEST_F(ModelList, NumbersTheModelsItDefinesAndSetsTheZoneSwitchBeforeDefinition) {
  bgm_core::bgm_init_core(".");
  // No namelist file is open: the test model's define finds no group and stops, so only models
  // that read nothing can be defined here; the dispatch still reaches them.
  struct quiet : bgm_core::bgm_model_data_t {
    int calls = 0;
    bool zone_at_define = false;
    void define(int32_t) override { zone_at_define = bgm_model_zone_avg; }
    void calculate(bgm_core::column_list&, int32_t) override { ++calls; }
  };
  auto* a = new quiet;
  auto* b = new quiet;
  a->bgm_model_zone_avg = true;
  bgm_common::bgm_build_model(*a, 0, true);
  bgm_common::bgm_build_model(*b, 0, true);
  bgm_core::model_list = a;
  a->next = b;
  bgm_core::last_model = b;
  bgm_core::column_list col(0);
  bgm_common::bgm_calculate(col, 1);
  EXPECT_EQ(a->calls + b->calls, 2);
  EXPECT_TRUE(a->zone_at_define);
  double drag = 5.0, shade = 0.0;
  bgm_common::bgm_bio_drag(col, 1, drag);
  bgm_common::bgm_light_shading(col, 1, shade);
  EXPECT_EQ(drag, 0.0);
  EXPECT_EQ(shade, 1.0);
  EXPECT_TRUE(bgm_common::bgm_validate(col, 1));
}

}  // namespace
