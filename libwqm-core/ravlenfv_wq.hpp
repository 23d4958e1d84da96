// The water-quality library's classes and its exported interface.
//
// The library exports eight entry points and its one control object RWQ_CTRL, all under the
// symbol version LIBRAVLENFV_WQ_1.0 (libravlenfv_wq.so.1).  This header is the interface on both
// sides of the library boundary: the main program creates objects of the two classes (the model
// object per run, a control object that initialise replaces by RWQ_CTRL) and the library works on
// them, so the record layouts must agree.  The classes' operations are bound to the entry points.
//
// The entry points take the arguments the way the interface passes them: by address, texts as
// character buffers with their lengths after all other arguments, blank-padded on output.  Every
// entry point but the control initialise starts with errstat 0 and a blank errmsg and never
// throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"
#include "libwqm-core/fvwq_model_library.hpp"
#include "libwqm-core/fvwq_type_mod.hpp"
#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace ravlenfv_wq {
class fvwq_ravlen;
}

/// The exported names keep default visibility in a library built with hidden symbols.
#define RAVLENFV_WQ_API __attribute__((visibility("default")))

extern "C" {
RAVLENFV_WQ_API void FVWQ_CTRL_INITIALISE_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class** ctrl);
RAVLENFV_WQ_API void FVWQ_CTRL_CHECK_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char* wqctrlfil, int32_t* errstat,
                            char* errmsg, size_t wqctrlfil_len, size_t errmsg_len);
/// ptm_grp_names: n_ptm_grps names of ptm_grp_names_len characters each, one after the other.
RAVLENFV_WQ_API void FVWQ_CTRL_CONSTRUCT_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char* wqctrlfil, const char* runlabel,
                                const int32_t* tform, const double* tzero, const char* ptm_grp_names,
                                const int32_t* n_ptm_grps, int32_t* errstat, char* errmsg, size_t wqctrlfil_len,
                                size_t runlabel_len, size_t ptm_grp_names_len, size_t errmsg_len);
RAVLENFV_WQ_API void FVWQ_CTRL_DESTRUCT_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, int32_t* errstat, char* errmsg,
                               size_t errmsg_len);
