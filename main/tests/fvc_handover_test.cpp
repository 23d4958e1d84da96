// The hand-over of a run to the compute library: the structure and atmosphere registrations, the
// atmosphere's pull list before its update, the structure-update subset, the packed transfers of a
// field subset, the finalisation, the check of the kernels a run needs, and end to end a GPUCPU
// run against the CPU run.
//
// The library's transfer and registration calls are wrapped here (the test program's own
// definitions win over the shared library's); the wrappers record what they are given and then
// call the library, or, for the pull of a packed buffer, stand in for the device copy.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_fvc_kernels.hpp"
#include "main/fvdomain_fvc_objects.hpp"
#include "main/fvdomain_fvc_subsets.hpp"
#include "main/fvdomain_mod.hpp"
#include "main/tests/e2e_fixture.hpp"
#include "structures/fvstruct_mod.hpp"

namespace {

struct registration {
  std::string name;
  const void* host;
  uint64_t bytes;
  char kind;
};

struct recorder {
  bool on = false;
  std::vector<registration> regs;
  int pulls = 0, flags = 0;
  std::vector<float> pushed;        // the packed buffer as the device would receive it
  std::vector<float> device_image;  // what the device copy holds when a buffer is pulled
} rec;

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void record(char kind, const char* name, const void* host, const uint64_t* bytes) {
  if (rec.on) rec.regs.push_back({name, host, *bytes, kind});
}

}  // namespace

extern "C" {

void fvcRegisterFieldI(const char* name, int32_t* host, const uint64_t* bytes, int32_t* status) {
  record('I', name, host, bytes);
  real<void (*)(const char*, int32_t*, const uint64_t*, int32_t*)>("fvcRegisterFieldI")(name, host, bytes, status);
}
void fvcRegisterFieldR(const char* name, float* host, const uint64_t* bytes, int32_t* status) {
  record('R', name, host, bytes);
  real<void (*)(const char*, float*, const uint64_t*, int32_t*)>("fvcRegisterFieldR")(name, host, bytes, status);
}

void fvcRegisterFieldL(const char* name, int32_t* host, const uint64_t* bytes, int32_t* status) {
  record('L', name, host, bytes);
  real<void (*)(const char*, int32_t*, const uint64_t*, int32_t*)>("fvcRegisterFieldL")(name, host, bytes, status);
}
void fvcRegisterFieldD(const char* name, double* host, const uint64_t* bytes, int32_t* status) {
  record('D', name, host, bytes);
  real<void (*)(const char*, double*, const uint64_t*, int32_t*)>("fvcRegisterFieldD")(name, host, bytes, status);
}

void fvcPullFieldR(float* host) {
  if (!rec.on) return real<void (*)(float*)>("fvcPullFieldR")(host);
  ++rec.pulls;
  std::memcpy(host, rec.device_image.data(), rec.device_image.size() * sizeof(float));
}

void fvcFlagFieldHostModifiedR(float* host) {
  if (!rec.on) return real<void (*)(float*)>("fvcFlagFieldHostModifiedR")(host);
  ++rec.flags;
  rec.pushed.assign(host, host + rec.device_image.size());
}

}  // extern "C"

namespace {

using fvdomain_type::fvfieldsubset;
using fvdomain_type::fvfieldsubset_member;

template <typename T>
fv::farray<T> arr(std::initializer_list<T> v) {
  fv::farray<T> a(static_cast<int64_t>(v.size()));
  int64_t i = 1;
  for (T x : v) a(i++) = x;
  return a;
}

/// Two layered columns and a flat one (cells 1-2 have 2 layers, cell 3 one), three faces of
/// which face 2 has two layers, and three structures: two on the same nodestring (faces 1 and 2
/// beside cells 1 and 2), one on a zone (cell 3).
struct structure_fixture {
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvstruct_mod::struct_array structs;

