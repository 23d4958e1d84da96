// Geochemistry: the database reader, the L1 simplex, the Newton speciation against closed-form
// equilibria, pure-phase saturation, and the model through the framework on one column.
#include "libbgm-water/bgm_geochemistry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "column_stub.hpp"
#include "libbgm-water/bgm_factories.hpp"
#include "libbgm-water/bgm_gclib.hpp"
#include "libbgm-water/bgm_gcsolver.hpp"

namespace {

using namespace bgm_core;
namespace gc = bgm_gcsolver;

// A small database: water, a strong acid's anion, the carbonate system, silica with quartz, and
// the two iron and sulfur couples.  log K of the carbonate reactions at 25 degC.
const char* const database = R"(# hand-written test database
header lines before the keyword are ignored
GEOCHEMISTRY
  test chemistry (title line)
COMPONENTS
  H      H+      1    1.008
  E      e-     -1    0.0
  H2O    H2O     0   18.016
! cations and anions
  Na     Na+     1   22.99
  Cl     Cl-    -1   35.45
  DIC    CO3-2  -2   60.01
  Si     H4SiO4  0   96.11
  FeII   Fe+2    2   55.85
  FeIII  Fe+3    3   55.85
  SO4    SO4-2  -2   96.06
  H2S    H2S     0   34.08
  Tracer_one_A  Xa+  1  1.0
  Tracer_one_B  Xb+  1  1.0
SPECIES
H+      [ H+ = H+ ]                 0.0   0.0
e-      [ e- = e- ]                 0.0   0.0
H2O     [ H2O = H2O ]               0.0   0.0
OH-     [ OH- = H2O - H+ ]        -14.0   0.0
Na+     [ Na+ = Na+ ]               0.0   0.0
Cl-     [ Cl- = Cl- ]               0.0   0.0
CO3-2   [ CO3-2 = CO3-2 ]           0.0   0.0
HCO3-   [ HCO3- = CO3-2 + H+ ]     10.33 -14.6
H2CO3   [ H2CO3 = CO3-2 + 2H+ ]    16.68 -23.8
H4SiO4  [ H4SiO4 = H4SiO4 ]         0.0   0.0
Fe+2    [ Fe+2 = Fe+2 ]             0.0   0.0
Fe+3    [ Fe+3 = Fe+3 ]             0.0   0.0
SO4-2   [ SO4-2 = SO4-2 ]           0.0   0.0
H2S     [ H2S = H2S ]               0.0   0.0
NaCl    [ NaCl = Na+ + Cl- ]       -0.5   /
Xa+     [ Xa+ = Xa+ ]               0.0   0.0
Xb+     [ Xb+ = Xb+ ]               0.0   0.0
PHASES
    Quartz  [ H4SiO4 = H4SiO4 ]    -4.0   0.0   0.0
ENDFILE
anything after the end is ignored
)";

