// The sediment module: the control record read from the sediment control file, the registry of
// process models, the process-model routines and the sediment model object with its beds.
//
// Parameter lists are std::vector<float>: a value the control file does not give is NaN, and an
// empty list (a model without parameters) holds nothing to check.  Fraction, layer and column
// numbers are 1-based in every interface; the vectors indexed by them are read at [n - 1].
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"
#include "sediment/fvsed_class.hpp"

namespace fvsed_mod {

/// The quiet NaN that marks a value not given.
inline const float nan32 = std::bit_cast<float>(0xFFC00000u);
/// Machine epsilon of single precision, the floor of the model formulas.
constexpr float eps32 = 1.1920929e-7f;
/// Kinematic viscosity of water [m2 s-1]: the floor of the wave mixing, and mixing that holds
/// no concentration profile.
constexpr float nu_molecular = 1.05e-6f;

struct fvsed_bed;
struct fvsed_cell;
struct fvsed_group_ctrl;

// Process-model routines, one argument list per category (rates returned raw: the sediment
// update applies the load scales, mass shares and depth ramps).
using groups_t = std::span<const fvsed_group_ctrl>;
using profile_proc = void (*)();
using bedrough_proc = void (*)(fvsed_bed& bed, const fvsed_cell& cell, groups_t grp, int32_t i, int32_t k);
using bedshear_proc = void (*)(fvsed_bed& bed, const fvsed_cell& cell, groups_t grp, int32_t i);
using bedslump_proc = void (*)(fvsed_bed& bed);
using external_proc = void (*)(const fvsed_bed& bed, groups_t grp, const fvsed_cell& cell, int32_t i,
                               std::span<float> results);
using settling_proc = void (*)(const fvsed_group_ctrl& g, const fvsed_bed& bed, const fvsed_cell& cell, int32_t j,
                               int32_t n, float& ws);
using layer_proc = void (*)(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                            int32_t k, int32_t n, float& out);
using deposition_proc = void (*)(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell,
                                 int32_t i, int32_t n, float& f);
using bedload_proc = void (*)(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                              int32_t k, int32_t n, std::array<float, 2>& q);

/// One registry record: position within its category (from 0), name, parameter count.
struct fvsed_model_type {
  int32_t id = 0;
  std::string name;  ///< upper case, compared blank-padded
  int32_t npars = 0;
};

template <typename Proc>
struct fvsed_model : fvsed_model_type {
  Proc proc = nullptr;
};

using fvsed_profile_model = fvsed_model<profile_proc>;
using fvsed_bedrough_model = fvsed_model<bedrough_proc>;
using fvsed_bedshear_model = fvsed_model<bedshear_proc>;
using fvsed_bedslump_model = fvsed_model<bedslump_proc>;
using fvsed_settling_model = fvsed_model<settling_proc>;
using fvsed_erosion_model = fvsed_model<layer_proc>;
using fvsed_deposition_model = fvsed_model<deposition_proc>;
using fvsed_bedload_model = fvsed_model<bedload_proc>;
using fvsed_consolidation_model = fvsed_model<layer_proc>;
using fvsed_criticalstress_model = fvsed_model<layer_proc>;
using fvsed_external_model = fvsed_model<external_proc>;

/// The 47 process models in their 11 categories, in registry order.
struct model_library {
  std::array<fvsed_profile_model, 3> profile;
  std::array<fvsed_bedrough_model, 3> bedrough;
  std::array<fvsed_bedshear_model, 3> bedshear;
  std::array<fvsed_bedslump_model, 2> bedslump;
  std::array<fvsed_settling_model, 6> settling;
  std::array<fvsed_erosion_model, 7> erosion;
  std::array<fvsed_deposition_model, 4> deposition;
  std::array<fvsed_bedload_model, 10> bedload;
  std::array<fvsed_consolidation_model, 3> consolidation;
  std::array<fvsed_criticalstress_model, 4> criticalstress;
  std::array<fvsed_external_model, 2> external;
};

/// Parameter-count table: entries 1-5 the root categories (profile, bed roughness, bed shear,
/// bed slumping, external), then per fraction f (1..100) settling 5+f, erosion 105+f,
/// deposition 205+f, bedload 305+f, consolidation 405+f, critical stress 505+f.  1-based.
struct npars_table {
  std::array<int32_t, 605> v{};
  int32_t& operator()(int32_t e) { return v[static_cast<size_t>(e - 1)]; }
  int32_t operator()(int32_t e) const { return v[static_cast<size_t>(e - 1)]; }
};

// Control records ------------------------------------------------------------------------------

/// Parameters of one fraction in one bed layer.
struct fvsed_layer_group_ctrl {
  std::vector<float> erosion_pars, bedload_pars, consolidation_pars, critical_stress_pars;
};

/// Parameters of one fraction in one material.
struct fvsed_bed_group_ctrl {
  std::vector<float> deposition_pars;
};

/// One bed layer: its fraction masses and, at run time, its derived values and work arrays.
struct fvsed_bedlayer {
  std::vector<float> dry_density;  ///< (nsed) dry density of each fraction [kg m-3]
  std::vector<float> mass;         ///< (nsed) mass of each fraction [kg m-2]
  float non_erodible_mass = 0.0f;  ///< [kg m-2]
  float rhob = 0.0f;               ///< mass-weighted dry density [kg m-3]
  float totmass = 0.0f;            ///< fraction masses plus non-erodible mass [kg m-2]
  float thick = 0.0f;              ///< [m]
  float d10 = 0.0f, d50 = 0.0f, d90 = 0.0f, dm = 0.0f;  ///< grain sizes [m]
  std::vector<fvsed_layer_group_ctrl> groups;           ///< (nsed)
  std::vector<std::array<float, 2>> laywork;            ///< (nsed) not read
  std::vector<float> laypick;  ///< (nsed) pickup from this layer [g m-2 s-1]
  std::vector<float> consol;   ///< (nsed) consolidation rate to the layer below [g m-2 s-1]
  std::vector<float> mass_carry;  ///< (nsed) mass changes the single-precision masses have not yet taken [kg m-2]
};

/// The bed settings of a material block.
struct fvsed_bed_ctrl {
  float za = nan32;                    ///< reference height [m]
  float suspended_load_scale = nan32;  ///< [nondim]
  float bedload_scale = nan32;         ///< [nondim]
  std::array<float, 2> armour_thickness{nan32, nan32};  ///< min, max top-layer thickness [m]
  std::vector<float> bedrough_pars, bedslump_pars, external_pars;
  int32_t nlayers = 1;
  std::vector<fvsed_bedlayer> layers;        ///< top layer first
  std::vector<fvsed_bed_group_ctrl> groups;  ///< (nsed)
};

/// One MATERIAL block.
struct fvsed_material_ctrl {
  std::array<int32_t, 10> ids{-9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999, -9999};
  int32_t material_group = -9999;
  fvsed_bed_ctrl bed;
};

/// The root model choices.
struct fvsed_model_ctrl {
  std::array<float, 2> armour_thickness{0.0f, 9999.0f};
  int32_t profile_model = 0, bedrough_model = 0, bedshear_model = 0, bedslump_model = 0, external_model = 0;
  std::vector<float> profile_pars, bedrough_pars, bedshear_pars, bedslump_pars, external_pars;
};

/// One sediment fraction.
struct fvsed_group_ctrl {
  std::string name;  ///< upper case, at most 80 characters
  int32_t id = 0;
  float d50 = nan32;   ///< median grain diameter [m]
  float rhos = nan32;  ///< particle density [kg m-3]
  int32_t settling_model = 0, erosion_model = 0, deposition_model = 0, bedload_model = 0,
          consolidation_model = 0, critical_stress_model = 0;
  std::vector<float> settling_pars, erosion_pars, deposition_pars, bedload_pars, consolidation_pars,
      critical_stress_pars;
};

/// The sediment control record.
class fvsed_ctrl final : public fvsed_class::fvsed_ctrl_ {
 public:
  model_library library;
  npars_table npars;
  int32_t n_external_results = 0;
  bool activated = false;
  bool morph_coupling = false;
  bool bed_roughness_coupling = false;
  int32_t ngroups = 0;
  int32_t nmaterials = 0;
  int32_t time_format = 0;
  double reference_time = 0.0;
  float update_dt = 0.0f;            ///< [s]
  float restart_dt = 9.99e9f;        ///< [s]
  double morph_start_time = -9.99e9;  ///< [s]
  double last_update_time = 0.0, next_update_time = 0.0, next_restart_time = 0.0;  ///< [s]
  bool display_update = true;
  bool use_restart_time = false;
  bool restart_overwrite = true;
  bool restart_overwrite_given = false;  ///< the control file set RESTART OVERWRITE (else the run's rule holds)
  bool restart_formatted = false;
  fvsed_model_ctrl model;
  std::vector<fvsed_group_ctrl> groups;
  fvsed_material_ctrl default_material;
  std::vector<fvsed_material_ctrl> materials;
  std::string restart_file;
  std::string ctrlfile;  ///< the control file as named, for the refusals that come after its reading
  std::array<float, 2> erosion_depth_limits{0.01f, 0.05f};
  std::array<float, 2> deposition_depth_limits{0.01f, 0.05f};
  std::array<float, 2> wave_depth_limits{0.01f, 0.05f};
  float wave_gamma = 0.8f;
  float morfac = 1.0f;