  explicit structure_fixture(bool waves) {
    cell.layered = true;
    cell.NC2 = 3;
    cell.NC3 = 5;
    cell.NU = 3;
    cell.NL = arr<int32_t>({2, 2, 1});
    cell.idx3 = arr<int32_t>({1, 3, 5});
    cell.dZ.allocate(5);
    cell.U.allocate(3, 5);
    cell.Uprim.allocate(3, 5);
    if (waves) cell.wave.allocate(12, 3);
    face.is3d = true;
    face.NF2 = 3;
    face.NF3 = 4;
    face.NU = 3;
    face.NL = arr<int32_t>({1, 2, 1});
    face.idx3 = arr<int32_t>({1, 2, 4});
    face.FL.allocate(3, 4);
    face.FR.allocate(3, 4);
    face.Zb.allocate(2, 3);
    face.dZb.allocate(4);
    structs.allocate(3);
    for (int i = 1; i <= 2; ++i) {
      fvstruct_type::fvstruct& s = structs(i);
      s.ns.allocate(1);
      s.ns(1).nfaces = 2;
      s.ns(1).faces = arr<int32_t>({1, 2});
      s.ns(1).NL = arr<int32_t>({2, 2});
      s.ns(1).fsign = arr<float>({1.0f, -1.0f});
      s.ns(1).cell = arr<int32_t>({1, 2});
      s.flux.emplace();
      s.flux->FA.allocate(3, 2);
      s.flux->FB.allocate(3, 2);
    }
    structs(3).zn.allocate(1);
    structs(3).zn(1).cells = arr<int32_t>({3});
  }
};

std::vector<int32_t> values(const fv::farray<int32_t>& a) { return {a.begin(), a.end()}; }

TEST(StructureHandOver, SharedNodestringsAreListedTwiceAndLayersExpandInStructureOrder) {
  structure_fixture f(false);
  fvfieldsubset s;
  fvstruct_mod::construct_fvfs_struct_update(f.structs, f.cell, f.face, s);
  EXPECT_EQ(values(s.cell_idx2), (std::vector<int32_t>{1, 2, 1, 2, 3}));
  EXPECT_EQ(values(s.cell_idx3), (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4, 5}));
  EXPECT_EQ(values(s.face_idx2), (std::vector<int32_t>{1, 2, 1, 2}));
  EXPECT_EQ(values(s.face_idx3), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
  ASSERT_EQ(s.inputs.size(), 7u);
  EXPECT_TRUE(s.outputs.empty());
  const fvfieldsubset_member& dz = s.inputs[0];
  EXPECT_EQ(dz.fieldR, &f.cell.dZ);
  EXPECT_EQ(dz.idx, &s.cell_idx3);
  EXPECT_EQ(s.inputs[1].fieldRNU, &f.cell.U);
  EXPECT_EQ(s.inputs[2].fieldRNU, &f.cell.Uprim);
  EXPECT_EQ(s.inputs[3].fieldRNU, &f.face.FL);
  EXPECT_EQ(s.inputs[5].fieldRNU, &f.face.Zb);
  EXPECT_EQ(s.inputs[5].idx, &s.face_idx2);
  EXPECT_EQ(s.inputs[6].fieldR, &f.face.dZb);
  // dZ 9, U 27, Uprim 27, FL 18, FR 18, Zb 2 x 4, dZb 6
  EXPECT_EQ(s.dataR.size(), 9 + 27 + 27 + 18 + 18 + 8 + 6);
}

TEST(StructureHandOver, FlatSetsListThemselvesAndWaveValuesAddAMember) {
  structure_fixture f(true);
  f.cell.layered = false;
  f.face.is3d = false;
  fvfieldsubset s;
  fvstruct_mod::construct_fvfs_struct_update(f.structs, f.cell, f.face, s);
  EXPECT_EQ(values(s.cell_idx3), values(s.cell_idx2));
  EXPECT_EQ(values(s.face_idx3), values(s.face_idx2));
  ASSERT_EQ(s.inputs.size(), 8u);
  EXPECT_EQ(s.inputs[3].fieldRNU, &f.cell.wave);
  EXPECT_EQ(s.inputs[3].idx, &s.cell_idx2);
  EXPECT_EQ(s.inputs[4].fieldRNU, &f.face.FL);
}

TEST(StructureHandOver, OnlyZoneStructuresGiveNoFaceListsAndCellMembersFirst) {
  structure_fixture f(false);
  f.structs(1) = fvstruct_type::fvstruct{};
  f.structs(2) = fvstruct_type::fvstruct{};
  fvfieldsubset s;
  fvstruct_mod::construct_fvfs_struct_update(f.structs, f.cell, f.face, s);
  EXPECT_FALSE(s.face_idx2.allocated());
  EXPECT_FALSE(s.face_idx3.allocated());
  EXPECT_EQ(values(s.cell_idx3), (std::vector<int32_t>{5}));
  ASSERT_EQ(s.inputs.size(), 7u);
  EXPECT_EQ(s.inputs[0].fieldR, &f.cell.dZ);
  for (size_t k = 3; k < 7; ++k) EXPECT_EQ(s.inputs[k].idx, nullptr) << k;
  EXPECT_EQ(s.dataR.size(), 1 + 3 + 3);

  fvstruct_mod::struct_array none;
  fvfieldsubset empty;
  fvstruct_mod::construct_fvfs_struct_update(none, f.cell, f.face, empty);
  EXPECT_FALSE(empty.cell_idx2.allocated());
  EXPECT_FALSE(empty.dataR.allocated());
}

TEST(StructureHandOver, RegistersEachPartsFacesLayersSignsAndEachFluxPartsFinalFluxes) {
  structure_fixture f(false);
  rec = recorder{};
  rec.on = true;
  int32_t status = 0;
  fvstruct_mod::fvstruct_fvcregisterobject(f.structs, status);
  rec.on = false;
  ASSERT_EQ(rec.regs.size(), 10u);
  const struct {
    const char* name;
    const void* host;
    uint64_t bytes;
    char kind;
  } expect[] = {
      {"struct(i)%ns(j)%faces", f.structs(1).ns(1).faces.data(), 8, 'I'},
      {"struct(i)%ns(j)%NL", f.structs(1).ns(1).NL.data(), 8, 'I'},
      {"struct(i)%ns(j)%fsign", f.structs(1).ns(1).fsign.data(), 8, 'R'},
      {"struct(i)%flux%FA", f.structs(1).flux->FA.data(), 24, 'R'},
      {"struct(i)%flux%FB", f.structs(1).flux->FB.data(), 24, 'R'},
  };
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(rec.regs[k].name, expect[k].name);
    EXPECT_EQ(rec.regs[k].host, expect[k].host) << expect[k].name;
    EXPECT_EQ(rec.regs[k].bytes, expect[k].bytes) << expect[k].name;
    EXPECT_EQ(rec.regs[k].kind, expect[k].kind) << expect[k].name;
  }
  EXPECT_EQ(rec.regs[5].host, f.structs(2).ns(1).faces.data());
  EXPECT_EQ(status, 0);
}

