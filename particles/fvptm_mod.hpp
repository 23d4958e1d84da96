// The particle-tracking module: the control record read from the particle-tracking control file
// with its process-model registry, and the particle model object (particle sets per group, the
// Eulerian fields, seed and output requests).
//
// The particle bed (kept when a group has an erosion or deposition model) is a sediment bed,
// built and updated by the sediment module's bed routines with the particle groups standing in
// for the sediment fractions (fvptm_mod_bed.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/farray.hpp"
#include "particles/fvptm_class.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvptm_mod {

struct fvptm_lagrangian;
struct fvptm_eulerian;

// Process-model registry ---------------------------------------------------------------------

/// What a process routine is given: the particle set, the particle, the Eulerian record, its
/// column, and for motility the stage and the age [h].
struct proc_args {
  fvptm_lagrangian& set;
  int32_t p;
  const fvptm_eulerian& eul;
  int32_t c;
  int32_t stage = 0;
  double age = 0.0;
};
/// A process routine; out receives its result (velocity vector, or Kx/Ky, Kz/dKz/dz, or the
/// settling velocity in out[0]).
using model_proc = void (*)(const proc_args& a, std::array<float, 3>& out);

/// One registry entry.  in_water and on_land are the motility stage flags.
struct fvptm_model_type {
  int32_t id = 0;            ///< position within the category, from 0
  std::string name;          ///< model name, upper case (30 characters)
  int32_t npars = 0;         ///< parameters the model expects
  model_proc proc = nullptr; ///< routine; null where this build has none
  bool in_water = false;
  bool on_land = false;
};
using fvptm_motility_model = fvptm_model_type;

/// Per-group model categories, in registry order after the root ones.
enum group_category : int32_t {
  SETTLING, EROSION, DEPOSITION, BEDLOAD, CONSOLIDATION, CRITICALSTRESS,
  VELPROFILE, HDISP, VDISP, WINDDRIFT, WAVEDRIFT, DECAY, NGROUPCAT
};
/// Root (bed-model) categories.
enum root_category : int32_t { CONCPROFILE, BEDROUGH, BEDSHEAR, BEDSLUMP, EXTERNAL, NROOTCAT };

constexpr int32_t max_groups = 100;
constexpr int32_t max_motility = 20;
constexpr int32_t max_materials = 100;
constexpr int32_t max_layers = 10;
constexpr int32_t exp_npars_size = 3206;

/// Look a model name up in one category (key upper case without blanks).  status 0 found, -1 not
/// a model of the category, -2 unknown category, -3 a group or motility number is missing.  On
/// success the parameter count goes to its slot of exp_npars and the id to *id, where given.
void fvptm_check_model(std::string_view key, std::string_view name, int32_t& status, std::string& msg,
                       std::optional<int32_t> ngrp = {}, std::optional<int32_t> nmot = {},
                       std::vector<int32_t>* exp_npars = nullptr, int32_t* id = nullptr);
/// The registry entry of a group category and id (the category's first entry when out of range).
const fvptm_model_type& group_model(int32_t cat, int32_t id);
const fvptm_model_type& root_model(int32_t cat, int32_t id);
const fvptm_model_type& motility_model(int32_t id);

// Control records ----------------------------------------------------------------------------

/// One particle group (GROUP or FRAC block).
struct fvptm_group_ctrl {
  std::string name;                                  ///< group name, upper case (80 characters)
  int32_t id = 0;                                    ///< group number, from 1
  float d50 = 0.0f;                                  ///< median grain size [m]; NaN when not given
  float rhos = 0.0f;                                 ///< particle density [kg m-3]; NaN when not given
  std::array<int32_t, NGROUPCAT> model_id{};         ///< chosen model of each category
  std::array<std::vector<float>, NGROUPCAT> pars;    ///< parameters of each category (NaN: not given)
  int32_t nmass = 1;                                 ///< initial scalar masses
  std::vector<float> mass0;                          ///< mass of each constituent of a new particle
  std::array<float, 2> wdlim{1.0f, 2.0f};            ///< wind drift depth limits [m]
  std::vector<int32_t> mot_ids;                      ///< motility model of each MOTILITY block
  std::vector<double> mot_tstart;                    ///< start age of each block [h]
  fv::farray<float, 2> mot_pars;                     ///< (20, nmot) parameters of each block
};

