// Equilibrium solver: the problem state and its configuration from the geochemistry database,
// the list of derived diagnostics and their lookup.
#include "libbgm-water/bgm_gcsolver.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_gcsolver {

// Builds the equilibrium problem in shared globals: configequilibriumsolver selects components,
// species and pure phases from the loaded database, and getlistofgeochemdiagnostics then settles
// which derived values are offered. The table of unknowns has a fixed layout on which the other
// indices depend: the n requested components at 1..n, five compulsory entries at n+1..n+5, and the
// pure phases from n+6 on. Species carry one coefficient per entry of that table. The database
// must be read before configuration, and configuration must precede the diagnostics list, the
// lookup by name and the report, since these read its results.
fv::farray<gcunknowns> allcomponents;
int32_t ncomponents = 0;
fv::farray<gcspecies> allspecies;
int32_t nspecies = 0;
int32_t nmbeqs = 0, nppeqs = 0;
// Positions of the five compulsory entries in allcomponents, set by configequilibriumsolver; 0
// means not configured. With n = 3 they are 4 for ionstrength, 5 for activitywater, 6 for
// hydrogenion, 7 for masshydrogen and 8 for masswater.
int32_t ionstrength = 0, activitywater = 0, hydrogenion = 0, masshydrogen = 0, masswater = 0;
int32_t chargebalcol = 0;
bool simc_dic = false;
// Positions in the dissolved list, not in allcomponents; a value below 1 means that the element is
// not simulated.
int32_t feii = 0, feiii = 0, mnii = 0, mniv = 0, mnvii = 0, h2s = 0, so4 = 0, aliii = 0, znii = 0, cdii = 0,
        pbii = 0, niii = 0, asiii = 0, asv = 0, ch4 = 0, co3 = 0;
bool simironredox = false, simmanganredox = false, simsulfurredox = false, simarsenicredox = false,
     simcarbonredox = false;
int32_t nfixeddichmvars = 0;
bool solvepptoequilibrium = false, updatederivedvars = false;
double waq = 1.0;
double molwgth2o = 0.018016;
bool phisfixed = true, peisfixed = false, solvewithpp = false;
double celltemp = 20.0;
double cellsal = 0.0;
int32_t verbosity = 0;
int32_t nopteqs = 0, neqleqs = 0, ninqeqs = 0;
int32_t ngcderivedvars = 0;
// One code per derived diagnostic: a species index above 0, -1 to -5 for SI_PP1 to SI_PP5, -998
// for NONCON and -999 for pCO2. A 0 marks a place without a code. The value with the same position
// stands in derivedgcvals.
fv::farray<int32_t> derivedgclist;
fv::farray<double> derivedgcvals;

