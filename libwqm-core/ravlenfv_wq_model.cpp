// The library's model operations but the step: construction (materials check, output names,
// hand-over of the coupling arrays to the column driver), initialise and destruct.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"
#include "libwqm-core/fvwq_entry.hpp"
#include "libwqm-core/fvwq_model.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq {

namespace {

using fvwq_type_mod::fvwq_sim_type;
using strings = fv::farray<std::string>;

// Output name: catalogue name, "_", unit label, in a 60-character entry.
std::string output_name(std::string_view name, std::string_view unit) {
  // The label follows the trimmed name, so a name "A" with a label "B" gives "A_B"; fit then
  // brings the text to the length of one name entry.
  return gen_string::fit(gen_string::trim_right(name) + "_" + gen_string::trim_right(unit),
                         ravlenfv_wq_api::var_name_len);
}

// Entries first..last of a name list of the coupling record from a class list, each logged
// with its prefix.  Entries the host did not size are left out.
void name_entries(strings& out, int32_t first, int32_t last, const strings& names, const strings& units,
                  std::string_view prefix) {
  for (int32_t i = first; i <= last; ++i) {
    // i is the row in the host's list and k the place in the class list, both counted from 1: with
    // first = 6, row 6 takes entry 1 and row 7 takes entry 2.
    const int32_t k = i - first + 1;
    // A class list shorter than the range ends the naming here, and the rows after it keep what
    // they held.
    if (k > names.size() || k > units.size()) break;
    // A row outside the host's list is not stored but is still logged below. The stored name keeps
    // its case, while the logged one is in upper case.
    if (i >= 1 && i <= out.size()) out(i) = output_name(names(k), units(k));
    write_msg("    " + std::string(prefix) + gen_string::upper_s(output_name(names(k), units(k))));
  }
}

int32_t count_positive(const std::vector<int32_t>& list) {
  // The callers pass lists of distinct ids, so this counts the distinct materials; material 0 and
  // the -1 filler do not count.
  return static_cast<int32_t>(std::count_if(list.begin(), list.end(), [](int32_t v) { return v > 0; }));
}

bool contains(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// "<heading> 1 2 3": the entries of the list from its first until its first entry not above 0
// that pass the test.
template <typename Test>
std::string id_line(std::string_view heading, const std::vector<int32_t>& list, Test&& keep) {
  std::string line(heading);
  for (int32_t id : list) {
    if (id <= 0) break;
    if (keep(id)) line += " " + gen_string::int2str_s(id);
  }
  return line;
}

}  // namespace

// Reduces both sides to lists of distinct ids, then logs repeats, ids the geometry lacks, or a
// match. It has no error status: a mismatch is only reported and the construction goes on. The
// count handed back is that of the geometry's ids above 0.
void fvwq_chk_materials(const fv::farray<int32_t, 2>& geomats, const fv::farray<int32_t>& wqmats,
                        int32_t& geo_unique_count) {
  const int64_t n = wqmats.allocated() ? wqmats.size() : 0;
  const int64_t m = geomats.allocated() ? geomats.extent(2) : 0;
  // One entry more than the source can fill keeps the list non-empty when there are no materials
  // and leaves at least one -1 at its end, which stops the walks over it.
  std::vector<int32_t> geo(static_cast<size_t>(m + 1), -1);
  std::vector<int32_t> ctl(static_cast<size_t>(n + 1), -1);

  // Each material slot refills the list from its start: with one slot per column (the usual
  // case) the list holds the geometry's distinct ids in order of first appearance.
  for (int64_t s = 1; geomats.allocated() && s <= geomats.extent(1) && m >= 1; ++s) {
    size_t pos = 0;
    // The first id needs no search, and the loop condition m >= 1 makes sure that it exists.
    geo[0] = geomats(s, 1);
    for (int64_t j = 2; j <= m; ++j) {
      const int32_t id = geomats(s, j);
      if (!contains(geo, id)) geo[++pos] = id;
    }
  }
  // For one slot with ids 3 3 0 5 the list is 3 0 5 -1 -1, and the count is 2.
  geo_unique_count = count_positive(geo);

  int32_t ctl_count = 0;
  // Repeats are counted here and not in distinct, so a difference between the two reveals them.
  // Control ids 3 5 3 0 give 3 here and 2 distinct, and the line of repeated numbers then names 3.
  for (int64_t j = 1; j <= n; ++j) ctl_count += wqmats(j) > 0;
  if (n >= 1) {
    size_t pos = 0;
    ctl[0] = wqmats(1);
    for (int64_t j = 2; j <= n; ++j)
      if (!contains(ctl, wqmats(j))) ctl[++pos] = wqmats(j);
  }
  const int32_t distinct = count_positive(ctl);
  auto not_in_geometry = [&](int32_t id) { return !contains(geo, id); };
  const std::string excess_heading = "      These excess water quality material number/s will be ignored:";

  if (distinct < ctl_count) {
    write_msg("    WARNING: there are multiple specifications of the same material in the water quality control "
              "file (this may be intentional)");
    write_msg(id_line("      These water quality material number/s are repeated:", ctl, [&](int32_t id) {
      int32_t times = 0;
      for (int64_t j = 1; j <= n; ++j) times += wqmats(j) == id;
      return times > 1;
    }));
  }
  if (distinct > geo_unique_count) {
    write_msg("    WARNING: the number of unique materials specified in the water quality control file (" +
              gen_string::int2str_s(distinct) + ") exceeds the number of unique materials in the model geometry (" +
              gen_string::int2str_s(geo_unique_count) + ")");
    write_msg(id_line(excess_heading, ctl, not_in_geometry));
  } else {
    // The control file may have no more ids than the geometry and still name a foreign one: 2 7
    // against 1 2 3 is two against three, yet 7 is reported. Ids that cover only part of the
    // geometry, such as 2 3 against 1 2 3, get no message from this branch.
    bool any = false;
    for (int32_t id : ctl) {
      if (id <= 0) break;
      any = any || not_in_geometry(id);
    }
    if (any) {
      write_msg("    WARNING: there are material/s specified in the water quality control file");
      write_msg("    that are not in the model geometry");
      write_msg(id_line(excess_heading, ctl, not_in_geometry));
    } else if (distinct == geo_unique_count) {
      write_msg("    The number and value of materials specified in the water control file");
      write_msg("    and model geometry match exactly");
    }
  }
  if (distinct == 0) {
    write_msg("    No materials with ids greater than 0 have been specified");
    write_msg("    in the water quality control file");
    write_msg("    Either user (material == 0, if specified) or ravlen wq defaults will be used globally");
  }
}

}  // namespace ravlenfv_wq

