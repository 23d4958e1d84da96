// State and line forms of the writer of the biogeochemistry configuration files, shared by its
// group writers.  Internal to the namelist writer.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "libwqm-core/fvwq_cfg_util.hpp"
#include "libwqm-core/fvwq_write_nml.hpp"

namespace ravlenfv_wq::fvwq_nml_groups {

/// Unit factors of the writer: concentration (mg/L to mmol/m3) and mass (mg to mmol) factors,
/// all 1 in model-unit mode.
struct nml_factors {
  float c_oxy = 1, m_oxy = 1;
  float c_dic = 1, m_dic = 1;
  float c_ch4 = 1, m_ch4 = 1;
  float c_sil = 1, m_sil = 1;
  float c_amm = 1, m_amm = 1;
  float c_nit = 1, m_nit = 1;
  float c_n = 1;  ///< a further nitrogen concentration (phytoplankton uptake)
  float c_n2o = 1, m_n2o = 1;
  float c_no2 = 1, m_no2 = 1;
  float c_frp = 1, m_frp = 1;
  float m_poc = 1, m_doc = 1, m_pon = 1, m_don = 1, m_pop = 1, m_dop = 1;  ///< sediment fluxes
  float m_c = 1, c_c = 1, m_n = 1, m_p = 1, m_si = 1;  ///< phytoplankton and organic elements
  explicit nml_factors(bool mgl);
};

/// One run of the writer: the control object, the open "bgm.nml", the factors.
struct writer {
  writer(fvwq_ctrl_ravlen& c, int32_t& e, std::string& em);

  fvwq_ctrl_ravlen& ctrl;
  fvwq_type_mod::fvwq_model_ctrl& m;
  int32_t cls;
  bool mgl;
  nml_factors f;
  std::vector<float> factor_phy_conc;  ///< per group g at g - 1: chlorophyll-a to carbon units
  std::ofstream out;
  int32_t& err;
  std::string& errmsg;

  /// Line l of template t without trailing blanks.
  std::string tl(int t, int l) const;

  // Line forms.
  void plain(std::string_view text) { out << gen_string::trim_right(text) << '\n'; }
  void field(std::string_view text, size_t w);
  void list(std::string_view text) { out << ' ' << text << '\n'; }
  /// A member line: the template line without trailing blanks, then the value text.
  void member(int t, int l, std::string_view value) { plain(tl(t, l) + std::string(value)); }
};

/// General real: 7 significant digits in a 15-character field, trailing blanks dropped.
inline std::string gen(float v) { return gen_string::real2str_s(v); }
/// Integer: digits with a minus sign when negative.
inline std::string num(int64_t v) { return gen_string::int2str_s(v); }
/// Fixed real of width w with d decimals in the first w characters of a 15-character field,
/// the 15 characters kept.
std::string fixed15(float v, int w, int d);
/// A text between apostrophes for the namelist reader: an apostrophe inside is doubled.
std::string quoted(std::string_view s);

// Group writers, in file order.
void write_nml_bio(writer& w);
void write_nml_models(writer& w);
void write_nml_sedflux(writer& w);
void write_nml_sed_const2d(writer& w);
void write_nml_oxygen(writer& w);
void write_nml_carbon(writer& w);
void write_nml_silica(writer& w);
void write_nml_nitrogen(writer& w);
void write_nml_phosphorus(writer& w);
void write_nml_organics(writer& w);
void write_nml_phytos(writer& w);
void write_nml_totals(writer& w);
void write_nml_ptmbgc(writer& w);

}  // namespace ravlenfv_wq::fvwq_nml_groups
