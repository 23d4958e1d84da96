// Geochemistry database reader.
//
// The file is a sequence of blocks opened by keywords (GEOCHEMISTRY, a title line, COMPONENTS,
// SPECIES, optionally PHASES, ENDFILE); records are one line each.  A reaction is written
// "[ formula = term + term - term ]": every operator stands as a token of its own so that the
// charge suffix of a formula ("Ca+2", "H+") is never taken for an operator.  Faults are carried
// out of the parse by a local exception and turned into the reader's status; nothing leaves the
// module as an exception.
#include "libbgm-water/bgm_gclib.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/text_lines.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_gclib {

namespace {

// Fills three process-wide vectors in one pass over a text database and answers lookups on them by
// name or by 1-based position. bgm_gc_read drives the pass: db_file delivers lines, split_record
// cuts a species or phase line into pieces, reaction_parser turns the reaction into coefficients,
// and check_append guards a store before a record is added. The components must be complete before
// species and phases are read, because the coefficient arrays are sized by the component store and
// indexed through it. A new read empties the stores first, so positions and references taken
// earlier no longer hold.
constexpr int32_t max_comps = 200, max_species = 500, max_phases = 500;
constexpr size_t max_line = 512;

// A record's index is its place in the vector plus one. The index of a component is also its place
// in the stoich arrays, so reordering or erasing components would change the meaning of
// coefficients already parsed.
std::vector<gcunknowns> complist, phaselist;
std::vector<gcspecies> specieslist;
bool phases_exist = false;

// Not derived from std::exception; the handler in bgm_gc_read names this type and copies both
// members into the returned status.
struct fault {
  std::vector<std::string> lines;
  std::string stop;
};

[[noreturn]] void fail(std::vector<std::string> lines, std::string stop) {
  throw fault{std::move(lines), std::move(stop)};
}

std::string trim(std::string_view s) { return gen_string::trim_right(s); }
// The cast is needed because isalpha accepts only values of unsigned char (or EOF), while a plain
// char may be negative.
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// First field of a line (blank or tab separated), "" for a blank line.
std::string leading_symbol(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  // On a blank line i and j both end at line.size(), where substr is still valid and yields "".
  size_t j = i;
  while (j < line.size() && !is_blank(line[j])) ++j;
  return line.substr(i, j - i);
}

// Blank lines and lines whose first field starts with '#' or '!' carry no record; leading blanks
// before the mark do not matter.
bool significant(const std::string& line) {
  const std::string f = leading_symbol(line);
  return !f.empty() && f[0] != '#' && f[0] != '!';
}

/// Name with its charge suffix split: "Ca+2" -> ("Ca", 2), "H+" -> ("H", 1), "e-" -> ("e", -1).
int32_t extract_charge(const std::string& raw, std::string& chemname) {
  const std::string name = trim(raw);
  if (name.empty() || !is_alnum(name[0]))
    fail({" ExtractChargeAndChemName:  chem component name must start with a letter or digit",
          "    chem. name = '" + name + "'"},
         "ExtractChargeAndChemName:  chem comp. must start with alphanum char");
  // Letters, digits and parentheses belong to the name, so k stops at the sign. "Fe(OH)2" runs
  // through to k = 7, its full length, and ends in the neutral case below: a digit without a sign
  // before it is part of the formula, not a charge.
  size_t k = 0;
  while (k < name.size() && (is_alnum(name[k]) || name[k] == '(' || name[k] == ')')) ++k;
  // Two or more characters left over must be a sign with digits: "Ca+2" gives k = 2, size 4 and
  // txt "+2". A single one left over, as in "H+" with k = 1 and size 2, is settled by the last
  // character further down.
  if (k + 1 < name.size()) {
    const std::string txt = name.substr(k);
    // The suffix is checked digit by digit before the conversion because stol stops quietly at the
    // first character it cannot use; "+2x" would otherwise pass as 2.
    bool ok = (txt[0] == '+' || txt[0] == '-') && txt.size() > 1;
    for (size_t i = 1; ok && i < txt.size(); ++i) ok = std::isdigit(static_cast<unsigned char>(txt[i])) != 0;
    if (!ok)
      fail({" ExtractChargeAndChemName:  error on read of charge from compName", "    compName = " + name,
            " compName(" + std::to_string(k + 1) + ":" + std::to_string(name.size()) + ") = '" + txt + "'"},
           "ExtractChargeAndChemName:  error on read of charge from compName");
    chemname = name.substr(0, k);
    return static_cast<int32_t>(std::stol(txt));
  }
  const char last = name.back();
  if (is_alnum(last) || last == ')') {
    chemname = name;
    return 0;
  }
  if (last == '+' || last == '-') {
    chemname = name.substr(0, name.size() - 1);
    return last == '+' ? 1 : -1;
  }
  fail({"    comp. name = '" + name + "'",
        std::string("    End character of chem. comp. name = '") + last + "'"},
       "ExtractChargeAndChemName:  illegal character at end of chem. comp. name");
}

/// A cursor over one reaction text "[ ... ]".
struct reaction_parser {
  // Both references point at strings of the caller, so a parser must not outlive them. The callers
  // here build it as a temporary and parse in the same statement.
  const std::string& s;
  const std::string& owner;  ///< species or phase name, for messages
  size_t p = 0;

