// Groups of the constituent models in "bgm.nml": &bgm_oxygen, &bgm_carbon, &bgm_silica,
// &bgm_nitrogen, &bgm_phosphorus and &bgm_organic_matter.  Values are stored in the units of the
// control file; the factors turn them into the model's molar units on the way out.
#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_nml_writer.hpp"

namespace ravlenfv_wq::fvwq_nml_groups {

using fvwq_cfg_util::get;
using fvwq_cfg_util::getb;
using fvwq_cfg_util::geti;

// `plain` passes a line of template 5 on as it stands and `member` adds a value to a key line.
// Slots 2 and 3 come from the DEFAULT material block, which must exist before any writer of a
// constituent group runs, since `default_mat` is dereferenced without a test.
void write_nml_oxygen(writer& w) {
  const auto& lib = w.ctrl.model_library;
  const auto& def = w.ctrl.default_mat->oxygen.realparams;
  w.plain(w.tl(5, 1));
  w.member(5, 2, gen(get(def, 2) * w.f.c_oxy));
  w.member(5, 3, gen(get(def, 3)));
  w.plain(w.tl(5, 4));
  // This is the default of catalogue entry 0, not a configured value.
  w.member(5, 7, num(lib.pelagic_oxygen_model(0).default_intflags(1)));
  const int32_t p = w.m.oxygen.piston_model_id(1);
  const auto& pistons = lib.surface_oxygen_piston_model;
  // The piston model number is one above its catalogue index: number 1 looks up entry 0 and writes
  // that entry's id. A number whose index falls outside the bounds goes out unchanged, and the
  // bounds test must stay ahead of the lookup.
  const int32_t id = p - 1 >= pistons.lbound() && p - 1 <= pistons.ubound() ? pistons(p - 1).id : p;
  w.member(5, 8, gen_string::trim_right(fortran_io::edit_i(id, 12)));
  w.plain(w.tl(5, 9));
}

// Slot 2 takes the oxygen factor, not one for silica, and slot 3 goes out unscaled. The phosphorus
// group treats its slots 2 and 3 in the same way.
void write_nml_silica(writer& w) {
  const auto& def = w.ctrl.default_mat->silica.realparams;
  w.plain(w.tl(6, 1));
  w.member(6, 2, gen(get(def, 2) * w.f.c_oxy));
  w.member(6, 3, gen(get(def, 3)));
  w.plain(w.tl(6, 4));
  // The key is written in both cases. Without the flag it gets a quoted blank, so the reader does
  // not fall back on its own default name.
  w.member(6, 5, getb(w.m.silica.pelagic_boolflags, 1) ? "'OXY_oxy'" : "' '");
  w.plain(w.tl(6, 8));
}

void write_nml_carbon(writer& w) {
  const auto& car = w.m.carbon;
  const auto& a = car.pelagic_realparams;
  const auto& def = w.ctrl.default_mat->carbon.realparams;
  const int32_t variant = w.ctrl.wq_model_ids.pelagic(2);
  const float c1 = w.f.c_dic, c2 = w.f.c_ch4;
  w.plain(w.tl(12, 1));
  w.member(12, 5, gen(get(a, 7)));
  w.member(12, 7, gen(get(def, 2) * c1));
  w.member(12, 8, gen(get(def, 3)));
  w.member(12, 13, gen(get(a, 8)));
  w.member(12, 20, num(geti(car.pelagic_intflags, 1)));
  w.member(12, 21, num(geti(car.pelagic_intflags, 2)));
  w.member(12, 22, num(car.piston_model_id(1)));
  w.plain(w.tl(12, 26));
  // Variant 0 and below write only the -9999 line in the other branch. From variant 1 on, the keys
  // that use the methane factor and the second piston model are added, and variant 2 also turns
  // the switch after this block to .true.
  if (variant >= 1) {
    w.plain(w.tl(12, 4) + " 0.0");
    w.plain(w.tl(12, 27));
    w.plain(w.tl(12, 28));
    w.member(12, 10, gen(get(def, 5) * c2));
    w.member(12, 11, gen(get(def, 6)));
    w.member(12, 14, gen(get(a, 14)));
    w.member(12, 15, gen(get(a, 15)));
    // An oxygen half-saturation: the completion stores its default with the oxygen factor, so
    // the same factor converts it back.
    w.member(12, 16, gen(get(a, 16) * w.f.c_oxy));
    w.member(12, 17, gen(get(a, 17)));
    w.member(12, 23, num(car.piston_model_id(2)));
    w.member(12, 25, gen(get(a, 18)));
  } else {
    w.plain(w.tl(12, 4) + " -9999");
  }
  w.member(12, 24, variant >= 2 ? ".true." : ".false.");
  w.field(w.tl(12, 29), 1);
}

void write_nml_nitrogen(writer& w) {
  auto& nit = w.m.nitrogen;
  const auto& a = nit.pelagic_realparams;
  const auto& def = w.ctrl.default_mat->nitrogen.realparams;
  const auto& f = w.f;
  const auto real = [&](int l, float v) { w.member(7, l, gen(v)); };

  w.plain(w.tl(7, 1));
  real(2, get(def, 2) * f.c_oxy);
  real(4, get(def, 3));
  real(3, get(def, 5) * f.c_oxy);
  real(5, get(def, 6));
  w.plain(w.tl(7, 6));
  w.plain(w.tl(7, 7));
  real(15, get(a, 7));
  real(16, get(a, 8) * f.c_oxy);
  real(17, get(a, 9));
  real(10, get(a, 10));
  real(11, get(a, 11) * f.c_oxy);
  real(12, get(a, 12));
  real(19, get(a, 13) * f.c_amm);
  real(20, get(a, 14) * f.c_amm);
  real(21, get(a, 15) * f.c_nit);
  real(13, get(a, 16));
  real(14, get(a, 17) * f.c_oxy);
  w.plain(w.tl(7, 26));
  w.plain(w.tl(7, 27));
  real(32, get(a, 19) * f.m_nit);
  real(33, get(a, 18) * f.c_nit);
  real(35, get(a, 20));

  if (getb(nit.pelagic_boolflags, 5)) {
    w.plain(w.tl(7, 18) + " 'OXY_oxy'");
    w.member(7, 25, num(geti(nit.pelagic_intflags, 2)));
  } else {
    w.plain(w.tl(7, 18) + " ' '");
  }
  // The pH link needs the carbon model as well as the flag, since 'CAR_pH' is a variable of that
  // model; slot 2 of the pelagic ids is -1 when carbon is not configured. The switch and the name
  // are set together so that they cannot disagree.
  if (getb(nit.pelagic_boolflags, 1) && w.ctrl.wq_model_ids.pelagic(2) != -1) {
    w.member(7, 23, ".true.");
    w.member(7, 37, "'CAR_pH'");
  } else {
    w.member(7, 23, ".false.");
    w.member(7, 37, "' '");
  }
  // Light dependence of nitrification is not passed on, whatever the block asked.
  w.member(7, 22, ".false.");
  // The change is made in the configuration itself and has to come before the flag is written
  // below. A flag of -1 thus goes out as 0, and the size test protects records with fewer than
  // three flags.
  if (nit.pelagic_intflags.size() >= 3 && nit.pelagic_intflags(3) == -1) nit.pelagic_intflags(3) = 0;

  const int32_t variant = w.ctrl.wq_model_ids.pelagic(4);
  if (variant >= 0 && variant <= 2) w.member(7, 24, num(geti(nit.pelagic_intflags, 3)));
  if (variant == 1 || variant == 2) {
    real(28, get(a, 25));
    real(29, get(a, 26));
    w.member(7, 30, num(nit.piston_model_id(1)));
    w.member(7, 31, "SDF_Fsed_n2o");
  }
  if (variant == 2) {
    real(40, get(a, 30) * f.c_oxy);
    real(38, get(a, 31) * f.c_oxy);
    real(41, get(a, 32));
    real(42, get(a, 33));
    real(43, get(a, 34));
  }
  w.plain(w.tl(7, 36));
}

void write_nml_phosphorus(writer& w) {
  const auto& phs = w.m.phosphorus;
  const auto& a = phs.pelagic_realparams;
  const auto& def = w.ctrl.default_mat->phosphorus.realparams;
  const int32_t padsmod = w.ctrl.wq_model_ids.padsmod;
  w.plain(w.tl(8, 1));
  w.member(8, 2, gen(get(def, 2) * w.f.c_oxy));
  w.member(8, 3, gen(get(def, 3)));
  w.plain(w.tl(8, 4));
  w.member(8, 14, getb(phs.pelagic_boolflags, 4) ? "'OXY_oxy'" : "' '");
  w.plain(w.tl(8, 15));
  w.plain(w.tl(8, 16));
  w.member(8, 18, gen(get(a, 4) * w.f.c_frp));
  w.member(8, 17, gen(get(a, 5) * w.f.m_frp));
  if (padsmod > 0) {
    w.member(8, 7, ".true.");
    w.plain(w.tl(8, 20));
    w.plain(w.tl(8, 8));
    w.member(8, 9, num(padsmod));
    if (padsmod == 1) {
      w.member(8, 10, gen(get(a, 9)));
      w.member(8, 11, ".false.");
    } else if (padsmod == 2) {
      w.member(8, 12, gen(get(a, 10)));
      w.member(8, 13, gen(get(a, 11)));
      w.member(8, 11, getb(phs.pelagic_boolflags, 6) ? ".true." : ".false.");
    }
    w.member(8, 21, gen(get(a, 12)));
  } else {
    w.member(8, 7, ".false.");
  }
  w.plain(w.tl(8, 19));
}

void write_nml_organics(writer& w) {
  const auto& org = w.m.organics;
  const auto& a = org.pelagic_realparams;
  const auto& def = w.ctrl.default_mat->organics.realparams;
  const auto& f = w.f;
  const auto real = [&](int l, float v) { w.member(13, l, gen(v)); };
  const auto fixed = [&](std::initializer_list<int> lines) {
    for (int l : lines) w.plain(w.tl(13, l));
  };

  w.plain(w.tl(13, 1));
  real(73, get(def, 7) * f.c_oxy);
  real(74, get(def, 8));
  real(2, get(a, 19));
  real(3, get(a, 20));
  real(4, get(a, 21));
  real(6, get(a, 23) * f.c_oxy);
  real(7, get(a, 24));
  real(11, get(a, 28));
  real(12, get(a, 29) * f.c_oxy);
  real(14, get(a, 30));
  real(13, get(a, 31));
  // These two values are divided by the carbon factor, whereas the concentrations above are
  // multiplied by theirs. Multiplying here would put the result out by the square of the factor.
  // Slots 66 and 67 further down follow the same rule.
  real(23, get(a, 36) / f.c_c);
  real(22, get(a, 37) / f.c_c);
  const int32_t denit = geti(org.pelagic_intflags, 1);
  w.member(13, 34, num(denit));
  if (denit > 0) real(18, get(a, 32) * f.c_nit);
  if (denit > 1) {
    fixed({42, 43});
    real(15, get(a, 33) * f.c_oxy);
    real(16, get(a, 34) * f.c_oxy);
    real(17, get(a, 35) * f.c_oxy);
    // Slot 42 is the nitrite limit of denitritation, slot 43 the nitrous-oxide limit of
    // denitrousation; each goes under its own key with its own factor.
    real(19, get(a, 43) * f.c_n2o);
    real(20, get(a, 42) * f.c_no2);
    real(21, get(a, 44) * f.c_no2);
  }
  const int32_t settling = geti(org.pelagic_intflags, 6);
  w.member(13, 36, num(settling));
  // Options 1 and 2 share one value, option 3 needs two others, and any other code sends none. The
  // same `settling` code selects the values of the optional pool below, so both pools follow one
  // option.
  if (settling == 1 || settling == 2) real(24, get(a, 38));
  if (settling == 3) {
    real(25, get(a, 39));
    real(26, get(a, 40));
  }
  fixed({31, 32, 33, 35, 38, 39, 40, 41, 44, 45, 46});
  w.plain(w.tl(13, 47) + (w.ctrl.wq_model_ids.pelagic(2) >= 0 ? " 'CAR_dic'" : " ''"));
  fixed({48, 49, 54, 55, 56, 57, 58, 59});
  if (getb(org.pelagic_boolflags, 2)) {
    w.member(13, 37, ".true.");
    fixed({53});
    real(61, get(a, 60));
    real(62, get(a, 61));
    real(63, get(a, 62));
    real(64, get(a, 63));
    if (getb(org.pelagic_boolflags, 3)) {
      w.member(13, 65, ".true.");
      real(66, get(a, 64));
    } else {
      w.member(13, 65, ".false.");
    }
    real(68, get(a, 66) / f.c_c);
    real(69, get(a, 67) / f.c_c);
    if (settling == 1 || settling == 2) real(70, get(a, 68));
    if (settling == 3) {
      real(71, get(a, 69));
      real(72, get(a, 70));
    }
  } else {
    w.member(13, 37, ".false.");
  }
  w.plain(w.tl(13, 60));
}

}  // namespace ravlenfv_wq::fvwq_nml_groups
