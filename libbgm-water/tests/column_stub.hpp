// A one-column stand-in for the column driver in model tests: storage for every registry entry
// bound into a column list, explicit steps, and a fixture that defines models from a written
// "bgm.nml" in a fresh folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace column_stub {

using namespace bgm_core;

// Storage of every registry entry for one column of `nlay` layers, bound into a column list.
struct mini_column {
  int32_t nlay = 1;
  std::vector<std::vector<double>> cell, flux;
  std::vector<double> sheet, flux_ben, flux_atm, flux_rip;
  column_list column;
  std::vector<double> mob;

  void bind(int32_t layers) {
    nlay = layers;
    const size_t n = static_cast<size_t>(n_bgm_vars);
    cell.assign(n, std::vector<double>(static_cast<size_t>(nlay), 0.0));
    flux.assign(n, std::vector<double>(static_cast<size_t>(nlay), 0.0));
    sheet.assign(n, 0.0);
    flux_ben.assign(n, 0.0);
    flux_atm.assign(n, 0.0);
    flux_rip.assign(n, 0.0);
    mob.assign(n, 0.0);
    column.allocate(n_bgm_vars);
    for (int32_t i = 1; i <= n_bgm_vars; ++i) {
      const size_t j = static_cast<size_t>(i - 1);
      bgm_column_t& c = column(i);
      c.cell = {cell[j].data(), 1, nlay};
      c.flux_pel = {flux[j].data(), 1, nlay};
      c.cell_sheet = &sheet[j];
      c.flux_ben = &flux_ben[j];
      c.flux_atm = &flux_atm[j];
      c.flux_rip = &flux_rip[j];
      bgm_variable_t* v = nullptr;
      bgm_get_var(i, v);
      const double init = std::isnan(v->initial) ? 0.0 : v->initial;
      if (v->sheet) sheet[j] = init;
      else cell[j].assign(static_cast<size_t>(nlay), init);
    }
  }
  int32_t id(const std::string& name) const {
    const int32_t i = bgm_find_variable(name);
    EXPECT_GT(i, 0) << name;
    return i;
  }
  void set(const std::string& name, double v) {
    const int32_t i = id(name);
    bgm_variable_t* e = nullptr;
    bgm_get_var(i, e);
    if (e->sheet) sheet[static_cast<size_t>(i - 1)] = v;
    else cell[static_cast<size_t>(i - 1)].assign(static_cast<size_t>(nlay), v);
  }
  double& at(const std::string& name, int32_t k = 1) { return cell[static_cast<size_t>(id(name) - 1)][size_t(k - 1)]; }
  double rate(const std::string& name, int32_t k = 1) { return flux[static_cast<size_t>(id(name) - 1)][size_t(k - 1)]; }
  /// Fluxes of one step (benthic, then every layer), without integrating them.
  void fluxes() {
    for (auto& f : flux) std::fill(f.begin(), f.end(), 0.0);
    std::fill(flux_ben.begin(), flux_ben.end(), 0.0);
    bgm_common::bgm_calculate_benthic(column, nlay);
    const int32_t h = bgm_find_variable("layer_ht");
    const double dz = h > 0 ? cell[static_cast<size_t>(h - 1)][size_t(nlay - 1)] : 1.0;
    for (auto& f : flux) f[size_t(nlay - 1)] /= dz;
    for (int32_t k = 1; k <= nlay; ++k) bgm_common::bgm_calculate(column, k);
  }
  /// One explicit step of `dt` seconds on the state entries.
  void step(double dt) {
    fluxes();
    for (int32_t i = 1; i <= n_bgm_vars; ++i) {
      bgm_variable_t* v = nullptr;
      bgm_get_var(i, v);
      if (v->extern_ || v->diag) continue;
      const size_t j = static_cast<size_t>(i - 1);
      if (v->sheet) sheet[j] += dt * flux_ben[j];
      else
        for (int32_t k = 0; k < nlay; ++k) cell[j][size_t(k)] += dt * flux[j][size_t(k)];
    }
  }
};

/// The namelist groups of a closed column's chemistry, with every sediment flux and settling at
/// 0: oxygen, carbon (inorganic carbon `dic` to start), silica (`rsi`), nitrogen (nitrification
/// only), phosphorus, organic matter mineralising to the inorganic pools, and two phytoplankton
/// groups of table "phy.csv" taking carbon and silica from and returning them to those pools.
inline std::string closed_chemistry(double dic, double rsi) {
  return "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
         "&bgm_carbon\n dic_initial = " +
         std::to_string(dic) +
         ", fsed_dic = 0.0\n/\n"
         "&bgm_silica\n rsi_initial = " +
         std::to_string(rsi) +
         ", fsed_rsi = 0.0\n/\n"
         "&bgm_nitrogen\n rnitrif = 0.3, rdenit = 0.0, fsed_amm = 0.0, fsed_nit = 0.0,\n"
         "  nitrif_reactant_variable = 'OXY_oxy'\n/\n"
         "&bgm_phosphorus\n fsed_frp = 0.0\n/\n"
         "&bgm_organic_matter\n rpoc_hydrol = 0.2, rpon_hydrol = 0.3, rpop_hydrol = 0.25, rdom_minerl = 0.1,\n"
         "  dom_miner_oxy_reactant_var = 'OXY_oxy', doc_miner_product_variable = 'CAR_dic',\n"
         "  don_miner_product_variable = 'NIT_amm', dop_miner_product_variable = 'PHS_frp',\n"
         "  fsed_doc = 0, fsed_don = 0, fsed_dop = 0, settling = 0\n/\n"
         "&bgm_phytoplankton\n num_phytos = 2, the_phytos = 1, 2, dbase = 'phy.csv', settling = 0, 0,\n"
         "  c_uptake_target_variable = 'CAR_dic', si_uptake_target_variable = 'SIL_rsi',\n"
         "  si_excretion_target_variable = 'SIL_rsi', si_mortality_target_variable = 'SIL_rsi'\n/\n";
}

class ModelColumn : public ::testing::Test {
 protected:
  void SetUp() override {
    bgm_common::reset_for_tests();
    dir = std::filesystem::temp_directory_path() /
          ("bgm_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    bgm_init_core(dir.string() + "/");
    cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);  // the temperature fit writes its scratch file here
  }
  void TearDown() override {
    std::filesystem::current_path(cwd);
    bgm_nml::close(unit);
    bgm_common::reset_for_tests();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  /// Defines the listed models from "bgm.nml" and binds a column.
  void define(const std::vector<std::string>& models, int32_t layers = 1) {
    ASSERT_TRUE(bgm_nml::open_old(unit, (dir / "bgm.nml").string()));
    ::testing::internal::CaptureStdout();
    for (const auto& m : models) bgm_common::bgm_define_model(m, unit);
    log = ::testing::internal::GetCapturedStdout();
    col.bind(layers);
    for (const auto& [name, v] : {std::pair<const char*, double>{"temperature", 20.0}, {"layer_ht", 1.0},
                                  {"density", 1000.0}})
      if (bgm_find_variable(name) > 0) col.set(name, v);
  }
  /// The first listed model of type T.
  template <typename T>
  T& model() {
    for (bgm_model_data_t* m = model_list; m; m = m->next)
      if (auto* p = dynamic_cast<T*>(m)) return *p;
    ADD_FAILURE() << "model not in the list";
    static T none;
    return none;
  }

  std::filesystem::path dir, cwd;
  const int32_t unit = 61;
  std::string log;
  mini_column col;
};

}  // namespace column_stub