/// The names, kinds and sizes recorded while f runs.
template <typename F>
std::vector<std::string> registered(F f) {
  rec = recorder{};
  rec.on = true;
  f();
  rec.on = false;
  std::vector<std::string> v;
  for (const registration& r : rec.regs) v.push_back(r.name + " " + r.kind + std::to_string(r.bytes));
  return v;
}

TEST(ObjectHandOver, FaceSetsRegisterTheirArraysInTheLibrarysOrderUnderTheirOwnPrefix) {
  fvface_type::fvface f;
  f.NL.allocate(2);
  f.cell.allocate(2, 3);
  f.Lsmag.allocate(3);
  f.UL.allocate(4, 3);
  f.FiL_star.allocate(3, 3);
  f.stat.allocate(3);
  f.gradU.allocate(2, 4, 3);
  f.bcstat.allocate(2);
  f.autoweir.emplace();
  f.autoweir->zb.allocate(2, 2);
  int32_t status = 0;
  EXPECT_EQ(registered([&] { fvdomain_fvc_objects::register_face(f, status); }),
            (std::vector<std::string>{"face%NL I8", "face%cell I24", "face%Lsmag R12", "face%UL R48", "face%stat L12",
                                      "face%gradU R96", "face%bcstat L8", "face%autoweir%zb R16"}));
  f.ext = true;
  EXPECT_EQ(registered([&] { fvdomain_fvc_objects::register_face(f, status); }),
            (std::vector<std::string>{"ext%face%NL I8", "ext%face%cell I24", "ext%face%UL R48",
                                      "ext%face%FiL_star R36", "ext%face%stat L12", "ext%face%bcstat L8",
                                      "ext%face%gradU R96", "ext%face%autoweir%zb R16"}));
}

