// The phytoplankton: the group &bgm_phytoplankton of "bgm.nml" and the parameter file
// "phyto_pars_fv.nml" that its dbase line names, with one value per group on each member line.
#include <functional>

#include "foundation/fortran_io.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "libwqm-core/fvwq_nml_writer.hpp"

namespace ravlenfv_wq::fvwq_nml_groups {

using fvwq_cfg_util::get;
using fvwq_cfg_util::getb;
using fvwq_cfg_util::geti;
namespace {

// Both the dbase line and the open below use this constant, so the two names stay the same.
constexpr std::string_view pars_file = "phyto_pars_fv.nml";

// Needs `n` of at least 1, because the community-wide values are read from group 1. The caller
// returns early when there are no groups.
void write_bgm_phytoplankton(writer& w, int32_t n) {
  auto& ctrl = w.ctrl;
  const auto& phytos = w.m.phytos;
  const bool carbon = ctrl.wq_model_ids.pelagic(2) != -1;

  w.plain(w.tl(9, 1));
  w.plain(w.tl(9, 2) + num(n));
  std::string groups = w.tl(9, 3);
  std::string settling = w.tl(9, 4);
  for (int32_t g = 1; g <= n; ++g) {
    // Two columns are enough for the group numbers, as the control object allows at most 10
    // groups. The comma after the last item is valid in a namelist.
    groups += fortran_io::edit_i(g, 2) + ",";
    settling += fortran_io::edit_i(geti(phytos(g).phyto_intflags, 4), 2) + ",";
  }
  w.plain(groups);
  w.plain(settling);
  w.list(w.tl(9, 5));
  w.list(w.tl(9, 6));
  // Slots 37 and 38 apply to the whole community here: only the values of group 1 are written, and
  // those of later groups are not used.
  const auto& first = phytos(1).phyto_realparams;
  w.list(w.tl(9, 23) + gen(get(first, 37)));
  w.list(w.tl(9, 24) + gen(get(first, 38)));
  w.list(w.tl(9, 25));
  w.list(w.tl(9, 26));
  w.field(w.tl(9, 27) + " " + quoted(gen_string::trim_right(ctrl.nml_dir()) + std::string(pars_file)), 1000);
  for (int l = 7; l <= 13; ++l) w.list(w.tl(9, l));

  struct target {
    int line;
    const char* name;
  };
  const target inorganics[] = {
      {14, ""},
      {15, ""},
      {17, "NIT_amm"},
      {18, "PHS_frp"},
      {20, "NIT_amm"},
      {21, "PHS_frp"},
      {16, carbon ? "CAR_dic" : ""},
      {19, carbon ? "CAR_dic" : ""},
      {22, carbon ? "CAR_dic" : ""},
  };
  const target organics[] = {
      {14, ""},        {15, ""},        {16, carbon ? "CAR_dic" : ""},
      {17, "OGM_don"}, {18, "OGM_dop"}, {19, "OGM_doc"},
      {20, "OGM_pon"}, {21, "OGM_pop"}, {22, "OGM_poc"},
  };
  for (const auto& t : w.cls == 3 ? std::span<const target>(organics) : std::span<const target>(inorganics))
    w.list(w.tl(9, t.line) + " '" + t.name + "'");
  // The key is left out when the count is not positive, and the reader then keeps its own default.
  if (ctrl.nwqphysummassdiag > 0) w.list(w.tl(9, 29) + " .true.");
  w.list(w.tl(9, 30));
  w.plain(w.tl(9, 28));
}

}  // namespace

void write_nml_phytos(writer& w) {
  auto& ctrl = w.ctrl;
  auto& phytos = w.m.phytos;
  // The count is cut to the shortest of the three sources, so that every group number is valid in
  // both `phytos` and `factor_phy_conc`. With 4 configured groups but 3 factors, 3 groups are
  // written.
  const int32_t n = std::min<int32_t>(
      ctrl.nwq_phy, static_cast<int32_t>(std::min<int64_t>(phytos.size(), w.factor_phy_conc.size())));
  if (n < 1) return;
  // The group in "bgm.nml" goes out first, so it is already written if opening the parameter file
  // fails.
  write_bgm_phytoplankton(w, n);

  // The name is not cut to a field length, so that it is the file the dbase line names.
  const std::string path = gen_string::trim_right(ctrl.nml_dir()) + std::string(pars_file);
  std::ofstream out;
  if (fvrunlock_mod::replace_link(path)) out.open(path, std::ios::out | std::ios::trunc);
  if (!out) {
    w.errmsg = "ERROR: opening intermediate phytoplankton file";
    ravlenfv_wq::write_msg(w.errmsg, " ");
    w.err = -16;
    return;
  }

  const auto& f = w.f;
  const bool mgl = w.mgl;
  const auto real_item = [](float v) { return " " + gen(v); };
  const auto int_item = [](int32_t v) { return " " + num(v); };
  const auto param = [&](int g, int k) { return get(phytos(g).phyto_realparams, k); };
  const auto flag = [&](int g, int k) { return geti(phytos(g).phyto_intflags, k); };
  // Groups count from 1, but the factor container counts from 0.
  const auto fpc = [&](int g) { return w.factor_phy_conc[static_cast<size_t>(g - 1)]; };
  // Used to drop member lines that no group needs.
  const auto any = [&](const std::function<bool(int)>& pred) {
    for (int32_t g = 1; g <= n; ++g)
      if (pred(g)) return true;
    return false;
  };
  /// One member line: the key of template 10 line l, then one item per group and a comma.
  const auto member = [&](int l, const std::function<std::string(int)>& item) {
    // Values are matched to groups by position. Once a line is written it therefore carries an
    // item for every group, including groups whose options do not use it.
    std::string text = w.tl(10, l);
    for (int32_t g = 1; g <= n; ++g) text += item(g) + ",";
    out << text << '\n';
  };
  // Ratios per carbon and rates in mg/L mode, from values per chlorophyll a.
  const auto ratio = [&](int g, int k, float mass) {
    // Slot 26 is the carbon-to-chlorophyll ratio, which must be completed and nonzero in mass
    // units. Dividing by it turns a value per chlorophyll into one per carbon. With `mass` 2, a
    // value of 6, a ratio of 40 and `m_c` 0.5, the result is 12 / 40 / 0.5 = 0.6.
    return mgl ? (mass * param(g, k)) / param(g, 26) / f.m_c : param(g, k);
  };
  const auto rate = [&](int g, int k, float mass) {
    // The formula is that of `ratio` with the two divisions swapped. Float rounding can then
    // differ in the last digits, so merging the two could change the written text.
    return mgl ? (mass * param(g, k)) / f.m_c / param(g, 26) : param(g, k);
  };

  out << w.tl(10, 1) << '\n';
  member(2, [&](int g) { return " " + quoted(gen_string::trim_right(phytos(g).name)); });
  member(5, [&](int g) { return real_item(param(g, 26)); });
  member(3, [&](int g) { return real_item(param(g, 1) * fpc(g)); });
  if (any([&](int g) { return flag(g, 4) > 0; })) member(4, [&](int g) { return real_item(param(g, 2)); });
  member(7, [&](int g) { return int_item(flag(g, 1)); });
  if (any([&](int g) { return flag(g, 1) != 0; })) {
    member(9, [&](int g) { return real_item(param(g, 6)); });
    member(10, [&](int g) { return real_item(param(g, 7)); });
    member(11, [&](int g) { return real_item(param(g, 8)); });
  }
  // A limitation at or below 1 of the fresh, marine and estuarine responses is passed on as a
  // negative option code; the group keeps that code.
  for (int32_t g = 1; g <= n; ++g) {
    const int32_t s = flag(g, 2);
    // Option 2 with slot 11 at 0.5 becomes -2, while at 1.5 it stays 2. This loop must run before
    // the option line below, which reads the changed code. Negative codes fail the range test, so
    // a second pass changes nothing.
    if (s >= 1 && s <= 3 && param(g, 11) <= 1.0f) phytos(g).phyto_intflags(2) = -s;
  }
  member(21, [&](int g) { return int_item(flag(g, 2)); });
  if (any([&](int g) { return flag(g, 2) != 0; })) {
    member(24, [&](int g) { return real_item(param(g, 9)); });
    if (any([&](int g) { return flag(g, 2) != 2; }))
      member(23, [&](int g) { return real_item(param(g, 10)); });
    member(22, [&](int g) { return real_item(param(g, 11)); });
  }
  member(12, [&](int g) { return int_item(flag(g, 3)); });
  // Divided by the concentration factor, whereas slot 1 above is multiplied by it: with a factor
  // of 4, a value of 0.02 goes out as 0.005.
  member(15, [&](int g) { return real_item(param(g, 3) / fpc(g)); });
  // This test and the next split the light options without overlap: 2 and 6 upwards need slot 5,
  // all others slot 4. Groups with options 0 and 2 together cause both lines to be written.
  if (any([&](int g) { return flag(g, 3) == 2 || flag(g, 3) >= 6; }))
    member(14, [&](int g) { return real_item(param(g, 5)); });
  if (any([&](int g) { return flag(g, 3) <= 1 || (flag(g, 3) >= 3 && flag(g, 3) <= 5); }))
    member(13, [&](int g) { return real_item(param(g, 4)); });
  member(28, [&](int g) { return int_item(flag(g, 6)); });
  member(38, [&](int g) { return int_item(flag(g, 6)); });
  member(29, [&](int g) { return real_item(param(g, 12) * f.c_n); });
  member(39, [&](int g) { return real_item(param(g, 18) * f.c_frp); });
  member(30, [&](int g) { return real_item(param(g, 13) * f.c_n); });
  member(40, [&](int g) { return real_item(param(g, 19) * f.c_frp); });
  member(46, [&](int g) { return real_item(param(g, 27) * f.c_sil); });
  member(47, [&](int g) { return real_item(param(g, 28) * f.c_sil); });
  // Options 0 and 1 need one fixed ratio per nutrient. Option 2, handled in the next block, needs
  // rates and a pair of ratios for nitrogen and phosphorus.
  if (any([&](int g) { return flag(g, 6) == 0 || flag(g, 6) == 1; })) {
    member(31, [&](int g) { return real_item(ratio(g, 14, f.m_n)); });
    member(41, [&](int g) { return real_item(ratio(g, 20, f.m_p)); });
    member(48, [&](int g) { return real_item(ratio(g, 29, f.m_si)); });
  }
  if (any([&](int g) { return flag(g, 6) == 2; })) {
    member(34, [&](int g) { return real_item(rate(g, 15, f.m_n)); });
    member(44, [&](int g) { return real_item(rate(g, 21, f.m_p)); });
    member(32, [&](int g) { return real_item(ratio(g, 17, f.m_n)); });
    member(33, [&](int g) { return real_item(ratio(g, 16, f.m_n)); });
    member(42, [&](int g) { return real_item(ratio(g, 23, f.m_p)); });
    member(43, [&](int g) { return real_item(ratio(g, 22, f.m_p)); });
    member(48, [&](int g) { return real_item(ratio(g, 29, f.m_si)); });
  }
  member(27, [&](int g) { return int_item(flag(g, 5)); });
  if (any([&](int g) { return flag(g, 5) == 1; })) {
    // In mass units the value is scaled by the nitrogen factor and divided by the group's
    // concentration factor; in molar units it goes out as stored.
    member(36, [&](int g) { return real_item(mgl ? (f.m_n * param(g, 24)) / fpc(g) : param(g, 24)); });
    member(35, [&](int g) { return real_item(param(g, 25)); });
  }
  // The same constant is repeated for each group, because the reader expects one item per group
  // here too.
  member(25, [&](int) { return int_item(1); });
  member(37, [&](int) { return int_item(1); });
  member(45, [&](int g) {
    // Silica is switched on for a group only when all three of its silica values were given; with
    // just two of them the group gets 0.
    const bool si = fvwq_cfg_util::given(param(g, 27)) && fvwq_cfg_util::given(param(g, 28)) &&
                    fvwq_cfg_util::given(param(g, 29));
    return int_item(si ? 1 : 0);
  });
  member(26, [&](int) { return int_item(0); });
  member(6, [&](int g) { return real_item(param(g, 30)); });
  member(8, [&](int g) { return real_item(param(g, 31)); });
  member(17, [&](int g) { return real_item(param(g, 32)); });
  member(18, [&](int g) { return real_item(param(g, 33)); });
  member(19, [&](int g) { return real_item(param(g, 34)); });
  member(16, [&](int g) { return real_item(param(g, 36)); });
  member(20, [&](int g) { return real_item(param(g, 35)); });
  // The stream closes when the function returns, so the file should be read only after that.
  out << w.tl(10, 49) << '\n';
}

}  // namespace ravlenfv_wq::fvwq_nml_groups