/// One SEED PARTICLES block.
struct fvptm_seed_ctrl {
  std::string seedtype;
  int32_t itype = 0;       ///< 100 XYZ, 101 POINT, 102 MOVING POINT, 103 POLYLINE, 104 POLYGON
  int32_t ngrp = 0;
  int32_t maxnp = 1000000;
  int32_t vcoord = 1;      ///< 0 ELEVATION, 1 DEPTH, 2 SIGMA, 3 HEIGHT
  std::vector<std::string> grpnames = std::vector<std::string>(100);
  std::string grp_place;   ///< where the group names were given (" on line 9 of file run.fvptm")
  std::vector<float> gmass = std::vector<float>(100, 0.0f);
  double tref = 0.0;
  std::string tunits;
  float dt = 0.0f;
  double tstart = -std::numeric_limits<double>::max();
  double tend = -std::numeric_limits<double>::max();
  std::array<double, 3> xyz{};
  std::string tsfile, geofile, vdistfile;
  std::vector<std::string> tsheader = std::vector<std::string>(103);
  std::vector<std::string> xyzheader = std::vector<std::string>(3);
  std::vector<float> offset = std::vector<float>(102, 0.0f);
  std::vector<float> scale = std::vector<float>(102, 1.0f);
  std::vector<float> defval = std::vector<float>(102, 0.0f);
};

/// One OUTPUT block.
struct fvptm_output_ctrl {
  std::string outtype;
  int32_t itype = 0;       ///< 1 PTM_NETCDF, 2 PTM_VTK
  std::vector<std::string> grpnames = std::vector<std::string>(100);
  std::string grp_place;   ///< where the group names were given (" on line 9 of file run.fvptm")
  int32_t nparams = 0;
  std::vector<std::string> params = std::vector<std::string>(10);
  std::string params_place;  ///< where the parameters were given (" on line 9 of file run.fvptm")
  float dt = 0.0f;         ///< output interval [s]
  std::string file;        ///< NetCDF file, or the VTK stem
  double tstart = -std::numeric_limits<double>::max();
  double tfinal = std::numeric_limits<double>::max();
  bool compress = false;
  bool exact = false;
  float sizelimit = 10.0f; ///< [GB]
};

/// The bed settings of one layer of a material block.
struct fvptm_layer_ctrl {
  std::vector<float> drydens, mass;                   ///< per group
  float nemass = 0.0f;
  std::array<int32_t, 3> lines{};                     ///< control-file lines of DRY DENSITY, MASS, NON ERODABLE MASS
  std::vector<std::vector<float>> erosion, bedload, consolidation;  ///< per group
};

/// One MATERIAL block (read and completed from the default), from which the particle bed is built.
struct fvptm_material_ctrl {
  std::array<int32_t, 10> ids;
  int32_t matgroup = -9999;
  int32_t line = 0, za_line = 0;                      ///< control-file lines of the header and of ZA
  float za = 0.0f, sus_scale = 0.0f, bl_scale = 0.0f;
  std::vector<float> bedrough_pars, bedslump_pars;
  int32_t nlayer = 1;
  std::vector<fvptm_layer_ctrl> layers;
  std::vector<std::vector<float>> deposition;         ///< per group
  fvptm_material_ctrl() { ids.fill(-9999); }
};

/// The root bed-model settings.
struct fvptm_model_ctrl {
  std::array<float, 2> armour{0.0f, 9999.0f};
  std::array<int32_t, NROOTCAT> model_id{};
  std::array<std::vector<float>, NROOTCAT> pars;
};

/// The particle-tracking control record.
class fvptm_ctrl final : public fvptm_class::fvptm_ctrl_ {
 public:
  fv::farray<std::string> groupnames;  ///< names of the particle groups, after a clean read
  std::vector<int32_t> exp_npars = std::vector<int32_t>(exp_npars_size, 0);
  bool activated = false;
  bool bed_on = false;
  int32_t timeformat = 0;
  double reftime = 0.0;
  int32_t maxparticles = 10000000;
  int32_t nscalar = 1;
  int32_t nseed = 0, ngroup = 0, nmat = 0, noutput = 0;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
  float dtlag = 0.0f, dteul = 0.0f;
  float dtrst = 9.99e9f;  ///< [s]
  double tlast = 0.0, tnextlag = 0.0, tnexteul = 0.0, tnextrst = 0.0;
  bool usersttime = false;
  bool rstoverwrite = true;
  bool rstoverwrite_given = false;  ///< the control file set RESTART OVERWRITE (else the run's rule holds)
  std::vector<int32_t> obcns;
  std::vector<fvptm_seed_ctrl> seeds;
  fvptm_model_ctrl bedmodel;
  std::vector<fvptm_group_ctrl> groups;
  fvptm_material_ctrl defmat;
  std::vector<fvptm_material_ctrl> materials;
  std::vector<fvptm_output_ctrl> outputs;
  std::string outdir;
  std::string rstfile;
  std::string ctrlfile;  ///< the particle control file as opened, named in bed errors
  std::array<float, 2> erodepth{0.01f, 0.05f}, depdepth{0.01f, 0.05f}, wavedepth{0.01f, 0.05f};
  float wavegamma = 0.8f;