TEST(ObjectHandOver, CellSetsRegisterTheirPartsAndTheExternalCopyOnlyItsShortList) {
  fvcell_type::fvcell c;
  c.NL.allocate(4);
  c.ctrd.allocate(2, 4);
  c.U.allocate(3, 6);
  c.stat.allocate(4);
  c.utau_b.allocate(4);
  c.sigma.allocate(6);
  c.zface.Nu.allocate_bounds({fv::bounds{2, 3}, fv::bounds{1, 10}});
  c.sed.Mb.allocate(2, 4);
  int32_t status = 0;
  EXPECT_EQ(registered([&] { fvdomain_fvc_objects::register_cell(c, status); }),
            (std::vector<std::string>{"cell%NL I16", "cell%ctrd D64", "cell%U R72", "cell%stat L16", "cell%sigma R24",
                                      "cell%utau_b R16", "cell%zface%Nu R80", "cell%sed%Mb R32"}));
  EXPECT_EQ(rec.regs[6].host, c.zface.Nu.data());
  c.is_ext = true;
  EXPECT_EQ(registered([&] { fvdomain_fvc_objects::register_cell(c, status); }),
            (std::vector<std::string>{"ext%cell%NL I16", "ext%cell%U R72", "ext%cell%stat L16", "ext%cell%utau_b R16"}));
}

TEST(ObjectHandOver, TheAtmosphereRegistersThePartsItHoldsWholeAndAsksForTheCellFieldsWhenDueOnTheGpu) {
  fvatmos_type::fvatmos a;
  a.mslp.allocate(4);
  a.S.allocate(3, 6);
  a.utau_s.allocate(4);
  int32_t status = 0;
  EXPECT_EQ(registered([&] { fvatmos_mod::fvatmos_fvcregisterobject(a, status); }),
            (std::vector<std::string>{"atmos%mslp R16", "atmos%S R72", "atmos%utau_s R16"}));
  EXPECT_EQ(rec.regs[1].host, a.S.data());
  a.precip.allocate(2, 4);  // with precipitation or ice
  EXPECT_EQ(registered([&] { fvatmos_mod::fvatmos_fvcregisterobject(a, status); }),
            (std::vector<std::string>{"atmos%mslp R16", "atmos%precip R32", "atmos%S R72", "atmos%utau_s R16"}));
  EXPECT_EQ(rec.regs[1].host, a.precip.data());
  fvatmos_type::fvatmos none;
  EXPECT_EQ(registered([&] { fvatmos_mod::fvatmos_fvcregisterobject(none, status); }).size(), 0u);

  // Before an update on the GPU target the cells' U, Uprim and dZ come back from the device; not on
  // the CPU targets, and not while the update is not yet due (within 1e-5 s it is).
  fvcell_type::fvcell c;
  c.U.allocate(3, 6);
  c.Uprim.allocate(3, 6);
  c.dZ.allocate(6);
  const int32_t target = fvglobal_mod::hardware_target;
  const double t = fvglobal_mod::t;
  fvglobal_mod::t = 3600.0;
  struct row {
    int32_t target;
    double t_next;
    bool pulls;
  };
  for (const row& r : {row{1, 3600.0, true}, row{1, 3600.0 + 5e-6, true}, row{1, 3601.0, false},
                       row{0, 3600.0, false}, row{2, 3600.0, false}}) {
    SCOPED_TRACE(std::to_string(r.target) + " " + std::to_string(r.t_next));
    fvglobal_mod::hardware_target = r.target;
    a.t_next = r.t_next;
    float sentinel = 0.0f;
    std::vector<float*> list(5, &sentinel);
    fvatmos_mod::fvatmos_pullfieldlist(a, c, fv::farray<fvbc_type::fvbc>{}, list);
    EXPECT_EQ(list[0], r.pulls ? c.U.data() : &sentinel);
    EXPECT_EQ(list[1], r.pulls ? c.Uprim.data() : &sentinel);
    EXPECT_EQ(list[2], r.pulls ? c.dZ.data() : &sentinel);
    EXPECT_EQ(list[3], &sentinel);
  }
  fvglobal_mod::hardware_target = target;
  fvglobal_mod::t = t;
}

