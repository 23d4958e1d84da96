// The older file layer: unit tables, opening by mode code with its echo, questions and folder
// creation, closing, pausing and the premature exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using ::testing::ExitedWithCode;

// Work in another folder for the length of a test.
class cwd_guard {
 public:
  // The initialiser runs before the body, so old_ holds the folder from before the change. If the
  // change throws, the destructor doesn't run and there is nothing to undo.
  explicit cwd_guard(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Runs on any way out of the scope, including an early return from a failed ASSERT, so later
  // tests find the working folder they expect.
  ~cwd_guard() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

class FileLayerTest : public utiltest::UtilTest {
 protected:
  // The children of a test share this one file and a new child replaces its contents, so the text
  // must be checked before the next child starts.
  std::string child_out() const { return dir_.file("child.out"); }
  std::string child_text() const { return testutil::read_file(child_out()); }
};

TEST_F(FileLayerTest, EntersNumbersTheTablesFromTheBaseUnit) {
  // Two tables share one run of unit numbers: the 8 fixed entries take 993 to 1000 and the 1000
  // further entries follow directly with 1001 to 2000.
  EXPECT_EQ(ntxxfl(1).unit, 993);
  EXPECT_EQ(ntxxfl(8).unit, 1000);
  EXPECT_EQ(ntxxex.entry(1).unit, 1001);
  EXPECT_EQ(ntxxex.entry(1000).unit, 2000);
  // The first unit lies three below the argument: 5 - 3 = 2. The fixed table then ends at 9 and
  // the other one runs from 10 to 1009.
  enters(5);
  EXPECT_EQ(ntxxfl(1).unit, 2);
  EXPECT_EQ(ntxxfl(8).unit, 9);
  EXPECT_EQ(ntxxex.entry(1).unit, 10);
  EXPECT_EQ(ntxxex.entry(1000).unit, 1009);
  EXPECT_TRUE(entex.create_output_folders);
  EXPECT_TRUE(entex.use_exit_status);
  EXPECT_EQ(entex.exit_status, 1);
  EXPECT_TRUE(exits.prompt_on_exit);
  EXPECT_EQ(filetype(5), 0) << "a unit only the fixed table holds";
}

TEST_F(FileLayerTest, TextHelpersMarkTheirEndsWithNul) {
  // lensl changes its argument: it returns the length without trailing blanks and writes a NUL
  // just after that point. The expected text needs an explicit length of 5, as a plain literal
  // would stop at the NUL.
  std::string t = "abc  ";
  EXPECT_EQ(lensl(t), 3);
  EXPECT_EQ(t, std::string("abc\0 ", 5));
  t = "     ";
  EXPECT_EQ(lensl(t), 0);
  t = "ab cd";
  // lensf stops at the first blank, not at the last character, so "ab cd" gives 2 and the blank
  // between the words is overwritten.
  EXPECT_EQ(lensf(t), 2);
  EXPECT_EQ(t, std::string("ab\0cd", 5));
  EXPECT_TRUE(eqsign(0.0f, -0.0f));
  EXPECT_FALSE(eqsign(1.0f, -2.0f));
  // Letters set the flag at their place in the alphabet whatever their case, so "a" sets 0 and "Z"
  // sets 25; the digit and the hyphen set nothing.
  utiltest::feed_stdin(dir_, "aZ9-\n");
  // The flags are global, so they are cleared first to make the loop below a test of this one line
  // of input.
  flopts = {};
  output_of([] { reflag(); });
  for (size_t k = 0; k < 26; ++k) EXPECT_EQ(flopts[k], k == 0 || k == 25) << char('A' + k);
  utiltest::feed_stdin(dir_, "y\n");
  EXPECT_EQ(output_of([] { EXPECT_TRUE(yesno("Go on")); }), "Go on? ");
  entex_set_host_cell(5);  // no cell registered: nothing happens
}

TEST_F(FileLayerTest, ANewOutputFileInAMissingFolderIsOpenedAfterTheFolderIsMade) {
  const std::string name = dir_.file("new/sub/out.txt");
  // Unit 0 asks the layer to choose a free entry. The first one of the larger table is taken,
  // hence 1001.
  int32_t unit = 0;
  const std::string out = output_of([&] { opname(unit, "O ", name, 80); });
  // The first attempt fails because the folders don't exist yet. They are then made and the open
  // is repeated, so the echo shows a failure followed by OK.
  EXPECT_EQ(out, "\nTrying to open (O) file " + name + "...Can't Open: " + name + "\nOK.  File Unit:1001\n");
  EXPECT_EQ(unit, 1001);
  EXPECT_TRUE(ntxxex.entry(1).open);
  EXPECT_EQ(entex_io::write_line(unit, "x"), 0);
  const std::string closed = output_of([&] { closer(unit); });
  EXPECT_EQ(closed, "...Closed File Unit:1001\n");
  // Closing sets the caller's variable to 0, so a stale number can't be used by mistake and the
  // next open chooses a new entry.
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(testutil::read_file(name), "x\n");
  // Closing a table unit that is no longer open prints nothing, and a number outside both tables,
  // such as 42, is left unchanged.
  int32_t again = 1001;
  EXPECT_EQ(output_of([&] { closer(again); }), "");
  int32_t other = 42;
  closer(other);
  EXPECT_EQ(other, 42);
}

TEST_F(FileLayerTest, ModeCodesChooseDirectionLayoutAndReplacement) {
  const std::string f = dir_.file("data.bin");
  testutil::write_file(f, "old contents\n");
  struct row {
    const char* mode;
    bool replaced;   // the old contents are gone after opening
    bool readable;   // the first line can be read
  };
  const std::vector<row> rows = {{"I ", false, true},  {"O ", true, false}, {"A ", false, false},
                                 {"S ", false, false}, {"BO", true, false}, {"IO", false, true}};
  for (const row& r : rows) {
    // Written anew for each row, because a replacing mode in the row before has emptied the file.
    testutil::write_file(f, "old contents\n");
    int32_t unit = 0;
    output_of([&] { opname(unit, r.mode, f, 80); });
    ASSERT_NE(unit, 0) << r.mode;
    std::string line;
    // The text is compared only after a successful read. "A " and "S " keep the contents yet don't
    // give the first line back.
    EXPECT_EQ(entex_io::read_line(unit, line) == 0 && line == "old contents", r.readable) << r.mode;
    output_of([&] { closer(unit); });
    // Nothing was written while the unit was open, so an empty file here means that the opening
    // itself replaced it.
    EXPECT_EQ(testutil::read_file(f).empty(), r.replaced) << r.mode;
  }
  // Appending keeps the old contents and adds at the end.
  int32_t unit = 0;
  output_of([&] { opname(unit, "A ", f, 80); });
  entex_io::write_line(unit, "more");
  output_of([&] { closer(unit); });
  EXPECT_EQ(testutil::read_file(f), "old contents\nmore\n");
  // "IO" creates a missing file and prints no outcome.
  const std::string fresh = dir_.file("fresh.txt");
  const std::string out = output_of([&] { opname(unit, "IO", fresh, 80); });
  EXPECT_EQ(out, "\nTrying to open (IO) file " + fresh + "...");
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST_F(FileLayerTest, BigEndianUnitsConvertNumbersAndDirectUnitsReadRecords) {
  const std::string f = dir_.file("words.bin");
  int32_t unit = 0;
  output_of([&] { opname(unit, "BN", f, 1); });
  const int32_t v[2] = {9994, -2};
  entex_io::write_values<int32_t>(unit, v);
  output_of([&] { closer(unit); });
  // 9994 is 0x0000270A and -2 is 0xFFFFFFFE, stored highest byte first. The length 8 is spelled
  // out because the expected text begins with NUL bytes.
  EXPECT_EQ(testutil::read_file(f), std::string("\x00\x00\x27\x0A\xFF\xFF\xFF\xFE", 8));
  // The last argument is the record length here: records of 4 bytes, counted from 1, so record 2
  // is bytes 4 to 7.
  output_of([&] { opname(unit, "DE", f, 4); });
  int32_t w = 0;
  EXPECT_EQ(entex_io::read_direct(unit, 2, &w, 4), 0);
  // The bytes FF FF FF FE are placed in memory as they are, and a little-endian machine reads them
  // as 0xFEFFFFFF. The typed read further down does convert and gives 9994 from the same unit.
  EXPECT_EQ(w, static_cast<int32_t>(0xFEFFFFFF)) << "raw bytes are not converted";
  EXPECT_EQ(entex_io::seek(unit, 0), 0);
  EXPECT_EQ(entex_io::read_values<int32_t>(unit, std::span<int32_t>(&w, 1)), 0);
  EXPECT_EQ(w, 9994);
  // The file has 8 bytes, which is two records, so a third one reports -1.
  EXPECT_EQ(entex_io::read_direct(unit, 3, &w, 4), -1);
}

TEST_F(FileLayerTest, AMissingInputIsReportedAndTheUserAskedForAnotherName) {
  const std::string good = dir_.file("good.txt");
  testutil::write_file(good, "x\n");
  const std::string missing = dir_.file("missing.txt");
  // The empty first line makes the layer try the same name again, and the second line supplies a
  // name that works. This accounts for the three attempts in the expected text.
  utiltest::feed_stdin(dir_, "\n" + good + "\n");
  // A unit that isn't 0 is used as given, so the file is opened on 993 and no entry is chosen.
  int32_t unit = 993;
  std::string name = missing;
  const std::string out = output_of([&] { opnchk(unit, name, "I ", "input", 0); });
  const std::string check = "\nCHECK 0008 - \"" + missing + "\" cannot be found or opened.\n";
  // The unit number is set in four columns, so 993 is preceded by a blank where 1001 is not.
  EXPECT_EQ(out, "\nTrying to open (I) file " + missing + "..." + check + "What is the input file name? " +
                     "\nNo file name entered.  Trying file again...\n" + "\nTrying to open (I) file " + missing +
                     "..." + check + "What is the input file name? " + "\nTrying to open (I) file " + good +
                     "...OK.  File Unit: 993\n");
  // The accepted answer is written back to the caller's string, which is why name can't be const.
  EXPECT_EQ(name, good);
  EXPECT_TRUE(entex_io::is_open(993));
}

TEST_F(FileLayerTest, WithoutAnAnswerTheQuestionEndsTheRun) {
  const std::string missing = dir_.file("missing.txt");
  // The child gets empty input. The question then meets the end of the input and the run ends with
  // status 1, where it would otherwise be asked for ever.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "",
                                 [&] {
                                   int32_t unit = 0;
                                   opname(unit, "I ", missing, 80);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_NE(child_text().find("Check file exists and press enter or enter another file name: \n"
                              "File or path does not exist or could not be accessed: " + missing),
            std::string::npos)
      << child_text();
  // Set before the child starts, which therefore runs with it. Without a console no question is
  // asked at all, so the complete output can be compared.
  entex.no_console = true;
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "",
                                 [&] {
                                   int32_t unit = 0;
                                   opname(unit, "I ", missing, 80);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nTrying to open (I) file " + missing + "...\nCHECK 0008 - \"" + missing +
                              "\" cannot be found or opened.\n\nFile or path does not exist or could not be accessed: " +
                              missing + "\n");
}

TEST_F(FileLayerTest, AnOutputThatCannotBeOpenedIsRetriedAfterEachAnswerAndEndsWithoutOne) {
  const std::string d = dir_.file("a_folder");
  std::filesystem::create_directories(d);  // a folder cannot be opened as a file, whoever runs the test
  // The single empty line answers the first pause and leads to a second attempt; the second pause
  // finds no more input and ends the run. The refusal therefore appears twice, but "Trying to
  // open" once.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "\n",
                                 [&] {
                                   int32_t u = 0;
                                   opname(u, "O ", d, 80);
                                 }),
              ExitedWithCode(1), "");
  const std::string text = child_text();
  const std::string locked = "\n Can't open: " + d + "\n\n Another application or user maybe using it,\n"
                             "    or the file's folder does not exist.\n If so, close the file or create file path.\n"
                             "\nPress Enter to Continue\n";
  EXPECT_EQ(text, "\nTrying to open (O) file " + d + "...Can't Open: " + d + "\n" + locked + "Can't Open: " + d + "\n" +
                      locked + "\nFile is locked by another application and could not be accessed: " + d + "\n");
}

TEST_F(FileLayerTest, AnOutputFileOpenElsewhereIsClosedWhenTheUserAgrees) {
  const std::string f = dir_.file("shared.txt");
  int32_t first = 0, second = 0;
  output_of([&] { opname(first, "O ", f, 80); });
  utiltest::feed_stdin(dir_, "Y\n");
  const std::string out = output_of([&] { opname(second, "O ", f, 80); });
  EXPECT_NE(out.find(f + " is already open, close it? ...Closed File Unit:1001"), std::string::npos) << out;
  // The entry for the second open was chosen while the first unit was still open, so 1001 is not
  // reused even though it is closed on the way.
  EXPECT_EQ(second, 1002);
  EXPECT_FALSE(ntxxex.entry(1).open) << "the other unit was closed";
  EXPECT_TRUE(entex_io::is_open(1002));
}

TEST_F(FileLayerTest, UnknownAndRefusedCodesDoNotOpen) {
  const std::string f = dir_.file("x.txt");
  int32_t unit = 0;
  const std::string out = output_of([&] { opname(unit, "ZZ", f, 80); });
  EXPECT_NE(out.find("  Unrecognised file type ZZ file " + f), std::string::npos) << out;
  EXPECT_FALSE(entex_io::is_open(unit));
  EXPECT_TRUE(ntxxex.entry(1).open) << "the entry is marked open because the unit is not 0";
  // "LO" is a known code that is refused: it ends the run, where the unknown "ZZ" above just
  // reports and returns.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "",
                                 [&] {
                                   int32_t u = 0;
                                   opname(u, "LO", f, 80);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_NE(child_text().find("Should not be here [entex - lo]. Please contact "), std::string::npos);
}

TEST_F(FileLayerTest, TheDriveOfALogFileIsKept) {
  // Where a colon is an ordinary character in names, "C:x.log" is a plain file in the current
  // folder, so the test moves into the temporary folder to keep such files there.
  const cwd_guard here(dir_.path());
  entex.output_drive = "D";
  std::string log = "C:x.log", txt = "C:x.txt";
  int32_t unit = 0;
  output_of([&] {
    opnchk(unit, log, "BO", "", 0);
    // Back to 0 so that the second file gets an entry of its own and not the unit the log is
    // using.
    unit = 0;
    opnchk(unit, txt, "BO", "", 0);
  });
  // opnchk writes the name it used back to the caller: the drive letter of the .txt file is
  // exchanged for D, while the .log file stays on C.
  EXPECT_EQ(log, "C:x.log");
  EXPECT_EQ(txt, "D:x.txt");
  EXPECT_TRUE(std::filesystem::exists("C:x.log"));
  EXPECT_TRUE(std::filesystem::exists("D:x.txt"));
}

TEST_F(FileLayerTest, AnEmptyNameEndsTheRunAfterThePause) {
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "",
                                 [] {
                                   int32_t u = 0;
                                   // A name of blanks counts as empty. The run ends before the
                                   // "Trying to open" echo, and the closing prompt doesn't hold it
                                   // up because the child's input is empty.
                                   opname(u, "I ", "   ", 80);
                                 }),
              ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nEmpty filename specified.  Bailing out.  Please contact support@ravlenfv.org.\n"
                          "Press Enter to Close\n");
}

TEST_F(FileLayerTest, ThePrematureExitClosesUnitsPromptsAndEndsWithTheExitStatus) {
  const std::string f = dir_.file("open.txt");
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "",
                                 [&] {
                                   int32_t u = 0;
                                   opname(u, "O ", f, 80);
                                   // Written without a line end and without closing the unit, so
                                   // the text reaches the file only if the exit closes open units
                                   // properly.
                                   entex_io::write_text(u, "unfinished");
                                   entex_exits();
                                 }),
              ExitedWithCode(1), "");
  EXPECT_NE(child_text().find("OK.  File Unit:1001\n\nPress Enter to Close\n"), std::string::npos) << child_text();
  EXPECT_EQ(testutil::read_file(f), "unfinished") << "the unit was closed and its data kept";

  // From here one setting after another is changed in the parent, and each child starts with the
  // values in force at that moment.
  exits.prompt_on_exit = false;
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { entex_exits(); }), ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nPROCESS EXITING WITHOUT PROMPT\n\n");
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { entex_set_err_exit(3); }), ExitedWithCode(3), "");
  // With exit statuses switched off, the 3 that was asked for is dropped and the process ends with
  // 0.
  entex.use_exit_status = false;
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { entex_set_err_exit(3); }), ExitedWithCode(0), "");
  // Both settings go back to their defaults, so the next case shows that no_console alone is
  // enough to suppress the prompt.
  entex.use_exit_status = true;
  exits.prompt_on_exit = true;
  entex.no_console = true;
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { entex_exits(); }), ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nPremature exit.\n");
  entex.no_console = false;
  // In the child the box is printed as text and not shown; its title and message are built from
  // the two titles set below.
  entex.use_message_boxes = true;
  entex.program_title = "RAVLEN";
  entex.run_title = "run1";
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { entex_exits(); }), ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nSuppressed message box with title: RAVLEN\nMessage: \n"
                          "    Premature Exit of RAVLEN Simulation run1\n    \n    Press OK to Close Simulation Window\n");
}

