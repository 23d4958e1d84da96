// The database listing: every store, field by field, in gfortran's list-directed layout.
#include "libbgm-water/bgm_gclib.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

/// Reads `text` as a database from a scratch file; true when the read succeeded.
bool read_database(const std::string& text) {
  // Process id and test name go into the file name so that tests running in parallel do not
  // overwrite each other's database.
  const auto path = std::filesystem::temp_directory_path() /
                    ("gclib_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // reader opens the file.
  std::ofstream(path) << text;
  // The reader fills the global component, species and phase stores, which printtables later
  // lists. The file itself is no longer needed after this and is removed whether or not the read
  // succeeded.
  const auto st = bgm_gclib::bgm_gc_read(path.string());
  std::filesystem::remove(path);
  return st.ok;
}

std::string printed_tables() {
  // Text still buffered from earlier output would otherwise be flushed into the capture and appear
  // ahead of the listing.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  bgm_gclib::printtables();
  return ::testing::internal::GetCapturedStdout();
}

TEST(GeochemDatabaseListing, PrintsEveryStoreWithItsLabelsAndNumbersAsGfortranDoes) {
  // Two components, two species and one phase are enough to reach each part of the listing. The
  // stoich line has one number per component in file order, H+ then CO3-2, so H+ prints 1 and 0
  // and HCO3- prints 1 and 1. A phase prints only its name and the left side of its reaction,
  // "Trona HCO3".
  ASSERT_TRUE(read_database(
      "GEOCHEMISTRY\ntitle\nCOMPONENTS\n  H  H+  1  1.008\n  C  CO3-2  -2  60.01\nSPECIES\n"
      "H+ [ H+ = H+ ] 0.0 0.0\nHCO3- [ HCO3- = CO3-2 + H+ ] 10.33 -14.9\n"
      "PHASES\nTrona [ HCO3 = CO3-2 + H+ ] -8.3 0.0 1.0e-5\nENDFILE\n"));
  // Expected text as printed by gfortran's WRITE(*,*) of the same labels and values (trailing
  // blanks of the real fields included); the reader leaves the solver fields at -9999.
  const std::string expected =
      " GEOCHEMISTRY data:\n"
      " components list:\n"
      " ----> :                1\n"
      "  CompName:  H+\n"
      "  EltName:   H\n"
      "  CompType:         -9999\n"
      "  CompIndex:            1\n"
      "  eqIndex:          -9999\n"
      "  wqIndex:          -9999\n"
      "  delta:       -9999.0000000000000     \n"
      "  Value:       -9999.0000000000000     \n"
      "  Total:       -9999.0000000000000     \n"
      "   --<\n"
      " ----> :                2\n"
      "  CompName:  CO3-2\n"
      "  EltName:   C\n"
      "  CompType:         -9999\n"
      "  CompIndex:            2\n"
      "  eqIndex:          -9999\n"
      "  wqIndex:          -9999\n"
      "  delta:       -9999.0000000000000     \n"
      "  Value:       -9999.0000000000000     \n"
      "  Total:       -9999.0000000000000     \n"
      "   --<\n"
      " species list:\n"
      " ----> :               1\n"
      "  SpeciesIndex:            1\n"
      "  Name:     H+\n"
      "  Charge:              1\n"
      "  logKat25     0.0000000000000000     \n"
      "  deltaH:      0.0000000000000000     \n"
      "  Gflag:           -9999\n"
      "  H2OStoich:  -9999.0000000000000     \n"
      "  HStoich:    -9999.0000000000000     \n"
      "  Moles:      -9999.0000000000000     \n"
      "  log(act):   -9999.0000000000000     \n"
      "  loggamma:   -9999.0000000000000     \n"
      "  delgamma:   -9999.0000000000000     \n"
      "  stoich:      1.0000000000000000        0.0000000000000000     \n"
      "   --<\n"
      " ----> :               2\n"
      "  SpeciesIndex:            2\n"
      "  Name:     HCO3-\n"
      "  Charge:             -1\n"
      "  logKat25     10.330000000000000     \n"
      "  deltaH:     -14.900000000000000     \n"
      "  Gflag:           -9999\n"
      "  H2OStoich:  -9999.0000000000000     \n"
      "  HStoich:    -9999.0000000000000     \n"
      "  Moles:      -9999.0000000000000     \n"
      "  log(act):   -9999.0000000000000     \n"
      "  loggamma:   -9999.0000000000000     \n"
      "  delgamma:   -9999.0000000000000     \n"
      "  stoich:      1.0000000000000000        1.0000000000000000     \n"
      "   --<\n"
      " phase list:\n"
      " Trona HCO3\n";
  // The whole text is compared, so column widths, trailing blanks and digit counts matter: a real
  // keeps 17 significant digits, which is why 0 and 10.33 show different numbers of decimals.
  EXPECT_EQ(printed_tables(), expected);
}

TEST(GeochemDatabaseListing, AnEmptyPhaseStoreLeavesOnlyItsHeading) {
  // This database has no PHASES block, so ENDFILE directly follows the species.
  ASSERT_TRUE(read_database(
      "GEOCHEMISTRY\ntitle\nCOMPONENTS\nH H+ 1 1.0\nSPECIES\nH+ [ H+ = H+ ] 0 0\nENDFILE\n"));
  const std::string out = printed_tables();
  const std::string tail = "   --<\n phase list:\n";
  // The size is checked first because the unsigned subtraction below would wrap around for a
  // shorter listing and make substr throw.
  ASSERT_GE(out.size(), tail.size());
  // The listing must end right after the phase heading, with the closing mark of the last species
  // just before it.
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

}  // namespace