  void skip() {
    while (p < s.size() && is_blank(s[p])) ++p;
  }
  // At the end of the text this returns "", which matches no expected token or operator, so a
  // truncated reaction becomes a fault instead of a loop without end.
  std::string token() {
    skip();
    const size_t b = p;
    while (p < s.size() && !is_blank(s[p])) ++p;
    return s.substr(b, p - b);
  }
  void expect(const std::string& want) {
    const std::string got = token();
    if (got != want)
      fail({" Expect:  read token does not match expected token", "    expected token = " + want,
            "        token read = " + got},
           "Expect: expected token /= actual token read");
  }
  /// One term: an optional whole coefficient immediately followed by a formula.
  std::string term(double& coeff) {
    skip();
    if (p >= s.size() || !is_alnum(s[p]))
      fail({}, "DetermineStoichCoeff:  alpha-numeric character expected.");
    // Digits in front are the coefficient: "2H+" gives coeff 2 and the formula "H+", while "H+"
    // alone gives 1. Fractions are refused, since in "1.5H+" the '.' stands where the letter test
    // below expects the formula to begin.
    const size_t b = p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
    coeff = p > b ? std::stod(s.substr(b, p - b)) : 1.0;
    const char c = p < s.size() ? s[p] : ' ';
    if (!is_alpha(c)) {
      std::vector<std::string> l{
          " ReadChemComp:  a letter of the alphabet was expected as the 1st character of ",
          "    a chemical component's name."};
      if (is_blank(c)) {
        l.push_back("    It may be that the stoichiometric coefficient is separated from the chemical");
        l.push_back("    name by a space. This is not allowed.");
      }
      l.push_back(std::string("    character read = '") + c + "'");
      fail(l, "ReadChemComp:  leading character of chemical component name must be a letter.");
    }
    const size_t f = p;
    while (p < s.size() && !is_blank(s[p])) ++p;
    return s.substr(f, p - f);
  }