  void ctrl_initialise() override;
  void ctrl_construct(std::string_view ptmfil, std::string_view runname, int32_t tform,
                      double tzero) override;
  void ctrl_destruct() override;
  bool ctrl_isactivated() const override;
  ~fvptm_ctrl() override;
};

/// The module's one control record, which the handle fvptm_class::ctrl designates.
extern fvptm_ctrl ctrl;

/// Refill the registry and reset the particle part of the expected-parameter table.
void fvptm_initialise_model_library(std::vector<int32_t>& exp_npars);
/// Log and check the groups' models and parameters; sets ctrl.bed_on.  Errors under
/// "fvptm_check_group_parameters".
void fvptm_check_group_parameters(std::vector<fvptm_group_ctrl>& groups);
/// Complete the material blocks from the default material.
void fvptm_check_material_parameters();
/// Group numbers of a name list (up to its first blank entry; "ALL" gives every group).  A name no
/// group has is refused under sub, with `where` (the line or block that names it) and the known
/// groups.
std::vector<int32_t> process_group_namelist(std::span<const std::string> names, std::string_view sub,
                                            std::string_view where = {});

// Model object -------------------------------------------------------------------------------

/// Rows of istat, tpart and prop.
constexpr int32_t ROW_STAT = 1, ROW_ICELL = 2, ROW_ICELL3 = 3, ROW_ILAY = 4, ROW_IBLAY = 5,
                  ROW_ISTAGE = 8, ROW_ISTAGE_LAND = 9;
constexpr int32_t ROW_TBIRTH = 1, ROW_TSTATE = 2, ROW_TDEV = 3;
constexpr int32_t ROW_UVW_WATER = 1, ROW_UVW = 4, ROW_DIFF = 7, ROW_ZS = 11, ROW_WATER_DEPTH = 12,
                  ROW_DEPTH = 13, ROW_SAL = 15, ROW_TEMP = 16, ROW_LIGHT = 17, ROW_WQ = 18;

/// The particle set of one group.
struct fvptm_lagrangian : fvptm_group_ctrl {
  int32_t np = 0;
  int32_t inext = 1;
  fv::farray<int32_t, 2> istat;  ///< (9, np)
  fv::farray<double, 2> tpart;   ///< (3, np)
  fv::farray<double, 2> xyz;     ///< (3, np)
  fv::farray<float, 2> prop;     ///< (nwq + 19, np)
  fv::farray<float, 2> mass;     ///< (nmass, np)
  std::array<fvptm_model_type, NGROUPCAT> models;  ///< chosen entry of each category
  std::vector<fvptm_motility_model> motility_model;
};

/// Per-cell particle fields and the host arrays they are built on.
struct fvptm_eulerian {
  int32_t nc2 = 0, nc3 = 0, nscalar = 1, nwq = 0, ngroup = 0;
  const fv::farray<int32_t>* idx3 = nullptr;
  const fv::farray<int32_t>* nl = nullptr;
  const fv::farray<int32_t>* nv = nullptr;
  const fv::farray<int32_t, 2>* cnode = nullptr;
  const fv::farray<int32_t, 2>* mat = nullptr;
  fvptm_class::view area, dz, h, u, v, w, zb, nu, sal, temp, light;
  fvptm_class::table_view gradzb, wind, wave, wq;
  fv::farray<int32_t, 2> adj;   ///< (4, nc2)
  fv::farray<int32_t, 2> side;  ///< (4, nc2) -1 passable, 0 closed
  fv::farray<double, 3> cxy;    ///< (2, 4, nc2)
  fv::farray<float, 2> conc;    ///< (ngroup, nc3) [g m-3]
  fv::farray<float, 3> cwat;    ///< (nscalar, nc3, ngroup)
  fv::farray<float, 3> cbed;    ///< (nscalar, nc2, ngroup)
  // The particle bed: sediment beds with the groups as fractions, and what the sediment
  // routines read in place of the sediment model's cells and fractions.
  std::vector<fvsed_mod::fvsed_bed> bed;              ///< (nc2) when the bed is kept, else empty
  fvsed_mod::fvsed_cell sedcell;                      ///< the host fields as the sediment routines see them
  std::vector<fvsed_mod::fvsed_group_ctrl> sedgrp;    ///< (ngroup) the groups as sediment fractions
  fvsed_mod::fvsed_bedrough_model bedrough;
  fvsed_mod::fvsed_bedshear_model bedshear;
  std::vector<fvsed_mod::fvsed_erosion_model> erosion;
  std::vector<fvsed_mod::fvsed_deposition_model> deposition;
  std::vector<fvsed_mod::fvsed_bedload_model> bedload;
  std::vector<fvsed_mod::fvsed_consolidation_model> consolidation;
  std::vector<fvsed_mod::fvsed_criticalstress_model> criticalstress;
  std::vector<float> zeros;                           ///< stands in for host fields the run lacks
  double tbedflux = std::numeric_limits<double>::quiet_NaN();  ///< time of the last bed flux update [s]
};

