// Fortran edit descriptors, formats and list-directed input/output, compared byte for byte with
// what gfortran prints and reads.  Each test generates one Fortran program from the same table
// it checks our side against, compiles it with the gfortran on PATH and runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fortran_fields.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/tests/test_util.hpp"

namespace {

using fortran_io::item;

// The generated programs write this text as a literal of their own, in check_statements and in
// both the edit and the list-read tests, so a change here has to be made in those three places
// too.
constexpr const char* marker = "@@";

// ---------------------------------------------------------------------------------------------
// The oracle.

/// Compiles `source` with gfortran in `dir` and runs it there; the output is split into the
/// chunks the program ends with a line "@@" each.
::testing::AssertionResult run_gfortran(const testutil::TempDir& dir, const std::string& source,
                                        std::vector<std::string>& chunks) {
  // A machine without gfortran fails the test instead of skipping it, because there is then
  // nothing to compare with.
  std::string log;
  if (testutil::run("command -v gfortran", &log) != 0)
    return ::testing::AssertionFailure()
           << "gfortran is not on PATH: it is the reference these tests compare against "
              "(the install script installs it)";
  testutil::write_file(dir.file("prog.f90"), source);
  // Free-form lines are normally limited to 132 columns; a generated statement with a long format
  // and many items can pass that, so the limit is lifted.
  if (testutil::run("cd '" + dir.path() + "' && gfortran -O0 -ffree-line-length-none prog.f90 -o prog",
                    &log) != 0)
    return ::testing::AssertionFailure() << "gfortran failed:\n" << log;
  std::string out;
  // Only the last 3000 characters are shown: the program may have printed many good chunks before
  // it stopped.
  if (testutil::run("cd '" + dir.path() + "' && ./prog", &out) != 0)
    return ::testing::AssertionFailure() << "the Fortran program failed:\n"
                                         << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  // Lines are gathered in cur until a marker line closes the chunk. Text after the last marker is
  // dropped, so a caller notices a missing case by the number of chunks.
  chunks.clear();
  std::string cur;
  bool first = true;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == marker) {
      chunks.push_back(cur);
      cur.clear();
      first = true;
      continue;
    }
    // The newline goes between lines, not after the last. The flag is needed because cur.empty()
    // cannot tell "no line yet" from "one empty line": the records "" and "x" must give "\nx",
    // where a test on cur would give "x".
    if (!first) cur += '\n';
    cur += line;
    first = false;
  }
  return ::testing::AssertionSuccess();
}

/// Collects mismatches and reports the first few with their case.
class mismatch_report {
 public:
  // Texts are compared whole, blanks included, so a field that is one column too wide counts as a
  // mismatch.
  void check(const std::string& what, const std::string& ours, const std::string& gfortran) {
    ++count_;
    if (ours == gfortran) return;
    // Counting goes on past the 25 cases that are written out, so the total reported by finish()
    // is the true one.
    if (++bad_ <= 25)
      text_ << what << "\n   ours     [" << ours << "]\n   gfortran [" << gfortran << "]\n";
  }
  // Nothing fails until this is called: check() only collects. A test that leaves it out passes
  // whatever the differences.
  void finish() {
    EXPECT_EQ(bad_, 0) << bad_ << " of " << count_ << " cases differ from gfortran:\n"
                       << text_.str();
  }

 private:
  int count_ = 0;
  int bad_ = 0;
  std::ostringstream text_;
};

/// Runs one Fortran output statement per case, each followed by the chunk marker, and compares
/// what each printed with ours[k]; label[k] names the case in a failure.
void check_statements(const std::vector<std::string>& statements,
                      const std::vector<std::string>& ours, const std::vector<std::string>& label) {
  // The three vectors run in parallel, one entry per statement. All statements go into a single
  // program, so there is one compilation for the whole table.
  std::string source = "program statements\n  implicit none\n";
  for (const auto& st : statements) source += "  " + st + "\n  write(*, '(a)') '@@'\n";
  source += "end program\n";
  testutil::TempDir dir;
  std::vector<std::string> expected;
  ASSERT_TRUE(run_gfortran(dir, source, expected));
  // The loop below indexes expected, ours and label by the same k, so a lost or extra chunk has to
  // stop the test here; otherwise every later case would be compared with its neighbour's output.
  ASSERT_EQ(expected.size(), statements.size());
  mismatch_report report;
  for (size_t k = 0; k < statements.size(); ++k) report.check(label[k], ours[k], expected[k]);
  report.finish();
}