namespace {

std::string trim(std::string_view s) { return gen_string::trim_right(s); }

/// Database component names take part in the species choice with at most 16 characters.
std::string cut16(const std::string& s) { return s.substr(0, std::min<size_t>(16, s.size())); }

/// First entry among 1..last whose compname is `name`, 0 when none.
int32_t entry_of(const std::string& name, int32_t last) {
  for (int32_t i = 1; i <= last; ++i)
    if (trim(allcomponents(i).compname) == name) return i;
  return 0;
}

void zeros(fv::farray<double>& a, int32_t n) {
  a.allocate(n);
  for (double& v : a) v = 0.0;
}

/// The database species that can form from entries 1..n+5, their coefficients over the
/// problem's positions, and the master species of every entry.
void createspeciessubsetforsim(int32_t n) {
  // The search stops at n + 5 because the phase entries behind it are filled only after the
  // species have been chosen.
  const int32_t last = n + 5, ndb = bgm_gclib::numofcomps();
  std::vector<std::string> dbnames(size_t(ndb) + 1);
  for (int32_t c = 1; c <= ndb; ++c) {
    bgm_gclib::getcompcompname(c, dbnames[size_t(c)]);
    dbnames[size_t(c)] = cut16(trim(dbnames[size_t(c)]));
  }
  // The choice is made in a first pass so that allspecies can be allocated once at its final size.
  // A species is taken only if every database component with a non-zero coefficient is among the
  // entries; one missing component rules it out.
  std::vector<int32_t> taken;
  for (int32_t s = 1; s <= bgm_gclib::numofspecies(); ++s) {
    const gcspecies& db = bgm_gclib::getspeciesinfo(s);
    bool ok = true;
    for (int32_t c = 1; c <= ndb && ok; ++c)
      if (db.stoich(c) != 0.0) ok = entry_of(dbnames[size_t(c)], last) > 0;
    if (ok) taken.push_back(s);
  }
  nspecies = static_cast<int32_t>(taken.size());
  allspecies.allocate(nspecies);
  for (int32_t k = 1; k <= nspecies; ++k) {
    const gcspecies& db = bgm_gclib::getspeciesinfo(taken[size_t(k - 1)]);
    gcspecies& sp = allspecies(k);
    sp.name = db.name;
    sp.charge = db.charge;
    sp.deltah = db.deltah;
    // Both constants start from the 25 degC value, so logk is usable before any temperature
    // correction.
    sp.logkat25 = sp.logk = db.logkat25;
    sp.speciesindex = k;
    sp.moles = sp.logactivity = sp.loggamma = sp.delgamma = 0.0;
    sp.h2ostoich = sp.hstoich = 0.0;
    // The array spans all ncomponents entries, phases included. Their columns stay zero here and
    // are filled by setupphasestoich.
    zeros(sp.stoich, ncomponents);
    for (int32_t c = 1; c <= ndb; ++c) {
      if (db.stoich(c) == 0.0) continue;
      const std::string& nm = dbnames[size_t(c)];
      // entry_of cannot return 0 here, because a species with a component outside the entries was
      // not taken. Coefficients move from database order to problem order: a component that is 7th
      // in the database and 2nd in the problem lands at position 2.
      sp.stoich(entry_of(nm, last)) = db.stoich(c);
      if (nm == "H2O") sp.h2ostoich = db.stoich(c);
      if (nm == "H+") sp.hstoich = db.stoich(c);
    }
    // The later tests override the charge rule: Ca+2 gets 1 and a neutral species 0, but H+ ends
    // at 2 in spite of its charge, and H2O and e- end at 3.
    sp.gflag = sp.charge != 0 ? 1 : 0;
    const std::string nm = trim(sp.name);
    if (nm == "H+") sp.gflag = 2;
    if (nm == "H2O" || nm == "e-") sp.gflag = 3;
  }
  // A species with a single coefficient stands for the entry it names.
  for (int32_t k = 1; k <= nspecies; ++k) {
    // nz counts the non-zero coefficients and `at` keeps the position of the largest one, which
    // for nz = 1 is the only one. A species such as OH- written as H2O - H+ has two and is passed
    // over. If several species qualify for one entry, the last one stands.
    const gcspecies& sp = allspecies(k);
    int32_t nz = 0, at = 0;
    double big = -1.0;
    for (int32_t i = 1; i <= ncomponents; ++i) {
      if (sp.stoich(i) == 0.0) continue;
      ++nz;
      if (std::abs(sp.stoich(i)) > big) big = std::abs(sp.stoich(i)), at = i;
    }
    if (nz != 1) continue;
    const int32_t kind = allcomponents(at).comptype;
    if (kind == 2)
      allcomponents(at).master = k;
    else if (kind == 5)
      allcomponents(activitywater).master = k;
    else if (kind == 4)
      allcomponents(hydrogenion).master = k;
    else if (kind == 7)
      allcomponents(masshydrogen).master = k;
  }
  // Only requested components (comptype 2) need a master species, so the compulsory entries may
  // keep 0. A component requested twice ends here: entry_of returns the first of the two
  // positions, so the second receives no coefficients and hence no master.
  for (int32_t i = 1; i <= last; ++i) {
    gcunknowns& e = allcomponents(i);
    if (e.comptype != 2 || e.master != 0) continue;
    const std::string cn = trim(e.compname);
    // These four may be formed by a reaction with several coefficients, which the pass above
    // skips, so their master is sought by species name. If no species has the name, master stays 0
    // and the run goes on.
    if (cn == "Fe+2" || cn == "H2S" || cn == "CH4" || cn == "NH4") {
      for (int32_t k = 1; k <= nspecies; ++k)
        if (trim(allspecies(k).name) == cn) e.master = k;
      continue;
    }
    std::printf(
        " createSpeciesSubSetforSim\n   Free species conc for%s\n     is not associated with its "
        "component\n\n"
        "   Check it has not been requested twice in the con file\n   STOPPING\n",
        cn.c_str());
    bgm_core::bgm_stop("");
  }
}

/// Entry n+5+k from the database record of phase k.
void setupphasestoich(const gcunknowns& work, int32_t n, int32_t k) {
  gcunknowns& e = allcomponents(n + 5 + k);
  e = gcunknowns{};
  // A fresh record is needed because getphaseinfo hands out a pointer shared with the database
  // store. Writing problem-order coefficients through it would alter the stored phase, whose array
  // is in database order.
  auto pp = std::make_shared<bgm_gclib::purephaseinfo>();
  zeros(pp->stoich, ncomponents);
  e.eltname = work.eltname;
  e.compname = work.compname;
  e.comptype = work.comptype;
  e.compindex = work.compindex;
  e.molweight = work.molweight;
  e.charge = work.charge;
  const bgm_gclib::purephaseinfo& db = *work.ppdata;
  pp->logkat25 = pp->logk = db.logkat25;
  pp->deltah = db.deltah;
  pp->diameter = db.diameter;
  pp->moles = db.moles;
  pp->settlingvel = db.settlingvel;
  for (int32_t c = 1; c <= bgm_gclib::numofcomps(); ++c) {
    const double coef = db.stoich(c);
    if (coef == 0.0) continue;
    std::string nm;
    bgm_gclib::getcompcompname(c, nm);
    nm = cut16(trim(nm));
    const int32_t i = entry_of(nm, n + 5);
    // A database component outside the problem has no entry to receive its coefficient and is
    // passed over.
    if (i == 0) continue;
    pp->stoich(i) = coef;
    // Water and H+ each count twice: at the entry found by name and again in the mass balance
    // entries. With n = 3 the H2O coefficient goes to positions 5 and 8, and that of H+ to 6 and
    // 7. The lookup by name needs the entries still to be called "H2O" and "H+".
    if (nm == "H2O") pp->stoich(masswater) = coef;
    if (nm == "H+") pp->stoich(masshydrogen) = coef;
    // An entry without a master species (ionic strength, mass of water) has no species to carry
    // the phase's coefficient; its balance still sees the phase through the stoichiometry above.
    if (allcomponents(i).master > 0) allspecies(allcomponents(i).master).stoich(n + 5 + k) = coef;
  }
  e.ppdata = std::move(pp);
}

/// One member of a redox scan: its two spellings and the index it sets.
struct redox_member {
  const char* a;
  const char* b;
  int32_t* index;
};

/// Scans entries 1..n in order; each match sets its member's index to the entry's position in
/// the dissolved list, and the scan ends at the first match of a member from `stop_from` on.
void redox_scan(int32_t n, std::initializer_list<redox_member> members, size_t stop_from) {
  // k is the 0-based place of a member in the list. For FeII and FeIII with stop_from 1, a match
  // of FeII lets the scan go on, while a match of FeIII ends it; members not met by then keep
  // their earlier value.
  for (int32_t i = 1; i <= n; ++i) {
    const std::string e = trim(allcomponents(i).eltname);
    size_t k = 0;
    for (const redox_member& m : members) {
      if (e == m.a || e == m.b) {
        *m.index = allcomponents(i).wqindex;
        if (k >= stop_from) return;
      }
      ++k;
    }
  }
}

// Has to run after the dissolved positions are assigned, since the scans copy wqindex. All indices
// are reset first so that nothing is carried over from an earlier configuration.
void setupwcredoxconfiguration(int32_t n) {
  feii = feiii = mnii = mnvii = h2s = so4 = aliii = znii = cdii = pbii = niii = asiii = asv = ch4 = co3 =
      -999;
  // The different start value makes no difference to the tests below: 0 and -999 both fail ">= 1".
  mniv = 0;
  // Larger than any place in the member list, so the last scan runs over all n entries and can set
  // all four of its indices.
  constexpr size_t never = 99;
  redox_scan(n, {{"FEII", "FeII", &feii}, {"FEIII", "FeIII", &feiii}}, 1);
  redox_scan(n, {{"MNII", "MnII", &mnii}, {"MNIV", "MnIV", &mniv}, {"MNVII", "MnVII", &mnvii}}, 1);
  redox_scan(n, {{"H2S", "H2S", &h2s}, {"SO4", "SO4", &so4}}, 1);
  redox_scan(n, {{"Al", "AL", &aliii}}, 0);
  redox_scan(n, {{"Zn", "ZN", &znii}}, 0);
  redox_scan(n, {{"Cd", "CD", &cdii}}, 0);
  redox_scan(n, {{"Pb", "PB", &pbii}}, 0);
  redox_scan(n, {{"Ni", "NI", &niii}}, 0);
  redox_scan(n,
             {{"ASIII", "AsIII", &asiii}, {"AsV", "ASV", &asv}, {"CH4", "CH4", &ch4}, {"CO3", "CO3", &co3}},
             never);
  // A pair is simulated only when both of its forms were found among the requested components.
  simironredox = feii >= 1 && feiii >= 1;
  simmanganredox = mnii >= 1 && mniv >= 1;
  simsulfurredox = h2s >= 1 && so4 >= 1;
  simarsenicredox = asiii >= 1 && asv >= 1;
  simcarbonredox = co3 >= 1 && ch4 >= 1;
}

[[noreturn]] void stop_config(const std::string& line) {
  std::printf(" configequilibriumsolver:  %s\n", line.c_str());
  bgm_core::bgm_stop("configequilibriumsolver:  geochemistry configuration error");
}

}  // namespace