/// Time series of a seed request.
struct ts_data {
  std::vector<double> time;   ///< [s]
  fv::farray<float, 2> val;   ///< (ncol, nt)
};

/// A seed request being released.
struct fvptm_seed : fvptm_seed_ctrl {
  std::vector<int32_t> grpid, ntot, nrel, nseeded;
  std::vector<double> pmass, mtot, relmass, carry, cummass;
  double tprev = 0.0;
  std::optional<ts_data> ts;
  int32_t npos = 0, ipos = 1;
  fv::farray<double, 2> pos;  ///< (3, npos)
  int32_t pcell = -9999;
};

/// One requested particle parameter.
struct param_typ {
  std::string name, unit, longname;
  bool multi = false, permass = false;
};

/// Trajectory-file bookkeeping.
struct netcdf_info {
  int32_t ntraj = 0, nrec = 0;
  int32_t varid_time = 0, varid_stat = 0, varid_x = 0, varid_y = 0, varid_z = 0;
  double x_offset = 0, x_scale = 1, y_offset = 0, y_scale = 1, z_offset = 0, z_scale = 1;
  std::vector<int32_t> varid_param;
};

/// An output request being written.
struct fvptm_output : fvptm_output_ctrl {
  bool initialised = false;
  std::vector<int32_t> grpidx;
  int32_t fid = 0;
  double tnext = 0.0;
  std::vector<param_typ> param;
  netcdf_info nc;
  bool file_open = false;
};

/// What a continued run takes from the particle restart besides the slots' status, positions and
/// masses (the file's second part): the window the run's seeds were built on, the particle clocks,
/// per group the next free slot and every slot's whole state, and per seed what it has released.
struct fvptm_restart_state {
  bool present = false;
  double window0 = 0.0;  ///< start of the window the seeds of the run were built on [s]
  double tlast = 0.0, tnextlag = 0.0, tnexteul = 0.0;  ///< [s]
  struct group {
    int32_t inext = 1;
    fv::farray<int32_t, 2> istat;
    fv::farray<double, 2> tpart;
    fv::farray<float, 2> prop;
  };
  std::vector<group> groups;
  struct seed {
    int32_t itype = 0;
    std::vector<int32_t> grpid, nseeded;
    std::vector<double> cummass, carry;
    double tprev = 0.0;
    int32_t ipos = 1;
  };
  std::vector<seed> seeds;
};

/// The particle model object.
class fvptm final : public fvptm_class::fvptm_ {
 public:
  int32_t ngroup = 0, nseed = 0, noutput = 0;
  std::vector<fvptm_lagrangian> lag;
  fvptm_eulerian eul;
  const fv::farray<double, 2>* node_xy = nullptr;
  std::vector<fvptm_seed> seeds;
  std::vector<fvptm_output> outputs;
  fvptm_model_type bedrough_model, bedshear_model, bedslump_model;
  /// End of the run [s]: the update the driver makes there is always a full one, so that the
  /// particles reach the end time and the outputs due then are written.
  double tend = 0.0;
  /// Start of the window the seeds were built on [s]: the run's start, or for a run continued
  /// from a restart that holds its releases the start of the run that wrote it.
  double window0 = 0.0;
  /// The second part of the restart file the run starts from (not present: none, or one written
  /// before the restart held it).
  fvptm_restart_state restart;
  /// The restart's seeds are the control file's: they go on with what they have released.
  bool seeds_continue = false;