  fvsed_ctrl() = default;
  fvsed_ctrl(const fvsed_ctrl&) = delete;
  fvsed_ctrl& operator=(const fvsed_ctrl&) = delete;
  ~fvsed_ctrl() override;

  void ctrl_initialise() override;
  void ctrl_checkfvm(std::string_view sedfil, bool& morph_coupled, int32_t& nsed) override;
  void ctrl_construct(std::string_view sedfil, std::string_view runname, int32_t tform,
                      double tzero) override;
  void ctrl_destruct() override;
  bool ctrl_isactivated() const override;
  bool ctrl_iscoupledbedrough() const override;
};

/// The module's one control record, which the handle fvsed_class::ctrl designates.
extern fvsed_ctrl ctrl;

// Registry and control checks ------------------------------------------------------------------

/// Fill the registry and reset the parameter-count table and the external result count.
void fvsed_initialise_model_library(model_library& lib, npars_table& npars, int32_t& n_external_results);
/// Look a model name up in the category of model_type.  ierr: 0 found, -1 unknown name, -2
/// unknown category, -3 a fraction category without ngrp.  Raises nothing.
void fvsed_check_model(const model_library& lib, std::string_view model_type, std::string_view model_name,
                       int32_t& ierr, std::string& errmsg, const int32_t* ngrp = nullptr,
                       npars_table* npars = nullptr, int32_t* model_id = nullptr);
/// The reason a value of a sediment or particle control-file line of the key (upper case, no
/// blanks) means nothing, or empty: a grain of no size or a sediment of no density divides the
/// settling and the bed's thickness by zero, a negative scale, limit, mass or dispersion turns a
/// sink into a source.  NaN entries are values not given and pass.
std::string fvsed_value_refusal(std::string_view key, std::span<const float> values);
/// The refusal of a model whose parameters are not all given: error (its text, of the form "X
/// model parameters have not been properly defined."), then how many the model takes, how many
/// owner ("fraction \"MUD\"", empty for the file's root model) has of them, and the file.
std::string fvsed_missing_parameters(std::string_view error, std::string_view model, int32_t npars,
                                     std::span<const float> pars, std::string_view owner, std::string_view file);
/// Fraction names (up to the first blank one; ALL for every fraction) to fraction numbers.  An
/// unknown name is refused with where (" on line 3 of file run.fvsed") and the known names.
void fvsed_process_group_namelist(groups_t groups, std::span<const std::string> names,
                                  std::vector<int32_t>& indices, std::string_view where = {});
/// Log and check the root model choices.
void fvsed_check_model_parameters(const fvsed_model_ctrl& model, const model_library& lib);
/// Log and check every fraction's model choices (names from fvsed_mod::ctrl's registry).
void fvsed_check_group_parameters(groups_t groups);
/// Complete the default material and merge every material block onto it.
void fvsed_check_material_parameters(fvsed_material_ctrl& default_material,
                                     std::vector<fvsed_material_ctrl>& materials, const npars_table& npars,
                                     const fvsed_model_ctrl& model, groups_t groups);
/// The same release as ctrl_destruct, on a record itself.
void fvsed_ctrl_final(fvsed_ctrl& record);

// Per-cell and per-face records ----------------------------------------------------------------

/// Views of the host cell arrays and the sediment object's own per-column arrays.
struct fvsed_cell {
  int32_t nc2 = 0, nc3 = 0, nsed = 0;
  fvsed_class::strided<const int32_t> idx3, idx2, nl;
  fvsed_class::matrix<const int32_t> mat, faces;
  fvsed_class::matrix<const float> fsign;
  fvsed_class::strided<const float> area, dz, h, u, v, temp, sal, zb, nu, dzb0;
  fvsed_class::matrix<const float> conc, gradzb, mb, wave;
  fv::farray<float, 3> bedload;  ///< (2, nsed, nc2) bed load [g m-1 s-1]
  fv::farray<float, 2> bldiv;    ///< (nsed, nc2) bed-load divergence [g m-2 s-1]
  fv::farray<float, 2> dmass;    ///< (nsed, nc2) net bed mass change of the interval [g m-2]
  fv::farray<float, 2> bedout;   ///< (nsed, nc2) work: bed flux out of each column [g s-1]
  /// Bottom 3D cell of column i.
  int32_t bottom(int32_t i) const { return idx3(i) + nl(i) - 1; }
};

/// Views of the host face arrays and the bed-load flux.
struct fvsed_face {
  int32_t nf = 0, nf3 = 0;
  fvsed_class::strided<const int32_t> idx3, idx2, bedload_stat;
  fvsed_class::matrix<const int32_t> cell;
  fvsed_class::matrix<const float> n;
  fvsed_class::strided<const float> l, cfl_dx, lsmag;
  fv::farray<float, 2> bedload_flux;  ///< (nsed, nf) [g s-1]
};

/// The bed of one column: its material's settings and the state the update writes.
struct fvsed_bed : fvsed_bed_ctrl {
  int32_t top = 0;
  float ksc = 0.0f, ksw = 0.0f, ksa = 0.0f;                            ///< roughness heights [m]
  float tauc = 0.0f, tauw = 0.0f, taum = 0.0f, taucw = 0.0f, taumax = 0.0f;  ///< stresses [Pa]
  float epsw = 0.0f;                                                   ///< near-bed mixing [m2 s-1]
  std::array<float, 2> flowdir{1.0f, 0.0f};
  float thick0 = 0.0f, thick = 0.0f;  ///< [m]
  std::array<float, 2> slump_lims{0.0f, 0.0f};
  std::vector<float> taucr;     ///< (nsed) critical stress [Pa]
  std::vector<float> pickrate;  ///< (nsed) pickup [g m-2 s-1]
  std::vector<float> wsbed;     ///< (nsed) bottom-cell settling velocity [m s-1]
  std::vector<float> depf;      ///< (nsed) deposition factor
  std::vector<std::array<float, 2>> blvec;  ///< (nsed) bed load [g m-1 s-1]
  std::vector<float> extres;                ///< external model results
};

/// Build the beds of every column of the material-id table.  Errors under "fvsed_bed_construct".
void fvsed_bed_construct(std::vector<fvsed_bed>& beds, int32_t nfrac, const std::vector<fvsed_material_ctrl>& materials,
                         const fvsed_material_ctrl& default_material, const fvsed_class::matrix<const int32_t>& mat,
                         int32_t nc2, int32_t n_external_results);
/// d10, d50, d90 and dm of one layer from its masses and the fractions' d50.
void calculate_bedlayer_grainsize(fvsed_bedlayer& layer, groups_t grp);
/// rhob, totmass, thick and grain sizes of every layer; the column's thick and top.
void recompute_bed(fvsed_bed& bed, groups_t grp);

// Process models -------------------------------------------------------------------------------

// The wave depth limits and wave gamma are read from fvsed_mod::ctrl.
float limit_orbital_velocity(float uw, float h);
float limit_wave_height(float hs, float h);
/// Dimensionless grain size of diameter d and particle density rhos.
float dstar(float d, float rhos);
/// Soulsby-Whitehouse threshold Shields number.
float shields_cr(float ds);
/// Rouse-profile transport integral [m].
float integrate_transport_rouse(float h, float z0, float za, float p, int32_t npts);
/// Loads of the Soulsby-van Rijn formula [g m-1 s-1]; null outputs are skipped.
void do_soulsby_vanrijn(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                        float* qb, float* qs, float* qt);
/// Loads of the Bijker formula [g m-1 s-1] with the coefficients of layer k; null outputs skipped.
void do_bijker(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i, int32_t k,
               int32_t n, float* qb, float* qs, float* qt);

void do_bedrough_ks(fvsed_bed&, const fvsed_cell&, groups_t, int32_t, int32_t);
void do_bedrough_vanrijn04(fvsed_bed&, const fvsed_cell&, groups_t, int32_t, int32_t);
void do_bedrough_d50(fvsed_bed&, const fvsed_cell&, groups_t, int32_t, int32_t);
void do_bedshear_default(fvsed_bed&, const fvsed_cell&, groups_t, int32_t);
void do_bedshear_vanrijn04(fvsed_bed&, const fvsed_cell&, groups_t, int32_t);
void do_bedshear_bijker(fvsed_bed&, const fvsed_cell&, groups_t, int32_t);
void do_bedslump_none(fvsed_bed&);
void do_bedslump_simple(fvsed_bed&);
void do_settling_none(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
void do_settling_constant(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
void do_settling_floc(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
void do_settling_floc_hind(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
void do_settling_vanrijn04(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
void do_settling_vanrijn84(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float&);
#define FVSED_LAYER_PROC(name) \
  void name(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t, float&)
FVSED_LAYER_PROC(do_erosion_none);
FVSED_LAYER_PROC(do_erosion_mehta);
FVSED_LAYER_PROC(do_erosion_vanrijn04);
FVSED_LAYER_PROC(do_erosion_vanrijn84);
FVSED_LAYER_PROC(do_erosion_soulsby_vanrijn);
FVSED_LAYER_PROC(do_erosion_bijker);
FVSED_LAYER_PROC(do_consolidation_none);
FVSED_LAYER_PROC(do_consolidation_constant);
FVSED_LAYER_PROC(do_consolidation_firstorder);
FVSED_LAYER_PROC(do_criticalstress_none);
FVSED_LAYER_PROC(do_criticalstress_constant);
FVSED_LAYER_PROC(do_criticalstress_soulsby);
FVSED_LAYER_PROC(do_criticalstress_soulsby_egiazaroff);
#undef FVSED_LAYER_PROC
void do_deposition_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, float&);
void do_deposition_ws0(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, float&);
void do_deposition_krone(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, float&);
#define FVSED_BEDLOAD_PROC(name)                                                                             \
  void name(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t, \
            std::array<float, 2>&)
FVSED_BEDLOAD_PROC(do_bedload_none);
FVSED_BEDLOAD_PROC(do_bedload_mpm);
FVSED_BEDLOAD_PROC(do_bedload_vanrijn04);
FVSED_BEDLOAD_PROC(do_bedload_vanrijn04_total);
FVSED_BEDLOAD_PROC(do_bedload_mpm_shimizu);
FVSED_BEDLOAD_PROC(do_bedload_soulsby_vanrijn);
FVSED_BEDLOAD_PROC(do_bedload_soulsby_vanrijn_total);
FVSED_BEDLOAD_PROC(do_bedload_bijker);
FVSED_BEDLOAD_PROC(do_bedload_bijker_total);
FVSED_BEDLOAD_PROC(do_bedload_wilcock_crowe);
#undef FVSED_BEDLOAD_PROC
void do_external_vanrijn04(const fvsed_bed& bed, groups_t grp, const fvsed_cell& cell, int32_t i,
                           std::span<float> results);
/// The van Rijn (2004) computation of one column (results laid out as the external results:
/// 8 column values, then 7 per fraction).  H, T and theta come back with their defaults applied,
/// theta in radians.  undertow = 9 switches the undertow on; dune up to 1 the dune roughness.
/// factors: settling velocity, critical stress, current and wave efficiency, asymmetry velocity
/// and streaming velocity.
void vanrijn04(float h, float U, float undertow, float& H, float& T, float& theta, int32_t N,
               std::span<const float> d, std::span<const float> p, float d10, float d50, float d90, float dune,
               const std::array<float, 6>& factors, float temp, float sal, float s_along, float s_across,
               std::span<float> results);

// The model object -----------------------------------------------------------------------------

/// The sediment model object.
class fvsed final : public fvsed_class::fvsed_ {
 public:
  fv::farray<float, 2> pickup;      ///< (nsed, nc2) [g m-2 s-1]
  fv::farray<float, 2> depfactor;   ///< (nsed, nc3)
  fv::farray<float, 2> difffactor;  ///< (nsed, nc3)
  fv::farray<float, 2> ws;          ///< (nsed, nc3) [m s-1]
  fv::farray<float, 2> beta;        ///< (nsed, nc3)
  fv::farray<float> deltazb;        ///< (nc2) bed-level change since initialisation [m]
  bool updated = false;
  bool constructed = false;
  int32_t nsed = 0, nc2 = 0, nc3 = 0;
  float morfac = 1.0f;
  std::array<float, 2> ero_depth_lims{0.01f, 0.05f}, dep_depth_lims{0.01f, 0.05f}, wave_depth_lims{0.01f, 0.05f};
  std::vector<fvsed_group_ctrl> grp;
  std::vector<fvsed_bed> bed;
  fvsed_cell cell;
  fvsed_face face;
  fvsed_bedrough_model bedrough_model;
  fvsed_bedshear_model bedshear_model;
  fvsed_bedslump_model bedslump_model;
  std::vector<fvsed_settling_model> settling_model;
  std::vector<fvsed_erosion_model> erosion_model;
  std::vector<fvsed_deposition_model> deposition_model;
  std::vector<fvsed_bedload_model> bedload_model;
  std::vector<fvsed_consolidation_model> consolidation_model;
  std::vector<fvsed_criticalstress_model> criticalstress_model;
  fvsed_external_model external_model;

  void construct(const fvsed_class::host_arrays& host) override;
  void destruct() override;
  void initialise() override;
  bool will_update(float dt) override;
  void update(float dt) override;
  bool isupdated() const override;
  void write_restart(bool forced) override;
  std::span<float> getptr(std::string_view name) override;
  void getdat_1d(std::span<float> values, std::string_view name, std::span<const int32_t> faces) override;
  void getdat_2d(fv::farray<float, 2>& data, std::string_view name,
                 std::span<const int32_t> columns) override;

  // Steps of the update, public for the tests.
  void update_bedshear();
  void update_external();
  void update_bed_mass(float dt);
  void update_water_column();
  void update_bed_flux(float dt);
  void update_profile_model();
  void bedload_slump_flux(float dt);
  /// Scale the face fluxes out of every column that would give more than it holds.
  void limit_bed_outflow(float dt);
  void bedload_spaceint();
  void read_restart(std::string_view fname);
  /// After the hydrodynamic restart has been read: give the cells the part of the bed restart
  /// that is theirs, the bed change their run started from (dzb0, nc2) and the deposition of
  /// the interval the restart fell in (mb, nsed x nc2), and measure the bed's change from the
  /// thickness the restarted run measured it from, so the bed continues bit for bit.  Nothing
  /// when the bed restart holds no such state.
  void restore_cell_state(float* dzb0, float* mb);
  /// The bed restart's own schedule has come (WRITE RESTART DT).
  bool restart_due() const;
  /// The factors an update leaves for the steps until the next, in the bed restart's order:
  /// pickup, depfactor, difffactor, ws, beta.
  std::array<fv::farray<float, 2>*, 5> held_factors() { return {&pickup, &depfactor, &difffactor, &ws, &beta}; }
  std::array<const fv::farray<float, 2>*, 5> held_factors() const {
    return {&pickup, &depfactor, &difffactor, &ws, &beta};
  }
  /// The cell part of the bed restart read (empty: none).
  std::vector<float> restart_thick0, restart_dzb0, restart_mb;
  /// restore_cell_state has given the cells their part.
  bool restart_state_restored = false;
  /// The last read of the bed restart gave the beds' records and the faces' bed-load fluxes as the
  /// last update before the restart left them.
  bool restart_records_restored = false;
  /// The restart file name at the current model time.
  std::string restart_name() const;
  /// The bed restart file name of model time t [s].
  std::string restart_name(double t) const;
};

// Column passes shared with particle tracking.
void fvsed_update_deposition(fvsed_bed& bed, std::span<const fvsed_deposition_model> models, int32_t i, float hb,
                             const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell);
void fvsed_update_bedload(fvsed_bed& bed, std::span<const fvsed_bedload_model> bl,
                          std::span<const fvsed_criticalstress_model> cs, int32_t i, float hb,
                          const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell);
void fvsed_update_erosion(fvsed_bed& bed, std::span<const fvsed_erosion_model> models, int32_t i, float hb,
                          const std::array<float, 2>& lims, groups_t grp, const fvsed_cell& cell, float dt);
void fvsed_update_consolidation(fvsed_bed& bed, std::span<const fvsed_consolidation_model> models, int32_t i,
                                groups_t grp, const fvsed_cell& cell);
/// Depth-averaged profile factor of one fraction.
float fvsed_profile_2d(float a, float h, float ws, float ustar, float epsw);
/// Layer profile factors of one fraction in one column of n layers (top first); nu holds the
/// n + 1 layer-face diffusivities, top first.
void fvsed_profile_3d(std::span<float> depfactor, std::span<float> difffactor, float a, std::span<const float> dz,
                      std::span<const float> ws, std::span<const float> nu, float epsw);

}  // namespace fvsed_mod
