// Culvert table reading and the per-update culvert flow (the hydraulics are in culverts_mod).
#include "structures/fvculvert_mod.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/culverts_mod.hpp"
#include "structures/fvstruct_detail.hpp"

namespace fvculvert_mod {

namespace {

using fvlog_mod::message;
using gen_string::int2str_s;
using namespace fvstruct_type;

constexpr std::string_view sub = "fvculvert_construct";

// Column names of the culvert table, in this order.
const std::vector<std::string> prophead = {
    "ID",        "Type",       "Ignore",      "UCS",         "Len_or_ANA",  "n_or_n_F",   "US_Invert",
    "DS_Invert", "Form_Loss",  "pBlockage",   "Inlet_Type",  "Conn_2D",     "Conn_No",    "Width_or_Dia",
    "Height_or_WF", "Number_of", "Height_Cont", "Width_Cont", "Entry_Loss", "Exit_Loss"};

// The numbering starts at 1 and follows prophead, so that k reads column k through tab(k, row) and
// its name through prophead[k - 1]. A column added, removed or moved in one list has to change in
// the other, or values are checked and reported under the wrong name.
enum col : int32_t {
  ID = 1, TYPE, IGNORE, UCS, LEN, MANN, US_INV, DS_INV, FORM, BLOCK, INLET, CONN2D, CONNNO, WIDTH, HEIGHT,
  NUMBER, HCONT, WCONT, ENTRY, EXIT_LOSS
};

// The lowest bed level of a side's cells (99999 without cells).
float ground(const fvstruct& s, int32_t side, const fvcell_type::fvcell& cell) {
  float z = 99999.0f;
  if (fvstruct_detail::on_nodestrings(s.loc_type)) {
    if (fvstruct_detail::count_of(s.ns) < side) return z;
    const fvstruct_nodestring& p = s.ns(side);
    // An entry of zero or less is no index into Zb and is skipped; the zone branch takes its
    // entries as they are.
    for (int32_t j = 1; j <= p.nfaces; ++j)
      if (p.cell(j) > 0) z = std::min(z, cell.Zb(p.cell(j)));
  } else {
    if (fvstruct_detail::count_of(s.zn) < side) return z;
    const fvstruct_zone& p = s.zn(side);
    for (int32_t j = 1; j <= p.ncells; ++j) z = std::min(z, cell.Zb(p.cells(j)));
  }
  return z;
}

std::string level_text(float v) { return gen_string::real2str_s(v); }
std::string feet_text(float v) {
  return gen_string::dbl2str_s(static_cast<double>(v) / static_cast<double>(fvstruct_detail::ft_to_m));
}

}  // namespace

// Nothing is returned: the outcome is read from the error state. The culvert part is created
// before the row is looked up, so after a refusal it exists with only the fields set up to that
// point. The checks come before the conversions that rely on them, such as the length before the
// slope divides by it.
void fvculvert_construct(fvstruct& s, std::string_view fname, int32_t cid, const fvcell_type::fvcell& cell) {
  fv::farray<double, 2> tab;
  fvfile_mod::csvread_options<double> opt;
  opt.required = true;
  fvfile_mod::csvread_d(fname, prophead, tab, opt);
  if (fverror_mod::failed(sub)) return;
  const int32_t nrow = fvstruct_detail::count_of(tab);
  // Lengths are turned into metres in place, in every row, before any check, so the limits below
  // and the stored geometry are metric. The other columns stay as read.
  if (fvglobal_mod::is_imperial) {
    const double f = static_cast<double>(fvstruct_detail::ft_to_m);
    for (int32_t r = 1; r <= nrow; ++r)
      for (int32_t k : {LEN, US_INV, DS_INV, WIDTH, HEIGHT}) tab(k, r) *= f;
  }
  if (!fvstruct_detail::create(s.culvert, sub)) return;
  fvstruct_culvert& c = *s.culvert;
  const std::string id = int2str_s(cid);
  int32_t row = 0;
  // The first row with a matching ID wins, and later duplicates are passed over. Blank or NaN IDs
  // are sorted out before the cast, which is undefined for them; the cast drops a fraction, so 3.7
  // matches 3.
  for (int32_t r = 1; r <= nrow && row == 0; ++r) {
    if (std::isfinite(tab(ID, r)) && static_cast<int64_t>(tab(ID, r)) == cid) row = r;
  }
  if (row == 0) {
    fverror_mod::fverr(sub, " Could not find specified ID in culvert file, ID" + id);
    return;
  }
  auto v = [&](int32_t k) { return tab(k, row); };
  // Each refusal names the value of its column k and where the row is.
  auto refuse = [&](int32_t k, std::string_view what) {
    fverror_mod::fverr(sub, std::string(what) + id + ": " + prophead[static_cast<size_t>(k - 1)] + " = " +
                                gen_string::value_text(v(k)) + " in row " + int2str_s(row) +
                                " (line " + int2str_s(row + 1) + ") of file " + std::string(fname));
  };
  // Every value the culvert uses is a number: an empty field or a NaN would be taken as 0 by the
  // clamps, or as no flow; an infinity as the clamp's bound.
  const bool rectangular = std::isfinite(v(TYPE)) && (std::trunc(v(TYPE)) == 2.0 || std::trunc(v(TYPE)) == 5.0);
  // UCS, Inlet_Type, Conn_2D and Conn_No are not listed because nothing here reads them, so they
  // may be blank.
  for (int32_t k : {TYPE, IGNORE, LEN, MANN, US_INV, DS_INV, FORM, BLOCK, WIDTH, HEIGHT, NUMBER, HCONT, WCONT, ENTRY,
                    EXIT_LOSS}) {
    // A circular barrel takes its diameter from the width column, so its height may be blank.
    if (k == HEIGHT && !rectangular) continue;
    if (!std::isfinite(v(k)))
      return refuse(k, " \"" + prophead[static_cast<size_t>(k - 1)] + "\" is empty or not a finite number, ID");
  }
  if (v(IGNORE) != 0.0 && v(IGNORE) != 1.0) return refuse(IGNORE, " \"Ignore\" definition error (0 or 1), ID");
  for (int32_t k : {US_INV, DS_INV}) {
    if (!(std::fabs(v(k)) <= 1.0e5))
      return refuse(k, " \"" + prophead[static_cast<size_t>(k - 1)] + "\" definition error (beyond +/-1.0E+05), ID");
  }
  if (v(FORM) < 0.0) return refuse(FORM, " \"Form_Loss\" definition error (<0.0), ID");
  for (int32_t k : {HCONT, WCONT}) {
    if (!(v(k) > 0.0))
      return refuse(k, " \"" + prophead[static_cast<size_t>(k - 1)] + "\" definition error (<=0.0), ID");
  }
  // This bound also keeps the later conversion to a 32-bit barrel count in range.
  if (v(NUMBER) > 1.0e6) return refuse(NUMBER, " \"Number_of\" definition error (>1000000), ID");
  message("Processing culvert ID " + id);
  c.cid = cid;
  // The record holds the invert at mid length, and culvet_4 rebuilds the ends from the slope.
  // Inverts of 10.2 and 10.0 over 20 m give 10.1 and a slope of 0.01, and 10.1 +/- 0.01 x 20 / 2
  // returns both.
  c.zinv = static_cast<float>((v(US_INV) + v(DS_INV)) * 0.5);
  const double tcode = v(TYPE);
  const int32_t type = std::isfinite(tcode) ? static_cast<int32_t>(std::trunc(tcode)) : 0;
  if (type < 1 || type > 6) return refuse(TYPE, " Unrecognised \"Type\" (1<=val<=6), ID");
  double D = 0.0;
  if (type == 3 || type == 6) {
    c.shape = "I";
    return refuse(TYPE, " Irregular culvert sections (\"Type\" 3 and 6) are not supported, ID");
  }
  if (type == 1 || type == 4) {
    c.shape = "C";
    if (!(v(WIDTH) > 0.0)) return refuse(WIDTH, " \"Width\" definition error (<=0), ID");
    D = v(WIDTH);
  } else {
    c.shape = "R";
    if (!(v(HEIGHT) > 0.0)) return refuse(HEIGHT, " \"Height\" definition error (<=0), ID");
    D = v(HEIGHT);
  }
  c.zobv = static_cast<float>(static_cast<double>(c.zinv) + D);
  // Types 4 and 5 have the shapes of 1 and 2 but pass flow from side A to side B only.
  c.oneway = type > 3;
  if (!(v(LEN) > 0.0)) return refuse(LEN, " \"Len_or_ANA\" definition error (<=0), ID");
  c.len = static_cast<float>(v(LEN));
  if (!(v(MANN) > 0.0)) return refuse(MANN, " \"n_or_n_F\" definition error (<=0.0), ID");
  if (v(MANN) > 1.0) return refuse(MANN, " \"n_or_n_F\" is unusually high (>1.0), ID");
  c.mann = static_cast<float>(v(MANN));
  c.slope = static_cast<float>((v(US_INV) - v(DS_INV)) / v(LEN));
  if (v(BLOCK) < 0.0) return refuse(BLOCK, " \"Blockage\" definition error (<0.0), ID");
  if (v(BLOCK) > 100.0) return refuse(BLOCK, " \"Blockage\" definition error (>100.0), ID");
  if (!(v(WIDTH) > 0.0)) return refuse(WIDTH, " \"Width\" definition error (<=0.0), ID");
  c.width = static_cast<float>(v(WIDTH));
  if (!(v(NUMBER) >= 1.0)) return refuse(NUMBER, " \"Number_of\" definition error (<1.0), ID");
  c.nbarrel = static_cast<int32_t>(v(NUMBER));
  // An ignored culvert has still passed the checks above. It leaves before its losses and
  // contraction coefficients are stored and before its inverts are compared with the ground.
  if (v(IGNORE) == 1.0) {
    c.blockage = 100.0f;
    fverror_mod::fvwarn("\"Ignore\" == 1, Culvert data not processed, ID" + id);
    return;
  }
  c.blockage = static_cast<float>(v(BLOCK));
  c.kform = static_cast<float>(v(FORM));
  c.hcont = static_cast<float>(std::min(v(HCONT), 1.0));
  c.wcont = static_cast<float>(std::min(v(WCONT), 1.0));
  c.kentry = static_cast<float>(std::clamp(v(ENTRY), 0.0, 1.0));
  // Stored as the complement of the exit loss: a loss of 0.3 is kept as 0.7, which culvet_4 turns
  // back into 0.3 when losses are not adjusted. A loss above 1 counts as 1.
  c.exitfac = static_cast<float>(std::clamp(1.0 - v(EXIT_LOSS), 0.0, 1.0));
  c.regime = "  ";

  // The inverts against the ground at both ends.  The end inverts are rebuilt in single precision
  // from the mid invert and the slope, which leaves them a few units of the last place off the
  // table's values (an invert given at the ground came back 7.45e-9 m below it): an invert counts
  // as below the ground only by more than a tenth of a millimetre or a few of those units.
  const float up = c.zinv + c.slope * c.len * 0.5f;
  const float down = c.zinv - c.slope * c.len * 0.5f;
  const float ga = ground(s, 1, cell), gb = ground(s, 2, cell);
  // The fixed 0.1 mm governs up to a ground level of about 210 m; at 1000 m the second term gives
  // about 0.5 mm.
  auto below = [](float invert, float gr) {
    const float tol = std::max(1.0e-4f, 4.0f * std::numeric_limits<float>::epsilon() * std::fabs(gr));
    return gr - invert > tol;
  };
  // Only a warning, and the culvert stays in use. With both ends below ground, only the upstream
  // one is reported.
  if (below(up, ga)) {
    message("");
    message("Culvert ID " + id);
    if (fvglobal_mod::is_imperial) {
      message("Upstream culvert invert elevation (ft) is " + feet_text(up));
      message("Upstream ground elevation (minimum) (ft) is " + feet_text(ga));
    } else {
      message("Upstream culvert invert elevation is " + level_text(up));
      message("Upstream ground elevation (minimum) is " + level_text(ga));
    }
    fverror_mod::fvwarn("Culvert upstream invert is less than ground elevation, ID " + id);
  } else if (below(down, gb)) {
    message("");
    message("Culvert ID " + id);
    message("Downstream culvert invert elevation is " + level_text(down));
    message("Downstream ground elevation (minimum) is " + level_text(gb));
    fverror_mod::fvwarn("Culvert downstream invert is less than ground elevation, ID " + id);
  } else {
    message("Culvert ID " + id + " is OK");
  }
}

// Needs the culvert and flux parts in place, with the side properties already up to date. The
// barrel velocity of the previous call is an input, so calls must follow the order of the updates.
void fvculvert_do_culvert_flux(fvstruct& s) {
  fvstruct_culvert& c = *s.culvert;
  const fvstruct_flux& f = *s.flux;
  const auto& par = fvglobal_mod::culvert_par;
  // These options are shared by all culverts, while the loss adjustment switch is kept in each
  // record.
  culverts_mod::options& opt = culverts_mod::dunle_options;
  opt.kd = par[0];
  opt.par2 = par[1];
  opt.par3 = par[2];
  c.adjloss = par[3] > 0.5f;
  opt.approach = par[4] > 0.5f;
  c.regime = "  ";
  const float hA = f.A.wlm, hB = f.B.wlm;
  // The floor keeps the divisions below finite on a dry side.
  const float dA = std::max(f.A.Um(1), eps_r), dB = std::max(f.B.Um(1), eps_r);
  const bool ns = fvstruct_detail::on_nodestrings(s.loc_type);
  const std::array<float, 2> na = ns ? s.ns(1).normal : s.zn(1).orient;
  const std::array<float, 2> nb = ns ? s.ns(2).normal : s.zn(2).orient;
  const float VA = f.A.Um(2) / dA * na[0] + f.A.Um(3) / dA * na[1];
  const float VB = f.B.Um(2) / dB * nb[0] + f.B.Um(3) / dB * nb[1];
  const float Vc = c.vbar;
  c.qc = 0.0f;
  // A side's approach velocity counts only when it runs the way the barrel ran last time.
  auto approach = [Vc](float V, float& vn, float& fr) {
    // With Vc = 2, V = 0.5 gives vn = 0.5 and fr = 1 - 0.25 = 0.75, by which culvet_4 scales the
    // entry loss when losses are adjusted. V = -0.5 gives 0 and 1, leaving the loss whole. A
    // barrel at rest also takes the second branch, so Vc is never a zero divisor.
    vn = Vc * V > 0.0f ? V : 0.0f;
    fr = Vc * V > 0.0f ? 1.0f - std::min(std::fabs(V) / std::fabs(Vc), 1.0f) : 1.0f;
  };
  approach(VA, c.vna, c.fa);
  approach(VB, c.vnb, c.fb);
  culverts_mod::culvet_4(c, hA, hB, fvglobal_mod::g);
  // aflow covers all barrels and vbar carries the sign, so qc is positive from side A to side B.
  c.qc = c.aflow * c.vbar;
}

}  // namespace fvculvert_mod
