// Writer of "bgm.nml": the file, its unit factors, its line forms, and the groups of the
// framework (&bgm_bio, &bgm_models), the sediment fluxes (&bgm_sedflux, &bgm_sed_const2d), the
// totals (&bgm_totals) and the particle biogeochemistry (&bgm_bio_particles).
//
// The framework reads the file once, front to back, each model searching forward for its group;
// the group order below and the models list of &bgm_models therefore follow the same class
// conditions.
#include "libwqm-core/fvwq_write_nml.hpp"

#include <algorithm>
#include <array>

#include "foundation/fortran_io.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "libwqm-core/fvwq_nml_writer.hpp"

namespace ravlenfv_wq {
namespace fvwq_nml_groups {

using fvwq_cfg_util::conc_factor;
using fvwq_cfg_util::mass_factor;

// Values based on the same element share one call, so c_dic, c_ch4 and c_c are always equal, and
// so are the nitrogen factors; N2O alone has its own constant. The names with c_ come from
// conc_factor, those with m_ from mass_factor, and mgl picks the unit mode for all of them.
nml_factors::nml_factors(bool mgl) {
  using namespace fvwq_cfg_util;
  c_oxy = conc_factor(mgl, m_oxygen);
  m_oxy = mass_factor(mgl, m_oxygen);
  c_dic = c_ch4 = c_c = conc_factor(mgl, m_carbon);
  m_dic = m_ch4 = m_poc = m_doc = m_c = mass_factor(mgl, m_carbon);
  c_sil = conc_factor(mgl, m_silica);
  m_sil = m_si = mass_factor(mgl, m_silica);
  c_amm = c_nit = c_n = c_no2 = conc_factor(mgl, m_nitrogen);
  m_amm = m_nit = m_no2 = m_pon = m_don = m_n = mass_factor(mgl, m_nitrogen);
  c_n2o = conc_factor(mgl, m_n2o);
  m_n2o = mass_factor(mgl, m_n2o);
  c_frp = conc_factor(mgl, m_phosphorus);
  m_frp = m_pop = m_dop = m_p = mass_factor(mgl, m_phosphorus);
}

// ctrl.model must be allocated before this, because it is dereferenced here. wq_units must be
// final too, since mgl, and through it the factors in f, are derived from it at this point.
writer::writer(fvwq_ctrl_ravlen& c, int32_t& e, std::string& em)
    : ctrl(c),
      m(*c.model),
      cls(c.ravlen_wq_model_id),
      mgl(fvwq_cfg_util::mgl_mode(c.wq_units)),
      f(mgl),
      err(e),
      errmsg(em) {}

// Both numbers count from 1. Trailing blanks are cut because callers append values to the text or
// place it by its width.
std::string writer::tl(int t, int l) const {
  return gen_string::trim_right(ctrl.nml_template(t).block_data(l));
}

// Sets the text to the right in w characters, or cuts its right end, as a Fortran A edit with a
// width does on output: 12 characters in width 13 get one leading blank, 14 characters lose the
// last one.
void writer::field(std::string_view text, size_t w) {
  const std::string_view s = text;
  if (s.size() >= w)
    out << s.substr(0, w) << '\n';
  else
    out << std::string(w - s.size(), ' ') << s << '\n';
}

// Two widths are at work: w is that of the edited number, 15 the final one. For 0.04 with w 10 and
// d 5, the number is edited as 0.04000 in 10 characters and then padded to 15.
std::string fixed15(float v, int w, int d) {
  return gen_string::pad(fortran_io::edit_f(static_cast<double>(v), w, d), 15);
}

// An apostrophe inside the text is doubled, the namelist way to keep it from ending the string:
// it's becomes 'it''s'.
std::string quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

void write_nml_bio(writer& w) {
  const auto& m = w.m;
  const auto logical = [&](int l, bool v) { write_logicals(w.out, v, w.tl(1, l)); };
  w.field(w.tl(1, 1), 9);
  w.list(w.tl(1, 2) + " " + num(m.wq_solution_method));
  logical(3, m.wq_do_limiter);
  logical(4, m.wq_display_minmax);
  w.list(w.tl(1, 5) + " .true.");
  logical(6, m.wq_do_particle_bgc);
  logical(7, m.wq_do_zone_averaging);
  w.list(w.tl(1, 8) + fixed15(m.wq_glob_min, 15, 1));
  w.list(w.tl(1, 9) + fixed15(m.wq_glob_max, 15, 1));
  w.list(w.tl(1, 10) + fixed15(m.wq_min_water_depth, 10, 5));
  logical(11, m.wq_no_glob_lim);
  w.list(w.tl(1, 12));
  w.list(w.tl(1, 13));
  w.list(w.tl(1, 14) + " " + num(m.wq_n_equil_substep));
  logical(15, m.wq_link_bottom_drag);
  logical(16, m.wq_link_surface_drag);
  logical(17, m.wq_link_water_density);
  logical(18, m.wq_link_rain_loss);
  logical(19, m.wq_link_wave_stress);
  logical(20, m.wq_link_ext_par);
  logical(21, m.wq_link_water_clarity);
  logical(22, m.wq_link_solar_shade);
  w.list(w.tl(1, 23) + fixed15(m.wq_base_par_extinction, 8, 3));
  logical(24, m.wq_ext_tss_extinction);
  if (!m.wq_ext_tss_extinction) w.list(w.tl(1, 25) + fixed15(m.wq_tss_par_extinction, 8, 3));
  w.list(w.tl(1, 26) + fixed15(m.wq_wave_factor, 7, 3));
  w.field(w.tl(1, 27), 1);
}

void write_nml_models(writer& w) {
  const bool carbon = w.cls >= 1 && w.ctrl.wq_model_ids.pelagic(2) != -1;
  w.field(w.tl(2, 1), 12);
  w.field(w.tl(2, 2), 13);
  w.field(w.tl(2, 3), 24);
  // field cuts at the right end, so the width matters: a text of 22 characters loses its last one
  // in class 0 and is whole in the higher classes.
  w.field(w.tl(2, 5), w.cls == 0 ? 21 : 22);
  if (carbon) w.field(w.tl(2, 6), 23);
  if (w.cls >= 2) {
    w.field(w.tl(2, 7), 23);
    w.field(w.tl(2, 8), 23);
    w.field(w.tl(2, 9), 25);
  }
  if (w.cls >= 3) w.field(w.tl(2, 10), 29);
  if (w.cls >= 2) {
    w.field(w.tl(2, 12), 28);
    w.field(w.tl(2, 23), 28);
  }
  // Stands last in the list because write_nml_ptmbgc writes the last group of the file.
  if (w.m.wq_do_particle_bgc) w.field(w.tl(2, 25), 30);
  w.field(w.tl(2, 26), 1);
}

void write_nml_sedflux(writer& w) {
  w.field(w.tl(3, 1), 13);
  w.list(w.tl(3, 2));
  w.field(w.tl(3, 3), 1);
}

// Writes one line of 100 zone values per flux. Each zone starts from the default material; the
// blocks then put their value into the zones whose numbers they carry as ids, and the unit factor
// is applied while the text is built. With a default of 10 and a block for id 3 giving 25,
// position 3 holds 25 and the other 99 hold 10, each times the factor.
void write_nml_sed_const2d(writer& w) {
  constexpr int n_zones = 100;
  auto& ctrl = w.ctrl;
  const auto& def = *ctrl.default_mat;
  const int32_t pc = ctrl.wq_model_ids.pelagic(2);
  const int32_t pn = ctrl.wq_model_ids.pelagic(4);
  const auto& f = w.f;

  using part_ptr = fvwq_type_mod::fvwq_sim_material_type fvwq_type_mod::fvwq_material_ctrl::*;
  struct zone_list {
    int t, l;       ///< template and line of the member prefix
    part_ptr part;  ///< constituent record of the materials
    int slot;
    float factor;
    bool written;
  };
  using M = fvwq_type_mod::fvwq_material_ctrl;
  // Slots 1, 4 and 7 are the fluxes of successive triples, each followed by its half-saturation
  // and temperature coefficient; the organics fluxes are read from slots 1 to 6 in a row. pc and
  // pn add conditions on the configured variant: with pc at 0 the first carbon line is written and
  // the second is not.
  const zone_list lists[] = {
      {4, 3, &M::oxygen, 1, f.m_oxy, true},
      {12, 6, &M::carbon, 1, f.m_dic, w.cls >= 1 && pc != -1},
      {12, 9, &M::carbon, 4, f.m_ch4, w.cls >= 1 && pc >= 1},
      {4, 7, &M::silica, 1, f.m_sil, w.cls >= 2},
      {4, 4, &M::nitrogen, 1, f.m_amm, w.cls >= 2},
      {4, 5, &M::nitrogen, 4, f.m_nit, w.cls >= 2},
      {4, 17, &M::nitrogen, 7, f.m_n2o, w.cls >= 2 && pn >= 1},
      {4, 6, &M::phosphorus, 1, f.m_frp, w.cls >= 2},
      {4, 8, &M::organics, 1, f.m_poc, w.cls >= 3},
      {4, 9, &M::organics, 2, f.m_doc, w.cls >= 3},
      {4, 11, &M::organics, 3, f.m_pon, w.cls >= 3},
      {4, 12, &M::organics, 4, f.m_don, w.cls >= 3},
      {4, 13, &M::organics, 5, f.m_pop, w.cls >= 3},
      {4, 14, &M::organics, 6, f.m_dop, w.cls >= 3},
  };
  // A material with fewer parameters than the slot asked for yields "not given" instead of a read
  // past the end of its array.
  const auto slot = [](const fvwq_type_mod::fvwq_sim_material_type& p, int i) {
    return i <= p.realparams.size() ? p.realparams(i) : fvwq_cfg_util::not_given();
  };

  w.field(w.tl(4, 1), 17);
  w.list(w.tl(4, 2) + " " + num(n_zones));
  for (const auto& zl : lists) {
    if (!zl.written) continue;
    const float a = slot(def.*zl.part, zl.slot);
    std::array<float, n_zones> zone;
    zone.fill(a);
    for (int32_t k = 1; k <= ctrl.nwq_mat_blocks && k <= ctrl.mat.size(); ++k) {
      const auto& blk = ctrl.mat(k);
      // Passes over the DEFAULT block, whose first id is 0, and blocks without an id. The loop
      // below also stops at the first id under 1, so the ids of a block must fill its positions
      // from the front.
      if (blk.id(1) < 1) continue;
      const float mv = slot(blk.*zl.part, zl.slot);
      // Ids above 100 name no zone; the completion refuses them before the writer runs.
      for (int i = 1; i <= fvwq_type_mod::max_material_ids && blk.id(i) >= 1; ++i)
        if (blk.id(i) <= n_zones && !(mv == a)) zone[static_cast<size_t>(blk.id(i) - 1)] = mv;
    }
    std::string text = w.tl(zl.t, zl.l);
    for (int z = 0; z < n_zones; ++z) {
      text += gen_string::real2str_s(zone[static_cast<size_t>(z)] * zl.factor, "(F12.4)");
      if (z < n_zones - 1) text += ", ";
    }
    w.plain(text);
  }
  w.plain(w.tl(4, 19));
}

// Composes the group from lists of variable codes that depend on the class, on padsmod and on one
// organics flag. The numbers given to pel and sum are positions in the catalogue's ordered code
// lists, so a change of that order changes what is added up.
void write_nml_totals(writer& w) {
  const auto& lib = w.ctrl.model_library;
  const int32_t padsmod = w.ctrl.wq_model_ids.padsmod;
  const auto pel = [&](int i) { return gen_string::trim_right(lib.ordered_pel_var_codes(i)); };
  const auto sum = [&](int i) { return gen_string::trim_right(lib.ordered_phy_sum_diag_codes(i)); };
  const auto pair = [&](int line, const std::vector<std::string>& codes) {
    std::string vars = w.tl(14, line);
    std::string scales = w.tl(14, line + 1);
    for (size_t i = 0; i < codes.size(); ++i) {
      vars += (i ? "," : "") + ("'" + codes[i] + "'");
      scales += i ? ",1.0" : "1.0";
    }
    w.plain(vars);
    w.plain(scales);
  };

  w.plain(w.tl(14, 1));
  if (w.cls == 2) {
    pair(2, {pel(7), pel(8), sum(4)});
    if (padsmod > 0) pair(4, {pel(11), pel(12), sum(5)});
    if (padsmod == 0) pair(4, {pel(11), sum(5)});
    pair(6, {pel(7), sum(4)});
    pair(8, {sum(14)});
  } else if (w.cls == 3) {
    // This flag decides whether pel(19) to pel(22) join the totals below. An array with fewer than
    // two flags counts as off.
    const bool r =
        fv::is_true(w.m.organics.pelagic_boolflags.size() >= 2 ? w.m.organics.pelagic_boolflags(2) : 0);
    std::vector<std::string> tn = {pel(7), pel(8), pel(15), pel(16)};
    if (r) tn.push_back(pel(20));
    tn.push_back(sum(4));
    pair(2, tn);
    if (padsmod >= 0) {
      std::vector<std::string> tp = {pel(11)};
      if (padsmod > 0) tp.push_back(pel(12));
      tp.insert(tp.end(), {pel(17), pel(18)});
      if (r) tp.push_back(pel(21));
      tp.push_back(sum(5));
      pair(4, tp);
    }
    std::vector<std::string> tkn = {pel(7), pel(15), pel(16)};
    if (r) tkn.push_back(pel(20));
    tkn.push_back(sum(4));
    pair(6, tkn);
    std::vector<std::string> toc = {pel(13), pel(14)};
    if (r) toc.insert(toc.end(), {pel(19), pel(22)});
    toc.push_back(sum(14));
    pair(8, toc);
  }
  w.plain(w.tl(14, 12));
}

// Writes two lines per particle group, its real parameters and its first integer flag.
void write_nml_ptmbgc(writer& w) {
  auto& ctrl = w.ctrl;
  const auto& oxy = w.m.oxygen;
  const auto& table = ctrl.model_library.ptm_bgc_oxygen_model;
  const int32_t class_entry = ctrl.model_library.wq_simulation(w.cls).ptmbgc_model_ids(1);

  w.field(w.tl(11, 1) + " ", 19);
  for (int32_t k = 1; k <= ctrl.num_bio_ptm_grps && k <= oxy.ptmbgc_intflags.extent(1); ++k) {
    // The class lists no particle variant, so the group's own variant (checked when its line was
    // read) gives the number of parameters.
    int32_t e = class_entry;
    if (e < table.lbound() || e > table.ubound()) e = oxy.ptmbgc_intflags(k, 1);
    // Capped by the allocated columns, since variant e need not be the one the array was sized
    // from. An id outside the table gives no parameters.
    const int32_t np =
        e >= table.lbound() && e <= table.ubound()
            ? std::min<int32_t>(table(e).nrealpars, static_cast<int32_t>(oxy.ptmbgc_realparams.extent(2)))
            : 0;
    // The index written is the link in the second column, not the loop counter: a first group
    // linked to 4 appears under 4. Without that column, k itself is used.
    const std::string g = num(oxy.ptmfv_grp_ids.extent(2) >= 2 ? oxy.ptmfv_grp_ids(k, 2) : k);
    std::string pars = w.tl(11, 14) + g + ",:) = ";
    for (int32_t j = 1; j <= np; ++j) {
      // A value too wide for the fixed form would be asterisks, which no namelist reader takes;
      // it is written in the general form instead.
      const float v = oxy.ptmbgc_realparams(k, j);
      // Eight characters with two decimals reach up to 99999.99; 123456.00 would need nine and so
      // takes the general form.
      std::string text = fortran_io::edit_f(v, 8, 2);
      if (text.find('*') != std::string::npos) text = gen(v);
      pars += text + ",";
    }
    w.plain(pars);
    w.plain(w.tl(11, 15) + g + ") = " + fortran_io::edit_i(oxy.ptmbgc_intflags(k, 1), 8));
  }
  w.field(w.tl(11, 13), 1);
}

}  // namespace fvwq_nml_groups

void write_logicals(std::ostream& out, bool logic, std::string_view text) {
  out << ' ' << gen_string::trim_right(text) << (logic ? " .true." : " .false.") << '\n';
}

// Writes the groups in a fixed order under conditions that must stay equal to those in
// write_nml_models; otherwise a model would be listed without its group. The call also changes
// ctrl, because missing carbon-to-chlorophyll ratios are filled in before the first group is
// written.
void fvwq_write_nml(fvwq_ctrl_ravlen& ctrl, int32_t& err, std::string& errmsg) {
  using namespace fvwq_nml_groups;
  writer w(ctrl, err, errmsg);
  const std::string path = gen_string::trim_right(ctrl.nml_dir()) + "bgm.nml";
  // a link at the name is replaced by the file, never written through
  if (fvrunlock_mod::replace_link(path)) w.out.open(path, std::ios::out | std::ios::trunc);
  if (!w.out) {
    errmsg = "ERROR: opening intermediate water quality file";
    ravlenfv_wq::write_msg(errmsg, " ");
    err = -16;
    return;
  }

  // A group without its carbon-to-chlorophyll ratio takes its variant's default, here and in
  // every later use of the configuration.
  auto& m = w.m;
  for (int32_t g = 1; g <= ctrl.nwq_phy && g <= m.phytos.size(); ++g) {
    auto& p = m.phytos(g).phyto_realparams;
    const auto& table = ctrl.model_library.pelagic_phyto_model;
    const int32_t id = ctrl.nwq_phy_setup(3, g);
    if (p.size() >= 26 && !fvwq_cfg_util::given(p(26)) && id >= table.lbound() && id <= table.ubound())
      p(26) = table(id).default_params(26);
    // Can still be "not given" here, when the group has fewer than 26 parameters or its id is
    // outside the catalogue.
    const float xcc = p.size() >= 26 ? p(26) : fvwq_cfg_util::not_given();
    // One factor per group in group order, so the first entry belongs to group 1. It is the ratio
    // divided by m_carbon in mgl mode and 1 otherwise.
    w.factor_phy_conc.push_back(w.mgl ? xcc * (1.0f / fvwq_cfg_util::m_carbon) : 1.0f);
  }

  write_nml_bio(w);
  write_nml_models(w);
  write_nml_sedflux(w);
  write_nml_sed_const2d(w);
  write_nml_oxygen(w);
  if (w.cls >= 1 && ctrl.wq_model_ids.pelagic(2) != -1) write_nml_carbon(w);
  if (w.cls >= 2) {
    write_nml_silica(w);
    write_nml_nitrogen(w);
    write_nml_phosphorus(w);
  }
  if (w.cls >= 3) write_nml_organics(w);
  if (w.cls >= 2) {
    write_nml_phytos(w);
    write_nml_totals(w);
  }
  if (m.wq_do_particle_bgc) write_nml_ptmbgc(w);
  w.out.close();
}

}  // namespace ravlenfv_wq