// Fortran expressions for the exact values of items.
std::string fortran_literal(const item& it) {
  // Integers, logicals and texts become ordinary constants. Reals are rebuilt from their bits, so
  // that no decimal conversion, on either side, can change the value under test.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          std::string s = "'";
          // An apostrophe inside an apostrophe-quoted constant is written twice: it's becomes
          // 'it''s'.
          for (char c : v) s += c == '\'' ? std::string("''") : std::string(1, c);
          return s + "'";
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? ".true." : ".false.";
        } else if constexpr (std::is_same_v<V, int32_t>) {
          // Fortran reads -2147483648 as a minus sign applied to 2147483648, which does not fit
          // integer(4), so the smallest value is built by a subtraction. The integer(8) branch
          // does the same.
          return v == std::numeric_limits<int32_t>::min() ? "(-2147483647-1)" : std::to_string(v);
        } else if constexpr (std::is_same_v<V, int64_t>) {
          return v == std::numeric_limits<int64_t>::min() ? "(-9223372036854775807_8-1)"
                                                          : std::to_string(v) + "_8";
        } else if constexpr (std::is_same_v<V, float>) {
          // The bits are passed as an integer(4) constant and the mold 1.0 makes them a real(4):
          // 1.5f has the bits 0x3FC00000 and gives "transfer(1069547520, 1.0)". This also carries
          // NaN and -0.0, for which a decimal constant is awkward or impossible.
          int32_t bits;
          std::memcpy(&bits, &v, 4);
          return "transfer(" + fortran_literal(item{bits}) + ", 1.0)";
        } else {
          int64_t bits;
          std::memcpy(&bits, &v, 8);
          return "transfer(" + fortran_literal(item{bits}) + ", 1d0)";
        }
      },
      it);
}

// Bits say little to a reader, so a decimal form follows: 18 significant digits for a double, 9
// for a float, enough to tell neighbouring values apart. It is made by our own writer, so when
// that is at fault, trust the bits.
std::string describe(const item& it) {
  std::string s = fortran_literal(it);
  if (std::holds_alternative<double>(it)) s += " = " + fortran_io::write("(es25.17)", {it});
  if (std::holds_alternative<float>(it)) s += " = " + fortran_io::write("(es16.8)", {it});
  return s;
}

