// Hydraulic-structure record: one per STRUCTURE block of the control file, in block order, with
// its nodestring and zone parts and the optional parts of its flux function, scalar function,
// bed adjustment, blockage, energy loss, culvert, source/sink, destratification unit, volume
// limit and operating controls.
//
// Sides and signs: side A of a nodestring is its left-hand side walked from the first node to the
// last, side B its right-hand side; a linked structure has side A upstream.  A flow from A to B is
// positive.  The raw side fluxes FA0/FB0 and the final fluxes FA/FB hold what each side loses
// through each of its faces (nodestring parts) or cells (zone parts).
//
// Two-row tables read from CSV files are kept as (2, n) arrays as read, and their rows also
// contiguously (the interpolation and integration routines take plain lists).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "foundation/farray.hpp"

namespace fvstruct_type {

/// Location codes of `fvstruct::loc_type`.
enum location : int32_t {
  LOC_NONE = 0,               ///< CELL or ZONE of another kind: controls only
  LOC_NODESTRING = 1,         ///< flow across one nodestring
  LOC_ZB_ADJUST = 2,          ///< bed adjustment on a zone
  LOC_LINKEDNODESTRINGS = 3,  ///< flow between two nodestrings
  LOC_DESTRAT = 4,            ///< bubbler, pump or jet on a zone
  LOC_LINKEDZONES = 6,        ///< flow between two zones
};

/// Flux-function codes of `fvstruct_flux::func`.
enum flux_function : int32_t {
  FF_NLSWE = -1,
  FF_WALL = 0,
  FF_MATRIX = 1,
  FF_WEIR = 2,
  FF_POROUS = 3,
  FF_TIMESERIES = 4,
  FF_WEIR_ADJUST = 5,
  FF_CULVERT = 7,
  FF_WAVE_PUMP = 8,
};

/// Control parameter codes of `fvstruct_control::param`.
enum control_param : int32_t {
  CP_FRACTION_OPEN = 1,
  CP_WEIR_CREST = 2,
  CP_WEIR_DZ = 3,
  CP_ZB = 4,
  CP_DZB = 5,
  CP_MIN_FLOW = 6,
  CP_BATHY_CONTROL = 7,
};

/// Control kinds of `fvstruct_control::kind`.
enum control_kind : int32_t {
  CK_NONE = 0,
  CK_TIMESERIES = 1,
  CK_SAMPLE = 2,
  CK_SAMPLE_RULE = 3,
  CK_TARGET_RULE = 4,
  CK_TRIGGER = 5,
};

/// Largest single-precision value, and its negative: "no limit" and "no minimum flow".
constexpr float huge_r = std::numeric_limits<float>::max();
/// Floor of sums of weights, flows and depths before dividing (single-precision epsilon).
constexpr float eps_r = 1.1920929e-07f;

/// The faces of a nodestring seen from one side of the structure.
struct fvstruct_nodestring {
  std::string id;                 ///< nodestring id (30 characters)
  int32_t nfaces = 0;             ///< segments: the nodestring's node count minus 1
  fv::farray<int32_t> faces;      ///< (nfaces) 2D face of each segment
  fv::farray<int32_t> NL;         ///< (nfaces) layers of the side cell
  fv::farray<float> fsign;        ///< (nfaces) +1 where the face normal points from side A to B
  std::array<float, 2> normal{};  ///< mean unit normal, A to B
  fv::farray<float> seglen;       ///< (nfaces) segment lengths [m]
  float length = 0.0f;            ///< sum of seglen [m]
  fv::farray<int32_t> cell;       ///< (nfaces) 2D cell on this part's side
  fv::farray<float> area;         ///< (nfaces) plan area of that cell [m2]
  float area_total = 0.0f;        ///< sum of area [m2]
  fv::farray<float, 2> znode;     ///< (nfaces, 2) nodestring elevation at the segment's nodes [m]
};

/// The cells of one cell id or zone polygon.
struct fvstruct_zone {
  int32_t ncells = 0;
  fv::farray<int32_t> cells;      ///< 2D cells, increasing
  fv::farray<int32_t> NL;         ///< layers of each cell
  fv::farray<float> area;         ///< plan area of each cell [m2]
  float area_total = 0.0f;        ///< [m2]
  std::array<float, 2> orient{};  ///< (cos, sin) of a linked zone's orientation
};

/// One property set of a flux function.
struct property_list {
  fv::farray<float> val;
};

/// Flux matrix of a MATRIX structure.
struct fvstruct_flux_table {
  fv::farray<float> wlu;      ///< upstream (side A) levels, ascending [m]
  fv::farray<float> wld;      ///< downstream (side B) levels, ascending [m]
  fv::farray<float, 2> qtab;  ///< (size wlu, size wld) flow A to B [m3 s-1]
};

/// Flow time series of a TIMESERIES structure.
struct fvstruct_flux_ts {
  fv::farray<double> time;  ///< model times [s]
  fv::farray<float> flow;   ///< flow A to B [m3 s-1]
};

/// Scalar time series of a SCALAR FILE.
struct fvstruct_scal_ts {
  fv::farray<double> time;    ///< model times [s]
  fv::farray<float, 2> data;  ///< (constituents, times)
  fv::farray<float> cval;     ///< current value of each constituent; NaN until the first update
  fv::farray<float> row;      ///< scratch: one constituent's series, contiguous
};

/// Vertical distribution of one side.
struct fvstruct_vdistr {
  int32_t zcoord = 0;            ///< 0 ELEVATION, 1 DEPTH, 2 SIGMA, 3 HEIGHT
  fv::farray<float, 2> profile;  ///< (2, n) coordinate, weight; unallocated without a file
  fv::farray<float> z, w;        ///< the two rows of profile
};

/// What a structure sees of the water on one side (refreshed from the cells).
struct fvstruct_flow_properties {
  fv::farray<float> zb;     ///< (N) bed level beside each face / of each cell [m]
  float zbm = 0.0f;         ///< wet-area-weighted mean bed level; the lowest zb when dry [m]
  fv::farray<float, 2> U;   ///< (NV, N) state of each column (depth, then depth-integrated values)
  fv::farray<float> Um;     ///< (NV) wet-area-weighted mean state
  fv::farray<float> wl;     ///< (N) water level of each column [m]
  float wlm = 0.0f;         ///< mean water level; the lowest zb when dry [m]
  fv::farray<float, 2> C;   ///< (NV-3, N) concentrations
  fv::farray<float> Cm;     ///< (NV-3) mean concentrations
  float wetw = 0.0f;        ///< nodestring sides: wet width [m]
  float weta = 0.0f;        ///< plan area of the wet side cells [m2]
  fv::farray<float> vwts;   ///< (NP) vertical weights of every layer of the side, column by column
  fv::farray<float> hs;     ///< (N) zone sides: wave height [m]
  float hsm = 0.0f;
  fv::farray<float> tp;     ///< (N) zone sides: wave period [s]
  float tpm = 0.0f;
  fv::farray<float> dir;    ///< (N) zone sides: wave direction [deg]
  float dirm = 0.0f;
};

/// What the limiting of a rated structure keeps of its last step in one mode (main steps or
/// external sub-steps): the flow it passed, and how far the discharges carried by the side
/// cells depart from it on the average.
struct fvstruct_limit_memory {
  bool started = false;
  float Q = 0.0f;          ///< limited total flow of that step, linked forms [m3 s-1]
  float M = 0.0f;          ///< slow mean of the carried discharges' departure from Q, linked forms [m s-1]
  fv::farray<float> q;     ///< (nA) limited face flows, standard forms [m3 s-1]
  fv::farray<float> Mf;    ///< (nA) the slow mean of each face, standard forms [m s-1]
};

/// Flux part of a flow structure (location codes 1, 3 and 6).
struct fvstruct_flux {
  int32_t func = FF_NLSWE;   ///< flux-function code
  int32_t subfunc = 0;       ///< 1 crest as a level, 2 crest above the bed, 0 others
  bool linked = false;       ///< works on side means and spreads one total
  bool bedload = false;      ///< BEDLOAD TRANSPORT
  std::string flux_file;     ///< FLUX FILE (200 characters)
  std::optional<fvstruct_flux_ts> flux_ts;
  std::optional<fvstruct_scal_ts> scal_ts;
  std::optional<fvstruct_flux_table> flux_table;
  float max_open_width = 99999.0f;  ///< [m]
  float min_flow = -huge_r;         ///< [m3 s-1]
  float fraction_open = 1.0f;       ///< [0..1]
  float Q = 0.0f;                   ///< total flow A to B of the last update [m3 s-1]
  float Qlim = 0.0f;                ///< total flow after limiting [m3 s-1]
  int32_t nA = 0;                   ///< faces or cells of side A
  int32_t nB = 0;                   ///< faces or cells of side B
  fvstruct_flow_properties A, B;
  fvstruct_vdistr vdistr_A, vdistr_B;
  fv::farray<float, 2> FA0;  ///< (3, nA) raw fluxes leaving side A: volume, x and y momentum
  fv::farray<float, 2> FB0;  ///< (3, nB) raw fluxes leaving side B
  fv::farray<float, 2> FA;   ///< (NU, nA) final fluxes of side A, all conserved variables
  fv::farray<float, 2> FB;   ///< (NU, nB) final fluxes of side B
  fv::farray<float> FAacc;   ///< (nA) volume of side A over the external sub-steps [m3]
  fv::farray<float> FBacc;   ///< (nB) the same for side B [m3]
  // The rating's slope at the update, for the limiting (rated flux functions only)
  float dQdD = 0.0f;         ///< slope of Q over the head difference A - B [m2 s-1]
  float Du = 0.0f;           ///< head difference A - B (mean levels) at the update [m]
  fv::farray<float> dFdD;    ///< (nA) slope of each face flow, standard forms [m2 s-1]
  fv::farray<float> Dfu;     ///< (nA) head difference at each face at the update [m]
  std::array<fvstruct_limit_memory, 2> mem;  ///< main steps, external sub-steps
};

/// Scalar-function part.
struct fvstruct_scal {
  int32_t sfunc = 0;        ///< 1 NONE, 2 TIMESERIES, 3 SCALE_FACTOR, 4 TREATMENT; 0 no constituents
  fv::farray<float> cmin;   ///< (NU-3) MIN_CONC
  fv::farray<float> cmax;   ///< (NU-3) MAX_CONC
  fv::farray<float> cfact;  ///< (NU-3) SCAL_FACT
  fv::farray<float> cout;   ///< scratch: outflow concentrations
};

/// Bed-adjustment part.
struct fvstruct_adjust_zb {
  int32_t zbtype = 0;               ///< 1 ZB_ADJUST, 2 DZB_ADJUST, 3 ZB, 4 DZB, 5 BATHY_DATABASE
  fv::farray<float> zb0;            ///< (zone cells) reference bed level [m]
  fv::farray<float> zb1;            ///< (zone cells) imposed bed level [m]
  fv::farray<float, 2> zb_db;       ///< (zone cells, surfaces) database bed levels [m]
  fv::farray<float> bathy_control;  ///< (surfaces) control value of each surface
  int32_t jdb = 0;                  ///< surface found by the last database search
};

/// Blockage part.
struct fvstruct_blockage {
  fv::farray<float, 2> width_table;  ///< (2, n) "Z" [m], "WIDTH" [m]
  fv::farray<float, 2> frac_table;   ///< (2, n) "Z" [m], "FRAC"
  float factor = 1.0f;               ///< open fraction of the last update
  fv::farray<float> width_z, width_w, frac_z, frac_f;  ///< rows of the two tables
};

/// Energy-loss part.
struct fvstruct_energy_loss {
  int32_t etype = 0;                ///< 1 COEFFICIENT, 2 TABLE
  std::string loss_file;            ///< ENERGY LOSS FILE (TABLE)
  fv::farray<float, 2> loss_table;  ///< (2, n) "Q" [m3 s-1], "DH" [m]
  float coef = 0.0f;                ///< FORM LOSS COEFFICIENT
  float vel = 0.0f;                 ///< upstream normal velocity of the last update [m s-1]
  float dh = 0.0f;                  ///< head loss of the last update [m]
  fv::farray<float> loss_q, loss_dh;  ///< rows of loss_table
};

/// Culvert part: one set of identical barrels.
struct fvstruct_culvert {
  bool adjloss = false;  ///< entry and exit losses scaled by the side velocity ratios
  bool oneway = false;   ///< flow from A to B only (types 4 to 6)
  int32_t nbarrel = 0;
  int32_t cid = 0;       ///< culvert ID
  float zinv = 0.0f;     ///< mean invert level [m]
  float zobv = 0.0f;     ///< obvert level [m]
  float len = 0.0f;      ///< barrel length [m]
  float width = 0.0f;    ///< width (rectangular) or diameter (circular) [m]
  float slope = 0.0f;    ///< (upstream invert - downstream invert) / len
  float mann = 0.0f;     ///< Manning's n
  float kform = 0.0f;    ///< form loss coefficient
  float blockage = 0.0f; ///< [%]
  float hcont = 0.0f;    ///< height contraction coefficient
  float wcont = 0.0f;    ///< width contraction coefficient
  float kentry = 0.0f;   ///< entry loss coefficient
  float exitfac = 0.0f;  ///< one minus the exit loss coefficient
  std::string shape;     ///< "C" circular, "R" rectangular
  float qc = 0.0f;       ///< flow of the culvert set at the last update [m3 s-1]
  float aflow = 0.0f;    ///< flow area of all barrels [m2]
  float vbar = 0.0f;     ///< signed barrel velocity [m s-1]
  float vna = 0.0f, vnb = 0.0f;  ///< approach velocities of sides A and B [m s-1]
  float fa = 0.0f, fb = 0.0f;    ///< velocity-ratio factors of sides A and B
  std::string regime;            ///< regime code; character 2 is the regime letter
  std::array<float, 4> vrat{};   ///< inlet, outlet, middle and inlet-control velocity over vbar
};

/// Source/sink part of a destratification unit.
struct fvstruct_ss {
  fv::farray<float, 2> src;  ///< (NU, layer cells of zone part 1) flows out of each layer cell
};

/// Destratification unit (bubbler).
struct fvstruct_destrat {
  int32_t dtype = 0;          ///< 1 BUBBLER
  int32_t nport = 1;          ///< identical ports
  int32_t nlay = 0;           ///< layers of the bubbler column
  std::array<float, 6> props{};  ///< PROPERTIES 1, 2, 4, 5, 6, 7
  fv::farray<float, 2> ent;   ///< (NU, nlay) entrainment of the last update
  fv::farray<float, 2> det;   ///< (NU, nlay) release of the last update
  // Scratch of one update, sized at construction.
  fv::farray<float> sal, temp, rho;  ///< (nlay) layer profiles
  fv::farray<float> z, p;            ///< (nlay+1) interface levels [m] and pressures [Pa]
  fv::farray<float> cp;              ///< (NU-3) plume scalars
};

/// Measured quantity of a control.
struct sample_typ {
  std::string name;               ///< SAMPLE PARAMETER, upper case
  int32_t loc = 1;                ///< 1 point, 2 nodestring
  int32_t vcoord = 1;             ///< averaging range coordinate: 0 ELEVATION, 1 DEPTH, 2 SIGMA, 3 HEIGHT
  fv::farray<int32_t> idx;        ///< point: the 2D cell; nodestring: signed face of each segment
  int32_t n = 1;                  ///< samples in one window
  int32_t count = 0;              ///< samples in the current window
  std::array<float, 2> vlimits{0.0f, 99999.0f};
  float dt = 0.0f;                ///< sampling interval [s]
  double t_next = 0.0;            ///< time of the next sample [s]
  fv::farray<float> val;          ///< (n) samples of the window; NaN where none
  float value = 0.0f;             ///< window mean
  float last = 0.0f;              ///< the latest sample
  int32_t jvar = 0;               ///< primitive variable measured (or its first, for DOSAT)
  fv::farray<float> prof;         ///< scratch: the column profile
};

/// Time series of a TIMESERIES control.
struct timed_control_typ {
  fv::farray<double> time;  ///< [s]
  fv::farray<float> val;
};

/// Target series of a TARGET_RULE control.
struct target_typ {
  fv::farray<double> time;  ///< [s]
  fv::farray<float> val;
};

/// Trigger state and response table.
struct trigger_typ {
  bool on = false;
  bool reset_on = false;
  float value = 0.0f;                                    ///< TRIGGER VALUE
  double t_on = std::numeric_limits<double>::max();      ///< time of the last firing [s]
  float reset = 0.0f;                                    ///< TRIGGER RESET
  fv::farray<double> time;                               ///< elapsed times since firing [s]
  fv::farray<float> val;
};

/// One operating control.
struct fvstruct_control {
  int32_t kind = CK_NONE;
  int32_t subtype = 1;
  float dt = 0.0f;        ///< update interval [s]; 0 every structure update
  double t_last = 0.0;    ///< time of the last state update [s]
  double t_next = 0.0;    ///< time the state is next due [s]
  std::optional<timed_control_typ> timed;
  std::optional<sample_typ> sample;
  std::optional<target_typ> target;
  std::optional<trigger_typ> trigger;
  fv::farray<float, 2> rule;  ///< (n, 2) abscissa, control value
  float state = 0.0f;         ///< current value
  float state0 = 0.0f;        ///< value at set-up, taken again when the schedule restarts
  float max_inc = std::numeric_limits<float>::quiet_NaN();  ///< largest change per update
  bool response = false;
  std::array<float, 2> t_resp{};  ///< response times, rising and falling [s]
  std::string control_file;
  std::string target_file;
  int32_t param = 0;
  std::string header;
};

/// Volume limit of a flow structure.
struct fvstruct_vollim {
  float vlim = huge_r;       ///< current limit [m3]
  float vol = 0.0f;          ///< volume passed so far [m3]
  bool reached = false;
  fv::farray<double> time;   ///< times of the limit series [s]
  fv::farray<float> volume;  ///< limit values [m3]
};

struct fvstruct {
  bool stat = false;    ///< updated in the current step
  double dt = 0.0;      ///< update interval [s]; 0 every step
  double t_next = 0.0;  ///< model time of the next update [s]
  std::string name;     ///< NAME (80 characters)
  bool nlswe_limit = true;
  int32_t culvert_id = 0;
  int32_t loc_type = LOC_NONE;
  int32_t nns = 0;
  int32_t nzn = 0;
  int32_t ncontrol = 0;
  fv::farray<fvstruct_nodestring> ns;
  fv::farray<fvstruct_zone> zn;
  fv::farray<property_list> prop;
  std::optional<fvstruct_flux> flux;
  std::optional<fvstruct_scal> scal;
  std::optional<fvstruct_adjust_zb> adjust_zb;
  std::optional<fvstruct_blockage> blockage;
  std::optional<fvstruct_energy_loss> energy_loss;
  std::optional<fvstruct_culvert> culvert;
  std::optional<fvstruct_ss> ss;
  std::optional<fvstruct_destrat> destrat;
  std::optional<fvstruct_vollim> vollim;
  std::string polygon_file;  ///< zone polygon file (200 characters)
  fv::farray<fvstruct_control> control;
  int32_t ext_update = -1;  ///< external-loop update: 1 on, 0 off, -1 not given
  bool bedload = false;     ///< BEDLOAD TRANSPORT of a nodestring structure (read by the sediment set-up)
};

}  // namespace fvstruct_type