// Scratch directory that lives as long as the object. Its name comes from the process id and the
// running test, so it can only be created while a test is running.
struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    dir = std::filesystem::temp_directory_path() /
          ("gc_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  // Writing the same name again replaces the old content, which lets a loop reuse one file name.
  // The stream is closed before the path is returned.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

std::string joined(const bgm_gclib::gc_read_status& st) {
  std::string s;
  for (const auto& l : st.lines) s += l + "\n";
  return s;
}

TEST(GeochemDatabase, ReadsComponentsSpeciesAndPhasesWithChargesAndCoefficients) {
  TempDir t;
  const auto st = bgm_gclib::bgm_gc_read(t.write("db.dat", database));
  ASSERT_TRUE(st.ok) << joined(st) << st.stop;
  // The counts match the entries in the database text; the line beginning with "!" between the
  // components is skipped and not counted.
  EXPECT_EQ(bgm_gclib::numofcomps(), 13);
  EXPECT_EQ(bgm_gclib::numofspecies(), 17);
  bgm_gclib::gcunknowns c;
  // Lookup works by filling in eltname and letting the call complete the record. DIC is the sixth
  // component line, hence its index of 6.
  c.eltname = "DIC";
  bgm_gclib::getcompinfo(c);
  EXPECT_EQ(c.compname, "CO3-2");
  EXPECT_EQ(c.charge, -2);
  EXPECT_DOUBLE_EQ(c.molweight, 60.01);
  EXPECT_EQ(c.compindex, 6);

  const auto& h2co3 = bgm_gclib::getspeciesinfo(bgm_gclib::locn_species("H2CO3"));
  // Charge is derived from the species name, not read from a column: no sign gives 0, a lone sign
  // gives one unit, and a digit after the sign gives the amount, as in Fe+3.
  EXPECT_EQ(h2co3.charge, 0);
  EXPECT_DOUBLE_EQ(h2co3.logkat25, 16.68);
  EXPECT_DOUBLE_EQ(h2co3.deltah, -23.8);
  EXPECT_EQ(h2co3.stoich(bgm_gclib::locn_comp("CO3-2")), 1.0);
  // The coefficient comes from the leading number of the term "2H+". A term without a number
  // counts as 1, and a minus before it makes it negative, as for H+ in OH-.
  EXPECT_EQ(h2co3.stoich(bgm_gclib::locn_comp("H+")), 2.0);
  const auto& oh = bgm_gclib::getspeciesinfo(bgm_gclib::locn_species("OH-"));
  EXPECT_EQ(oh.charge, -1);
  EXPECT_EQ(oh.stoich(bgm_gclib::locn_comp("H+")), -1.0);
  EXPECT_EQ(bgm_gclib::getspeciesinfo(bgm_gclib::locn_species("Fe+3")).charge, 3);
  EXPECT_EQ(bgm_gclib::getspeciesinfo(bgm_gclib::locn_species("e-")).charge, -1);
  // A trailing list ended by "/" keeps the enthalpy unset.
  EXPECT_EQ(bgm_gclib::getspeciesinfo(bgm_gclib::locn_species("NaCl")).deltah, -9999.0);

  // A phase is looked up by its own name in eltname; compname is then filled from the left side of
  // its reaction, and the constants and coefficients are reached through ppdata.
  bgm_gclib::gcunknowns q;
  q.eltname = "Quartz";
  bgm_gclib::getphaseinfo(q);
  EXPECT_EQ(q.compname, "H4SiO4");
  ASSERT_TRUE(q.ppdata);
  EXPECT_DOUBLE_EQ(q.ppdata->logkat25, -4.0);
  EXPECT_EQ(q.ppdata->stoich(bgm_gclib::locn_comp("H4SiO4")), 1.0);
  bgm_gclib::gcunknowns none;
  none.eltname = "Calcite";
  bgm_gclib::getphaseinfo(none);
  // Unknown names do not stop the program here: the phase lookup leaves the VOID_STRING marker and
  // the component lookup returns -666, so callers have to test for both.
  EXPECT_EQ(none.compname, "VOID_STRING");
  EXPECT_EQ(bgm_gclib::locn_comp("Xx"), -666);

  // An exponent of exactly -40 is still evaluated; anything below it returns a plain 0.
  EXPECT_DOUBLE_EQ(bgm_gclib::antilog(-40.0, 10.0), 1e-40);
  EXPECT_EQ(bgm_gclib::antilog(-40.0001, 10.0), 0.0);
}

TEST(GeochemDatabase, TermsNamingOneComponentTwiceAddUp) {
  TempDir t;
  const auto st =
      bgm_gclib::bgm_gc_read(t.write("db.dat",
                                     "GEOCHEMISTRY\ntitle\nCOMPONENTS\nH H+ 1 1.0\nC CO3-2 -2 60.0\nSPECIES\n"
                                     "X [ X = CO3-2 + 2H+ - H+ ] 1.0 2.0\nENDFILE\n"));
  ASSERT_TRUE(st.ok) << joined(st) << st.stop;
  // The terms 2H+ and - H+ add to 2 - 1 = 1. An implementation that kept only the last term would
  // give -1.
  EXPECT_EQ(bgm_gclib::getspeciesinfo(1).stoich(1), 1.0);
  bgm_gclib::gcunknowns none;
  none.eltname = "X";
  bgm_gclib::getphaseinfo(none);  // no PHASES block: the store is empty
  EXPECT_EQ(none.compname, "VOID_STRING");
}

TEST(GeochemDatabase, FaultsNameTheOperationTheFileAndTheLine) {
  const std::string head = "GEOCHEMISTRY\ntitle\nCOMPONENTS\nH H+ 1 1.0\nW H2O 0 18.0\nSPECIES\n";
  struct fault_case {
    const char* what;
    std::string text;
    const char* stop;
    const char* line;  ///< a fragment expected among the explanatory lines
  };
  // Each text breaks one rule of the format. Two are less obvious: the line after GEOCHEMISTRY is
  // taken as the title whatever it says, so a missing title swallows COMPONENTS and the search
  // runs to the end of the file; and a misspelt ENDFILE is read as one more species record.
  const std::vector<fault_case> cases = {
      {"no reaction", head + "OH- OH- H2O - H+ -14 0\nENDFILE\n",
       "ProcessSpeciesRecord:  no chem. reaction start symbol.", "line 7: OH- OH- H2O - H+ -14 0"},
      {"no end", head + "OH- [ OH- = H2O - H+ -14 0\nENDFILE\n",
       "ProcessSpeciesRecord:  no chem. reaction end symbol.", "line 7"},
      {"blank in term", head + "OH- [ OH- = 1 H2O - H+ ] -14 0\nENDFILE\n",
       "ReadChemComp:  leading character of chemical component name must be a letter.",
       "name by a space. This is not allowed."},
      {"double plus", head + "H++ [ H++ = H+ ] 0 0\nENDFILE\n",
       "ExtractChargeAndChemName:  error on read of charge from compName", " compName(2:3) = '++'"},
      {"illegal end", head + "H* [ H = H+ ] 0 0\nENDFILE\n",
       "ExtractChargeAndChemName:  illegal character at end of chem. comp. name",
       "    End character of chem. comp. name = '*'"},
      {"no equals", head + "OH- [ OH- H2O - H+ ] -14 0\nENDFILE\n",
       "Expect: expected token /= actual token read", "        token read = H2O"},
      {"bad operator", head + "OH- [ OH- = H2O * H+ ] -14 0\nENDFILE\n",
       "ParseChemReaction:  syntax error in reactionStr", "Expected one of the following:"},
      {"junk after equals", head + "OH- [ OH- = * H+ ] -14 0\nENDFILE\n",
       "ParseChemReaction:  syntax error in reactionStr", "    reactionStr = '* H+ ]'"},
      {"junk after sign", head + "OH- [ OH- = -* H+ ] -14 0\nENDFILE\n",
       "DetermineStoichCoeff:  alpha-numeric character expected.", "line 7"},
      {"unknown component", head + "OH- [ OH- = H2O - Q+ ] -14 0\nENDFILE\n",
       "ParseChemReaction:  unknown component in reactionStr", "component 'Q+' in the reaction of OH-"},
      {"one number", head + "OH- [ OH- = H2O - H+ ] -14\nENDFILE\n",
       "ReadDataTrailingChemReaction:  error on read of logKat25 and deltaH", "line 7"},
      {"bad number", head + "OH- [ OH- = H2O - H+ ] -14 x\nENDFILE\n",
       "ReadDataTrailingChemReaction:  error on read of logKat25 and deltaH", "line 7"},
      {"duplicate component", "GEOCHEMISTRY\nt\nCOMPONENTS\nH H+ 1 1.0\nH2 H+ 1 1.0\nSPECIES\nENDFILE\n",
       "AddComp:  component to add is already in data store.",
       "component named 'H+' already in components data store."},
      {"duplicate species", head + "H+ [ H+ = H+ ] 0 0\nH+ [ H+ = H+ ] 0 0\nENDFILE\n",
       "AddSpecies:  species to add is already in data store.", "line 8"},
      {"bad component", "GEOCHEMISTRY\nt\nCOMPONENTS\nH H+ one 1.0\nSPECIES\nENDFILE\n",
       "ProcessComponentRecord:  error on read of eltName, compName, charge and molWeight",
       "line 4: H H+ one 1.0"},
      {"title eats keyword", "GEOCHEMISTRY\nCOMPONENTS\nH H+ 1 1.0\nSPECIES\nENDFILE\n",
       "bgm_gc_input:  end of file in the geochemistry database", "the COMPONENTS keyword"},
      {"keyword misspelt", head + "ENDFILE_NOT\n",
       "ExtractChargeAndChemName:  error on read of charge from compName", "line 7: ENDFILE_NOT"},
  };
  TempDir t;
  for (const auto& c : cases) {
    const std::string path = t.write("bad.dat", c.text);
    const auto st = bgm_gclib::bgm_gc_read(path);
    EXPECT_FALSE(st.ok) << c.what;
    // The stop message must match in full, whereas the explanatory lines are only searched for a
    // fragment.
    EXPECT_EQ(st.stop, c.stop) << c.what;
    EXPECT_NE(joined(st).find(c.line), std::string::npos) << c.what << "\n" << joined(st);
  }
  const auto missing = bgm_gclib::bgm_gc_read((t.dir / "nothere.dat").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(joined(missing).find("nothere.dat"), std::string::npos);
}

using GeochemDatabaseDeathTest = ::testing::Test;

TEST(GeochemDatabaseDeathTest, InputWritesTheExplanationAndStops) {
  TempDir t;
  const std::string path =
      t.write("bad.dat", "GEOCHEMISTRY\nt\nCOMPONENTS\nH H+ 1 1.0\nH2 H+ 1 1.0\nSPECIES\nENDFILE\n");
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        bgm_gclib::bgm_gc_input(path);
      },
      ::testing::ExitedWithCode(1),
      "AddComp:  component named 'H\\+' already in components data store.(.|\n)*line 5(.|\n)*STOP AddComp:  "
      "component "
      "to add is already in data store.");
}