RAVLENFV_WQ_API void FVWQ_CONSTRUCT_RAVLEN(ravlenfv_wq::fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
RAVLENFV_WQ_API void FVWQ_INITIALISE_RAVLEN(ravlenfv_wq::fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
RAVLENFV_WQ_API void FVWQ_UPDATE_RAVLEN(ravlenfv_wq::fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
RAVLENFV_WQ_API void FVWQ_DESTRUCT_RAVLEN(ravlenfv_wq::fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
}

namespace ravlenfv_wq {

/// Length of path, name and message buffers of the interface [characters].
constexpr size_t text_len = 200;

namespace detail {
using ravlenfv_wq_api::detail::from_field;
using ravlenfv_wq_api::detail::with_message;
}  // namespace detail

/// The library's control object: the base fields the host reads, the catalogue, the results of
/// the control file's first pass and the parsed configuration.
class fvwq_ctrl_ravlen final : public ravlenfv_wq_api::fvwq_ctrl_class {
 public:
  fvwq_ctrl_ravlen() {
    nml_template.allocate(fvwq_type_mod::n_nml_templates);
    nwq_phy_setup.allocate(6, fvwq_type_mod::max_phy_groups);
    nwq_phy_xcc.allocate(fvwq_type_mod::max_phy_groups);
    nwq_phy_xcc.fill(-1.0f);
    nwq_phy_names.allocate(fvwq_type_mod::max_phy_groups);
  }

  fvwq_type_mod::fvwq_model_library model_library;         ///< the catalogue, built by the check
  fv::farray<fvwq_type_mod::fvwq_nml_ctrl> nml_template;  ///< 15 namelist block templates
  std::string ravlen_wq_model;                             ///< class keyword in lower case (200)
  int32_t ravlen_wq_model_id = 0;                          ///< 0 DO, 1 CARBON, 2 INORGANICS, 3 ORGANICS
  int32_t num_bio_ptm_grps = 0;                            ///< particle groups with biogeochemistry
  std::string wq_units;                                    ///< "MGL" mass units, "MMM" molar (200)
  float wq_dt = 0.0f;                                      ///< not used by the library
  bool disp_wq_update = true;                              ///< not used by the library
  int32_t nwq_mat_blocks = 0;                              ///< MATERIAL blocks of the control file
  int32_t nwq_phy = 0;                                     ///< phytoplankton groups (at most 10)
  /// per group: 1 settling option, 2 internal-nutrient option, 3 variant id, 4 light model with
  /// half-saturation constant, 5 Stokes or motile settling, 6 silicate limitation given
  fv::farray<int32_t, 2> nwq_phy_setup;
  fv::farray<float> nwq_phy_xcc;          ///< carbon-to-chlorophyll ratio per group; -1 not given
  int32_t nwqphysummassdiag = 0;          ///< extra community mass-balance diagnostics
  fv::farray<std::string> nwq_phy_names;  ///< group names (200)
  fv::farray<int32_t> wq_mat_ids;         ///< material ids of the MATERIAL blocks
  int32_t nmat_geo = 0;                   ///< distinct positive material ids of the geometry
  std::string wq_dir;                     ///< folder of the control file, with its "/" (200)
  /// folder of the run's working files (the namelists, the temperature report), with its "/";
  /// empty: wq_dir
  std::string work_dir;
  /// The line of the control file that the last pass failed on, as the entry points add it to
  /// the message they return (" (line 5 of wq.fvc: \"WQ DT == -1\")"); empty when none.
  std::string error_place;
  /// The folder the namelists are written into and read from.
  const std::string& nml_dir() const { return work_dir.empty() ? wq_dir : work_dir; }
  int32_t tform_fv = 0;                   ///< the host's time format
  double tzero_fv = 0.0;                  ///< the host's time origin [s]
  std::unique_ptr<fvwq_type_mod::fvwq_model_ctrl> model;          ///< parsed configuration
  std::unique_ptr<fvwq_type_mod::fvwq_material_ctrl> default_mat;  ///< the DEFAULT material block
  fv::farray<fvwq_type_mod::fvwq_material_ctrl> mat;              ///< numbered material blocks
  fvwq_type_mod::fvwq_wq_models_ctrl wq_model_ids;                ///< configured variant per slot

  void initialise(ravlenfv_wq_api::fvwq_ctrl_class*& handle) override { FVWQ_CTRL_INITIALISE_RAVLEN(&handle); }

  void check(std::string_view wqctrlfil, int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) {
      FVWQ_CTRL_CHECK_RAVLEN(this, wqctrlfil.data(), &errstat, m, wqctrlfil.size(), ml);
    });
  }

  void construct(std::string_view wqctrlfil, std::string_view runlabel, int32_t tform, double tzero,
                 std::span<const std::string> ptm_grp_names, int32_t& errstat, std::string& errmsg) override {
    // The group names travel as one block of equal-length fields.
    size_t len = 1;
    const std::string names = ravlenfv_wq_api::detail::name_block(ptm_grp_names, len);
    const int32_t n = static_cast<int32_t>(ptm_grp_names.size());
    detail::with_message(errmsg, [&](char* m, size_t ml) {
      FVWQ_CTRL_CONSTRUCT_RAVLEN(this, wqctrlfil.data(), runlabel.data(), &tform, &tzero, names.data(), &n, &errstat,
                                 m, wqctrlfil.size(), runlabel.size(), len, ml);
    });
  }

  void destruct(int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) { FVWQ_CTRL_DESTRUCT_RAVLEN(this, &errstat, m, ml); });
  }
};

/// The library's model object: the coupling record and whether the library's construct ran.
class fvwq_ravlen final : public ravlenfv_wq_api::fvwq_class {
 public:
  bool init = false;  ///< set by the library's construct, cleared by its destruct

  void construct(int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) { FVWQ_CONSTRUCT_RAVLEN(this, &errstat, m, ml); });
  }
  void destruct(int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) { FVWQ_DESTRUCT_RAVLEN(this, &errstat, m, ml); });
  }
  void initialise(int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) { FVWQ_INITIALISE_RAVLEN(this, &errstat, m, ml); });
  }
  void update(int32_t& errstat, std::string& errmsg) override {
    detail::with_message(errmsg, [&](char* m, size_t ml) { FVWQ_UPDATE_RAVLEN(this, &errstat, m, ml); });
  }
};

}  // namespace ravlenfv_wq

extern "C" {
/// The library's one control object.  The main program reaches it only through the handle that
/// FVWQ_CTRL_INITIALISE_RAVLEN sets.
RAVLENFV_WQ_API extern ravlenfv_wq::fvwq_ctrl_ravlen RWQ_CTRL;
}
