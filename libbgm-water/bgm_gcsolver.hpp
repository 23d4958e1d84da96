// The equilibrium solver of the geochemistry model: one process-wide problem (components,
// bookkeeping entries, pure phases and the aqueous species formed from them), its set-up from
// the database, the per-cell speciation and batch reaction, the Newton iteration and the
// constrained L1 simplex that finds each Newton step.
//
// Kinds of entry (`comptype`): 1 pure phase, 2 dissolved component, 3 ionic strength,
// 4 charge balance (hydrogen ion), 5 activity of water, 6 mass of oxygen (water),
// 7 hydrogen balance (electron).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"
#include "libbgm-water/bgm_gclib.hpp"

namespace bgm_gcsolver {

using bgm_gclib::gcspecies;
using bgm_gclib::gcunknowns;

// Problem state, set up by configequilibriumsolver.
extern fv::farray<gcunknowns> allcomponents;
extern int32_t ncomponents;
extern fv::farray<gcspecies> allspecies;
extern int32_t nspecies;
extern int32_t nmbeqs, nppeqs;
/// Positions in allcomponents of the five bookkeeping entries.
extern int32_t ionstrength, activitywater, hydrogenion, masshydrogen, masswater;
extern int32_t chargebalcol;
extern bool simc_dic;
/// Positions in the dissolved variable list of the redox members, -999 when absent.
extern int32_t feii, feiii, mnii, mniv, mnvii, h2s, so4, aliii, znii, cdii, pbii, niii, asiii, asv, ch4, co3;
extern bool simironredox, simmanganredox, simsulfurredox, simarsenicredox, simcarbonredox;
extern int32_t nfixeddichmvars;
extern bool solvepptoequilibrium, updatederivedvars;
extern double waq;        ///< mass of water [kg]
extern double molwgth2o;  ///< molar mass of water [kg mol-1]
extern bool phisfixed, peisfixed, solvewithpp;
extern double celltemp;  ///< [degC]
extern double cellsal;
extern int32_t verbosity;
/// Tableau counts of a solve: minimised, exact and inequality rows.
extern int32_t nopteqs, neqleqs, ninqeqs;
extern int32_t ngcderivedvars;
extern fv::farray<int32_t> derivedgclist;
extern fv::farray<double> derivedgcvals;

// Configuration and derived values.
/// Builds the problem for the first n component names and the first p pure-phase names and
/// returns the names of the dissolved (n + 3) and particulate (p) variables to carry.
void configequilibriumsolver(int32_t nuserreqcomponents, int32_t nuserreqpurephases,
                             std::span<const std::string> listofcompnames,
                             std::span<const std::string> listofppnames, int32_t& ndisstransportables,
                             int32_t& nparttransportables, fv::farray<std::string>& listdisstransvars,
                             fv::farray<std::string>& listparttransvars);
void getlistofgeochemdiagnostics(std::span<const std::string> speciesoutput,
                                 fv::farray<std::string>& derivednames);
/// 1 and the value when `name` is a derived value, else 0 and -999.9.
int32_t returngcderivedvector(std::string_view name, double& derivedvector);
/// Writes the configured components, bookkeeping entries, pure phases and species.
void reportgeochemconfig(std::FILE* lun);

// Cell update.  Concentration arrays are indexed as the variable lists (1-based).
void initialisegcproperties(fv::farray<double>& dissconcs, fv::farray<double>& partconcs, int32_t concmode,
                            const double* intemp = nullptr);
void updateequilibration(fv::farray<double>& dissconcs, fv::farray<double>& partconcs, int32_t concmode,
                         const double* intemp = nullptr, const double* insalt = nullptr,
                         const bool* stoeq = nullptr, fv::farray<double>* iap = nullptr,
                         const bool* upderv = nullptr);
void setcomponenttotalconc(const fv::farray<double>& dissolvedconcs, const fv::farray<double>& particleconcs,
                           int32_t concmode);
void updatelogk(double temp);
double initialionicstrength();
void seteqindiciesforspeciation(int32_t ncomps2process, fv::farray<int32_t>& componentlist);
void seteqindiciesforbatchrxn(int32_t ncomps2process, fv::farray<int32_t>& componentlist);
void updatewqarray(fv::farray<double>& dissolvedconcs, fv::farray<double>& particleconcs, int32_t concmode);
double calcpco2(double temp, double salinity);
double calcsiforpp(int32_t pichmindex);
double calciapforpp(int32_t pichmindex);

// Newton iteration and chemistry shared with the cell update.
void solveequilibriumreactions(const fv::farray<int32_t>& clist, int32_t ncomps2process, bool& failed);
void buildjacobian(fv::farray<double, 2>& jacobian, const fv::farray<int32_t>& clist, int32_t ncomps2process);
void updateunknownswithdx(fv::farray<double>& deltaconc, const fv::farray<int32_t>& clist,
                          int32_t ncomps2process);
void updategammas(double ionicstrength);
double gammawateqdh(int32_t speciescharge, double ionicstrength, double aa, double bb);
double delgammawateqdh(int32_t speciescharge, double ionicstrength, double aa, double bb);
double gammadavies(int32_t speciescharge, double ionicstrength, double aa);
double delgammadavies(int32_t speciescharge, double ionicstrength, double aa);
/// Debye-Hueckel constants A and B of water at `temp` [degC].
void debye_hueckel_constants(double temp, double& aconst, double& bconst);
double updateionicstrength();
void updatespeciesmoles();
void molebalancesums();

// Constrained least-absolute-deviation simplex (Barrodale and Roberts, ACM Algorithm 552).
/// q: K+L+M+2 rows by N+2 columns, rows (A b), (C d), (E f); destroyed.  kode in: 0 or 1 (sign
/// restrictions in x and res); out: 0 optimal, 1 infeasible, 2 rounding, 3 iteration limit.
void simplexalgorithm(int32_t k, int32_t l, int32_t m, int32_t n, int32_t klmd, int32_t nklmd,
                      fv::farray<double, 2>& q, int32_t& kode, double toler, int32_t& iter,
                      fv::farray<double>& x, fv::farray<double>& res, double& error);

/// Empties the problem state (the process configures one problem for its life; tests start afresh).
void reset_for_tests();

}  // namespace bgm_gcsolver