  /// Parses the reaction into `stoich` (one entry per component); returns the leading formula.
  std::string parse(fv::farray<double>& stoich) {
    // The reaction is read strictly left to right: bracket, formula on the left, "=", an optional
    // sign, then terms joined by operators until the closing bracket. The entries of `stoich` must
    // be zero beforehand, since terms are added to them.
    expect("[");
    double c = 0.0;
    const std::string self = term(c);
    std::string chem;
    // Called for its syntax check alone; the charge and the bare name are dropped, as they are for
    // the terms in the loop below. The coefficient read with the left-hand formula is not used
    // either.
    extract_charge(self, chem);
    expect("=");
    skip();
    double sign = 1.0;
    // Only one character is consumed for this first sign, so it may touch its formula, as in "=
    // -H+". Operators between later terms are read with token() and need a blank on both sides.
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
      sign = s[p] == '-' ? -1.0 : 1.0;
      ++p;
    } else if (p >= s.size() || !is_alnum(s[p])) {
      const std::string rest = trim(s.substr(std::min(p, s.size())));
      fail({" ParseChemReaction:  error parsing reactionStr for " + trim(owner) + ".",
            "    reactionStr = '" + rest + "'", std::string("    char read = ") + (p < s.size() ? s[p] : ' '),
            "    Expected a sign or alphanumeric character."},
           "ParseChemReaction:  syntax error in reactionStr");
    }
    for (;;) {
      const std::string comp = term(c);
      extract_charge(comp, chem);
      // The lookup uses the formula with its charge suffix, so "Ca+2" matches only a component
      // stored under exactly that compname.
      const int32_t ic = locn_comp(comp);
      if (ic < 1)
        fail({" ParseChemReaction:  component '" + comp + "' in the reaction of " + trim(owner) +
              " is not in the components list."},
             "ParseChemReaction:  unknown component in reactionStr");
      // Added rather than assigned, so that a component named twice gets the sum of its terms: A +
      // B - 2A leaves 1 - 2 = -1 for A and 1 for B.
      stoich(ic) += sign * c;
      const std::string op = token();
      if (op == "]") break;
      if (op == "+")
        sign = 1.0;
      else if (op == "-")
        sign = -1.0;
      else
        fail({"    Expected one of the following:  + - ]"},
             "ParseChemReaction:  syntax error in reactionStr");
    }
    return self;
  }
};

/// Splits a species or phase line into its leading name, reaction "[...]" and trailing numbers.
void split_record(const std::string& line, const std::string& who, std::string& name, std::string& reaction,
                  std::string& trailing) {
  // For "X [ X = A + B ] 1.5 0" the name is "X", the reaction "[ X = A + B ]" and the trailing
  // text " 1.5 0". The name is cut off first, so the brackets are searched only in what follows
  // it.
  const std::string l = gen_string::adjustl(line);
  size_t e = 0;
  while (e < l.size() && !is_blank(l[e])) ++e;
  name = l.substr(0, e);
  const std::string rest = l.substr(e);
  const size_t a = rest.find('['), b = rest.find(']');
  if (a == std::string::npos) fail({}, who + ":  no chem. reaction start symbol.");
  if (b == std::string::npos) fail({}, who + ":  no chem. reaction end symbol.");
  // A ']' in front of the '[' cannot close the reaction; the text from '[' to the end of the line
  // is then handed on and the parser decides whether it is well formed.
  reaction = b > a ? rest.substr(a, b - a + 1) : rest.substr(a);
  trailing = rest.substr(b + 1);
}

// One entry per component read so far, which is the final number because the COMPONENTS block ends
// before the first species or phase record. The solver relies on this length when it walks the
// arrays from 1 to numofcomps().
void zero_stoich(fv::farray<double>& st) {
  st.allocate(static_cast<int32_t>(complist.size()));
  for (double& v : st) v = 0.0;
}

/// Messages of one store's append checks.
struct store_text {
  const char* op;        ///< "AddComp"
  const char* full;      ///< what the full-store line calls the store
  const char* stopfull;  ///< what the full-store stop calls it
  const char* noun;      ///< "component"
  const char* where;     ///< what the duplicate line calls the store
};

/// A store may take a record when it is not full and does not hold its name yet.
void check_append(const store_text& t, size_t held, int32_t capacity, bool held_already,
                  const std::string& name) {
  // Both faults are thrown before the caller's push_back, so a refused record leaves the store as
  // it was. The capacity test comes first: a duplicate offered to a full store is reported as a
  // full store.
  const std::string op = t.op;
  if (static_cast<int32_t>(held) >= capacity)
    fail({" " + op + ":  " + t.full + " data store is full.",
          "    maximum number allowed = " + std::to_string(capacity)},
         op + ":  data store for " + t.stopfull + " is full.");
  if (held_already)
    fail({" " + op + ":  " + t.noun + " named '" + trim(name) + "' already in " + t.where + " data store.",
          "    Check that you have not multiply defined this " + std::string(t.noun),
          "    in your chemical data input file."},
         op + ":  " + t.noun + " to add is already in data store.");
}