TEST(SubsetHandOver, BoundaryCellPartsKeepRoomForTheDeepestColumnAndTheCellTermsCopyTheirLists) {
  structure_fixture f(false);
  f.cell.NL_max = 2;
  f.cell.stat.allocate(3);
  f.cell.S.allocate(3, 5);
  fvbc_mod::bc_array bc(1);
  bc(1).ns.allocate(1);
  bc(1).ns(1).cells = arr<int32_t>({1, 0});
  bc(1).cell.emplace();
  bc(1).cell->cells = arr<int32_t>({3, 0});
  fvfieldsubset bcu, cbc;
  fvdomain_fvc_subsets::build_bc_update(bc, f.cell, bcu);
  EXPECT_EQ(values(bcu.cell_idx2), (std::vector<int32_t>{1, 0, 3, 0}));
  EXPECT_EQ(values(bcu.cell_idx3), (std::vector<int32_t>{1, 2, 5, 0, 0, 0}));
  ASSERT_EQ(bcu.inputs.size(), 3u);
  EXPECT_TRUE(bcu.outputs.empty());
  EXPECT_EQ(bcu.dataR.size(), 6 + 3 * 6 + 3 * 6);
  fvdomain_fvc_subsets::build_cellbc(f.cell, bcu, cbc);
  EXPECT_EQ(values(cbc.cell_idx3), values(bcu.cell_idx3));
  EXPECT_NE(cbc.cell_idx3.data(), bcu.cell_idx3.data());
  ASSERT_EQ(cbc.inputs.size(), 5u);
  ASSERT_EQ(cbc.outputs.size(), 3u);
  EXPECT_EQ(cbc.outputs[0].fieldL, &f.cell.stat);
  EXPECT_EQ(cbc.outputs[0].idx, &cbc.cell_idx2);
  // inputs: stat 4 + dZ 6 + U, Uprim, S 3 x 18
  EXPECT_EQ(cbc.dataR.size(), 4 + 6 + 54);

  fvfieldsubset src;
  fvdomain_fvc_subsets::build_struct_source(f.cell, f.structs, src);
  EXPECT_EQ(values(src.cell_idx2), (std::vector<int32_t>{3}));
  EXPECT_EQ(values(src.cell_idx3), (std::vector<int32_t>{5}));
  EXPECT_EQ(src.dataR.size(), 1 + 3 + 3);
}

TEST(SubsetHandOver, StructureFaceFlowsMoveStatesAndFluxesInAndFluxesOut) {
  structure_fixture f(false);
  f.face.dZ.allocate(2, 4);
  f.face.UL.allocate(3, 4);
  f.face.UR.allocate(3, 4);
  f.face.FiL.allocate(3, 4);
  f.face.FiR.allocate(3, 4);
  f.face.dP.allocate(4);
  fvfieldsubset su, sf;
  fvstruct_mod::construct_fvfs_struct_update(f.structs, f.cell, f.face, su);
  fvdomain_fvc_subsets::build_structflux(f.face, su, sf);
  EXPECT_EQ(values(sf.face_idx3), values(su.face_idx3));
  EXPECT_FALSE(sf.cell_idx2.allocated());
  ASSERT_EQ(sf.inputs.size(), 7u);
  ASSERT_EQ(sf.outputs.size(), 5u);
  EXPECT_EQ(sf.inputs[0].fieldRNU, &f.face.dZ);
  EXPECT_EQ(sf.outputs[4].fieldR, &f.face.dP);
  // six layer faces: in 2 + 6 x 3 values each, out 4 x 3 + 1
  EXPECT_EQ(sf.dataR.size(), 6 * 20);
  fvfieldsubset none;
  fvdomain_fvc_subsets::build_structflux(f.face, fvfieldsubset{}, none);
  EXPECT_FALSE(none.dataR.allocated());
}

// Packed transfers ---------------------------------------------------------------------------------

