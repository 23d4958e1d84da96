// The ordered vocabulary of the catalogue: master lists of variables and diagnostics with their
// codes, output names, unit labels and unit-conversion factors, the slot names and the
// phytoplankton option names.
#include <array>
#include <string_view>

#include "libwqm-core/fvwq_catalogue_tables.hpp"

namespace ravlenfv_wq::fvwq_catalogue_tables {

namespace {

using fvwq_type_mod::fvwq_model_library;

// Molar masses [g mol-1]: oxygen, carbon, silicon, nitrous oxide (two nitrogen atoms), nitrogen,
// phosphorus.
constexpr float O = 32.0f, C = 12.0f, SI = 28.0f, N2O = 28.0f, N = 14.0f, P = 31.0f;

// One row of a master list. The conversion factors sit beside the labels of the units they lead
// to, so that a row reads as a whole and cannot be split by reordering.
struct entry {
  // The views point at string literals, which live as long as the program. The mg column holds the
  // label of the mass-based unit, which for phytoplankton is often in micrograms; mm holds the
  // molar one.
  std::string_view code, name, mg, mm;
  // A value in the mm unit times this factor gives the value in the mg unit.
  float to_mg;  // molar to mass
  // Filled in earnest only for variables. Fluxes and rates carry 0 here, and the fill functions
  // below do not copy this field for diagnostics.
  float to_mm;  // mass to molar
};

// A concentration of an element: mmol/m3 to mg/L by m/1000.
constexpr entry conc(std::string_view code, std::string_view name, float m) {
  // For carbon, m = 12: to_mg is 0.012 and to_mm about 83.33, so 100 mmol/m3 is 1.2 mg/L and
  // converts back to 100.
  return {code, name, "MG_L", "MM_M3", mm_to_mg(m), mg_to_mm(m)};
}
// An areal flux or mass: mmol/m2(/d) to mg/m2(/d) by m.
constexpr entry areal(std::string_view code, std::string_view name, float m, std::string_view mg = "MG_M2_D",
                      std::string_view mm = "MM_M2_D") {
  // There is no litre in an areal unit, so the factor is m itself: 1 mmol/m2/d of carbon is 12
  // mg/m2/d. The labels default to daily fluxes; standing masses pass their own labels without the
  // day.
  return {code, name, mg, mm, m, 0.0f};
}
// A volumetric rate: mmol/m3/d to mg/L/d by m/1000.
constexpr entry rate(std::string_view code, std::string_view name, float m) {
  // Same factor as a concentration, since the time unit is the same on both sides: 0.012 for
  // carbon.
  return {code, name, "MG_L_D", "MM_M3_D", mm_to_mg(m), 0.0f};
}
// A quantity without a molar form.
constexpr entry plain(std::string_view code, std::string_view name, std::string_view label,
                      std::string_view label_mm = {}) {
  // Both factors are 1, so the value passes through unchanged in either unit system. If no second
  // label is given, the first is used for both.
  return {code, name, label, label_mm.empty() ? label : label_mm, 1.0f, 1.0f};
}

// The order is what counts: an entry's place, from 1, is the index of all arrays keyed by pelagic
// variable, so OXY_oxy is 1 and CAR_ph is 3. The size is a fixed constant; a list that is too long
// does not compile, but one that is too short is padded with empty entries, so the constant has to
// change together with the list.
constexpr std::array<entry, fvwq_type_mod::n_pel_vars> pel_vars = {{
    conc("OXY_oxy", "DISS_OXYGEN", O),
    conc("CAR_dic", "DISS_INORG_CARBON", C),
    plain("CAR_ph", "PH", "NO_UNITS"),
    conc("CAR_ch4", "DISS_METHANE", C),
    conc("CAR_ch4_bub", "BUBB_METHANE", C),
    conc("SIL_rsi", "SILICATE", SI),
    conc("NIT_amm", "AMMONIUM", N),
    conc("NIT_nit", "NITRATE", N),
    conc("NIT_n2o", "NITROUS_OXIDE", N2O),
    conc("NIT_no2", "NITRITE", N),
    conc("PHS_frp", "FRP", P),
    conc("PHS_frp_ads", "FRP_ADS", P),
    conc("OGM_doc", "DOC", C),
    conc("OGM_poc", "POC", C),
    conc("OGM_don", "DON", N),
    conc("OGM_pon", "PON", N),
    conc("OGM_dop", "DOP", P),
    conc("OGM_pop", "POP", P),
    conc("OGM_docr", "RDOC", C),
    conc("OGM_donr", "RDON", N),
    conc("OGM_dopr", "RDOP", P),
    conc("OGM_cpom", "RPOM", C),
}};

// Codes and names are fragments, not full names. The factors are 0 and not read: the factors in
// use are set per variant, because the carbon factor depends on the variant's
// carbon-to-chlorophyll ratio.
constexpr std::array<entry, fvwq_type_mod::n_phy_vars> phy_vars = {{
    {"_", "_CONC", "MICG_L", "MM_M3", 0, 0},
    {"_IN_", "_INT_N", "MG_L", "MM_M3", 0, 0},
    {"_IP_", "_INT_P", "MG_L", "MM_M3", 0, 0},
    {"_rho_", "_DENS", "KG_M3", "KG_M3", 0, 0},
}};

// Parallel to the names below and to ben_flux_diags, all three joined only by index. The
// diagnostic at the same place has this code with "SDF_" in front, and that prefix is how the
// variant tables find it.
constexpr std::array<std::string_view, fvwq_type_mod::n_ben_flux> ben_flux_codes = {
    "Fsed_oxy", "Fsed_dic", "Fsed_ch4", "Fsed_rsi", "Fsed_amm", "Fsed_nit", "Fsed_n2o",
    "Fsed_frp", "Fsed_poc", "Fsed_doc", "Fsed_pon", "Fsed_don", "Fsed_pop", "Fsed_dop"};
// Fourth here is SILICATE, for Fsed_rsi, fourth above. An insertion in one list has to be made at
// the same place in the others.
constexpr std::array<std::string_view, fvwq_type_mod::n_ben_flux> ben_flux_names = {
    "DISS_OXYGEN", "DISS_INORG_CARBON", "DISS_METHANE", "SILICATE", "AMMONIUM", "NITRATE", "NITROUS_OXIDE",
    "FRP",         "POC",               "DOC",          "PON",      "DON",      "POP",     "DOP"};

// The builder chosen for a row decides its factor, whatever the output name says: OGM_poc_set is
// called a flux but is a volumetric rate, so it takes 0.012 and not 12. The OGM entries have to
// stay together and in this order, at positions 29 to 61, because the organic matter variants hold
// a factor table laid out in the same sequence.
constexpr std::array<entry, fvwq_type_mod::n_pel_diags> pel_diags = {{
    plain("OXY_sat", "O2_SAT", "PCT"),
    areal("OXY_oxy_dsf", "ACTUAL_O2_SED_FLUX", O),
    areal("OXY_oxy_atm", "O2_ATMOS_EXCHANGE", O),
    plain("CAR_pco2", "CO2_PARTIAL_PRESSURE", "ATMS"),
    areal("CAR_sed_dic", "ACTUAL_CO2_SED_FLUX", C),
    areal("CAR_atm_co2_flux", "CO2_ATMOS_WATER_EXCHANGE", C),
    rate("CAR_ch4ox", "CH4_OXIDATION_RATE", C),
    areal("CAR_sed_ch4", "ACTUAL_CH4_SED_FLUX", C),
    areal("CAR_atm_ch4_flux", "CH4_ATMOS_WATER_EXCHANGE", C),
    areal("CAR_sed_ch4_ebb", "CH4_SED_WATER_EBULLITION", C),
    areal("CAR_atm_ch4_ebb_flux", "METHANE_ATMOS_WATER_EBULLITION", C),
    areal("SIL_dsf_rsi", "ACTUAL_SI_SED_FLUX", SI),
    areal("NIT_amm_dsf", "ACTUAL_NH4_SED_FLUX", N),
    areal("NIT_nit_dsf", "ACTUAL_NO3_SED_FLUX", N),
    rate("NIT_nitrif", "NITRIFICATION", N),
    rate("NIT_denit", "DENITRIFICATION", N),
    rate("NIT_anammox", "ANAER_NH4_OX", N),
    rate("NIT_dnra", "DISS_NO3_RED", N),
    areal("NIT_din_atm", "DIN_ATMOS_EXCHANGE", N),
    rate("NIT_n2oprod", "N2O_PRODUCTION", N2O),
    areal("NIT_atm_n2o_flux", "N2O_ATMOS_WATER_EXCHANGE", N2O),
    areal("NIT_sed_n2o", "N2O_SED_WATER_EXCHANGE", N2O),
    areal("NIT_sed_no2", "NO2_SED_WATER_EXCHANGE", N),
    areal("PHS_frp_ads_set", "FRP_ADS_SEDMTN_FLUX", P),
    areal("PHS_frp_ads_res", "FRP_ADS_RESUS_FLUX", P),
    rate("PHS_frp_srp", "FRP_ADSORPTION_RATE", P),
    areal("PHS_frp_dsf", "ACTUAL_FRP_SED_FLUX", P),
    areal("PHS_dip_atm", "DIP_ATMOS_EXCHANGE", P),
    rate("OGM_poc_set", "POC_SEDMTN_FLUX", C),
    rate("OGM_cpom_set", "RPOM_SEDMTN_FLUX", C),
    rate("OGM_pon_set", "PON_SEDMTN_FLUX", N),
    rate("OGM_pop_set", "POP_SEDMTN_FLUX", P),
    plain("OGM_cdom", "CHRMPHIC_DISS_ORGS", "M", "_M"),
    areal("OGM_toc_sed", "SEDIMENT_ORGC_MASS", C, "MG_M2", "MM_M2"),
    areal("OGM_ton_sed", "SEDIMENT_ORGN_MASS", N, "MG_M2", "MM_M2"),
    areal("OGM_top_sed", "SEDIMENT_ORGP_MASS", P, "MG_M2", "MM_M2"),
    areal("OGM_poc_swi", "ACTUAL_POC_SED_FLUX", C),
    areal("OGM_doc_swi", "ACTUAL_DOC_SED_FLUX", C),
    areal("OGM_pon_swi", "ACTUAL_PON_SED_FLUX", N),
    areal("OGM_don_swi", "ACTUAL_DON_SED_FLUX", N),
    areal("OGM_pop_swi", "ACTUAL_POP_SED_FLUX", P),
    areal("OGM_dop_swi", "ACTUAL_DOP_SED_FLUX", P),
    areal("OGM_poc_res", "POC_RESUS", C),
    areal("OGM_pon_res", "PON_RESUS", N),
    areal("OGM_pop_res", "POP_RESUS", P),
    rate("OGM_poc_hyd", "POC_HYDROL", C),
    rate("OGM_pon_hyd", "PON_HYDROL", N),
    rate("OGM_pop_hyd", "POP_HYDROL", P),
    rate("OGM_doc_min", "DOC_MINERL", C),
    rate("OGM_don_min", "DON_MINERL", N),
    rate("OGM_dop_min", "DOP_MINERL", P),
    rate("OGM_doc_anaerobic", "DOC_MINERL_AN", C),
    rate("OGM_doc_denit", "DOC_MINERL_DENIT", C),
    rate("OGM_docr_min", "RDOC_ACTV", C),
    rate("OGM_donr_min", "RDON_ACTV", N),
    rate("OGM_dopr_min", "RDOP_ACTV", P),
    rate("OGM_cpom_bdown", "RPOM_BREAKDOWN", C),
    plain("OGM_bod5", "DOC_BOD5", "MG_L"),
    rate("OGM_photolysis", "PHOTOLYSIS", C),
    plain("OGM_pom_vvel", "POM_VERT_VEL", "M_D"),
    plain("OGM_cpom_vvel", "RPOM_VERT_VEL", "M_D"),
}};

// The zero factors are not used. The phytoplankton variants hold their own vectors of 23 factors
// in this order, so a row moved here has to be moved in both of those as well.
constexpr std::array<entry, fvwq_type_mod::n_phy_diags> phy_diags = {{
    {"PHY_TtoP_", "_INT_NUTR_RATIO", "ND", "ND", 0, 0},
    {"PHY_fI_", "_LGHT_LIM", "ND", "ND", 0, 0},
    {"PHY_fNit_", "_N_LIM", "ND", "ND", 0, 0},
    {"PHY_fPho_", "_P_LIM", "ND", "ND", 0, 0},
    {"PHY_fSil_", "_SI_LIM", "ND", "ND", 0, 0},
    {"PHY_fT_", "_TMPTR_LIM", "ND", "ND", 0, 0},
    {"PHY_fSal_", "_SAL_LIM", "ND", "ND", 0, 0},
    {"PHY_gpp_c_", "_PRIM_PROD", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_rsp_c_", "_RESP", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_exc_c_", "_EXCR", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_mor_c_", "_MORT", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_set_c_", "_SEDMTN", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_gpp_n_", "_PRIM_PROD_N", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_rsp_n_", "_RESP_N", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_exc_n_", "_EXCR_N", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_mor_n_", "_MORT_N", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_set_n_", "_SEDMTN_N", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_gpp_p_", "_PRIM_PROD_P", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_rsp_p_", "_RESP_P", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_exc_p_", "_EXCR_P", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_mor_p_", "_MORT_P", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_set_p_", "_SEDMTN_P", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_vvel_", "_VERT_VEL", "M_D", "M_D", 0, 0},
}};

// As above, the factors are placeholders at 0; the summed community variant holds the twenty that
// apply, in the same order.
constexpr std::array<entry, fvwq_type_mod::n_phy_sum_diags> phy_sum_diags = {{
    {"PHY_set", "PHYTO_COM_SEDMTN", "MICG_M2_D", "MM_M2_D", 0, 0},
    {"PHY_res", "PHYTO_COM_RESUS", "MICG_M2_D", "MM_M2_D", 0, 0},
    {"PHY_tchla", "PHYTO_COM_TCHLA", "MICG_L", "MICG_L", 0, 0},
    {"PHY_in", "PHYTO_COM_T_IN_N", "MG_L", "MM_M3", 0, 0},
    {"PHY_ip", "PHYTO_COM_T_IN_P", "MG_L", "MM_M3", 0, 0},
    {"PHY_gpp", "PHYTO_COM_PRIM_PROD", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_ncp", "PHYTO_COM_NET_PROD", "MICG_L_D", "MM_M3_D", 0, 0},
    {"PHY_upt_no3", "PHYTO_COM_NO3_UPTAKE", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_upt_nh4", "PHYTO_COM_NH4_UPTAKE", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_upt_n2", "PHYTO_COM_N2_UPTAKE", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_upt_po4", "PHYTO_COM_P_UPTAKE", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_upt_dic", "PHYTO_COM_C_UPTAKE", "MG_L_D", "MM_M3_D", 0, 0},
    {"PHY_par", "PHYTO_COM_PAR", "W_M2", "W_M2", 0, 0},
    {"PHY_tphy", "PHYTO_COM_TPHY", "MM_C_M3", "MM_C_M3", 0, 0},
    {"PHY_ppr", "PHYTO_COM_PROD_RESP_R", "ND", "ND", 0, 0},
    {"PHY_npr", "PHYTO_COM_NET_RESP_R", "ND", "ND", 0, 0},
    {"TOT_tn", "TOTAL_NITROGEN", "MG_L", "MM_M3", 0, 0},
    {"TOT_tkn", "TOTAL_KJELDAHL_NITROGEN", "MG_L", "MM_M3", 0, 0},
    {"TOT_tp", "TOTAL_PHOSPHORUS", "MG_L", "MM_M3", 0, 0},
    {"TOT_toc", "TOTAL_ORGANIC_CARBON", "MG_L", "MM_M3", 0, 0},
}};

// Same order as ben_flux_codes, one diagnostic per flux variable. All are areal, so each factor is
// the plain molar mass.
constexpr std::array<entry, fvwq_type_mod::n_ben_flux> ben_flux_diags = {{
    areal("SDF_Fsed_oxy", "INPUT_O2_SED_FLUX", O),
    areal("SDF_Fsed_dic", "INPUT_DIC_SED_FLUX", C),
    areal("SDF_Fsed_ch4", "INPUT_CH4_SED_FLUX", C),
    areal("SDF_Fsed_rsi", "INPUT_SI_SED_FLUX", SI),
    areal("SDF_Fsed_amm", "INPUT_NH4_SED_FLUX", N),
    areal("SDF_Fsed_nit", "INPUT_NO3_SED_FLUX", N),
    areal("SDF_Fsed_n2o", "INPUT_N2O_SED_FLUX", N2O),
    areal("SDF_Fsed_frp", "INPUT_FRP_SED_FLUX", P),
    areal("SDF_Fsed_poc", "INPUT_POC_SED_FLUX", C),
    areal("SDF_Fsed_doc", "INPUT_DOC_SED_FLUX", C),
    areal("SDF_Fsed_pon", "INPUT_PON_SED_FLUX", N),
    areal("SDF_Fsed_don", "INPUT_DON_SED_FLUX", N),
    areal("SDF_Fsed_pop", "INPUT_POP_SED_FLUX", P),
    areal("SDF_Fsed_dop", "INPUT_DOP_SED_FLUX", P),
}};

// Turns a code into its position counted from 1, which leaves 0 free to mean not found. The
// comparison is exact, case included, and if a code stood twice in a list, the first would win.
template <size_t Size>
int position(const std::array<entry, Size>& list, std::string_view code) {
  // A plain linear search is enough: the lists hold a few dozen entries at most.
  for (size_t i = 0; i < Size; ++i)
    if (list[i].code == code) return static_cast<int>(i + 1);
  // Callers have to test for 0 before using the result as an index, since the arrays start at 1.
  return 0;
}

// Spreads the text of a list over four parallel arrays, so that index k means the same entry in
// each. The factors are left out, as they go to the library by other functions and only for some
// lists.
template <size_t Size>
void fill_text(fv::farray<std::string>& codes, fv::farray<std::string>& names, fv::farray<std::string>& mg,
               fv::farray<std::string>& mm, const std::array<entry, Size>& list) {
  for (size_t i = 0; i < Size; ++i) {
    // From the zero-based list to the one-based arrays of the library.
    const auto k = static_cast<int64_t>(i + 1);
    codes(k) = list[i].code;
    names(k) = list[i].name;
    mg(k) = list[i].mg;
    mm(k) = list[i].mm;
  }
}

// The same shift by one for lists that are names only. The targets hold std::string, so the text
// is copied.
template <size_t Size>
void fill_names(fv::farray<std::string>& out, const std::array<std::string_view, Size>& list) {
  for (size_t i = 0; i < Size; ++i) out(static_cast<int64_t>(i + 1)) = list[i];
}

}  // namespace

// These lookups are how the variant tables reach the lists, which are private to this translation
// unit.
int pel_var_pos(std::string_view code) { return position(pel_vars, code); }
int pel_diag_pos(std::string_view code) { return position(pel_diags, code); }
int ben_flux_diag_pos(std::string_view code) { return position(ben_flux_diags, code); }
// Has its own loop because the flux codes are bare strings and not entries; the result follows the
// same rule, from 1, or 0 if not found.
int ben_flux_var_pos(std::string_view code) {
  for (size_t i = 0; i < ben_flux_codes.size(); ++i)
    if (ben_flux_codes[i] == code) return static_cast<int>(i + 1);
  return 0;
}

// Copies the factors only; labels and codes come from fill_master_lists. Neither reads what the
// other writes, so they can run in either order.
void fill_pelagic_factors(fvwq_model_library& lib) {
  for (int k = 1; k <= fvwq_type_mod::n_pel_vars; ++k) {
    lib.ordered_pel_var_conv_mm_to_mg(k) = pel_vars[k - 1].to_mg;
    lib.ordered_pel_var_conv_mg_to_mm(k) = pel_vars[k - 1].to_mm;
  }
  // Diagnostics get just the direction from molar to mass, the only one that areal and rate
  // define; their other factor is 0.
  for (int k = 1; k <= fvwq_type_mod::n_pel_diags; ++k) lib.ordered_pel_diag_conv_mm_to_mg(k) = pel_diags[k - 1].to_mg;
}

// Sediment flux diagnostics also convert in one direction only, with factors such as 32 for oxygen
// and 12 for carbon.
void fill_ben_flux_factors(fvwq_model_library& lib) {
  for (int k = 1; k <= fvwq_type_mod::n_ben_flux; ++k) {
    lib.ordered_ben_flux_diag_conv_mm_to_mg(k) = ben_flux_diags[k - 1].to_mg;
  }
}

// Each table fixes the order of its options, so a name's place is its number, counted from 1. The
// array sizes are spelled out; a size larger than the list would leave empty names at the end.
void fill_model_names(fvwq_model_library& lib) {
  fill_names(lib.ordered_pel_model_names, std::array<std::string_view, 6>{"OXYGEN", "CARBON", "SILICATE",
                                                                         "INORGANIC NITROGEN",
                                                                         "INORGANIC PHOSPHORUS", "ORGANICS"});
  // The spellings differ between tables: the pelagic silica model is SILICATE, while here and in
  // the sediment table it is SILICA. A name is therefore only good for the table it came from.
  fill_names(lib.ordered_ptm_model_names,
             std::array<std::string_view, 6>{"OXYGEN", "CARBON", "SILICA", "NITROGEN", "PHOSPHORUS", "CHEMICAL"});
  fill_names(lib.ordered_ben_flux_model_names,
             std::array<std::string_view, 6>{"OXYGEN", "CARBON", "SILICA", "NITROGEN", "PHOSPHORUS", "ORGANICS"});
  // A single entry, so it is set directly.
  lib.ordered_ben_model_names(1) = "SEAGRASS";
  fill_names(lib.ordered_phy_temp_model_names, std::array<std::string_view, 2>{"NONE", "STANDARD"});
  fill_names(lib.ordered_phy_sal_model_names,
             std::array<std::string_view, 5>{"NONE", "FRESH", "MARINE", "ESTUARINE", "LASSITER"});
  // Eight options, from BASIC at 1 to INTEGRATED at 8; inserting a name in the middle renumbers
  // those after it.
  fill_names(lib.ordered_phy_lght_model_names,
             std::array<std::string_view, 8>{"BASIC", "MONOD", "STEELE", "WEBB", "JASSBY", "CHALKER", "KLEPPER",
                                             "INTEGRATED"});
  fill_names(lib.ordered_phy_sett_model_names,
             std::array<std::string_view, 5>{"NONE", "CONSTANT", "THERMAL", "STOKES", "MOTILE"});
  fill_names(lib.ordered_phy_nfix_model_names, std::array<std::string_view, 2>{"NONE", "ON"});
  fill_names(lib.ordered_phy_intn_model_names, std::array<std::string_view, 3>{"CONSTANT", "PLACEHOLDER", "DYNAMIC"});
}

// Copies the text of all lists into the library: codes and names for each, and unit labels for
// those built from entry rows.
void fill_master_lists(fvwq_model_library& lib) {
  fill_text(lib.ordered_pel_var_codes, lib.ordered_pel_var_names, lib.ordered_pel_var_unit_labels_mg,
            lib.ordered_pel_var_unit_labels_mm, pel_vars);
  // For phytoplankton the mg column goes to the microgram labels. It holds the label each row
  // needs, MICG_L for the concentration but MG_L for internal nitrogen, so the array's name does
  // not give the unit.
  fill_text(lib.ordered_phy_var_codes, lib.ordered_phy_var_names, lib.ordered_phy_var_unit_labels_ug,
            lib.ordered_phy_var_unit_labels_mm, phy_vars);
  lib.ordered_ptm_var_codes(1) = "PTM_oxy";
  lib.ordered_ptm_var_names(1) = "OXYGEN";
  // Flux variables come from two separate lists and get no unit labels here; their twin
  // diagnostics below do.
  fill_names(lib.ordered_ben_flux_var_codes, ben_flux_codes);
  fill_names(lib.ordered_ben_flux_var_names, ben_flux_names);
  lib.ordered_ben_var_codes(1) = "BEN_SG";
  lib.ordered_ben_var_names(1) = "SEAGRASS_DENSITY";
  fill_text(lib.ordered_pel_diag_codes, lib.ordered_pel_diag_names, lib.ordered_pel_diag_unit_labels_mg,
            lib.ordered_pel_diag_unit_labels_mm, pel_diags);
  fill_text(lib.ordered_phy_diag_codes, lib.ordered_phy_diag_names, lib.ordered_phy_diag_unit_labels_ug,
            lib.ordered_phy_diag_unit_labels_mm, phy_diags);
  fill_text(lib.ordered_phy_sum_diag_codes, lib.ordered_phy_sum_diag_names, lib.ordered_phy_sum_diag_unit_labels_ug,
            lib.ordered_phy_sum_diag_unit_labels_mm, phy_sum_diags);
  // Has to keep the order of the flux variables above, so that index k is a variable in one array
  // and its diagnostic in the other.
  fill_text(lib.ordered_ben_flux_diag_codes, lib.ordered_ben_flux_diag_names,
            lib.ordered_ben_flux_diag_unit_labels_mg, lib.ordered_ben_flux_diag_unit_labels_mm, ben_flux_diags);
  // The particle and benthic lists have one entry each, so codes and names are set by hand,
  // without unit labels.
  lib.ordered_ptm_diag_codes(1) = "PTM_oxy_flux";
  lib.ordered_ptm_diag_names(1) = "OXYGEN_PTM_FLUX";
  lib.ordered_ben_diag_codes(1) = "BEN_DIAG_SG";
  lib.ordered_ben_diag_names(1) = "SEAGRASS_DIEOFF";
}

}  // namespace ravlenfv_wq::fvwq_catalogue_tables