void process_component(const std::string& line) {
  gcunknowns rec;
  int32_t charge = 0;
  double mw = 0.0;
  std::string elt, comp;
  const auto r = fortran_io::read_list(line, {elt, comp, charge, mw});
  if (!r.ok()) fail({}, "ProcessComponentRecord:  error on read of eltName, compName, charge and molWeight");
  check_append({"AddComp", "chem components", "chem components", "component", "components"}, complist.size(),
               max_comps, locn_comp(comp) > 0, comp);
  // Only the fields the file supplies are set. The others, such as comptype and wqindex, keep
  // their -9999 defaults here; the solver fills them in its own copies.
  rec.eltname = trim(elt);
  rec.compname = trim(comp);
  rec.charge = charge;
  rec.molweight = mw;
  rec.compindex = static_cast<int32_t>(complist.size()) + 1;
  complist.push_back(std::move(rec));
}

void process_species(const std::string& line) {
  std::string name, reaction, trailing, chem;
  gcspecies rec;
  // The charge of a species comes from its name, so "HCO3-" gets -1. A name with a malformed
  // suffix fails here, before its reaction is looked at.
  rec.charge = extract_charge(leading_symbol(line), chem);
  split_record(line, "ProcessSpeciesRecord", name, reaction, trailing);
  zero_stoich(rec.stoich);
  reaction_parser{reaction, name}.parse(rec.stoich);
  // A value that the read leaves untouched keeps -9999, the same mark the record types use for a
  // number not set.
  double logk = -9999.0, dh = -9999.0;
  if (!fortran_io::read_list(trailing, {logk, dh}).ok())
    fail({}, "ReadDataTrailingChemReaction:  error on read of logKat25 and deltaH");
  check_append({"AddSpecies", "chem species", "chem ", "species", ""}, specieslist.size(), max_species,
               locn_species(name) > 0, name);
  rec.name = trim(name);
  rec.speciesindex = static_cast<int32_t>(specieslist.size()) + 1;
  rec.logkat25 = logk;
  rec.deltah = dh;
  specieslist.push_back(std::move(rec));
}

void process_phase(const std::string& line) {
  std::string name, reaction, trailing, chem;
  gcunknowns rec;
  auto pp = std::make_shared<purephaseinfo>();
  split_record(line, "ProcessPhaseRecord", name, reaction, trailing);
  zero_stoich(pp->stoich);
  // The left-hand formula is kept because a phase has two names: its own goes to eltname, which
  // locn_phase and getphaseinfo search, and the formula goes to compname. The charge is taken from
  // the formula, not from the phase name.
  const std::string formula = reaction_parser{reaction, name}.parse(pp->stoich);
  double logk = -9999.0, dh = -9999.0, ws = -9999.0;
  if (!fortran_io::read_list(trailing, {logk, dh, ws}).ok())
    fail({}, "ReadDataTrailingChemReaction:  error on read of logKat25, deltaH and settlingVel");
  check_append({"AddPhase", "chem pure phase", "chem ", "phase", ""}, phaselist.size(), max_phases,
               locn_phase(name) > 0, name);
  rec.eltname = trim(name);
  rec.compname = trim(formula);
  rec.charge = extract_charge(formula, chem);
  rec.compindex = static_cast<int32_t>(phaselist.size()) + 1;
  pp->logkat25 = logk;
  pp->deltah = dh;
  pp->settlingvel = ws;
  rec.ppdata = std::move(pp);
  phaselist.push_back(std::move(rec));
}

/// The database file, line by line, with the number of the current line for messages.
struct db_file {
  std::ifstream in;
  std::string path, line;
  int32_t lineno = 0;

  /// The next line; an end of file here is a fault naming what was awaited.
  const std::string& next(const std::string& awaited) {
    if (!text_lines::read(in, line)) {
      // Clearing the line keeps bgm_gc_read from adding the last good line to an end-of-file
      // message as if it were the place of the fault.
      line.clear();
      fail({"    end of file reached while reading " + awaited, "    in file '" + path + "'"},
           "bgm_gc_input:  end of file in the geochemistry database");
    }
    ++lineno;
    // Text beyond 512 characters is dropped before parsing, so a whole record has to fit in that
    // length.
    if (line.size() > max_line) line.resize(max_line);
    for (char& ch : line)
      if (ch == '\t') ch = ' ';  // a tab separates fields as a blank does
    return line;
  }
  const std::string& next_significant(const std::string& awaited) {
    while (!significant(next(awaited))) {
    }
    return line;
  }
};