/// A subset over five cells with one logical, one real and one two-row member whose rows are
/// numbered from 2 (as the viscous fluxes' are); index 0 and -3 entries stand for cells the
/// subset does not reach.
struct transfer_fixture {
  fv::farray<fv::flogical> wet = arr<fv::flogical>({0, 0, 0, 0, 0});
  fv::farray<float> depth = arr<float>({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  fv::farray<float, 2> uv;
  fvfieldsubset s;

  transfer_fixture() {
    uv.allocate_bounds({fv::bounds{2, 3}, fv::bounds{1, 5}});
    for (int c = 1; c <= 5; ++c) {
      uv(2, c) = 10.0f * c;
      uv(3, c) = 10.0f * c + 1.0f;
    }
    s.cell_idx2 = arr<int32_t>({4, 0, 2});
    s.cell_idx3 = arr<int32_t>({5, -3});
    fvfieldsubset_member l, r, m;
    l.idx = &s.cell_idx2;
    l.fieldL = &wet;
    r.idx = &s.cell_idx2;
    r.fieldR = &depth;
    m.idx = &s.cell_idx3;
    m.fieldRNU = &uv;
    s.inputs = {l, r, m};
    s.outputs = {l, r, m};
    s.dataR.allocate(3 + 3 + 4);
    s.dataR.fill(-7.0f);
  }
};

/// The library's CPU option with the driver on the GPU target: the packs and unpacks run on the
/// host copies and the buffer copy is the recorder's.
class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::start_cpu_library());
    saved_ = fvglobal_mod::hardware_target;
    fvglobal_mod::hardware_target = 1;
    rec = recorder{};
    rec.on = true;
  }
  void TearDown() override {
    rec.on = false;
    fvglobal_mod::hardware_target = saved_;
    fvcFinalise();
    fvcClearMessages();
  }
  int32_t saved_ = 0;
};

TEST_F(Transfers, APullScattersTheDeviceValuesOnlyToTheListedIndices) {
  transfer_fixture f;
  //               wet(4) -  wet(2)  depth(4) -  depth(2) uv(:,5)    uv(:,-3)
  rec.device_image = {-1.0f, 9.0f, 3.0f, 40.5f, 9.0f, 20.5f, 51.5f, 52.5f, 9.0f, 9.0f};
  fvdomain_mod::pullsubsetfields(f.s);
  EXPECT_EQ(rec.pulls, 1);
  EXPECT_EQ(values(f.wet), (std::vector<int32_t>{0, fv::ftrue, 0, fv::ftrue, 0}));
  EXPECT_EQ(f.depth(4), 40.5f);
  EXPECT_EQ(f.depth(2), 20.5f);
  EXPECT_EQ(f.depth(1), 1.0f);
  EXPECT_EQ(f.uv(2, 5), 51.5f);
  EXPECT_EQ(f.uv(3, 5), 52.5f);
  EXPECT_EQ(f.uv(2, 4), 40.0f);
}

TEST_F(Transfers, APushSendsTheHostValuesPackedInMemberOrderAndLeavesSkippedEntries) {
  transfer_fixture f;
  f.wet(4) = fv::ftrue;
  rec.device_image.assign(10, 0.0f);
  fvdomain_mod::pushsubsetfields(f.s);
  EXPECT_EQ(rec.flags, 1);
  const std::vector<float> expect = {-1.0f, -7.0f, 0.0f, 4.0f, -7.0f, 2.0f, 50.0f, 51.0f, -7.0f, -7.0f};
  EXPECT_EQ(rec.pushed, expect);
  // the library's unpack of the buffer into the fields it shares with the host changes nothing
  EXPECT_EQ(f.depth(4), 4.0f);
  EXPECT_EQ(f.uv(3, 5), 51.0f);
  EXPECT_EQ(f.wet(4), fv::ftrue);
}

TEST_F(Transfers, NothingMovesForAnEmptySubsetOrOffTheGpuTarget) {
  fvfieldsubset empty;
  empty.dataR.allocate(4);
  fvdomain_mod::pullsubsetfields(empty);
  fvdomain_mod::pushsubsetfields(empty);
  transfer_fixture f;
  fvglobal_mod::hardware_target = 2;
  fvdomain_mod::pullsubsetfields(f.s);
  fvdomain_mod::pushsubsetfields(f.s);
  EXPECT_EQ(rec.pulls + rec.flags, 0);
  EXPECT_EQ(f.s.dataR(1), -7.0f);
}