void configequilibriumsolver(int32_t nuserreqcomponents, int32_t nuserreqpurephases,
                             std::span<const std::string> listofcompnames,
                             std::span<const std::string> listofppnames, int32_t& ndisstransportables,
                             int32_t& nparttransportables, fv::farray<std::string>& listdisstransvars,
                             fv::farray<std::string>& listparttransvars) {
  const int32_t n = nuserreqcomponents, p = nuserreqpurephases;
  // Checked before any global is changed. The signs are tested first because a negative count
  // converted to size_t would become a huge number.
  if (n < 0 || p < 0 || size_t(n) > listofcompnames.size() || size_t(p) > listofppnames.size())
    stop_config("more components or pure phases requested than names given");
  listdisstransvars.deallocate();
  listparttransvars.deallocate();
  nfixeddichmvars = 0;
  // Fixed here for the whole configuration, phases included, because the species and phase
  // coefficient arrays are allocated with this length.
  ncomponents = n + p + 5;
  allcomponents.allocate(ncomponents);
  int32_t dcount = 0, pcount = 0;
  simc_dic = false;
  for (int32_t i = 1; i <= n; ++i) {
    gcunknowns& e = allcomponents(i);
    e.eltname = trim(listofcompnames[size_t(i - 1)]);
    const std::string asked = e.eltname;
    bgm_gclib::getcompinfo(e);
    // A name the database does not hold would otherwise stop later under "VOID_STRING".
    if (trim(e.compname) == "VOID_STRING")
      stop_config("component '" + asked + "' is not in the geochemistry database");
    // These fields are set after getcompinfo, which replaces the whole entry with the database
    // record and would overwrite them.
    e.wqindex = ++dcount;
    e.compindex = i;
    e.comptype = 2;
    if (asked == "DIC") simc_dic = true;
  }
  struct fixed {
    const char* elt;
    const char* comp;
    int32_t kind;
    int32_t* ref;
  };
  // The order of the rows fixes the positions n+1 to n+5. The names in the second column are those
  // the database uses in reactions, so that the species and phase setup can find the entries;
  // three of them are replaced at the end of the configuration.
  const fixed book[5] = {{"IONSTNGTH", "IONSTNGTH", 3, &ionstrength},
                         {"ACTIVYH2O", "H2O", 5, &activitywater},
                         {"pH", "H+", 4, &hydrogenion},
                         {"pe", "e-", 7, &masshydrogen},
                         {"MASSOXYGN", "MASSOXYGN", 6, &masswater}};
  for (int32_t j = 0; j < 5; ++j) {
    gcunknowns& e = allcomponents(n + 1 + j);
    e.eltname = book[j].elt;
    e.compname = book[j].comp;
    e.comptype = book[j].kind;
    e.compindex = n + 1 + j;
    // Of the five only pH and pe are transported and get a place in the dissolved list; 0 marks
    // the others as not transported.
    e.wqindex = (book[j].kind == 4 || book[j].kind == 7) ? ++dcount : 0;
    *book[j].ref = n + 1 + j;
  }
  // The charge balance takes the last dissolved place without having an entry of its own for it.
  // With n = 3 the components have 1 to 3, pH 4, pe 5 and the charge balance 6, so
  // ndisstransportables is 6.
  chargebalcol = ++dcount;
  ndisstransportables = dcount;
  listdisstransvars.allocate(ndisstransportables);
  for (int32_t i = 1; i <= n + 5; ++i)
    if (allcomponents(i).wqindex > 0)
      listdisstransvars(allcomponents(i).wqindex) = gen_string::fit(allcomponents(i).eltname, 10);
  listdisstransvars(chargebalcol) = "ubalchg";
  for (int32_t i = 1; i <= ndisstransportables; ++i) listdisstransvars(i) = trim(listdisstransvars(i));

  // Must come before the phases: setupphasestoich writes each phase's coefficients into the master
  // species chosen here.
  createspeciessubsetforsim(n);

  for (int32_t k = 1; k <= p; ++k) {
    gcunknowns work;
    // Gives `work` coefficients of database length from the start; when the phase is found,
    // getphaseinfo replaces this pointer with the stored one.
    work.ppdata = std::make_shared<bgm_gclib::purephaseinfo>();
    zeros(work.ppdata->stoich, bgm_gclib::numofcomps());
    work.eltname = trim(listofppnames[size_t(k - 1)]);
    const std::string asked = work.eltname;
    bgm_gclib::getphaseinfo(work);
    if (trim(work.compname) == "VOID_STRING")
      stop_config("pure phase '" + asked + "' is not in the geochemistry database");
    work.compindex = n + 5 + k;
    work.comptype = 1;
    setupphasestoich(work, n, k);
    // Particulate places are counted separately from the dissolved ones and run from 1 to p.
    allcomponents(n + 5 + k).wqindex = ++pcount;
    allcomponents(n + 5 + k).comptype = 1;
  }
  nparttransportables = p;
  listparttransvars.allocate(p);
  for (int32_t k = 1; k <= p; ++k) {
    const gcunknowns& e = allcomponents(n + 5 + k);
    listparttransvars(e.wqindex) = trim(gen_string::fit(e.eltname, 10));
  }

  solvepptoequilibrium = false;
  // Only now may these names change. entry_of searches for "H2O", "H+" and "e-" while species and
  // phases are set up, and an earlier change would leave those components without a match.
  allcomponents(n + 2).compname = "ACTIVYH2O";
  allcomponents(n + 3).compname = "CHARGEBAL";
  allcomponents(n + 4).compname = "MASSHYDGN";
  nppeqs = p;
  waq = 1.0;
  molwgth2o = 0.018016;
  nmbeqs = n;
  setupwcredoxconfiguration(n);
}