using namespace ravlenfv_wq;

extern "C" {

// Needs the control construction to have succeeded, since that sets isactivated, and the host to
// have allocated cc and diag. It checks materials, fills the output names in the row order the
// step relies on, then hands the record's arrays to the column driver and marks the record ready.
RAVLENFV_WQ_API void FVWQ_CONSTRUCT_RAVLEN(fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t& st, std::string& msg) {
    fvwq_ctrl_ravlen& ctrl = RWQ_CTRL;
    if (!ctrl.isactivated) {
      st = -19;
      msg = "ERROR: water quality control object not initialised";
      write_msg(msg);
      return;
    }
    if (!wq || !wq->cc.allocated() || !wq->diag.allocated()) {
      st = -20;
      msg = "ERROR: water quality variables not associated";
      write_msg(msg);
      return;
    }
    // From here on the log stays open for the rest of the run.
    open_log();
    for (std::string_view l : {std::string_view(" "), stars, std::string_view("WATER QUALITY MODEL INITIALISATION"),
                               stars, std::string_view(" ")}) {
      // The last argument keeps the banner off the screen; it goes to the log alone.
      write_msg(l, " ", true);
    }
    write_msg("Checking materials...");
    fvwq_chk_materials(wq->mat_id, ctrl.wq_mat_ids, ctrl.nmat_geo);
    write_msg("Finished checking materials");
    write_msg(" ");

    const fvwq_sim_type& s = ctrl.model_library.wq_simulation(ctrl.ravlen_wq_model_id);
    // The step tests the same units setting to decide whether to convert, so the labels chosen
    // here agree with the values it leaves in the arrays.
    const bool mass = gen_string::trim_right(ctrl.wq_units) == "MGL";
    const bool phyto = ctrl.ravlen_wq_model_id >= 2;
    write_msg("Computed variable output names:");
    const int32_t p = s.nwqpelvars;
    name_entries(wq->names, 1, p, s.wqpelvarnames, mass ? s.wqpelvarunitsmg : s.wqpelvarunitsmm, "WQ_");
    if (phyto) {
      name_entries(wq->names, p + 1, p + s.nwqphyvars, s.wqphyvarnames, mass ? s.wqphyvarunitsug : s.wqphyvarunitsmm,
                   "WQ_");
      write_msg(" ");
    }
    write_msg(" ");
    write_msg("Computed diagnostic variable output names:");
    // d is the last pelagic row, not a count of its own: it includes the b benthic rows. With b =
    // 4, d = 30, h = 20 and m = 24 the blocks are rows 1 to 4, 5 to 30, 31 to 50 and 51 to 74. The
    // step's conversions use the same layout, so a change here must be made there too.
    const int32_t b = s.nwqbenflxdiag, d = s.nwqpeldiag, h = s.nwqphydiag, m = s.nwqphysumdiag;
    name_entries(wq->diag_names, 1, b, s.wqbenflxdiagvarnames,
                 mass ? s.wqbenflxdiagvarunitsmg : s.wqbenflxdiagvarunitsmm, "WQ_DIAG_");
    name_entries(wq->diag_names, b + 1, d, s.wqpeldiagvarnames, mass ? s.wqpeldiagvarunitsmg : s.wqpeldiagvarunitsmm,
                 "WQ_DIAG_");
    if (phyto) {
      name_entries(wq->diag_names, d + 1, d + h, s.wqphydiagvarnames,
                   mass ? s.wqphydiagvarunitsug : s.wqphydiagvarunitsmm, "WQ_DIAG_");
      name_entries(wq->diag_names, d + h + 1, d + h + m, s.wqphysumdiagvarnames,
                   mass ? s.wqphysumdiagvarunitsug : s.wqphysumdiagvarunitsmm, "WQ_DIAG_");
      // The community mass-balance diagnostics past the twenty of the community list.
      for (int32_t i = d + h + fvwq_type_mod::n_phy_sum_diags + 1; i <= d + h + m; ++i) {
        // With d = 30, h = 20 and m = 24, these are rows 71 to 74, numbered 1 to 4 after the
        // twenty of the list.
        const std::string name = output_name(
            "PHYTO_COM_MASS_DIAG_" + gen_string::int2str_s(i - d - h - fvwq_type_mod::n_phy_sum_diags), "ND");
        if (i <= wq->diag_names.size()) wq->diag_names(i) = name;
        write_msg("    WQ_DIAG_" + gen_string::upper_s(name));
      }
    }
    write_msg(" ");

    if (fv_wq::built()) {
      fv_wq::fvwq_init_var_models(wq->nc3, wq->cc, wq->diag, wq->nwat, wq->nben, wq->surf_map, wq->benth_map, st,
                                  msg);
      // The links are addresses of the record's own members, matched to the fields by position
      // alone, so the order here must follow the declaration of env_links.
      const fv_wq::env_links env{&wq->temp,     &wq->sal,      &wq->density,   &wq->thick,    &wq->tss,
                                 &wq->par,      &wq->vvel,     &wq->hvel,      &wq->bioshade, &wq->area,
                                 &wq->i_0,      &wq->longwave, &wq->wind,      &wq->precip,   &wq->air_temp,
                                 &wq->humidity, &wq->ustar_bed, &wq->ustar_surf, &wq->wv_uorb, &wq->wv_t,
                                 &wq->depth,    &wq->bathy,    &wq->mat_id,    &wq->active,   &wq->biodrag,
                                 &wq->solarshade, &wq->rainloss};
      fv_wq::fvwq_set_env_models(wq->dt_update, env);
    } else {
      st = fv_wq::not_built_status;
      msg = fv_wq::not_built_message;
      write_msg(msg);
    }
    // The step ends the process when this flag is unset. It is also set when the models are not
    // built, so a step then returns that status instead.
    wq->init = true;
    for (std::string_view l : {stars, std::string_view("END OF WATER QUALITY MODEL INITIALISATION"), stars,
                               std::string_view(" ")}) {
      write_msg(l, " ", true);
    }
  });
}

// The construction has already done the setup, so the record is left untouched; the status still
// passes through entry_call as in the other entries.
RAVLENFV_WQ_API void FVWQ_INITIALISE_RAVLEN(fvwq_ravlen* /*wq*/, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [](int32_t&, std::string&) {});
}

RAVLENFV_WQ_API void FVWQ_DESTRUCT_RAVLEN(fvwq_ravlen* wq, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t&, std::string&) {
    // A null record, or one never constructed or already destructed, is left alone without an
    // error.
    if (!wq || !wq->init) return;
    screen_and_host_log("Cleaning up ravlen wq");
    if (fv_wq::built()) fv_wq::fvwq_clean_models();
    std::printf("Successful\n");
    std::fflush(stdout);
    host_log_line("Successful.");
    // Makes a second destruct do nothing, and a step after this one ends the process.
    wq->init = false;
  });
}

}  // extern "C"