TEST(Finalisation, ClearsEveryKernelSwitchAndFreesEverySubset) {
  fvdomain_type::fvdomain d;
  for (fvfieldsubset* s : {&d.struct_update, &d.ghostBC_external, &d.cellBC}) {
    s->cell_idx2.allocate(3);
    s->face_idx3.allocate(2);
    s->dataR.allocate(5);
    s->inputs.resize(2);
  }
  ravlen_fvc::fvckernelactive(1) = ravlen_fvc::fvckernelactive(1000) = true;
  fvdomain_mod::fvdomain_finalisefvc(d);
  EXPECT_FALSE(ravlen_fvc::fvckernelactive(1));
  EXPECT_FALSE(ravlen_fvc::fvckernelactive(1000));
  for (fvfieldsubset* s : {&d.struct_update, &d.ghostBC_external, &d.cellBC}) {
    EXPECT_FALSE(s->cell_idx2.allocated());
    EXPECT_FALSE(s->face_idx3.allocated());
    EXPECT_FALSE(s->dataR.allocated());
    EXPECT_TRUE(s->inputs.empty());
  }
}

// The kernels a run needs ----------------------------------------------------------------------

TEST(KernelCheck, ADepthAveragedRunNeedsItsCellFaceAndSourceKernelsButNoLayerKernels) {
  fvdomain_fvc_kernels::run_view v;
  v.bed_fric = true;
  v.bot_drag = 1;
  std::map<int32_t, std::string> used;
  for (const auto& k : fvdomain_fvc_kernels::kernels_used(v, 1, 1000)) used[k.id] = k.entry;
  for (int32_t id : {105, 107, 113, 117, 206, 210, 212, 219, 301, 501, 601}) EXPECT_EQ(used.count(id), 1u) << id;
  for (int32_t id : {101, 108, 114, 201, 401, 402, 502, 602, 118, 505}) EXPECT_EQ(used.count(id), 0u) << id;
  EXPECT_EQ(used[601], "fvcSourceBotDragMann");
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_used(v, 300, 200).empty());
  // only fields on a device need the library's CFL pass
  v.gpu = true;
  used.clear();
  for (const auto& k : fvdomain_fvc_kernels::kernels_used(v, 1, 1000)) used[k.id] = k.entry;
  EXPECT_EQ(used[401], "fvcDomainCFLStats1");
  EXPECT_EQ(used.count(402), 0u);
}

TEST(KernelCheck, TheVertexAndFaceKernelsAreHandedOverAndOtherRoutinesAreNamedAsMissing) {
  fvdomain_fvc_kernels::run_view v;
  EXPECT_TRUE(fvdomain_fvc_kernels::library_exports("fvcNodeSetu"));
  EXPECT_FALSE(fvdomain_fvc_kernels::library_exports("fvcNoSuchKernel"));
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 301, 303).empty());
  // a depth-averaged run below the domain passes, first and second order
  v.order2 = true;
  for (int32_t lim : {1, 2}) {
    v.limiter = lim;
    EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 1, 400).empty()) << lim;
  }
  v.order2 = false;
  // the whole default range of a depth-averaged run on the library's CPU kernels
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 1, 1000).empty());
  // a layered run is handed over whole, first and second order
  v.layered = true;
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 1, 1000).empty());
  // a layered transport-mode run with density, on the library's CPU kernels and on a device,
  // whose CFL passes the library makes
  v.layered = v.transport = v.density = v.sed_density = true;
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 1, 1000).empty());
  v.gpu = true;
  EXPECT_TRUE(fvdomain_fvc_kernels::kernels_missing(v, 1, 1000).empty());
  EXPECT_TRUE(fvdomain_fvc_kernels::routine_hands_over({402, "fvcDomainCFLStats2", "cfl_stats"}));
  // a routine the table does not know keeps its host loop: it is named as missing
  EXPECT_FALSE(fvdomain_fvc_kernels::routine_hands_over({402, "fvcDomainCFLStats2", "fvcell_timeint"}));
}

// End to end -------------------------------------------------------------------------------------