// Both variables are at namespace scope because the exit handler below is a lambda without
// captures and has to reach them while the process is ending.
int64_t host_cell = 0;
std::string host_cell_file;

TEST_F(FileLayerTest, APrematureExitStoresItsValueInARegisteredHostCell) {
  host_cell_file = dir_.file("cell.txt");
  auto run = [&] {
    host_cell = 0;
    entex_store_host_cell(&host_cell);
    // The child's memory is lost to the parent, so a handler that runs at exit saves the cell in a
    // file. It has to be registered before entex_exits, which doesn't return.
    std::atexit([] { testutil::write_file(host_cell_file, std::to_string(host_cell)); });
    exits.prompt_on_exit = false;
    entex_exits();
  };
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", run), ExitedWithCode(1), "");
  EXPECT_EQ(testutil::read_file(host_cell_file), "-66871011");
  entex.program_title = "RAVLEN GIS Tools";
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", run), ExitedWithCode(1), "");
  // The handler still writes the file, so "0" shows that the cell was left alone and not that the
  // exit was cut short.
  EXPECT_EQ(testutil::read_file(host_cell_file), "0") << "a title whose host does not take the value";
  host_cell = 12;
  entex_store_host_cell(&host_cell);
  EXPECT_EQ(output_of([] { entex_echo_host_cell(); }), "          12\n");
  // The registration is global. Taking it back keeps later exits in this process from writing to
  // the cell.
  entex_store_host_cell(nullptr);
}