void getlistofgeochemdiagnostics(std::span<const std::string> speciesoutput,
                                 fv::farray<std::string>& derivednames) {
  std::vector<std::string> out;
  std::vector<std::string> entries;
  // Ten entries are considered; further names in the list are ignored and missing ones count as
  // blank.
  for (size_t i = 0; i < 10; ++i) entries.push_back(i < speciesoutput.size() ? trim(speciesoutput[i]) : "");
  auto is_species = [](const std::string& nm) {
    for (int32_t k = 1; k <= nspecies; ++k)
      if (trim(allspecies(k).name) == nm) return true;
    return false;
  };
  auto listed = [&](const std::string& nm) {
    for (const auto& e : entries)
      if (e == nm) return true;
    return false;
  };
  // Names enter in a fixed order: requested species, the iron group, NONCON, the SI_PP entries and
  // pCO2. A requested name that is none of these is dropped without a message.
  for (const auto& e : entries)
    if (!e.empty() && is_species(e)) out.push_back(e);
  // Iron redox adds its group unasked. listed() prevents a second copy of a name the user gave,
  // but there is no test that the species exists; a name without a species gets a place in the
  // list and no code.
  if (simironredox)
    for (const char* nm : {"Fe+2", "FeOH+", "Fe(OH)2", "FeOH+2"})
      if (!listed(nm)) out.push_back(nm);
  for (const auto& e : entries)
    if (e == "NONCON") out.push_back(e);
  for (const auto& e : entries)
    for (int j = 1; j <= 5; ++j)
      if (e == "SI_PP" + std::to_string(j)) out.push_back(e);
  if (simc_dic) out.push_back("pCO2");

  ngcderivedvars = static_cast<int32_t>(out.size());
  derivedgclist.allocate(ngcderivedvars);
  for (int32_t& c : derivedgclist) c = 0;
  zeros(derivedgcvals, ngcderivedvars);
  int32_t at = 0;
  auto put = [&](int32_t code) {
    if (at < ngcderivedvars) derivedgclist(++at) = code;
  };
  // Codes are stored in an order of their own, with SI_PP before NONCON, so a code's position need
  // not equal that of its name in derivednames. Values therefore have to be found through the
  // code, as returngcderivedvector does.
  for (const auto& nm : out)
    for (int32_t k = 1; k <= nspecies; ++k)
      if (trim(allspecies(k).name) == nm) put(allspecies(k).speciesindex);
  for (const auto& nm : out)
    for (int j = 1; j <= 5; ++j)
      if (nm == "SI_PP" + std::to_string(j)) put(-j);
  for (const auto& nm : out)
    if (nm == "NONCON") put(-998);
  if (simc_dic) put(-999);

  derivednames.allocate(ngcderivedvars);
  std::string text =
      fortran_io::write("(11x,a,i3)", {std::string("bgm_gcsolver # diagnostics: "), ngcderivedvars});
  // Each name below starts with its own line break, so this one leaves a blank line after the
  // heading.
  text += "\n";
  for (int32_t i = 1; i <= ngcderivedvars; ++i) {
    derivednames(i) = out[size_t(i - 1)];
    text += "\n" + fortran_io::write("(12x,a,a10)", {std::string("Var: "), out[size_t(i - 1)]});
  }
  std::printf("%s\n", text.c_str());
}

