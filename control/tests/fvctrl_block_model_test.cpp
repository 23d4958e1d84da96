// A whole control file of a depth-averaged river model, as a user writes it: mesh, materials,
// flow and water-level boundaries, a tracer and a NetCDF output, read to the end.
#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::CtrlFile;

const std::string reach_model =
    "! Depth-averaged model of a river reach\n"
    "Hardware == CPU\n"
    "Units == metric\n"
    "Time Format == hours\n"
    "Start Time == 0\n"
    "End Time == 24\n"
    "Timestep Limits == 0.5, 30\n"
    "CFL == 0.9\n"
    "Geometry 2D == mesh\\reach.2dm   ! a Windows path\n"
    "Momentum Mixing Model == Smagorinsky\n"
    "Global Horizontal Eddy Viscosity == 0.5\n"
    "Scalar Mixing Model == constant\n"
    "Bottom Drag Model == Manning\n"
    "NTracer == 1\n"
    "\n"
    "Material == 1\n"
    "  Bottom Roughness == 0.03\n"
    "End Material\n"
    "Material == 2, 3\n"
    "  Bottom Roughness == 0.05\n"
    "  Horizontal Scalar Diffusivity == 1.0\n"
    "End Material\n"
    "\n"
    "BC == Q, 1, bc\\inflow.csv\n"
    "  BC Header == time, Q\n"
    "  Sub-Type == 4\n"
    "End BC\n"
    "BC == WL, 2, bc\\tide.csv\n"
    "  BC Header == time, WL\n"
    "  BC Update DT == 300\n"
    "End BC\n"
    "\n"
    "Tracer == 1\n"
    "  Decay Rate == 0.5\n"
    "End Tracer\n"
    "\n"
    "Output == netcdf\n"
    "  Output Parameters == h, v, d, zb, trace_1\n"
    "  Output Interval == 1800\n"
    "End Output\n";

TEST_F(CtrlFile, ARiverModelIsReadToTheEnd) {
  // The mesh that Geometry 2D names is written before the read: three nodes and one triangle. The
  // model spells its path with a backslash, this line with a forward slash.
  write("mesh/reach.2dm", "MESH2D\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nE3T 1 1 2 3 1\n");
  // A failed read ends the test here, so the checks below do not index records that were never
  // filled.
  ASSERT_TRUE(read(reach_model, "reach.fvc")) << fverror_mod::errstack() << "\n" << log;
  EXPECT_TRUE(logged("Successfully processed input control files.")) << log;

  // The backslash has become a slash, and the trailing "! a Windows path" is cut off together with
  // the blanks before it.
  EXPECT_EQ(c.geometry_2d, "mesh/reach.2dm");
  ASSERT_EQ(c.boundary.size(), 2);
  EXPECT_EQ(c.boundary(1).type, "Q");
  EXPECT_EQ(c.boundary(1).file, "bc/inflow.csv");
  // Records count from 1, the lists inside them from 0, so bc_header[1] is the second item of
  // "time, Q".
  EXPECT_EQ(c.boundary(1).bc_header[1], "Q");
  EXPECT_EQ(c.boundary(1).sub_type, 4);
  EXPECT_EQ(c.boundary(2).type, "WL");
  EXPECT_EQ(c.boundary(2).id, "2");
  EXPECT_FLOAT_EQ(c.boundary(2).bc_update_dt, 300.0f);
  // A block makes one record however many ids it names: "Material == 2, 3" is record 2, with 3 as
  // its second id.
  ASSERT_EQ(c.material.size(), 2);
  EXPECT_EQ(c.material(2).id[1], 3);
  EXPECT_FLOAT_EQ(c.material(2).horizontal_scalar_diffusivity[0], 1.0f);
  // The rate is entered per day and held per second: 0.5 / 86400 is about 5.79e-6.
  EXPECT_FLOAT_EQ(c.trace.Kd(1), 0.5f / 86400.0f);
  ASSERT_EQ(c.output.size(), 1);
  // The block names no file, so the name comes from the control file: reach.fvc gives reach.nc.
  EXPECT_EQ(c.output(1).file, "reach.nc");
  EXPECT_EQ(c.output(1).nparam, 5);
  EXPECT_EQ(c.output(1).output_parameters[4], "TRACE_1");
}

}  // namespace
