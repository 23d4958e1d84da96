// The geochemistry database: components, aqueous species and pure phases read once from a text
// file into three process-wide stores that the equilibrium solver queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/farray.hpp"

namespace bgm_gclib {

/// Data of one pure phase (mineral).
struct purephaseinfo {
  double logkat25 = -9999.0;     ///< log10 of the solubility constant at 25 degC
  double logk = -9999.0;         ///< temperature-corrected log10 K
  double deltah = -9999.0;       ///< reaction enthalpy [kJ mol-1]
  double diameter = -9999.0;     ///< [m]
  double moles = -9999.0;        ///< amount present [mol]
  double settlingvel = -9999.0;  ///< [m s-1]
  fv::farray<double> stoich;     ///< signed coefficients of the dissolution reaction, per component
};

/// A component (master variable) of the equilibrium problem; also the record of a pure phase.
struct gcunknowns {
  std::string eltname = "VOID_STRING";
  std::string compname = "VOID_STRING";
  int32_t comptype = -9999;
  int32_t compindex = -9999;
  double molweight = -9999.0;  ///< [g mol-1]
  int32_t charge = -9999;
  int32_t wqindex = -9999;
  int32_t eqindex = -9999;
  double value = -9999.0, total = -9999.0, delta = -9999.0;
  int32_t master = 0;                     ///< the solver's species standing for it (1-based, 0 none)
  std::shared_ptr<purephaseinfo> ppdata;  ///< a pure phase's data; empty for a component
};

/// An aqueous species formed from the components.
struct gcspecies {
  std::string name = "VOID_STRING";
  int32_t speciesindex = -9999;
  double moles = -9999.0;  ///< [mol]
  int32_t charge = -9999;
  double logkat25 = -9999.0, logk = -9999.0;
  double deltah = -9999.0;  ///< [kJ mol-1]
  int32_t gflag = -9999;
  double logmoles = -9999.0, logactivity = -9999.0, loggamma = -9999.0, delgamma = -9999.0;
  double h2ostoich = -9999.0, hstoich = -9999.0;
  fv::farray<double> stoich;  ///< signed coefficients of the formation reaction, per component
};

/// Outcome of reading a database: on failure, the explanatory lines and the stop message.
struct gc_read_status {
  bool ok = true;
  std::vector<std::string> lines;
  std::string stop;
};

/// Reads the whole database into the stores without writing or stopping.
gc_read_status bgm_gc_read(const std::string& geochemfile);
/// Reads the database; a failure writes its explanation to standard output and ends the run.
void bgm_gc_input(const std::string& geochemfile);

int32_t numofcomps();
int32_t numofspecies();
int32_t numofphases();
void getcompcompname(int32_t index, std::string& compname);
void getspeciesname(int32_t index, std::string& speciesname);
/// Overwrites `comp` with the first stored component of the same `eltname`; unchanged when none.
void getcompinfo(gcunknowns& comp);
/// As getcompinfo over the phases; the result shares the stored pure-phase data.
void getphaseinfo(gcunknowns& phase);
/// Stored species `index` (1-based).
const gcspecies& getspeciesinfo(int32_t index);
/// base ** loggednumber, 0 below an exponent of -40.
double antilog(double loggednumber, double base);

int32_t locn_comp(const std::string& name);
int32_t locn_species(const std::string& name);
int32_t locn_phase(const std::string& name);

/// Lists the three stores on standard output, one labelled value a line, in list-directed layout.
void printtables();
/// Hook for post-processing the database after it is read; nothing needs it yet.
void processchemlibrary();

/// Empties the stores (the process reads one database for its life; tests start afresh).
void reset_for_tests();

}  // namespace bgm_gclib
