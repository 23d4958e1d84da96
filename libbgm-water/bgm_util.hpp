// Shared physics, chemistry and small helpers of the biogeochemical models: water viscosity, the
// air-water gas transfer velocity, oxygen and nitrous oxide solubility, temperature and salinity
// response curves, phosphate adsorption, the exponential integral, a soil heat-conduction step,
// and file, list and text helpers.  None keeps state or reports; all reals are 8-byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bgm_util {

/// First unit from 10 to 99 that the library has not opened; -1 when all are open.
int32_t find_free_lun();
void bgm_real2str(double num, std::string& str);
void bgm_int2str(int32_t num, std::string& str);
/// The exponential integral Ei(x).
double exp_integral(double inp);
/// Reorders ia(start..end) (1-based positions) so that ra(ia(.)) ascends; ra holds 1-based keys
/// at ra[k - 1].
void qsort(std::span<const double> ra, std::span<int32_t> ia, int32_t start, int32_t end);
bool in_zone_set(double matz, std::span<const double> active_zones);
/// Dynamic viscosity of water [Pa s]; the temperature is clamped to 0..100 in place.
double water_viscosity(double& temperature);

/// Optional arguments of the gas transfer velocity.
struct piston_args {
  std::optional<double> vel;    ///< water speed [m s-1], 0 when not given
  std::optional<double> depth;  ///< depth scale [m]
  std::optional<double> la;     ///< lake area [m2]; when given the other formulas are not used
  int32_t schmidt_model = 2;
  int32_t piston_model = 1;
};
/// Gas transfer velocity [m s-1] from the wind `wind` [m s-1] measured at `wshgt` [m].
double bgm_gas_piston_velocity(double wshgt, double wind, double tem, double sal, const piston_args& a = {});
/// Oxygen saturation [mmol O2 m-3] at sea-level pressure.
double bgm_oxygen_sat(double salt, double temp);
/// Nitrous oxide solubility [mmol N2O m-3 atm-1].
double bgm_n2o_sat(double salt, double temp);
double ftemp_function(int32_t method, double t_max, double t_std, double theta, double atn, double btn, double ktn,
                      double temp);
/// Optional inputs of the phosphate adsorption.
struct po4_args {
  std::optional<double> theph, temp, salt;
};
void po4adsorptionfraction(int32_t po4adsorptionmodel, double po4tot_, double particleconc_, double kpo4p, double k,
                           double qm, double& po4dis, double& po4par, const po4_args& a = {});
double fsal_function(double salinity, double mins, double smin, double smax, double maxs);
/// One hour of heat conduction in a soil column of m nodes; depth has m + 2 entries, wv m,
/// temp m + 1.
void soiltemp(int32_t m, std::span<const double> depth, std::span<const double> wv, double toptemp,
              std::span<double> temp, double& heatflux);
/// Spin-up of the soil profile; tnew receives m + 2 entries.
void initialtemp(int32_t m, std::span<const double> depth, double wv, double toptemp, double bottemp,
                 int32_t nspinupdays, std::span<double> tnew);
bool make_dir_path(std::string_view dir);
/// 1 for a ".csv" name, 2 for ".nml" (any case), -1 otherwise.
int32_t param_file_type(std::string_view fname);

/// Shape coefficients of each group's temperature curve (fitted from theta, T_std, T_opt and
/// T_max, or taken from negative temperatures and the temperatures derived), reported to the
/// standard output and to "tmp.tmp" in the run's working folder (bgm_core::base_bgm_directory).
/// Lists hold numg entries, group g at [g - 1].
void bgm_bio_temp_function(int32_t numg, std::span<const double> theta, std::span<double> t_std,
                           std::span<double> t_opt, std::span<double> t_max, std::span<double> atn,
                           std::span<double> btn, std::span<double> ktn, std::span<const std::string> name);

}  // namespace bgm_util
