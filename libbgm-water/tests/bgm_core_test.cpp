// The variable registry and the model list's name scanning.
#include <gtest/gtest.h>

#include <cmath>

#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace {

using namespace bgm_core;

// Bare model carrying only a name and a prefix, enough for the registry to tell who registers or
// requests a variable.
struct named_model : bgm_model_data_t {
  named_model(const char* name, const char* prefix) {
    bgm_model_name = name;
    bgm_model_prefix = prefix;
  }
};

class Registry : public ::testing::Test {
 protected:
  // Each test starts from an empty registry, which is why tests may count entries and use indices
  // from 1. The host is declared to have no cell velocity.
  void SetUp() override {
    const bool no_vel = false;
    bgm_init_core(".", &no_vel);
  }
  // The registry keeps pointers to the current model and its prefix. Both live in the fixture, so
  // they are cleared before the fixture goes away.
  void TearDown() override {
    bgm_set_prefix(nullptr);
    bgm_set_current_model(nullptr);
  }
  // Registrations of a model inside its definition context.
  template <typename F>
  void as(named_model& m, F&& f) {
    // Model and prefix are set together around f and cleared afterwards, so that a definition is
    // named and a request recorded under m, and nothing later is credited to it by accident.
    bgm_set_current_model(&m);
    bgm_set_prefix(&m.bgm_model_prefix);
    f();
    bgm_set_prefix(nullptr);
    bgm_set_current_model(nullptr);
  }
  // The index must be a registered one: a failed lookup is reported but does not stop the test
  // before the pointer is used.
  bgm_variable_t& var(int32_t i) {
    bgm_variable_t* v = nullptr;
    EXPECT_TRUE(bgm_get_var(i, v));
    return *v;
  }
  // Prefixes are stored blank-padded to four characters; the blank does not appear in variable
  // names, where an underscore joins prefix and name.
  named_model oxy{"bgm_oxygen", "OXY "}, car{"bgm_carbon", "CAR "};
};

TEST_F(Registry, PrefixesRegisteredNamesAndSharesEntriesWithRequestsByFullName) {
  int32_t i_oxy = 0, i_link = 0, i_bare = 0;
  as(oxy, [&] { i_oxy = bgm_define_variable("oxy", "mmol O2/m3", "oxygen", {300.0, 0.0}); });
  as(car, [&] {
    i_link = bgm_locate_variable("OXY_oxy");
    // A request takes the name as it stands and adds no prefix. "oxy" therefore does not match
    // "OXY_oxy" and creates a separate placeholder, which stays not found until some model defines
    // it.
    i_bare = bgm_locate_variable("oxy");
  });
  EXPECT_EQ(var(i_oxy).name, "OXY_oxy");
  EXPECT_EQ(i_link, i_oxy);
  EXPECT_EQ(var(i_oxy).req, (std::vector<std::string>{"OXY ", "CAR "}));
  EXPECT_NE(i_bare, i_oxy);
  EXPECT_EQ(var(i_bare).name, "oxy");
  EXPECT_FALSE(var(i_bare).found);
  // The value list is read in order, initial value first; a limit that is not given stays NaN.
  EXPECT_EQ(var(i_oxy).initial, 300.0);
  EXPECT_TRUE(std::isnan(var(i_oxy).maximum));
  EXPECT_EQ(bgm_find_variable("bgm_oxygen_OXY_oxy"), i_oxy);
}

TEST_F(Registry, GrowsByTenKeepingEntriesAndRequesters) {
  as(oxy, [&] {
    for (int i = 1; i <= 10; ++i) bgm_define_variable("v" + std::to_string(i), "", "", {double(i)});
  });
  EXPECT_EQ(a_vars, 10);
  // A second requester is added before the table grows, so the check at the end shows that the
  // requester lists survive the move along with the values.
  as(car, [&] { bgm_locate_variable("OXY_v3"); });
  // The eleventh entry no longer fits the capacity of 10 and forces the growth to 20.
  as(oxy, [&] { bgm_define_variable("v11", "", ""); });
  EXPECT_EQ(a_vars, 20);
  EXPECT_EQ(n_bgm_vars, 11);
  EXPECT_EQ(var(3).initial, 3.0);
  EXPECT_EQ(var(3).req.size(), 2u);
}