// Linear search for the first match, ignoring trailing blanks on both sides; `field` is the
// pointer to the member compared. A found entry gives a 1-based index and a missing one a negative
// number, so callers test the sign and not one particular value.
int32_t find_name(const auto& list, const std::string& name, auto field) {
  const std::string n = trim(name);
  for (size_t i = 0; i < list.size(); ++i)
    if (trim(list[i].*field) == n) return static_cast<int32_t>(i) + 1;
  return -666;
}

}  // namespace

gc_read_status bgm_gc_read(const std::string& geochemfile) {
  reset_for_tests();
  gc_read_status st;
  db_file f;
  f.path = trim(geochemfile);
  f.in.open(f.path);
  if (!f.in) {
    st.ok = false;
    st.lines = {"    cannot open the geochemistry database file '" + f.path + "'"};
    st.stop = "bgm_gc_input:  geochemistry database file not found";
    return st;
  }
  try {
    // Whatever stands before the keyword is skipped. The title is then simply the next line, read
    // without the comment filter, so it may be blank or start with '#'.
    while (leading_symbol(f.next("the GEOCHEMISTRY keyword")) != "GEOCHEMISTRY") {
    }
    f.next("the title line");
    while (leading_symbol(f.next_significant("the COMPONENTS keyword")) != "COMPONENTS") {
    }
    // The first record is taken without a test for SPECIES, so the block has to hold at least one
    // component.
    process_component(f.next_significant("the first component record"));
    for (;;) {
      const std::string& l = f.next_significant("the SPECIES keyword");
      if (leading_symbol(l) == "SPECIES") break;
      process_component(l);
    }
    // Declared outside the loop because the keyword that ends the species block also decides
    // whether a phase block follows; with ENDFILE the phase store stays empty.
    std::string key;
    for (;;) {
      const std::string& l = f.next_significant("the PHASES or ENDFILE keyword");
      key = leading_symbol(l);
      if (key == "PHASES" || key == "ENDFILE") break;
      process_species(l);
    }
    if (key == "PHASES") {
      phases_exist = true;
      for (;;) {
        const std::string& l = f.next_significant("the ENDFILE keyword");
        if (leading_symbol(l) == "ENDFILE") break;
        process_phase(l);
      }
    }
  } catch (const fault& e) {
    // Records stored before the fault remain in the stores, so a caller has to look at `ok` before
    // using them.
    st.ok = false;
    st.lines = e.lines;
    if (f.lineno > 0 && !f.line.empty())
      st.lines.push_back("    in file '" + f.path + "', line " + std::to_string(f.lineno) + ": " +
                         trim(f.line));
    st.stop = e.stop;
  }
  return st;
}

void bgm_gc_input(const std::string& geochemfile) {
  const gc_read_status st = bgm_gc_read(geochemfile);
  if (st.ok) return;
  for (const std::string& l : st.lines) std::printf("%s\n", l.c_str());
  bgm_core::bgm_stop(st.stop);
}

int32_t numofcomps() { return static_cast<int32_t>(complist.size()); }
int32_t numofspecies() { return static_cast<int32_t>(specieslist.size()); }
int32_t numofphases() { return static_cast<int32_t>(phaselist.size()); }
void getcompcompname(int32_t index, std::string& compname) {
  // Subtracting 1 turns the 1-based index into a vector position. Index 0 becomes a huge size_t,
  // so at() throws std::out_of_range for it just as it does for an index past the end.
  compname = complist.at(size_t(index - 1)).compname;
}
void getspeciesname(int32_t index, std::string& speciesname) {
  speciesname = specieslist.at(size_t(index - 1)).name;
}

void getcompinfo(gcunknowns& comp) {
  const int32_t i = find_name(complist, comp.eltname, &gcunknowns::eltname);
  if (i > 0) comp = complist[size_t(i - 1)];
}

void getphaseinfo(gcunknowns& phase) {
  const int32_t i = find_name(phaselist, phase.eltname, &gcunknowns::eltname);
  if (i > 0) phase = phaselist[size_t(i - 1)];
}