using e2e::model;

const std::string outputs =
    "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"
    "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";

TEST(GpucpuRun, WithTheHandedOverKernelsGivesTheSameNetcdfAndCsvOutputsAsTheCpuRun) {
  // The vector kernels (sources, atmosphere terms, 2D thicknesses, NaN search), the cell
  // kernels of a first-order run (status, flux sums and drying, depth and time integration,
  // primitive variables), the vertex kernels of a second-order run, the bound checks with limits
  // the channel keeps to, the depth-averaged Roe flux, and the bed friction and Coriolis sources.
  const struct {
    const char* range;
    int order;
  } cases[] = {{"3, 9", 2}, {"101, 125", 1}, {"301, 303", 2}, {"403, 404", 2}, {"501, 505", 2}, {"601, 615", 1},
               // everything below the domain passes: cells, faces, reconstruction, vertices
               {"1, 400", 1}, {"1, 400", 2},
               // the default range: the whole step but the CFL pass, which stays on the host
               {"1, 1000", 1}, {"1, 1000", 2}};
  for (const auto& c : cases) {
    const std::string keys = e2e::default_cfl + "SPATIAL ORDER == " + std::to_string(c.order) +
                             "\n" + outputs + "STABILITY LIMITS == 10, 10\n";
    model cpu, gpucpu;
    e2e::write_channel(cpu, "run.fvc", keys + "HARDWARE == CPU\n");
    e2e::write_channel(gpucpu, "run.fvc", keys + "HARDWARE == GPUCPU\nKERNEL LIMITS == " + c.range + "\n");
    const e2e::result rc = cpu.run("run.fvc", 2);
    const e2e::result rg = gpucpu.run("run.fvc", 2);
    ASSERT_EQ(rc.status, 0) << rc.out << rc.err;
    ASSERT_EQ(rg.status, 0) << c.range << "\n" << rg.out << rg.err;
    // a range other than the default is echoed
    if (std::string(c.range) != "1, 1000") {
      EXPECT_NE(rg.out.find("kernel limits = "), std::string::npos) << rg.out;
    }
    EXPECT_NE(rg.out.find("Number of OpenMP threads=1"), std::string::npos);
    EXPECT_NE(rg.out.find("FVC[0]: Hardware option = CPU"), std::string::npos);
    const std::vector<double> h = e2e::nc_values(cpu.file("run.nc"), "H");
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(e2e::nc_values(gpucpu.file("run.nc"), "H"), h) << c.range;
    EXPECT_EQ(e2e::nc_values(gpucpu.file("run.nc"), "V_x"), e2e::nc_values(cpu.file("run.nc"), "V_x")) << c.range;
    EXPECT_EQ(gpucpu.read("run_MASS.csv"), cpu.read("run_MASS.csv")) << c.range;
  }
}

TEST(GpucpuRun, TheLibrarysBoundCheckStopsTheRunNamingTheColumn) {
  model m;
  e2e::write_channel(m, "run.fvc", "STABILITY LIMITS == 0.2, 10\nHARDWARE == GPUCPU\nKERNEL LIMITS == 403, 404\n");
  const e2e::result r = m.run("run.fvc", 2);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::regex msg(
      "\nERROR: Water Surface and/or Velocity Magnitude has exceeded limits in cell [0-9]+ \\(x = [0-9.]+, y = "
      "[0-9.]+\\) at t = [0-9.]+ hrs\n");
  EXPECT_TRUE(std::regex_search(r.err, msg)) << r.err;
  EXPECT_NE(r.err.find("ERROR-STACK:fvdomain_run:fvdomain_run_timestep:chkbnds:"), std::string::npos) << r.err;
}

TEST(GpucpuRun, AModelOf129LayersIsRefusedWithTheLayerLimit) {
  model m;
  e2e::write_channel(m, "run.fvc",
                     "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                     "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\nHARDWARE == GPUCPU\n");
  std::string sigma = "SIGMA\n";
  for (int k = 1; k <= 128; ++k) sigma += std::to_string(1.0 - k / 129.0) + "\n";
  m.write("sigma.csv", sigma);
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("\nERROR: GPU Hardware target currently only supports up to 128 vertical cell layers\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