TEST_F(FileLayerTest, APauseWaitsForALineOrEndsWithoutAConsole) {
  utiltest::feed_stdin(dir_, "\n");
  EXPECT_EQ(output_of([] { pauses(); }), "\nPress Enter to Continue\n");
  entex.no_console = true;
  // Without a console nobody can answer, so a pause ends the run with status 1 and doesn't wait.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { pauses(); }), ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "\nSimulation paused, but is exiting due to use of no console option.\n");
}

TEST_F(FileLayerTest, CloseAllClosesEveryUnitAndTheLog) {
  int32_t a = 0, b = 0;
  output_of([&] {
    opname(a, "O ", dir_.file("a.txt"), 80);
    opname(b, "O ", dir_.file("b.txt"), 80);
  });
  // Makes the first file the log, so that the closing line should appear on the console and in
  // a.txt alike. It must be written before the log's own unit is closed.
  ntxxex.log_unit = a;
  EXPECT_EQ(output_of([] { closeall(); }), "\nClosing all file units...\n");
  // The log unit goes back to 0 so that later messages don't go to a closed unit.
  EXPECT_EQ(ntxxex.log_unit, 0);
  EXPECT_FALSE(entex_io::is_open(a));
  EXPECT_FALSE(entex_io::is_open(b));
  EXPECT_EQ(testutil::read_file(dir_.file("a.txt")), "\nClosing all file units...\n");
}