// The reference points into the store and lasts only until the store grows or is emptied, which a
// new bgm_gc_read does.
const gcspecies& getspeciesinfo(int32_t index) { return specieslist.at(size_t(index - 1)); }

// The limit applies to the exponent whatever the base: with base 10, -40 still gives 1e-40, while
// -41 gives exactly 0.
double antilog(double loggednumber, double base) {
  return loggednumber < -40.0 ? 0.0 : std::pow(base, loggednumber);
}

// Components are found here by compname ("Ca+2"), whereas getcompinfo searches by eltname; the two
// keys are not interchangeable.
int32_t locn_comp(const std::string& name) { return find_name(complist, name, &gcunknowns::compname); }
int32_t locn_species(const std::string& name) { return find_name(specieslist, name, &gcspecies::name); }
int32_t locn_phase(const std::string& name) { return find_name(phaselist, name, &gcunknowns::eltname); }

namespace {

/// One line of list-directed output (WRITE(*,*)) on standard output.
void put(const std::vector<fortran_io::item>& items) {
  std::fputs(fortran_io::write_list(items).c_str(), stdout);
  std::fputc('\n', stdout);
}

/// A label followed by every entry of a coefficient array, all on one line.
void put_array(const char* label, const fv::farray<double>& a) {
  // The label becomes the first item so that text and numbers form one output record; an array not
  // yet allocated prints the label alone.
  std::vector<fortran_io::item> items{std::string(label)};
  if (a.allocated())
    for (const double v : a) items.emplace_back(v);
  put(items);
}

}  // namespace

void printtables() {
  using S = std::string;
  put({S("GEOCHEMISTRY data:")});
  put({S("components list:")});
  for (size_t i = 0; i < complist.size(); ++i) {
    const gcunknowns& c = complist[i];
    put({S("----> :     "), static_cast<int32_t>(i + 1)});
    put({S(" CompName:  "), c.compname});
    put({S(" EltName:   "), c.eltname});
    put({S(" CompType:  "), c.comptype});
    put({S(" CompIndex: "), c.compindex});
    put({S(" eqIndex:   "), c.eqindex});
    put({S(" wqIndex:   "), c.wqindex});
    put({S(" delta:     "), c.delta});
    put({S(" Value:     "), c.value});
    put({S(" Total:     "), c.total});
    if (c.comptype == 1 && c.ppdata) {  // a pure phase standing in the component list
      put({S(" ppData%logK  :  "), c.ppdata->logk});
      put({S(" ppData%moles :  "), c.ppdata->moles});
      put_array(" ppData%stoich:  ", c.ppdata->stoich);
    }
    put({S("  --<")});
  }
  put({S("species list:")});
  for (size_t i = 0; i < specieslist.size(); ++i) {
    const gcspecies& sp = specieslist[i];
    put({S("----> :    "), static_cast<int32_t>(i + 1)});
    put({S(" SpeciesIndex: "), sp.speciesindex});
    put({S(" Name:     "), sp.name});
    put({S(" Charge:   "), sp.charge});
    put({S(" logKat25  "), sp.logkat25});
    put({S(" deltaH:   "), sp.deltah});
    put({S(" Gflag:    "), sp.gflag});
    put({S(" H2OStoich:"), sp.h2ostoich});
    put({S(" HStoich:  "), sp.hstoich});
    put({S(" Moles:    "), sp.moles});
    put({S(" log(act): "), sp.logactivity});
    put({S(" loggamma: "), sp.loggamma});
    put({S(" delgamma: "), sp.delgamma});
    put_array(" stoich:   ", sp.stoich);
    put({S("  --<")});
  }
  put({S("phase list:")});
  // List-directed output runs adjacent texts together; the blank keeps the two names apart.
  for (const gcunknowns& p : phaselist) put({p.eltname, S(" "), p.compname});
  std::fflush(stdout);
}

void processchemlibrary() {}

void reset_for_tests() {
  complist.clear();
  specieslist.clear();
  phaselist.clear();
  phases_exist = false;
}

}  // namespace bgm_gclib