// Translates the name into its code and the code into a position. The result is 1 with the value,
// or 0 with derivedvector at -999.9 when the name is unknown or was not selected as a diagnostic.
int32_t returngcderivedvector(std::string_view name, double& derivedvector) {
  derivedvector = -999.9;
  const std::string nm = trim(name);
  auto find_code = [](int32_t code) {
    for (int32_t i = 1; i <= ngcderivedvars; ++i)
      if (derivedgclist(i) == code) return i;
    return 0;
  };
  int32_t at = 0;
  if (nm == "pCO2")
    at = find_code(-999);
  else if (nm == "NONCON")
    at = find_code(-998);
  else if (nm.size() == 6 && nm.rfind("SI_PP", 0) == 0 && nm[5] >= '1' && nm[5] <= '5')
    at = find_code('0' - nm[5]);
  else
    for (int32_t k = 1; k <= nspecies && at == 0; ++k)
      if (trim(allspecies(k).name) == nm) at = find_code(allspecies(k).speciesindex);
  if (at == 0) return 0;
  derivedvector = derivedgcvals(at);
  return 1;
}

void reportgeochemconfig(std::FILE* lun) {
  auto line = [lun](std::string_view fmt, const std::vector<fortran_io::item>& items) {
    std::fprintf(lun, "%s\n", fortran_io::write(fmt, items).c_str());
  };
  using S = std::string;
  std::fprintf(lun, "\n%s\nGEOCHEMISTRY CONFIGURATION\n", S(47, '-').c_str());
  std::fprintf(lun, "\n Prinicipal components being simulated:\n%sName        Charge  MolWeight(g/mol)\n",
               S(20, ' ').c_str());
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    if (e.comptype == 2)
      line("(5x,'#',i3,':   ',a10,' (',a5,')',i8,2x,f8.3)",
           {i, trim(e.compname), trim(e.eltname), e.charge, e.molweight});
  }
  std::fprintf(lun, "\n Compulsory components being simulated:\n%sName\n", S(20, ' ').c_str());
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    // Lists the five compulsory entries under the names they have after configuration, so water
    // activity appears as ACTIVYH2O and not as H2O.
    if (e.comptype != 1 && e.comptype != 2)
      line("(5x,'#',i3,':   ',a10,' (',a10,')')", {i, trim(e.compname), trim(e.eltname)});
  }
  std::fprintf(
      lun, "\n Pure phases being simulated:\n%sName             logK(25C) deltaH(kj/mol) settlingVel(m/s)\n",
      S(20, ' ').c_str());
  for (int32_t i = 1; i <= ncomponents; ++i) {
    const gcunknowns& e = allcomponents(i);
    // ppdata is read without a test because setupphasestoich gives a record to each entry of type
    // 1.
    if (e.comptype == 1)
      line("(5x,'#',i3,':   ',a10,' (',a10,')',2x,3(3x,f8.3))",
           {i, trim(e.compname), trim(e.eltname), e.ppdata->logkat25, e.ppdata->deltah,
            e.ppdata->settlingvel});
  }
  std::fprintf(
      lun,
      "\n Aqueous species being simulated (dynamically \n      determined from available components): \n%s"
      "   Name Charge  logK(25C)  deltaH(kj/mol)\n",
      S(15, ' ').c_str());
  for (int32_t k = 1; k <= nspecies; ++k) {
    const gcspecies& sp = allspecies(k);
    line("(5x,'#',i3,':',2x,a10,i8,f8.3,f10.3)", {k, trim(sp.name), sp.charge, sp.logkat25, sp.deltah});
  }
}

// Returns the problem to its state before configuration. The redox indices and nfixeddichmvars are
// left alone, as the next configuration resets them itself; verbosity keeps its value.
void reset_for_tests() {
  allcomponents.deallocate();
  allspecies.deallocate();
  ncomponents = nspecies = nmbeqs = nppeqs = 0;
  ionstrength = activitywater = hydrogenion = masshydrogen = masswater = chargebalcol = 0;
  simc_dic = simironredox = simmanganredox = simsulfurredox = simarsenicredox = simcarbonredox = false;
  solvepptoequilibrium = updatederivedvars = solvewithpp = peisfixed = false;
  phisfixed = true;
  waq = 1.0;
  molwgth2o = 0.018016;
  celltemp = 20.0;
  cellsal = 0.0;
  nopteqs = neqleqs = ninqeqs = ngcderivedvars = 0;
  derivedgclist.deallocate();
  derivedgcvals.deallocate();
}

}  // namespace bgm_gcsolver