TEST_F(FileLayerTest, FixedEntriesAreOpenedByPositionWithDerivedNames) {
  const std::string base = dir_.file("model.txt");
  testutil::write_file(base, "m\n");
  int32_t unit = 0;
  output_of([&] { opnnam(1, unit, base, "I ", "input", 8); });
  // Position 1 of the fixed table stands for unit 993, which is handed back in place of the 0
  // passed in.
  EXPECT_EQ(unit, 993);
  EXPECT_TRUE(named(1));
  EXPECT_FALSE(named(2));
  std::string n;
  getnam(1, n);
  // A stored name is cut to 80 characters, so a long temporary path must be shortened before the
  // comparison.
  EXPECT_EQ(n, base.substr(0, 80));
  releas(3);
  // The fixed table has 8 entries, so position 9 ends the run with status 1.
  EXPECT_EXIT(named(9), ExitedWithCode(1), "");
  // Entry 1 is still open from the opnnam call above, and the child starts with that state.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { opener(1, unit, "I ", "input", 8); }),
              ExitedWithCode(1), "");
  EXPECT_EQ(child_text(), "File already opened - OPENER\n");
  // A nameless entry with n 0 takes the premature exit.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { opener(4, unit, "O ", "", 0); }), ExitedWithCode(1), "");
  // opnopt and opnext derive names from entry 1.
  ntxxfl(1).name = "a_run.txt";
  // The stored length goes with the name and has to be set by hand here: "a_run.txt" has 9
  // characters. A length of 0 marks entry 3 as nameless, so opnopt derives a name for it.
  ntxxfl(1).name_length = 9;
  ntxxfl(3).name_length = 0;
  // The derived names have no folder, so the files land in the current one.
  const cwd_guard here(dir_.path());
  output_of([&] { opnopt(3, unit, "O ", "output", 9, "XY"); });
  // The first two characters of entry 1's name, "a_", give way to the prefix: "XY" + "run.txt". In
  // the same way opnext makes "P" + "run.txt" and then adds ".csv".
  EXPECT_EQ(ntxxfl(3).name, "XYrun.txt");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("XYrun.txt")));
  output_of([&] { opnext(unit, "O ", "P", ".csv"); });
  EXPECT_TRUE(std::filesystem::exists(dir_.file("Prun.txt.csv")));
}

}  // namespace
