// Model list and dispatchers.
#include "libbgm-water/bgm_common.hpp"

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_factories.hpp"

namespace bgm_common {

using namespace bgm_core;

namespace {

// Creates models by name, keeps them in one linked list and forwards each simulation step to them.
// bgm_define_model parses the definition, obtains the object, lets it register its variables and
// then appends it at the tail, so the dispatchers call models in the order they were defined. The
// list head, tail and model count are shared state that reset_for_tests clears.
template <typename F>
void each_model(F&& f) {
  for (bgm_model_data_t* m = model_list; m; m = m->next) f(*m);
}

}  // namespace

// Splits a definition into a name and options: "carbon:za" returns "carbon" with flags 2. Without
// a colon flags stays 0.
std::string scan_name(std::string_view modeldef, int32_t& flags) {
  flags = 0;
  const std::string def = gen_string::trim_right(modeldef);
  const size_t colon = def.find(':');
  if (colon == std::string::npos) return gen_string::fit(def, 64);
  const std::string name = gen_string::fit(def.substr(0, colon), 64);
  size_t p = colon;
  while (p != std::string::npos && p + 1 < def.size()) {
    // Only the two characters after a colon are compared, and unknown options are ignored. The
    // loop condition stops at a trailing colon.
    const std::string_view opt = std::string_view(def).substr(p + 1, 2);
    if (opt == "nz") flags |= 1;
    if (opt == "za") flags |= 2;
    p = def.find(':', p + 1);
  }
  return gen_string::trim_right(name);
}

// The families are asked in turn and the first that accepts the name wins. Null means that none
// did.
bgm_model_data_t* bgm_new_model(std::string_view modelname) {
  bgm_model_data_t* m = nullptr;
  if (bgm_water::bgm_new_wat_model(m, modelname)) return m;
  // The benthic functions may have no address, as with weak symbols that were not linked in, so
  // the address is tested before the call.
  if (&bgm_benthic::bgm_new_ben_model != nullptr && bgm_benthic::bgm_new_ben_model(m, modelname)) return m;
  if (bgm_riparian::bgm_new_rip_model(m, modelname)) return m;
  if (bgm_demo::bgm_new_dmo_model(m, modelname)) return m;
  if (bgm_dev::bgm_new_dev_model(m, modelname)) return m;
  return nullptr;
}

void bgm_define_model(std::string_view modeldef, int32_t namlst) {
  int32_t flags = 0;
  const std::string name = scan_name(modeldef, flags);
  bgm_model_data_t* m = bgm_new_model(name);
  // An unknown name is skipped silently and uses up no model id.
  if (!m) return;
  m->bgm_model_id = ++n_bgm_models;
  // With neither option the model keeps its own setting; with both, nz wins because it is applied
  // last.
  if (flags & 2) m->bgm_model_zone_avg = true;
  if (flags & 1) m->bgm_model_zone_avg = false;
  // define runs before the model joins the list, so dispatchers cannot reach a half-built model.
  bgm_build_model(*m, namlst, true);
  if (!model_list) model_list = m;
  if (last_model) last_model->next = m;
  last_model = m;
}

// The current model and prefix are set only around define and cleared afterwards, so later
// registrations are not credited to this model.
void bgm_build_model(bgm_model_data_t& model, int32_t namlst, bool do_prefix) {
  bgm_set_current_model(&model);
  if (do_prefix) bgm_set_prefix(&model.bgm_model_prefix);
  model.define(namlst);
  if (do_prefix) bgm_set_prefix(nullptr);
  bgm_set_current_model(nullptr);
}

void bgm_print_version() {
  bgm_water::bgm_print_wat_version();
  if (&bgm_benthic::bgm_print_ben_version != nullptr) bgm_benthic::bgm_print_ben_version();
  bgm_riparian::bgm_print_rip_version();
  bgm_demo::bgm_print_dmo_version();
  bgm_dev::bgm_print_dev_version();
}

bool bgm_requested_zones(int32_t nvars) {
  // Being static, the answer stays true for later calls once a zone-averaged model was found.
  static bool any = false;
  each_model([&](bgm_model_data_t& m) {
    if (!m.bgm_model_zone_avg) return;
    any = true;
    for (int32_t i = 1; i <= nvars; ++i) {
      bgm_variable_t* v = nullptr;
      if (!bgm_get_var(i, v) || v->extern_) continue;
      // Only sheet variables can become zone averaged. The request is cleared right after, so the
      // first averaging model settles it.
      if (v->model == &m || v->zavg_req) v->zavg = v->sheet;
      v->zavg_req = false;
    }
  });
  return any;
}

void bgm_initialize(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.initialize(c, k); });
}
void bgm_initialize_benthic(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.initialize_benthic(c, k); });
}
void bgm_calculate_surface(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.calculate_surface(c, k); });
}
void bgm_calculate(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.calculate(c, k); });
}
void bgm_calculate_benthic(column_list& c, int32_t k, const bool* do_zones) {
  each_model([&](bgm_model_data_t& m) {
    // A null do_zones runs every model. Otherwise only models whose averaging flag matches run, so
    // one call with true and one with false cover each model once.
    if (!do_zones || m.bgm_model_zone_avg == *do_zones) m.calculate_benthic(c, k);
  });
}
void bgm_calculate_riparian(column_list& c, int32_t k, double pc_wet) {
  each_model([&](bgm_model_data_t& m) { m.calculate_riparian(c, k, pc_wet); });
}
void bgm_calculate_dry(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.calculate_dry(c, k); });
}
void bgm_equilibrate(column_list& c, int32_t k) {
  each_model([&](bgm_model_data_t& m) { m.equilibrate(c, k); });
}
bool bgm_validate(column_list& c, int32_t k) {
  bool ok = true;
  // validate stands before && ok so that every model is checked even after one has failed.
  each_model([&](bgm_model_data_t& m) { ok = m.validate(c, k) && ok; });
  return ok;
}
void bgm_light_extinction(column_list& c, int32_t k, double& extinction) {
  // Reset here, so nothing carries over from the previous layer or call.
  extinction = 0.0;
  each_model([&](bgm_model_data_t& m) { m.light_extinction(c, k, extinction); });
}
void bgm_mobility(column_list& c, int32_t k, col_view mobility) {
  each_model([&](bgm_model_data_t& m) { m.mobility(c, k, mobility); });
}
void bgm_rain_loss(column_list& c, int32_t k, double& infil) {
  infil = 0.0;
  each_model([&](bgm_model_data_t& m) { m.rain_loss(c, k, infil); });
}
void bgm_light_shading(column_list& c, int32_t k, double& shade_frac) {
  // Starts at 1, unlike the other totals, and stays there when no model changes it.
  shade_frac = 1.0;
  each_model([&](bgm_model_data_t& m) { m.light_shading(c, k, shade_frac); });
}
void bgm_bio_drag(column_list& c, int32_t k, double& drag) {
  drag = 0.0;
  each_model([&](bgm_model_data_t& m) { m.bio_drag(c, k, drag); });
}
void bgm_particle_bgc(column_list& c, int32_t k, int32_t& ppid, col_view partcl) {
  each_model([&](bgm_model_data_t& m) { m.particle_bgc(c, k, ppid, partcl); });
}
void reset_for_tests() {
  for (bgm_model_data_t* m = model_list; m;) {
    // The successor is read before the delete, since the node is gone afterwards.
    bgm_model_data_t* next = m->next;
    delete m;
    m = next;
  }
  model_list = last_model = nullptr;
  n_bgm_models = 0;
}

void bgm_delete() {
  // Calls each model's own cleanup; the list is neither freed nor emptied here.
  each_model([&](bgm_model_data_t& m) { m.del(); });
}

}  // namespace bgm_common