// ---------------------------------------------------------------------------------------------
// Simplex: small L1 problems with known optima.

struct lp_case {
  const char* what;
  // k rows to be met as closely as possible, l rows that must hold as equalities, m rows as upper
  // bounds, and n unknowns. The rows are given in that order.
  int32_t k, l, m, n;
  std::vector<std::vector<double>> rows;  ///< each row: coefficients then right-hand side
  std::vector<double> xsign, rsign;       ///< sign restrictions (empty: none)
  int32_t maxit;
  // The expected outcome: 0 for an optimum, 1 for constraints that cannot be met together, 3 when
  // the iteration limit is reached.
  int32_t kode;
  std::vector<double> x;
  double error;
};

TEST(GeochemSimplex, FindsTheConstrainedLeastAbsoluteDeviationSolution) {
  // In the first case x = 2 is the median of 1, 2 and 10, with deviations 1 + 0 + 8 = 9. In the
  // second, x - y = 2 and x <= 4 give x = 4 and y = 2, so x + y misses 10 by 4; with the bound at
  // 9 the solution x = 6, y = 4 meets everything. For the non-negative residuals, x may not exceed
  // 1, which leaves 0 + 4.
  const std::vector<lp_case> cases = {
      {"median of three", 3, 0, 0, 1, {{1, 1}, {1, 2}, {1, 10}}, {}, {}, 80, 0, {2.0}, 9.0},
      {"equality and bound", 1, 1, 1, 2, {{1, 1, 10}, {1, -1, 2}, {1, 0, 4}}, {}, {}, 80, 0, {4.0, 2.0}, 4.0},
      {"bound not binding", 1, 1, 1, 2, {{1, 1, 10}, {1, -1, 2}, {1, 0, 9}}, {}, {}, 80, 0, {6.0, 4.0}, 0.0},
      {"zero right-hand side", 1, 1, 0, 2, {{1, 1, 0}, {1, -1, 0}}, {}, {}, 80, 0, {0.0, 0.0}, 0.0},
      {"non-positive variable", 1, 0, 0, 1, {{1, 3}}, {-1}, {0}, 80, 0, {0.0}, 3.0},
      {"non-negative residual", 2, 0, 0, 1, {{1, 1}, {1, 5}}, {0}, {1, 1}, 80, 0, {1.0}, 4.0},
      {"infeasible equalities", 0, 2, 0, 1, {{1, 1}, {1, 2}}, {}, {}, 80, 1, {}, 0.0},
      {"iteration limit", 1, 1, 0, 2, {{1, 1, 10}, {1, -1, 2}}, {}, {}, 0, 3, {}, 0.0},
  };
  for (const auto& c : cases) {
    const int32_t klm = c.k + c.l + c.m;
    // The solver needs two rows and two columns beyond the problem itself as working space; the
    // right-hand sides go into column n + 1.
    fv::farray<double, 2> q(klm + 2, c.n + 2);
    for (double& v : q) v = 0.0;
    for (int32_t i = 1; i <= klm; ++i) {
      for (int32_t j = 1; j <= c.n; ++j) q(i, j) = c.rows[size_t(i - 1)][size_t(j - 1)];
      q(i, c.n + 1) = c.rows[size_t(i - 1)][size_t(c.n)];
    }
    fv::farray<double> x(c.n + 2), res(klm);
    for (double& v : x) v = 0.0;
    for (double& v : res) v = 0.0;
    // kode is read as well as written: 1 on entry announces that x and res carry sign
    // restrictions, where -1 means not positive, 1 not negative and 0 free.
    int32_t kode = c.xsign.empty() && c.rsign.empty() ? 0 : 1;
    for (size_t j = 0; j < c.xsign.size(); ++j) x(int32_t(j + 1)) = c.xsign[j];
    for (size_t i = 0; i < c.rsign.size(); ++i) res(int32_t(i + 1)) = c.rsign[i];
    // iter also works both ways and brings in the iteration limit, so it needs a fresh copy for
    // each case.
    int32_t iter = c.maxit;
    double error = -1.0;
    gc::simplexalgorithm(c.k, c.l, c.m, c.n, klm, c.n + klm, q, kode, 1e-14, iter, x, res, error);
    EXPECT_EQ(kode, c.kode) << c.what;
    // Without an optimum x and error mean nothing, so only the code is checked.
    if (c.kode != 0) continue;
    for (size_t j = 0; j < c.x.size(); ++j)
      EXPECT_NEAR(x(int32_t(j + 1)), c.x[j], 1e-12) << c.what << " x" << j + 1;
    EXPECT_NEAR(error, c.error, 1e-12) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Speciation through the solver's entry points.

class GeochemSolver : public ::testing::Test {
 protected:
  // The solver and the database keep their state in globals, so it is cleared before and after
  // each test. The database must be read before configure, which looks its components up there.
  void SetUp() override {
    gc::reset_for_tests();
    ASSERT_TRUE(bgm_gclib::bgm_gc_read(tmp.write("db.dat", database)).ok);
  }
  void TearDown() override {
    gc::reset_for_tests();
    bgm_gclib::reset_for_tests();
  }
  // Sets up the solver for the named components and phases, then sizes the two concentration
  // arrays from the counts it reports. All values start at 0, and a test fills in what it needs.
  void configure(const std::vector<std::string>& comps, const std::vector<std::string>& phases) {
    int32_t nd = 0, np = 0;
    gc::configequilibriumsolver(int32_t(comps.size()), int32_t(phases.size()), comps, phases, nd, np, dnames,
                                pnames);
    diss.allocate(nd);
    part.allocate(np);
    for (double& v : diss) v = 0.0;
    for (double& v : part) v = 0.0;
    std::vector<std::string> out(10);
    // The diagnostics call adds its own names after the ones already in the list; NONCON in the
    // first slot stands for a name the caller put there.
    out[0] = "NONCON";
    ::testing::internal::CaptureStdout();
    gc::getlistofgeochemdiagnostics(out, derived);
    listing = ::testing::internal::GetCapturedStdout();
  }
  // Searches the configured species only, not the whole database. The reference points into the
  // solver's own store, so it shows the values of the latest solve; an unknown name fails the test
  // but still returns a valid entry.
  const bgm_gclib::gcspecies& species(const std::string& name) {
    for (int32_t k = 1; k <= gc::nspecies; ++k)
      if (gc::allspecies(k).name == name) return gc::allspecies(k);
    ADD_FAILURE() << name;
    return gc::allspecies(1);
  }
  // Runs the equilibration and keeps its printed text in out, where a test can look for
  // convergence messages. With stoeq false the pure phases are left untouched.
  void update(double temp, bool stoeq = true) {
    const bool upd = true;
    ::testing::internal::CaptureStdout();
    gc::updateequilibration(diss, part, 2, &temp, nullptr, &stoeq, nullptr, &upd);
    out = ::testing::internal::GetCapturedStdout();
  }
  // Unlike update, this takes the given pH as fixed and works out the charge imbalance that
  // belongs to it.
  void initialise(double temp) {
    ::testing::internal::CaptureStdout();
    gc::initialisegcproperties(diss, part, 2, &temp);
    out = ::testing::internal::GetCapturedStdout();
  }
  TempDir tmp;
  fv::farray<std::string> dnames, pnames, derived;
  fv::farray<double> diss, part;
  std::string listing, out;
};

TEST_F(GeochemSolver, ConfigurationListsTheVariablesSpeciesMastersAndDiagnostics) {
  configure({"DIC", "Na"}, {});
  EXPECT_EQ(gc::ncomponents, 7);
  // Two requested components followed by pH, pe and the unbalanced charge. Tests index diss by
  // this order, so pH is at 3 here but at 2 when just one component is requested.
  ASSERT_EQ(dnames.size(), 5);
  EXPECT_EQ(dnames(1), "DIC");
  EXPECT_EQ(dnames(3), "pH");
  EXPECT_EQ(dnames(4), "pe");
  EXPECT_EQ(dnames(5), "ubalchg");
  EXPECT_EQ(gc::chargebalcol, 5);
  // Species of components not requested (chloride, silica, iron) are left out.
  EXPECT_EQ(gc::nspecies, 8);
  // gflag sorts the species by how their activity is handled: H+ and H2O have values of their own,
  // other charged species have 1 and neutral ones 0.
  EXPECT_EQ(species("H+").gflag, 2);
  EXPECT_EQ(species("H2O").gflag, 3);
  EXPECT_EQ(species("HCO3-").gflag, 1);
  EXPECT_EQ(species("H2CO3").gflag, 0);
  EXPECT_EQ(species("OH-").h2ostoich, 1.0);
  EXPECT_EQ(species("OH-").hstoich, -1.0);
  EXPECT_EQ(gc::allspecies(gc::allcomponents(1).master).name, "CO3-2");
  EXPECT_EQ(gc::allspecies(gc::allcomponents(gc::hydrogenion).master).name, "H+");
  // There is no mass balance for hydrogen ion; its equation is the charge balance, and the
  // component is renamed accordingly.
  EXPECT_EQ(gc::allcomponents(gc::hydrogenion).compname, "CHARGEBAL");
  EXPECT_FALSE(gc::simironredox);
  ASSERT_EQ(derived.size(), 2);
  EXPECT_EQ(derived(1), "NONCON");
  // pCO2 is offered because the carbonate component is part of this configuration.
  EXPECT_EQ(derived(2), "pCO2");
  EXPECT_EQ(listing,
            "           bgm_gcsolver # diagnostics:   2\n\n            Var:     NONCON\n            Var:     "
            "  pCO2\n");
  char* buf = nullptr;
  size_t len = 0;
  // The buffer and its length are only settled once the stream is closed, so the string is built
  // after fclose; the memory then belongs to the test, which frees it.
  std::FILE* mem = open_memstream(&buf, &len);
  gc::reportgeochemconfig(mem);
  std::fclose(mem);
  const std::string report(buf, len);
  std::free(buf);
  EXPECT_NE(report.find("\n     #  1:        CO3-2 (  DIC)      -2    60.010\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\n     #  6:    MASSHYDGN (        pe)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n     #  7:       HCO3-      -1  10.330   -14.600\n"), std::string::npos) << report;
  double v = 0.0;
  EXPECT_EQ(gc::returngcderivedvector("pCO2", v), 1);
  // A name that is not available returns 0 and sets the value to -999.9 instead of leaving it
  // alone.
  EXPECT_EQ(gc::returngcderivedvector("Fe+2", v), 0);
  EXPECT_EQ(v, -999.9);
}

TEST_F(GeochemSolver, RedoxCouplesNeedTheReducedMemberFirst) {
  configure({"FeII", "FeIII", "SO4", "H2S"}, {});
  EXPECT_TRUE(gc::simironredox);
  // The sulfur couple is recognised only when H2S comes before SO4 in the list, just as iron needs
  // FeII before FeIII.
  EXPECT_FALSE(gc::simsulfurredox);  // the scan stops at SO4
  EXPECT_EQ(derived.size(), 5);      // the four iron names and NONCON
  // A second configuration in one test needs the solver cleared first, since it would otherwise
  // start from the state of the previous one.
  gc::reset_for_tests();
  configure({"FeIII", "FeII"}, {});
  EXPECT_FALSE(gc::simironredox);
  // -999 marks a couple that is not in use, even though both iron components were requested.
  EXPECT_EQ(gc::feii, -999);
}

TEST_F(GeochemSolver, ActivityCoefficientsFollowDaviesAndTheWateqDebyeHueckelLaw) {
  double a = 0.0, b = 0.0;
  gc::debye_hueckel_constants(25.0, a, b);
  EXPECT_NEAR(a, 0.50930, 5e-5);
  EXPECT_NEAR(b, 0.32831, 5e-5);
  gc::debye_hueckel_constants(20.0, a, b);
  EXPECT_NEAR(a, 0.50510, 5e-5);
  EXPECT_NEAR(b, 0.32752, 5e-5);
  // Davies for charge 2 at ionic strength 0.01: the square root is 0.1, the linear term 0.3 * 0.01
  // = 0.003 and the charge enters squared as 4, so log gamma is about -0.179.
  EXPECT_NEAR(gc::gammadavies(2, 0.01, 0.50930), -4.0 * 0.50930 * (0.1 / 1.1 - 0.003), 1e-14);
  // The derivatives are ln 10 times d(log gamma)/dI.
  const double h = 1e-7, i0 = 0.01;
  EXPECT_NEAR(gc::delgammadavies(1, i0, a),
              2.302585092994046 * (gc::gammadavies(1, i0 + h, a) - gc::gammadavies(1, i0 - h, a)) / (2 * h),
              1e-6);
  EXPECT_NEAR(
      gc::delgammawateqdh(1, i0, a, b),
      2.302585092994046 * (gc::gammawateqdh(1, i0 + h, a, b) - gc::gammawateqdh(1, i0 - h, a, b)) / (2 * h),
      1e-6);
}

// A strong acid: 1 mmol/L of chloride balanced by hydrogen ion.  Charge balance, water
// dissociation (log Kw = -14) and the activity laws fix the pH; solved here by fixed point.
TEST_F(GeochemSolver, SpeciationOfAStrongAcidGivesItsClosedFormPh) {
  configure({"Cl"}, {});
  // Concentrations are passed in mmol/m3 and handled as mol/L inside, so 1000 here is the 1e-3
  // used below.
  diss(1) = 1000.0;  // mmol/m3
  diss(2) = 7.0;
  diss(4) = 0.0;  // no unbalanced charge
  update(25.0);
  double a = 0.0, b = 0.0;
  gc::debye_hueckel_constants(25.0, a, b);
  const double c = 1e-3;
  // The iteration starts with all acid as free hydrogen ion and no hydroxide, which is already
  // close to the answer, so 200 rounds are ample.
  double mh = c, moh = 0.0, gh = 1.0;
  for (int it = 0; it < 200; ++it) {
    const double ionic = 0.5 * (mh + moh + c);
    // Water activity falls by 0.017 per mole of dissolved species; the solver's result matches
    // only if the hand calculation includes this.
    const double aw = 1.0 - 0.017 * (mh + moh + c);
    gh = std::pow(10.0, gc::gammawateqdh(1, ionic, a, b));
    const double goh = std::pow(10.0, gc::gammadavies(1, ionic, a));
    // Mass action for OH- = H2O - H+ with log K = -14, solved for the hydroxide concentration; the
    // next line closes the charge balance, where H+ equals chloride plus hydroxide.
    moh = 1e-14 * aw / (gh * mh * goh);
    mh = c + moh;
  }
  // pH is defined by activity rather than concentration. The coefficient is a little below 1, so
  // the result lies slightly above the 3 that 1e-3 alone would give.
  const double ph = -std::log10(gh * mh);
  EXPECT_NEAR(diss(2), ph, 1e-9) << "computed " << diss(2) << " expected " << ph;
  EXPECT_NEAR(diss(1), 1000.0, 1000.0 * 1e-12);  // total kept
  // The array held 0 here before the call, so the 8 is written by the solver.
  EXPECT_EQ(diss(3), 8.0);                       // pe is not solved in a speciation
  EXPECT_NEAR(species("H+").moles - species("OH-").moles - species("Cl-").moles, 0.0, 1e-15);
}

TEST_F(GeochemSolver, CarbonateSpeciationMeetsMassActionAndMassBalanceAndKeepsItsPh) {
  configure({"DIC", "Na"}, {});
  diss(1) = 2000.0;
  diss(2) = 2000.0;
  diss(3) = 8.0;  // pH
  // With the pH held at 8, the solver distributes the carbon over its species and stores the
  // charge left over in diss(5).
  initialise(25.0);
  EXPECT_EQ(diss(3), 8.0);
  const double c = 2e-3;
  const auto& co3 = species("CO3-2");
  const auto& hco3 = species("HCO3-");
  const auto& h2co3 = species("H2CO3");
  const auto& h = species("H+");
  EXPECT_NEAR(h.logactivity, -8.0, 1e-15);
  EXPECT_NEAR((co3.moles + hco3.moles + h2co3.moles) / c, 1.0, 1e-10);
  // Log activity rebuilt from concentration and activity coefficient. In the two checks that
  // follow, the species' log activity less that of its reactants must return the log K of the
  // database.
  auto la = [](const bgm_gclib::gcspecies& s) { return std::log10(s.moles) + s.loggamma; };
  EXPECT_NEAR(la(hco3) - la(co3) - h.logactivity, 10.33, 1e-9);
  EXPECT_NEAR(la(h2co3) - la(co3) - 2.0 * h.logactivity, 16.68, 1e-9);
  // At pH 8 bicarbonate dominates.
  EXPECT_GT(hco3.moles / c, 0.9);
  const double ubal = diss(5);
  // The imbalance is the sum of charges: H+ and sodium at 2e-3 count as positive, OH-, HCO3- and
  // twice CO3-2 as negative.
  EXPECT_NEAR(ubal, h.moles + 2e-3 - species("OH-").moles - hco3.moles - 2.0 * co3.moles, 1e-15);
  // The same water, re-equilibrated while keeping that charge, returns its pH.
  diss(3) = 6.0;
  update(25.0);
  EXPECT_NEAR(diss(3), 8.0, 1e-8);
  EXPECT_NEAR(diss(1), 2000.0, 2000.0 * 1e-12);
  EXPECT_EQ(diss(5), ubal);
  double noncon = -1.0, pco2 = -1.0;
  EXPECT_EQ(gc::returngcderivedvector("NONCON", noncon), 1);
  // NONCON is 0 after a solve that converged.
  EXPECT_EQ(noncon, 0.0);
  EXPECT_EQ(gc::returngcderivedvector("pCO2", pco2), 1);
  // CO2 solubility in fresh water at 25 degC (Weiss 1974): K0 = 0.0340 mol kg-1 atm-1.
  EXPECT_NEAR(h2co3.moles / pco2, 0.0340, 0.0002);
}

TEST_F(GeochemSolver, TemperatureCorrectsLogKByVantHoff) {
  configure({"DIC"}, {});
  gc::updatelogk(25.0);
  // At the reference temperature the correction term is zero, so the database value must come back
  // exactly.
  EXPECT_EQ(species("HCO3-").logk, 10.33);
  gc::updatelogk(15.0);
  // The enthalpy is in kJ, hence the gas constant 0.0083143. Cooling to 15 degC raises log K by
  // about 0.089 to 10.42, as expected of a reaction with negative enthalpy.
  EXPECT_NEAR(species("HCO3-").logk - 10.33, -14.6 * (1 / 298.15 - 1 / 288.15) / (std::log(10.0) * 0.0083143),
              1e-9);
}

// Quartz (log K = -4 for H4SiO4 here) held at saturation: the dissolved silica is limited to an
// activity of 1e-4 when enough mineral is present; otherwise all of it dissolves.
TEST_F(GeochemSolver, PurePhaseAtSaturationLimitsTheDissolvedAmount) {
  // Starting amounts of dissolved silica and mineral in mmol/m3, and whether mineral should remain
  // in balance with the water at the end.
  struct sat_case {
    const char* what;
    double si0, quartz0;
    bool saturated;
  };
  // Saturation lies near 100 mmol/m3. From 1000 of mineral about 900 stays solid; from 500
  // dissolved about 400 precipitates. The last two cases hold only 50 in total, so no mineral can
  // persist.
  const std::vector<sat_case> cases = {{"dissolves to saturation", 0.0, 1000.0, true},
                                       {"precipitates to saturation", 500.0, 0.0, true},
                                       {"dissolves completely", 0.0, 50.0, false},
                                       {"stays undersaturated", 50.0, 0.0, false}};
  for (const auto& c : cases) {
    // The solver is rebuilt for each case so that no phase amount or starting guess carries over
    // from the one before.
    gc::reset_for_tests();
    configure({"Si"}, {"Quartz"});
    diss(1) = c.si0;
    diss(2) = 7.0;
    diss(4) = 0.0;
    part(1) = c.quartz0;
    update(25.0);
    EXPECT_EQ(out.find("Non-convergence"), std::string::npos) << c.what << out;
    const double total = c.si0 + c.quartz0;
    // Silica only moves between water and mineral, so the sum stays the same whichever way the
    // reaction goes.
    EXPECT_NEAR(diss(1) + part(1), total, total * 1e-9) << c.what;
    if (c.saturated) {
      const double ionic = gc::allcomponents(gc::ionstrength).total;
      // H4SiO4 is neutral and its log activity coefficient is 0.1 times the ionic strength, so an
      // activity of 1e-4 means slightly less than 100 mmol/m3 dissolved.
      const double expected = 100.0 * std::pow(10.0, -0.1 * ionic);
      // The last step leaves the saturation index within about 1e-9 of zero.
      EXPECT_NEAR(diss(1), expected, expected * 1e-8) << c.what;
      EXPECT_NEAR(gc::calcsiforpp(1), 0.0, 1e-8) << c.what;
    } else {
      EXPECT_NEAR(diss(1), total, total * 1e-9) << c.what;
      EXPECT_NEAR(part(1), 0.0, 1e-9) << c.what;
      // With 50 dissolved the saturation index is about log10(0.5) = -0.3, clearly below zero.
      EXPECT_LT(gc::calcsiforpp(1), -0.1) << c.what;
    }
  }
}

TEST_F(GeochemSolver, WithoutTheBatchReactionThePhaseIsLeftAsItWas) {
  configure({"Si"}, {"Quartz"});
  diss(1) = 500.0;
  diss(2) = 7.0;
  part(1) = 20.0;
  // At 500 the water is far above saturation and the batch reaction would precipitate quartz;
  // switched off, neither amount may change.
  update(25.0, false);
  EXPECT_NEAR(diss(1), 500.0, 1e-9);
  EXPECT_EQ(part(1), 20.0);
  // -999 is the marker for a saturation index that was not worked out.
  EXPECT_EQ(gc::calcsiforpp(1), -999.0);
}

// ---------------------------------------------------------------------------------------------
// The model through the framework on one column.

class Geochemistry : public column_stub::ModelColumn {
 protected:
  // The solver and database globals outlive the column, so they are cleared here as well, after
  // the model's own cleanup.
  void TearDown() override {
    ModelColumn::TearDown();
    gc::reset_for_tests();
    bgm_gclib::reset_for_tests();
  }
  // Writes the database and a namelist without minerals, then defines the model. The solver is
  // cleared first because defining the model configures it again.
  void setup(const std::string& members) {
    gc::reset_for_tests();
    write("geo.dat", database);
    write("bgm.nml", "&bgm_geochemistry\n geochem_file = 'geo.dat'\n num_minerals = 0\n" + members + "\n/\n");
    define({"bgm_geochemistry"});
  }
  bgm_geochemistry::bgm_geochemistry_data_t& geo() {
    return model<bgm_geochemistry::bgm_geochemistry_data_t>();
  }
};

TEST_F(Geochemistry, DefinesInitialisesAndEquilibratesACarbonateWater) {
  setup(
      " num_components = 2, dis_components = 'DIC', 'Na', dis_initial = 2000.0, 2000.0\n"
      " fsed_gch = 86.4, ph_initial = 8.0, ph_link = '', pco2_link = 'CAR_pCO2'");
  auto& g = geo();
  // The two listed components plus pH, pe and ubalchg.
  EXPECT_EQ(g.num_comp, 5);
  for (const char* n :
       {"GEO_DIC", "GEO_Na", "GEO_pH", "GEO_pe", "GEO_ubalchg", "GEO_NONCON", "GEO_pCO2", "GEO_noncon_mh"})
    EXPECT_GT(bgm_find_variable(n), 0) << n;
  bgm_variable_t* ph = nullptr;
  bgm_get_var(bgm_find_variable("GEO_pH"), ph);
  // pH is a state variable that is carried with the water, not a diagnostic recomputed from
  // scratch.
  EXPECT_FALSE(ph->diag);
  EXPECT_EQ(ph->initial, 8.0);
  bgm_variable_t* ubal = nullptr;
  bgm_get_var(bgm_find_variable("GEO_ubalchg"), ubal);
  // The unbalanced charge can be negative, so it has no lower limit, and a floor of 0 would alter
  // the pH that is derived from it.
  EXPECT_TRUE(std::isnan(ubal->minimum));
  // A nonzero initial value shows that a first speciation at ph_initial has already run while the
  // model was being defined.
  EXPECT_NE(ubal->initial, 0.0);

  col.set("temperature", 25.0);
  ::testing::internal::CaptureStdout();
  bgm_common::bgm_initialize(col.column, 1);
  const double ub = col.at("GEO_ubalchg");
  // Initialising turned pH 8 into a stored charge. Changing the pH alone must not matter, since
  // equilibration recovers 8 from that charge.
  col.at("GEO_pH") = 5.0;  // pH follows from the stored charge
  bgm_common::bgm_equilibrate(col.column, 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NEAR(col.at("GEO_pH"), 8.0, 1e-8);
  EXPECT_NEAR(col.at("GEO_DIC"), 2000.0, 1e-9);
  EXPECT_EQ(col.at("GEO_ubalchg"), ub);
  EXPECT_EQ(col.at("GEO_noncon_mh"), 0.0);
  EXPECT_GT(col.at("CAR_pCO2"), 0.0);
  // The variable named in pco2_link receives the same value as the model's own diagnostic.
  EXPECT_EQ(col.at("CAR_pCO2"), col.at("GEO_pCO2"));

  // At 20 degC the temperature factor of the sediment flux is 1, which leaves 86.4 / 86400 = 1e-3
  // per second.
  col.set("temperature", 20.0);
  col.fluxes();
  EXPECT_NEAR(col.rate("GEO_DIC"), 1e-3, 1e-15);  // 86.4 per day, 1.05^0
  // fsed_gch gives one value for two components, so sodium has no sediment flux.
  EXPECT_EQ(col.rate("GEO_Na"), 0.0);
}

TEST_F(Geochemistry, SimeqFalseLeavesTheValuesAsTheyWere) {
  setup(" num_components = 1, dis_components = 'Cl', dis_initial = 1000.0, ph_link = '', simeq = .false.");
  // Values unlike the configured initial ones, so that any speciation or reset would show up in
  // the exact comparison.
  col.at("GEO_Cl") = 1234.0;
  col.at("GEO_pH") = 6.5;
  bgm_common::bgm_equilibrate(col.column, 1);
  EXPECT_EQ(col.at("GEO_Cl"), 1234.0);
  EXPECT_EQ(col.at("GEO_pH"), 6.5);
}

TEST_F(Geochemistry, IronAndSulfurRedoxRatesFollowOxygen) {
  setup(
      " num_components = 4, dis_components = 'FeII', 'FeIII', 'H2S', 'SO4'\n"
      " dis_initial = 10.0, 20.0, 30.0, 40.0, ph_link = ''\n"
      " riron_red = 1e-6, theta_iron_red = 1.08, kiron_red = 50.0, riron_box = 0.864, theta_iron_ox = 1.0\n"
      " rsulf_red = 2e-6, theta_sulf_red = 1.0, ksulf_red = 25.0, rsulf_ox = 8.64, theta_sulf_ox = 1.0,"
      " ksulf_ox = 75.0");
  // Both couples are active because the list names FeII before FeIII and H2S before SO4; the rates
  // below depend on it.
  ASSERT_TRUE(gc::simironredox && gc::simsulfurredox);
  const double t = 25.0, o = 150.0;
  col.set("temperature", t);
  col.set("OXY_oxy", o);
  col.at("GEO_FeII") = 10.0;
  col.at("GEO_FeIII") = 20.0;
  col.at("GEO_H2S") = 30.0;
  col.at("GEO_SO4") = 40.0;
  col.fluxes();
  // Reduction slows down with oxygen: 1.08^5 * 1e-6 * 50 / 200 * 20 is about 7.3e-6. The reduction
  // constants enter as given, whereas the oxidation ones are per day.
  const double fe_red = std::pow(1.08, t - 20) * 1e-6 * 50.0 / (50.0 + o) * 20.0;
  // 0.864 per day is 1e-5 per second, and 150 / 250 of it acts at this oxygen level, giving 6e-5.
  // The half-saturation of 100 is not among the namelist values.
  const double fe_ox = 1e-5 * 10.0 * o / (o + 100.0);
  const double s_red = 2e-6 * 40.0 * 25.0 / (o + 25.0);
  // 8.64 per day is 1e-4 per second, so 1e-4 * 30 * 150 / 225 = 2e-3.
  const double s_ox = 1e-4 * 30.0 * o / (75.0 + o);
  // What one member of a couple gains the other loses, so iron and sulfur are each conserved.
  EXPECT_NEAR(col.rate("GEO_FeII"), fe_red - fe_ox, 1e-18);
  EXPECT_NEAR(col.rate("GEO_FeIII"), fe_ox - fe_red, 1e-18);
  EXPECT_NEAR(col.rate("GEO_H2S"), s_red - s_ox, 1e-18);
  EXPECT_NEAR(col.rate("GEO_SO4"), s_ox - s_red, 1e-18);
  // A quarter of an oxygen is used per iron or sulfur oxidised: 0.25 * (6e-5 + 2e-3) = 5.15e-4.
  EXPECT_NEAR(col.rate("OXY_oxy"), -0.25 * (fe_ox + s_ox), 1e-18);
  // Without oxygen only the reductions run, at full rate.
  col.set("OXY_oxy", 0.0);
  col.fluxes();
  // At zero oxygen the inhibition factor is 50 / 50 = 1, while the oxidation terms vanish with
  // their oxygen factor.
  EXPECT_NEAR(col.rate("GEO_FeII"), std::pow(1.08, t - 20) * 1e-6 * 20.0, 1e-18);
  EXPECT_EQ(col.rate("OXY_oxy"), 0.0);
}

using GeochemistryDeathTest = Geochemistry;

TEST_F(GeochemistryDeathTest, AConfigurationTheModelCannotCarryStopsAtDefineWithItsReason) {
  write("geo.dat", database);
  // Pairs of namelist members and a pattern for the message. The last pair fails because both
  // component names are cut at their second underscore and would give two variables the same name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" num_minerals = 0", "num_components is not given(.|\n)*Error reading namelist bgm_geochemistry"},
      {" num_components = 18, num_minerals = 0", "num_components = 18 is outside 0 to 17"},
      {" num_components = 1, dis_components = 'Ca', num_minerals = 0",
       "component 'Ca' is not in the geochemistry database"},
      {" num_components = 1, dis_components = 'Si', num_minerals = 1, the_minerals = 'Calcite'",
       "pure phase 'Calcite' is not in the geochemistry database"},
      {" num_components = 1, num_minerals = 0, speciation_dt = 3600.5",
       "Error reading namelist bgm_geochemistry"},
      {" num_components = 2, dis_components = 'Tracer_one_A', 'Tracer_one_B', num_minerals = 0",
       "components 1 and 2 both give the variable name 'Tracer_one'"},
  };
  for (const auto& [members, expected] : cases) {
    write("bgm.nml", "&bgm_geochemistry\n geochem_file = 'geo.dat'\n" + members + "\n/\n");
    // Each case runs in a child process, since the model ends the program with exit code 1. Stdout
    // is joined to stderr, the only stream the pattern is matched against.
    EXPECT_EXIT(
        {
          ::dup2(2, 1);
          bgm_nml::open_old(62, (dir / "bgm.nml").string());
          bgm_common::bgm_define_model("bgm_geochemistry", 62);
        },
        ::testing::ExitedWithCode(1), expected)
        << members;
  }
}

TEST(GeochemistryFactory, CreatesTheModelUnderThePrefixGeo) {
  bgm_model_data_t* m = nullptr;
  // The factory passes the new model back through its first argument. The caller owns it, hence
  // the delete at the end.
  ASSERT_NE(bgm_water::bgm_new_wat_model(m, "bgm_geochemistry"), nullptr);
  // The prefix includes its padding blank, which a comparison with plain "GEO" would miss.
  EXPECT_EQ(m->bgm_model_prefix, "GEO ");
  EXPECT_NE(dynamic_cast<bgm_geochemistry::bgm_geochemistry_data_t*>(m), nullptr);
  delete m;
}

}  // namespace