  void construct(const fvptm_class::host_arrays& host) override;
  void destruct() override;
  void initialise() override;
  bool will_update() override;
  void update() override;
  void eulerian_density(std::span<float> result, int32_t group, bool bed) override;
  void write_restart() override;
  /// The particle restart file name of model time t [s].
  std::string restart_name(double t) const;
  void wq_copy(std::string_view wqmod, int32_t nwat, int32_t& npart, fv::farray<int32_t, 2>& part_istat,
               fv::farray<double, 2>& part_tstat, fv::farray<double, 2>& part_prop,
               fv::farray<double, 2>& part_mass, int32_t& status) override;
  void wq_update(const fv::farray<double, 2>& part_mass) override;
  ~fvptm() override;
};

// Operations of the model's parts, reached by the model object and its tests ------------------

void fvptm_lagrangian_construct(fvptm_lagrangian& set, const fvptm_group_ctrl& grp, int32_t n, int32_t nwq);
void fvptm_eulerian_construct(fvptm_eulerian& eul, int32_t nscalar, const fvptm_class::host_arrays& host);
void fvptm_eulerian_update(fvptm_eulerian& eul, std::vector<fvptm_lagrangian>& lag);
/// The bed records must exist: the bed is kept, or a group's velocity profile or vertical
/// dispersion reads the bed's roughness or stress.
bool fvptm_bed_needed();
/// Build the particle bed and the sediment view of the Eulerian record (after its construct).
/// Errors under "fvptm_eulerian_construct".
void fvptm_bed_construct(fvptm_eulerian& eul);
/// Roughness, shear, deposition, erosion, bed load and consolidation of every bed; called by
/// every thread (cells shared in equal blocks) or outside a parallel region.
void fvptm_bed_flux_update(fvptm_eulerian& eul);
/// Layer totals, thicknesses, grain sizes and top layer of every bed; called like the flux update.
void fvptm_bed_mass_update(fvptm_eulerian& eul);
/// Check the bed settings of the material blocks as read (before they are completed from the
/// default); an error names the file and line.  Errors under "fvptm_check_bed_parameters".
void fvptm_check_bed_parameters(std::string_view file);
void fvptm_seed_construct(fvptm_seed& seed, const fvptm_seed_ctrl& req, const fvptm_eulerian& eul,
                          const double window[2]);
void fvptm_seed_update(fvptm_seed& seed);
void fvptm_lagrangian_source(fvptm_lagrangian& set, fvptm_seed& seed, const fvptm_eulerian& eul);
void fvptm_lagrangian_initialise(fvptm_lagrangian& set, const fvptm_eulerian& eul, int32_t vcoord,
                                 std::optional<std::array<int32_t, 2>> range = {});
/// One Lagrangian step of a particle set; called by every thread (or outside a parallel region).
void fvptm_lagrangian_update(fvptm_lagrangian& set, const fvptm_eulerian& eul);
/// First cell (in cell order) whose polygon contains (x, y); 0 for none.
int32_t find_containing_cell(const fvptm_eulerian& eul, double x, double y);
/// The seeds of the control file are those the restart records (kind, groups, counts in range):
/// they go on with what they released by the restart's time.
bool fvptm_seeds_continue(const std::vector<fvptm_seed>& seeds, const fvptm_restart_state& state);
/// Read a particle restart: per group its slot count into counts and, with sets, the slots'
/// status, positions and masses; with state, the file's second part (state->present false when it
/// has none).
void fvptm_read_restart(std::vector<fvptm_lagrangian>* sets, std::vector<int32_t>& counts,
                        std::string_view fname, fvptm_restart_state* state = nullptr);
void fvptm_output_construct(fvptm_output& out, const fvptm_output_ctrl& req, const std::vector<int32_t>& slots,
                            const double window[2]);
/// Write the output's record when it is due at the model time: the record carries the model time
/// of the positions it holds, and the next is due at the first time of the output's grid after it.
void fvptm_output_update(fvptm_output& out, std::vector<fvptm_lagrangian>& lag);
/// Start the output's schedule at the model time t of the particles' start (a restart's time):
/// the last time of its grid at or before t, so that its first record is written at once (at t
/// itself with EXACT TIMESTEP), and none for the time before t.
void fvptm_output_start(fvptm_output& out, double t);
void fvptm_get_part_dat(fv::farray<float, 2>& result, const param_typ& par, const std::vector<fvptm_lagrangian>& lag,
                        const fvptm_output& out);
void fvptm_write_netcdf(fvptm_output& out, std::vector<fvptm_lagrangian>& lag);
void fvptm_write_vtk(fvptm_output& out, std::vector<fvptm_lagrangian>& lag);
/// Close an output's trajectory file when it is open.
void fvptm_output_close(fvptm_output& out);

}  // namespace fvptm_mod