// A format text as a Fortran character constant in double quotes.
std::string fortran_string(const std::string& s) {
  // Formats hold apostrophes of their own, as in (a, 2(i2, 'x')), so double quotes are used
  // outside and only inner double quotes need doubling.
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The result starts with a blank, or is empty for no items, so it can be put straight after
// "write(*, fmt)" and still be a valid statement.
std::string join_items(const std::vector<item>& items) {
  std::string s;
  for (size_t k = 0; k < items.size(); ++k) s += (k ? ", " : " ") + fortran_literal(items[k]);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Tables.

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Values that exercise rounding, ties, the G and EN boundaries, signed zero, extremes.
std::vector<double> real_values() {
  // The literals at the end of this list cover the limits of both real kinds, the smallest
  // denormal double, NaN and the infinities.
  std::vector<double> v = {0.0,       -0.0,        0.05,       -0.05,       0.1,
                           0.09999,   0.5,         1.5,        2.5,         9999.5,
                           12345678,  1e7,         1e-30,      1e-300,      1e300,
                           0.125,     0.375,       -2.5,       -1234.5678,  0.099995,
                           0.099999999, 0.99995,   9.9995,     99.995,      999.95,
                           9999.4,    9999999.5,   999.96,     99.996,      999.94,
                           0.0001234, 123456789012.0, 1e100,   3.14159265358979, -0.001,
                           -0.0004,   1e22,        1e23,       0.3,         2.0 / 3.0,
                           1.0,       10.0,        100.0,      1000.0,      -7.0,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                           1e-100,    9.9999995e-100, 9.9999995e98, -0.5,
                           nan,       inf,         -inf};
  // Around rounding boundaries of every decade: m * 10**k and its neighbours.
  const double mantissas[] = {0.95, 0.995, 0.9995, 0.99995, 0.9999995, 0.25, 0.125, 4.5, 0.45};
  // k takes -6, -3, 0, 3, 6 and 9; with nine mantissas and three values for each, the loops add
  // 162 values.
  for (int k = -6; k <= 9; k += 3)
    for (double m : mantissas) {
      // For m = 0.125 and k = 0 the product is exact and a tie at two decimals. The double just
      // below it must round to 0.12 and the one just above, pushed with its sign turned, to -0.13,
      // so both sides of the boundary and both signs are covered.
      const double x = m * std::pow(10.0, k);
      v.push_back(x);
      v.push_back(std::nextafter(x, 0.0));
      v.push_back(-std::nextafter(x, inf));
    }
  return v;
}

std::vector<float> float_values() {
  std::vector<float> v;
  for (double x : real_values()) {
    // Converting a finite double beyond the float's range is undefined in C++, so those are left
    // out. NaN and the infinities pass the test and are kept; tiny values such as 1e-300 become
    // zero.
    if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max()) continue;
    v.push_back(static_cast<float>(x));
  }
  v.push_back(std::nextafter(0.1f, 0.0f));  // takes the other G form than the same double
  v.push_back(std::numeric_limits<float>::denorm_min());
  return v;
}

// One row of the table below. The code 'S' stands for ES and 'N' for EN; w is 0 where the text
// asks for the least width, as in F0.3, and e is 0 where it gives no exponent width.
struct descriptor {
  const char* text;  // inside the parentheses
  char code;
  int w, d, e;
};

// The real descriptors, with the direct edit_* call each corresponds to (code 0: none).
const std::vector<descriptor> real_descriptors = {
    {"F10.3", 'F', 10, 3, 0},   {"F7.2", 'F', 7, 2, 0},      {"F0.3", 'F', 0, 3, 0},
    {"F0.0", 'F', 0, 0, 0},     {"F3.0", 'F', 3, 0, 0},      {"F5.2", 'F', 5, 2, 0},
    {"F15.1", 'F', 15, 1, 0},   {"F4.1", 'F', 4, 1, 0},      {"F2.0", 'F', 2, 0, 0},
    {"F25.17", 'F', 25, 17, 0}, {"F4.3", 'F', 4, 3, 0},     {"E15.7", 'E', 15, 7, 0},    {"E12.4", 'E', 12, 4, 0},
    {"E10.3E3", 'E', 10, 3, 3}, {"E9.2", 'E', 9, 2, 0},      {"E8.1", 'E', 8, 1, 0},
    {"E0.3", 0, 0, 0, 0},       {"E12.4E1", 'E', 12, 4, 1},  {"D12.4", 0, 0, 0, 0},
    {"ES9.2", 'S', 9, 2, 0},    {"ES12.4", 'S', 12, 4, 0},   {"ES0.3", 0, 0, 0, 0},
    {"ES14.5E4", 'S', 14, 5, 4}, {"EN12.3", 'N', 12, 3, 0},  {"EN9.1", 'N', 9, 1, 0},
    {"G15.7", 'G', 15, 7, 0},   {"G7.1", 'G', 7, 1, 0},      {"G12.4", 'G', 12, 4, 0},
    {"G10.3E3", 'G', 10, 3, 3}, {"G0", 'G', 0, 0, 0},        {"G0.5", 'G', 0, 5, 0},
    {"G25.17", 'G', 25, 17, 0}, {"G6.2", 'G', 6, 2, 0},
};

// A template, so that v reaches edit_* in its own type; a double parameter would widen every
// float. Code 0 falls through to an empty text, which the caller marks as "no direct result" and
// does not compare.
template <class T>
std::string direct_edit(const descriptor& ds, T v) {
  switch (ds.code) {
    case 'F': return fortran_io::edit_f(v, ds.w, ds.d);
    case 'E': return fortran_io::edit_e(v, ds.w, ds.d, ds.e);
    case 'S': return fortran_io::edit_es(v, ds.w, ds.d, ds.e);
    case 'N': return fortran_io::edit_en(v, ds.w, ds.d, ds.e);
    case 'G': return fortran_io::edit_g(v, ds.w, ds.d, ds.e);  // float keeps its own overload
  }
  return {};
}

// The fixed-width field writers, where a descriptor has one (empty otherwise).
std::string field_edit(const descriptor& ds, double v) {
  // Only F and plain E at a fixed width are tried: put_f and put_e take no exponent width, and
  // they fill a field whose size must be known beforehand. Floats are widened to double here,
  // which is exact.
  if (ds.w <= 0 || !((ds.code == 'F') || (ds.code == 'E' && ds.e == 0))) return {};
  // The writer gets a bare pointer and the width, so the string has exactly w characters. They
  // start as '?', so a column that is left unwritten shows up as a difference.
  std::string s(static_cast<size_t>(ds.w), '?');
  if (ds.code == 'F')
    fortran_io::fields::put_f(s.data(), v, ds.w, ds.d);
  else
    fortran_io::fields::put_e(s.data(), v, ds.w, ds.d);
  return s;
}

std::string field_edit_i(int64_t v, int w, int m) {
  // m >= 0 asks for a least number of digits, as in I5.3, and put_i has no argument for that; w is
  // 0 or less for I0 and for the descriptors without an edit_i equivalent.
  if (w <= 0 || m >= 0) return {};
  std::string s(static_cast<size_t>(w), '?');
  fortran_io::fields::put_i(s.data(), v, w);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Edit descriptors: every value under every descriptor of its family.

TEST(FortranIo, EditDescriptorsPrintExactlyAsGfortran) {
  // kind, value and fmt are what the Fortran program reads; the rest is our side. has_direct is
  // kept apart from direct because an empty text can be a real result, such as "" under (A). A
  // field result is at least one character wide, so there empty can mean "none".
  struct one_case {
    char kind;  // i j r d l a: integer(4), integer(8), real(4), real(8), logical, character
    std::string value, fmt;
    item it;
    std::string direct;  // result of the edit_* function, empty when there is none
    bool has_direct;
    std::string field = {};  // result of the fixed-width field writer, empty when there is none
  };
  // Everything on our side is computed while this table is filled; the gfortran run afterwards
  // answers all the cases at once, in the same order.
  std::vector<one_case> cases;
  for (const auto& ds : real_descriptors) {
    const std::string fmt = std::string("(") + ds.text + ")";
    for (double v : real_values()) {
      int64_t bits;
      std::memcpy(&bits, &v, 8);
      // The value travels as the decimal integer of its bits; the program reads it into i8 and
      // transfers it to a real(8), so it sees the very same double.
      cases.push_back({'d', std::to_string(bits), fmt, item{v}, direct_edit(ds, v), ds.code != 0,
                       field_edit(ds, v)});
    }
    for (float v : float_values()) {
      int32_t bits;
      std::memcpy(&bits, &v, 4);
      cases.push_back({'r', std::to_string(bits), fmt, item{v}, direct_edit(ds, v), ds.code != 0,
                       field_edit(ds, v)});
    }
  }
  struct int_descriptor {
    const char* text;
    int w, m;  // w < 0: no edit_i equivalent
  };
  // For an integer, G takes only its width into account, so G0 and G8.3 are checked against edit_i
  // with widths 0 and 8 and no m.
  const int_descriptor int_descriptors[] = {
      {"I5", 5, -1},    {"I0", 0, -1},   {"I12", 12, -1},  {"I5.3", 5, 3},  {"I0.3", 0, 3},
      {"I3.0", 3, 0},   {"I0.0", 0, 0},  {"I1", 1, -1},    {"I20", 20, -1}, {"G0", 0, -1},
      {"G8.3", 8, -1},  {"Z8", -1, 0},   {"Z0", -1, 0},    {"B0", -1, 0},   {"O12.4", -1, 0},
      {"SP,I6", -1, 0}, {"Z17", -1, 0}};
  const int64_t int_values[] = {0,      7,      -7,       99999,      -99999,
                                123456, 100000, 2147483647, -2147483647 - 1};
  for (const auto& ds : int_descriptors) {
    const std::string fmt = std::string("(") + ds.text + ")";
    for (int64_t v : int_values) {
      const bool direct = ds.w >= 0;
      const std::string d = direct ? fortran_io::edit_i(v, ds.w, ds.m) : "";
      const std::string fi = field_edit_i(v, ds.w, ds.m);
      // The same number is tried in both integer kinds because the kind shows in binary, octal and
      // hexadecimal: -7 under Z0 is FFFFFFF9 as integer(4) and FFFFFFFFFFFFFFF9 as integer(8).
      cases.push_back({'i', std::to_string(v), fmt, item{static_cast<int32_t>(v)}, d, direct, fi});
      cases.push_back({'j', std::to_string(v), fmt, item{v}, d, direct, fi});
    }
    // These two fit no integer(4), so they are added for the eight-byte kind alone.
    for (int64_t v : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
      cases.push_back({'j', std::to_string(v), fmt, item{v},
                       ds.w >= 0 ? fortran_io::edit_i(v, ds.w, ds.m) : "", ds.w >= 0,
                       field_edit_i(v, ds.w, ds.m)});
  }
  // A width of -1 marks the G descriptors here, for which edit_l is not called.
  for (auto [text, w] : {std::pair{"L1", 1}, {"L2", 2}, {"L5", 5}, {"G3.1", -1}, {"G0", -1}})
    for (bool v : {true, false})
      cases.push_back({'l', v ? "T" : "F", std::string("(") + text + ")", item{v},
                       w > 0 ? fortran_io::edit_l(v, w) : "", w > 0});
  // Here -1 is a real argument, A without a width, so "no direct call" is -2 instead. The '|'
  // added to each value marks its end: the program cuts at the last one, and the empty text
  // arrives as "|" and is written as val(1:0).
  for (auto [text, w] : {std::pair{"A", -1}, {"A5", 5}, {"A2", 2}, {"A12", 12}, {"G0", -2},
                         {"G7.2", -2}, {"G2.1", -2}})
    for (const char* v : {"abc", "hello world", "x", ""})
      cases.push_back({'a', std::string(v) + "|", std::string("(") + text + ")",
                       item{std::string(v)}, w > -2 ? fortran_io::edit_a(v, w) : "", w > -2});

  std::string input;
  // Three lines per case, in the order in which the program reads them.
  for (const auto& c : cases) input += std::string(1, c.kind) + "\n" + c.value + "\n" + c.fmt + "\n";
  testutil::TempDir dir;
  testutil::write_file(dir.file("cases.txt"), input);
  // Values and formats are read as data at run time, so this one program serves the whole table
  // however long it grows. It stops at the end of the file, and closes each case with the marker
  // line.
  const std::string source = R"(program edit
  implicit none
  character(len=400) :: kind, val, fmt
  integer(8) :: i8
  integer(4) :: i4
  integer :: ios, n
  open(10, file='cases.txt', status='old', action='read')
  do
    read(10, '(a)', iostat=ios) kind
    if (ios /= 0) exit
    read(10, '(a)') val
    read(10, '(a)') fmt
    select case (kind(1:1))
    case ('i')
      read(val, *) i4
      write(*, fmt) i4
    case ('j')
      read(val, *) i8
      write(*, fmt) i8
    case ('r')
      read(val, *) i4
      write(*, fmt) transfer(i4, 1.0)
    case ('d')
      read(val, *) i8
      write(*, fmt) transfer(i8, 1d0)
    case ('l')
      write(*, fmt) val(1:1) == 'T'
    case ('a')
      n = index(val, '|', back=.true.) - 1
      write(*, fmt) val(1:n)
    end select
    write(*, '(a)') '@@'
  end do
end program
)";
  std::vector<std::string> expected;
  ASSERT_TRUE(run_gfortran(dir, source, expected));
  // Each chunk belongs to the case of the same index, so the counts must agree before any
  // comparison.
  ASSERT_EQ(expected.size(), cases.size());
  mismatch_report report;
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto& c = cases[k];
    const std::string what = c.fmt + " of " + describe(c.it);
    // One gfortran text is compared with up to three of ours: the format interpreter, the direct
    // edit_* call and the fixed-width writer. The label tells which of them differs.
    report.check("write" + what, fortran_io::write(c.fmt, {c.it}), expected[k]);
    if (c.has_direct) report.check("edit_* " + what, c.direct, expected[k]);
    if (!c.field.empty()) report.check("fields " + what, c.field, expected[k]);
  }
  report.finish();
}

// ---------------------------------------------------------------------------------------------
// Whole formats: groups, reversion, literals, records, positioning, scale factors, signs.

struct format_case {
  // The C++ type of each item picks the Fortran kind: 1 is an integer(4), int64_t{9} an
  // integer(8), 2.5 a real(8) and 2.5f a real(4).
  std::string fmt;
  std::vector<item> items;
};

TEST(FortranIo, FormatsWithGroupsLiteralsAndReversionMatchGfortran) {
  // Two rows show how the colon and reversion meet. Under (3(i0,:,',')) the items 1, 2, 3 give
  // "1,2,3", as the colon stops the output once no item is left. With 1 to 5 the third colon lets
  // its comma through, and the group starts again on a new record: "1,2,3," and then "4,5".
  const std::vector<format_case> cases = {
      {"(3(1x,f8.3))", {1.5, -2.25, 1e5, 0.0005, 7.0}},
      {"(a,i6,2f10.3)", {std::string("depth"), 42, 1.25, -0.5}},
      {"(i3, ' lit ', i3)", {1}},
      {"(i3, :, ' lit ', i3)", {1}},
      {"(2i3, /, (3i4))", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"(a, 2(i2, 'x'))", {std::string("q"), 1, 2, 3, 4, 5, 6, 7}},
      {"('it''s', a, \"say \"\"hi\"\"\")", {std::string(" -- ")}},
      {"(a/a//a)", {std::string("one"), std::string("two"), std::string("three")}},
      {"(a,2/,a)", {std::string("x"), std::string("y")}},
      {"(i5/)", {3}},
      {"(5x, a, t2, a, tr3, a, tl2, a)", {std::string("AB"), std::string("cd"), std::string("EF"), std::string("gh")}},
      {"(t10, a, t1, a, 3x)", {std::string("right"), std::string("left")}},
      {"(1pe12.4, -2pe12.4, 1pf8.3, 2pe12.4, 0pe12.4)", {1.5f, 1.5f, 1.5f, 1.5f, 1.5f}},
      {"(1p, g15.7, 3g12.4, 2pes12.3, f8.3)", {0.5, 1e-5, 123.0, 1e9, 0.015, 2.5}},
      {"(-1p, f10.3, e12.4, g12.4)", {12.5, 12.5, 12.5}},
      {"(sp, i5, f8.2, ss, i5, s, e12.3, sp, g0, 1x, en12.3)", {5, 2.5, 6, 1.0, 3, 0.0}},
      {"(i5)", {1, 22, 333}},
      {"(3(i0,:,','))", {1, 2, 3}},
      {"(3(i0,:,','))", {1, 2, 3, 4, 5}},
      {"( 2 ( I 3 , F 6 . 2 ) )", {1, 1.5, 2, 2.5}},
      {"(A, 3X)", {std::string("tail")}},
      {"(es12.4e3, en10.2e1, g0.3, f0.1)", {1e-5, 1234.5, 2.0 / 3.0, -0.04}},
      {"(a5, a2, a)", {std::string("abc"), std::string("xyz"), std::string("")}},
      {"(2(a,'=',i0,1x))", {std::string("n"), 3, std::string("m"), int64_t{-12345678901}}},
      {"(L2, G5.1, G0, 1x, G0, 1x, G4.1, 1x, G0)", {true, 7, 2.5f, false, std::string("ab"), int64_t{9}}},
      {"(z8.8, 1x, o0, 1x, b8)", {-1, 8, 5}},
      {"(i3)", {}},
      {"('only text')", {}},
      {"(a, i2, ' and ', i2)", {std::string("x")}},
      {"(f8.3, 3x, e10.3 /, 2x, 'next', g12.4)", {nan, inf, -inf}},
      {"(2(f6.2, 1x), a)", {1.0f, 2.0, std::string("end")}},
      {"(1x, 2(2(i1, 'a'), 'b'), 'c')", {1, 2, 3, 4, 5, 6}},
      {"(4hWord, i3)", {5}},
  };
  std::vector<std::string> statements, ours, label;
  for (const auto& c : cases) {
    // The items are written as constants in the statement, for example: write(*, "(i5)") 1, 22,
    // 333.
    statements.push_back("write(*, " + fortran_string(c.fmt) + ")" + join_items(c.items));
    ours.push_back(fortran_io::write(c.fmt, c.items));
    label.push_back(c.fmt + " with" + join_items(c.items));
  }
  check_statements(statements, ours, label);
}

TEST(FortranIo, MalformedFormatRaisesAnErrorNamingTheFormat) {
  // Every use of a bad format fails, not only the first (parsed formats are kept for reuse).
  for (int pass = 0; pass < 2; ++pass) {
    // Clears the error of the first pass, so that the checks below prove the second use raised its
    // own.
    fverror_mod::reset_for_tests();
    // F needs its decimals, so "f8" makes the whole format bad: even the valid i5 prints nothing
    // and the result is empty.
    EXPECT_EQ(fortran_io::write("(i5, f8)", {1, 2.0}), "");
    EXPECT_TRUE(fverror_mod::errstat.load());
    EXPECT_NE(fverror_mod::errstr().find("(i5, f8)"), std::string::npos) << fverror_mod::errstr();
  }
  // The error raised here on purpose must not be left standing for the tests that follow.
  fverror_mod::reset_for_tests();
}

// The same format with other values, then with fewer: nothing of an earlier call may remain. With
// the single item 12 the comma is still written, and output stops at F6.2, which finds no item.
TEST(FortranIo, AReusedFormatEditsEachCallsOwnItems) {
  EXPECT_EQ(fortran_io::write("(I3,',',F6.2)", {1, 2.5}), "  1,  2.50");
  EXPECT_EQ(fortran_io::write("(I3,',',F6.2)", {-7, 10.5}), " -7, 10.50");
  EXPECT_EQ(fortran_io::write("(I3,',',F6.2)", {12}), " 12,");
}

TEST(FortranIo, ItemsOfAnotherTypeThanTheDescriptorAreConverted) {
  // gfortran stops with a run-time error here; we print something readable instead.
  EXPECT_EQ(fortran_io::write("(f8.2)", {3}), "    3.00");
  // The real is rounded to the nearest integer, not cut to 2.
  EXPECT_EQ(fortran_io::write("(i4)", {2.6}), "   3");
  // NaN has no integer value, so the field is filled with asterisks, as for a number that is too
  // wide.
  EXPECT_EQ(fortran_io::write("(i4)", {nan}), "****");
  EXPECT_EQ(fortran_io::write("(a6)", {12}), "    12");
  EXPECT_EQ(fortran_io::write("(l3)", {1}), "  T");
  EXPECT_EQ(fortran_io::write("(f6.1)", {std::string("ab")}), "    ab");
  EXPECT_EQ(fortran_io::write("(g12)", {1.5f}), "  1.50000000");  // Gw without d: G0, right-justified
  // A double has more digits in its G0 form than a float and does not fit nine columns.
  EXPECT_EQ(fortran_io::write("(g9)", {1.5}), "*********");
}

// ---------------------------------------------------------------------------------------------
// List-directed output.

TEST(FortranIo, ListDirectedWriteMatchesGfortran) {
  // Neighbouring items of different types are mixed on purpose, since the blanks between
  // list-directed items depend on the types. The empty list writes an empty record.
  std::vector<std::vector<item>> cases = {
      {1, 2, 3},
      {int64_t{5}, -7, int64_t{-9223372036854775807}},
      {std::string("hello")},
      {std::string("a"), std::string("b"), 1, std::string("c"), true, false, std::string("d")},
      {1.5f, 1.0e-2f, 12345678.0f, 123456789.0f, 0.1f},
      {1.5, 1e-2, 1e16, 1e17, 0.1, 1e-300},
      {2.5f, std::string("x"), 2.5, int64_t{1}},
      {std::string("")},
      {},
  };
  // Each value is written alone as a double and, where a float can hold it, as a float followed by
  // -7, which also checks the spacing after a real. The range test is the one in float_values().
  for (double v : real_values()) {
    cases.push_back({v});
    if (!(std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()))
      cases.push_back({static_cast<float>(v), -7});
  }
  std::vector<std::string> statements, ours;
  for (const auto& c : cases) {
    statements.push_back("write(*, *)" + join_items(c));
    ours.push_back(fortran_io::write_list(c));
  }
  // The statements serve as their own labels, as they already show the items.
  check_statements(statements, ours, statements);
}

// ---------------------------------------------------------------------------------------------
// List-directed input: every line into several lists of targets; the values assigned, the
// status and the message must be gfortran's.

const std::vector<std::string> read_lines = {
    "1 2 3", "1,,3", ",5", "  ,  , 4", "1.0", "1e3", "", "   ", "1,", "1 2,", "/", " 7 /8",
    "2*5", "2* 7", "2*,3", "1,2*3,4", "0*5", "3*", "3*7 2*", "1;2", "1;;2", ";x",
    "99999999999", "-2147483648", "2147483648", "+5", "- 5", "1/2", "1x", "abc", "5 ,, 6",
    "1,2,", "1,2, ,", "\t7\t8", "1 2 3 4 5 6 7 8 9", "9223372036854775807 1",
    "-9223372036854775808", "9223372036854775808", "4*1.5", "1.5 2.5e1 -3d-2",
    "1+3 .5 5.", "1-3 1.5q2", "NaN -Inf infinity", "nan(0x1) +inf", "NaN() 1", "-nan",
    "inf5", ".", ".e5", "1e", "1e+", "1.2.3", "e5", "+", "0x1p3",
    "1.00000005960464477539062500001 0.1", "1E400 1e-400", "1e-45 1.4e-45", "-0.0 -0",
    "T F", ".TRUE. .false.", ".t tRUE", "Fx t/", ".x", "'t'", "t,f,t",
    "'abc def' xyz", "\"it\"\"s\" 'a''b'", "abc,def", "abc/def", "'abc'def", "'abc'",
    "\"abc", "3*ab", "12ab", "'", ".abc", "7 'x y' 2.5 T", "'trailing  ' next",
    "12 3.5 word T 9", "3*0.25 ,, 1", "1 2 3 4.5 5.5 6.5 7.5", "'a,b' 'c/d'", "2*'a b'",
    "''", "'   ' x", ".T. f.", "1+", ".5.", "1 ,", "1\r", "5 / 6 / 7", "2*'x',",
    "1.5D+02 -.25E-1", "2*T", "t.x .f,"};

// One list of targets, declared and printed the same way on both sides.
struct target_set {
  // Both sides print this first, and read_ours() picks its branch by it. A new row needs a branch
  // there too, or it falls into the one for "arr".
  const char* name;
  const char* declare;  // Fortran declarations and initial values
  const char* list;     // the READ list
  const char* print;    // Fortran output of the values, after "name ios"
};

// The starting values show which variables a read left alone: "1,,3" into i3 must give 1 -77 3.
// Reals are printed as hexadecimal bits, so -0.0 and a difference in the last bit are seen. Texts
// stand in brackets to make leading blanks visible, and the message follows a '|'.
const target_set target_sets[] = {
    {"i3", "integer :: a1, a2, a3\n a1 = -77; a2 = -77; a3 = -77", "a1, a2, a3",
     "write(*, '(a,1x,i0,3(1x,i0),1x,a)') 'i3', ios, a1, a2, a3, '|'//trim(msg)"},
    {"r2", "real :: b1, b2\n b1 = -77; b2 = -77", "b1, b2",
     "write(*, '(a,1x,i0,2(1x,z8.8),1x,a)') 'r2', ios, b1, b2, '|'//trim(msg)"},
    {"d2", "real(8) :: c1, c2\n c1 = -77; c2 = -77", "c1, c2",
     "write(*, '(a,1x,i0,2(1x,z16.16),1x,a)') 'd2', ios, c1, c2, '|'//trim(msg)"},
    {"l2", "logical :: e1, e2\n e1 = .true.; e2 = .false.", "e1, e2",
     "write(*, '(a,1x,i0,2(1x,l1),1x,a)') 'l2', ios, e1, e2, '|'//trim(msg)"},
    {"c2", "character(len=40) :: f1, f2\n f1 = 'unset'; f2 = 'unset'", "f1, f2",
     "write(*, '(a,1x,i0,2(1x,a),1x,a)') 'c2', ios, '['//trim(f1)//']', '['//trim(f2)//']', "
     "'|'//trim(msg)"},
    {"mix", "integer :: g1\n real :: g2\n character(len=40) :: g3\n logical :: g4\n"
            " g1 = -77; g2 = -77; g3 = 'unset'; g4 = .false.",
     "g1, g2, g3, g4",
     "write(*, '(a,1x,i0,1x,i0,1x,z8.8,1x,a,1x,l1,1x,a)') 'mix', ios, g1, g2, '['//trim(g3)//']', "
     "g4, '|'//trim(msg)"},
    {"arr", "integer(8) :: h1\n integer :: h2(3)\n real :: h3(2)\n h1 = -77; h2 = -77; h3 = -77",
     "h1, h2, h3",
     "write(*, '(a,1x,i0,4(1x,i0),2(1x,z8.8),1x,a)') 'arr', ios, h1, h2, h3, '|'//trim(msg)"},
};

// Eight upper-case digits with leading zeros, as z8.8 prints them: 1.0f gives 3F800000.
std::string hex32(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  char s[16];
  std::snprintf(s, sizeof s, "%08X", b);
  return s;
}
// The counterpart of z16.16: 1.0 gives 3FF0000000000000.
std::string hex64(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  char s[24];
  std::snprintf(s, sizeof s, "%016llX", static_cast<unsigned long long>(b));
  return s;
}
std::string tf(bool v) { return v ? "T" : "F"; }
// The status with a blank before it, to follow the set's name as in the Fortran output.
std::string tail(const fortran_io::read_result& r) { return " " + std::to_string(r.iostat); }

// Our side of one target set, printed as the Fortran program prints it.
std::string read_ours(const std::string& set, const std::string& line) {
  using fortran_io::read_list;
  // Matches '|'//trim(msg), where msg is blank after a read without error.
  auto msg = [](const fortran_io::read_result& r) { return " |" + r.msg; };
  // The targets refer to the locals, which start with the same values as in target_sets; a null
  // value or an early end of the line leaves them so.
  if (set == "i3") {
    int32_t a1 = -77, a2 = -77, a3 = -77;
    auto r = read_list(line, {a1, a2, a3});
    return "i3" + tail(r) + " " + std::to_string(a1) + " " + std::to_string(a2) + " " +
           std::to_string(a3) + msg(r);
  }
  if (set == "r2") {
    float b1 = -77, b2 = -77;
    auto r = read_list(line, {b1, b2});
    return "r2" + tail(r) + " " + hex32(b1) + " " + hex32(b2) + msg(r);
  }
  if (set == "d2") {
    double c1 = -77, c2 = -77;
    auto r = read_list(line, {c1, c2});
    return "d2" + tail(r) + " " + hex64(c1) + " " + hex64(c2) + msg(r);
  }
  if (set == "l2") {
    bool e1 = true, e2 = false;
    auto r = read_list(line, {e1, e2});
    return "l2" + tail(r) + " " + tf(e1) + " " + tf(e2) + msg(r);
  }
  // gfortran's side trims trailing blanks and this one does not, so read_list has to return the
  // text without them: 'trailing  ' must come out as [trailing].
  if (set == "c2") {
    std::string f1 = "unset", f2 = "unset";
    auto r = read_list(line, {f1, f2});
    return "c2" + tail(r) + " [" + f1 + "] [" + f2 + "]" + msg(r);
  }
  if (set == "mix") {
    int32_t g1 = -77;
    float g2 = -77;
    std::string g3 = "unset";
    bool g4 = false;
    auto r = read_list(line, {g1, g2, g3, g4});
    return "mix" + tail(r) + " " + std::to_string(g1) + " " + hex32(g2) + " [" + g3 + "] " +
           tf(g4) + msg(r);
  }
  // Reached by elimination, without a test of the name. A span counts as one entry but takes as
  // many values as it has elements: "1 2 3 4 5 6 7 8 9" puts 1 in h1, 2 to 4 in h2, 5 and 6 in h3,
  // and the rest is not read.
  int64_t h1 = -77;
  std::vector<int32_t> h2(3, -77);
  std::vector<float> h3(2, -77);
  auto r = read_list(line, {h1, std::span<int32_t>(h2), std::span<float>(h3)});
  std::string s = "arr" + tail(r) + " " + std::to_string(h1);
  for (int32_t v : h2) s += " " + std::to_string(v);
  for (float v : h3) s += " " + hex32(v);
  return s + msg(r);
}

TEST(FortranIo, ListDirectedReadMatchesGfortran) {
  // One block per target set, so each has its own declarations inside the loop.
  std::string source = "program listr\n  implicit none\n  character(len=200) :: line, msg\n"
                       "  integer :: ios\n  open(10, file='lines.txt', status='old', action='read')\n"
                       "  do\n    read(10, '(a)', iostat=ios) line\n    if (ios /= 0) exit\n";
  // msg is blanked before each read because a successful read leaves it as it was; without that,
  // the message of an earlier line could be reported again.
  for (const auto& t : target_sets)
    source += std::string("    block\n    ") + t.declare + "\n    msg = ''\n" +
              "    read(line, *, iostat=ios, iomsg=msg) " + t.list + "\n    " + t.print +
              "\n    end block\n";
  // The marker comes after all the blocks, so a chunk holds the seven result lines of one input
  // line.
  source += "    write(*, '(a)') '@@'\n  end do\nend program\n";
  // The program reads from a 200-character variable, padded with blanks after the text, while
  // read_list gets the bare line; both must come to the same result.
  std::string input;
  for (const auto& l : read_lines) input += l + "\n";
  testutil::TempDir dir;
  testutil::write_file(dir.file("lines.txt"), input);
  std::vector<std::string> expected;
  ASSERT_TRUE(run_gfortran(dir, source, expected));
  ASSERT_EQ(expected.size(), read_lines.size());
  mismatch_report report;
  for (size_t k = 0; k < read_lines.size(); ++k) {
    std::string ours;
    // The results are joined by newlines as run_gfortran joins the lines of a chunk. The Fortran
    // blocks were generated from the same table, so the order agrees.
    for (const auto& t : target_sets) ours += (ours.empty() ? "" : "\n") + read_ours(t.name, read_lines[k]);
    report.check("read(\"" + read_lines[k] + "\", *)", ours, expected[k]);
  }
  report.finish();
}

TEST(FortranIo, ListDirectedReadCountsOnlyTheValuesGiven) {
  int32_t a = 0, b = 0, c = 0;
  // The empty place between the commas is a null value: b is passed over and not counted, so nread
  // is 2 although three items were dealt with.
  auto r = fortran_io::read_list("1, , 3", {a, b, c});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.nread, 2);
  // 2*4 gives two values and the slash ends the read without an error, leaving c as it was.
  r = fortran_io::read_list("2*4 /", {a, b, c});
  EXPECT_EQ(r.nread, 2);
  EXPECT_EQ(r.iostat, 0);
  std::vector<double> v(4, -1.0);
  // 2* stands for two null values, so elements two and three keep -1.0 and only 1.5 is counted.
  r = fortran_io::read_list("1.5 2*", {std::span<double>(v)});
  EXPECT_EQ(r.iostat, -1);  // the fourth element finds the end of the text
  EXPECT_EQ(r.nread, 1);
  EXPECT_EQ(v, (std::vector<double>{1.5, -1.0, -1.0, -1.0}));
  // A bad value gives a positive status, unlike the negative one at the end of the text. The 4
  // before it stays counted, and the message numbers items from one.
  r = fortran_io::read_list("4 x", {a, b});
  EXPECT_GT(r.iostat, 0);
  EXPECT_EQ(r.nread, 1);
  EXPECT_EQ(r.msg, "Bad integer for item 2 in list input");
}

}  // namespace
