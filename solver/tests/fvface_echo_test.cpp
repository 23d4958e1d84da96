// Face part of the geometry echo (CSV lines, NetCDF variables as ncdump shows them) and the face
// block of the debug dump.
#include <netcdf.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/fortran_io.hpp"
#include "foundation/fvfile_mod.hpp"
#include "solver/tests/fvface_fixture.hpp"

namespace {

using facetest::FaceTest;

// Collects what the command prints to standard output. The pointer's deleter is pclose, so the
// pipe closes on either return. A failed popen gives an empty string, and so does a command the
// shell can't find, because its message goes to standard error.
std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

TEST_F(FaceTest, CsvEchoWritesOneFixedWidthLinePerFace) {
  build_all(facetest::mixed_2dm());
  int32_t u = 0;
  fvfile_mod::fvopen(u, "echo.csv", {.status = "REPLACE", .form = "FORMATTED"});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvface_mod::fvface_echo(face, u, "ASCII");
  fvfile_mod::fvclose(u);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  std::istringstream in(testutil::read_file(dir.file("echo.csv")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "ECHO FACE GEOMETRY");
  std::getline(in, line);
  EXPECT_EQ(line, "id,ctrd_x,ctrd_y,n_x,n_y,length,cfl_dx,vert_A,vert_B,cell_L,cell_R,autoweir_stat,autoweir_z");
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // One id of 12 characters, six reals of 16, five integers of 13 and a last real of 16 make 12
    // + 96 + 65 + 16 = 189 characters.
    ASSERT_EQ(line.size(), 12 + 6 * 16 + 5 * 13 + 16) << line;
    EXPECT_EQ(line.substr(0, 12), fortran_io::edit_i(n, 12));
    EXPECT_EQ(line.substr(line.size() - 15), std::string(12, ' ') + "NaN");  // no weirs
  }
  EXPECT_EQ(n, face.NF2);

  // The format name is matched by case: this lower-case form is refused, while the upper-case one
  // is accepted in the next test.
  fvface_mod::fvface_echo(face, u, "netcdf");
  EXPECT_EQ(fverror_mod::errstack(), "fvface_echo:unexpected format request");
}

TEST_F(FaceTest, NetcdfEchoAddsTheFaceDimensionsAndVariables) {
  build_all(facetest::mixed_2dm());
  const std::string path = dir.file("run_geo.nc");
  int nc = 0, d = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
  // The digit in each name is also its length, so N3 has length 3. The echo itself has to add NF2
  // and NF3.
  for (const char* name : {"N1", "N2", "N3", "N4"}) nc_def_dim(nc, name, std::string(name)[1] - '0', &d);
  nc_enddef(nc);
  fvface_mod::fvface_echo(face, nc, "NETCDF");
  // Closing writes the file out, which must happen before ncdump opens it.
  nc_close(nc);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string cdl = run("ncdump " + path);
  if (cdl.empty()) GTEST_SKIP() << "ncdump not available";
  // The quad and three triangles have 4 + 3 * 3 = 13 sides; three are shared by two cells, which
  // leaves 10 faces.
  EXPECT_NE(cdl.find("NF2 = 10 ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("double face_NL(NF2) ;"), std::string::npos) << cdl;
  // ncdump lists the slowest-varying dimension first, so an array indexed (2, face) here appears
  // as (NF2, N2).
  EXPECT_NE(cdl.find("double face_ctrd(NF2, N2) ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("int face_cells(NF3, N2) ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("face_NL = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("autoweir_stat = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ;"), std::string::npos) << cdl;
  EXPECT_NE(cdl.find("autoweir_z = NaNf"), std::string::npos) << cdl;
}

TEST_F(FaceTest, DebugDumpWritesTwelveRecordsWithNaNForAbsentArrays) {
  build_all(facetest::mixed_2dm());
  int32_t u = 0;
  fvfile_mod::fvopen(u, "dump.bin", {.status = "REPLACE", .form = "UNFORMATTED"});
  fvface_mod::fvface_wrt_debug(face, u);
  fvfile_mod::fvclose(u);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string bytes = testutil::read_file(dir.file("dump.bin"));
  const size_t nf = face.NF3, nu = face.NU;
  const size_t sizes[] = {8, 4 * nu * nf, 4 * nu * nf, 4 * nu * nf, 4 * nu * nf, 4 * nf,
                          8 * nf, 4 * nf, 12 * nf, 8 * nu * nf, 8 * nu * nf, 4 * nf};
  size_t pos = 0, expect = 0;
  std::vector<size_t> start;
  // Each record has a 4-byte length before and after its data. The first, of 8 bytes, has its data
  // at 4 and the next record begins at 16.
  for (size_t s : sizes) {
    int32_t len = 0;
    std::memcpy(&len, bytes.data() + pos, 4);
    EXPECT_EQ(static_cast<size_t>(len), s);
    start.push_back(pos + 4);
    pos += 8 + static_cast<size_t>(len);
    expect += 8 + s;
  }
  float v = 0.0f;
  // An absent array still fills a record of its full size, so later records keep their places.
  std::memcpy(&v, bytes.data() + start[7], 4);  // Dv: absent in an inviscid run
  EXPECT_TRUE(std::isnan(v));
  int32_t st = 0;
  std::memcpy(&st, bytes.data() + start[5], 4);  // stat: all bits set for true
  EXPECT_EQ(st, -1);
  // An equal total shows that nothing follows the twelfth record.
  EXPECT_EQ(bytes.size(), expect);
}

}  // namespace
