// TRACER blocks on real control files: body lines applied to every listed tracer, the header's
// number checks (against the tracer lists as they were sized, too) and the line errors.
#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

TEST_F(BlockFile, TracerBlocksSetTheListedTracers) {
  ASSERT_TRUE(read(times + "NTracer == 3\n"
                           "Tracer == 1, 3\n"
                           "  Settling Velocity == 0.001\n"
                           "  Decay Rate == 1.0\n"
                           "  Water Age == 1\n"
                           "End Tracer\n"
                           "Tracer == 0, 2\n"  // 0 is no tracer
                           "  Evapo-Concentrate == 0\n"
                           "End Tracer\n"
                           "Tracer == 3\n"
                           "  Evapo-Concentrate == 1\n"  // after WATER AGE: both on
                           "End Tracer\n"))
      << log;
  fvctrl_type::fvctrl w = expected({.ntracer = 3});
  w.trace.ws(1) = w.trace.ws(3) = 0.001f;
  w.trace.Kd(1) = w.trace.Kd(3) = 1.0f / 86400.0f;
  w.trace.water_age(1) = w.trace.water_age(3) = fv::ftrue;
  w.trace.evapo_concentrate(1) = fv::ffalse;
  w.trace.evapo_concentrate(2) = fv::ffalse;
  EXPECT_EQ(dump_of(c, "trace%"), dump_of(w, "trace%"));
  for (const char* line :
       {"TRACER == 1,3", "  SETTLING VELOCITY ==    0.1000000E-02    0.000000   0.1000000E-02",
        "  DECAYRATE ==     1.000000    0.000000    1.000000", "  WATER AGE == .TRUE.", "END TRACER",
        "TRACER == 0,2", "  EVAPO-CONCENTRATE == .FALSE."}) {
    EXPECT_TRUE(logged(line)) << line << "\n" << log;
  }
}

TEST_F(BlockFile, TracerNumbersMustHaveAPlaceInTheTracerLists) {
  std::string many = "Tracer == 1";
  for (int i = 2; i <= 101; ++i) many += ",1";
  expect_reports({
      // The block does not open, so its lines are read as lines of the main file.
      {"NTracer == 3\nTracer == 4\n Decay Rate == 1\nEnd Tracer\n",
       {at("Unexpected tracer id on line", 4), at("Unrecognised flag encountered on line", 5),
        at("Unrecognised flag encountered on line", 6)}},
      // Before the NTRACER line there are no tracers yet.
      {"Tracer == 2\nEnd Tracer\nNTracer == 3\n",
       {at("Unexpected tracer id on line", 3), at("Unrecognised flag encountered on line", 4)}},
      // The lists are sized by the last NTRACER value: a larger value in force at the header
      // gives no place to tracer 4.
      {"NTracer == 5\nTracer == 4\nEnd Tracer\nNTracer == 2\n",
       {at("Unexpected tracer id on line", 4), at("Unrecognised flag encountered on line", 5)}},
      {"NTracer == 1\nTracer == one\nEnd Tracer\n",
       {at("Error reading tracer id on line", 4), at("Unrecognised flag encountered on line", 5)}},
      {"NTracer == 1\n" + many + "\nEnd Tracer\n", {at("Maximum number of tracer ids is 100 on line", 4)}},
      {"NTracer == 1\nTracer == 1\n Settling Velocity == fast\nEnd Tracer\n",
       {at("Error reading scalar settling velocity on line", 5)}},
      {"NTracer == 1\nTracer == 1\n Decay Rate == x\nEnd Tracer\n",
       {at("Error reading scalar decay rate constant on line", 5)}},
      {"NTracer == 1\nTracer == 1\n Evapo-Concentrate == 2\nEnd Tracer\n",
       {at("Error reading evapo-concentrate flag on line", 5)}},
      {"NTracer == 1\nTracer == 1\n Water Age == x\nEnd Tracer\n",
       {at("Error reading water age flag on line", 5)}},
      {"NTracer == 1\nTracer == 1\n Bogus == 1\nEnd Tracer\n",
       {"Unrecognised tracer flag encountered on line 5 or missing \"END TRACER\" block command"}},
      {"NTracer == 1\nTracer == 1\nTracer == 1\nEnd Tracer\n",
       {at("Expecting End Tracer flag on line", 5), at("Unrecognised flag encountered on line", 6)}},
  });
  // A hundred numbers are read.
  SetUp();
  std::string hundred = "Tracer == 1";
  for (int i = 2; i <= 100; ++i) hundred += ",1";
  ASSERT_TRUE(read(times + "NTracer == 1\n" + hundred + "\n Settling Velocity == 2\nEnd Tracer\n")) << log;
  EXPECT_FLOAT_EQ(c.trace.ws(1), 2.0f);
}

}  // namespace