TEST_F(Registry, RequestsOfTheWrongKindAnswerZeroButRecordTheRequester) {
  int32_t sheet = 0, vol = 0;
  as(oxy, [&] {
    sheet = bgm_define_sheet_variable("s", "", "");
    vol = bgm_define_variable("v", "", "");
  });
  as(car, [&] {
    // The name exists but as a sheet variable, so the volume request gets 0; the requester is
    // noted all the same, as the checks on req.back() show.
    EXPECT_EQ(bgm_locate_variable("OXY_s"), 0);
    EXPECT_EQ(bgm_locate_sheet_variable("OXY_v"), 0);
    EXPECT_EQ(bgm_locate_sheet_variable("OXY_s"), sheet);
    EXPECT_EQ(bgm_locate_variable(""), 0);
    // A host variable declared absent answers -1, distinct from the 0 of a wrong kind, and leaves
    // no entry behind.
    EXPECT_EQ(bgm_locate_global("cell_vel"), -1);
  });
  EXPECT_EQ(var(sheet).req.back(), "CAR ");
  EXPECT_EQ(var(vol).req.back(), "CAR ");
  EXPECT_TRUE(var(sheet).bot);
  EXPECT_FALSE(var(sheet).top);
  EXPECT_EQ(bgm_find_variable("cell_vel"), 0);
  const bool vel = true;
  bgm_init_core(".", &vel);
  EXPECT_GT(bgm_locate_global("cell_vel"), 0);
  bgm_init_core(".");
  EXPECT_TRUE(host_has_cell_vel);
}

TEST_F(Registry, StatusCountsLeaveEnvironmentOutAndCountPlaceholdersAsState) {
  as(oxy, [&] {
    bgm_define_variable("oxy", "", "");
    bgm_define_diag_variable("sat", "", "");
    const bool surf = true;
    // Defining the same sheet diagnostic twice returns the same index, so it counts once below.
    EXPECT_EQ(bgm_define_sheet_diag_variable("atm", "", "", &surf), bgm_define_sheet_diag_variable("atm", "", ""));
    bgm_locate_global("temperature");
    bgm_locate_sheet_global("wind_speed");
    bgm_locate_variable("NIT_amm");  // never registered
    bgm_define_sheet_variable("bed", "", "");
  });
  int32_t v = 0, sv = 0, d = 0, sd = 0;
  // Seven entries: oxy, sat, atm, temperature, wind_speed, NIT_amm and bed. The two host variables
  // are in no class, and the unregistered NIT_amm joins oxy to make two volume states.
  EXPECT_EQ(bgm_core_status(v, sv, d, sd), 7);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(sv, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(sd, 1);
  bgm_variable_t* none = nullptr;
  // Valid indices run from 1 to 7 here; 0 and 8 are refused and the pointer is left as it was.
  EXPECT_FALSE(bgm_get_var(0, none));
  EXPECT_FALSE(bgm_get_var(8, none));
  EXPECT_EQ(none, nullptr);
  bgm_set_const_var(99);
  EXPECT_FALSE(bgm_is_const_var(99));
}

TEST(ModelDefinitionString, SeparatesTheNameFromTheZoneOptions) {
  struct row {
    const char* def;
    const char* name;
    int32_t flags;
  };
  // Option za sets bit 2 and nz sets bit 1, in either order, so both give 3. Only the first two
  // letters after the colon count: "nzx" still sets 1, while "zones" matches neither.
  for (const row& r : {row{"bgm_sedflux", "bgm_sedflux", 0}, row{"bgm_sedflux:za", "bgm_sedflux", 2},
                       row{"bgm_sedflux:za:nz", "bgm_sedflux", 3}, row{"bgm_sedflux:nz:za", "bgm_sedflux", 3},
                       row{"bgm_sedflux:zones", "bgm_sedflux", 0}, row{"bgm_sedflux:nzx", "bgm_sedflux", 1},
                       row{"bgm_sedflux:", "bgm_sedflux", 0}, row{" bgm_oxygen", " bgm_oxygen", 0}}) {
    // Starting at -1 shows that flags is written even when no option is present.
    int32_t flags = -1;
    EXPECT_EQ(bgm_common::scan_name(r.def, flags), r.name) << r.def;
    EXPECT_EQ(flags, r.flags) << r.def;
  }
}

}  // namespace
