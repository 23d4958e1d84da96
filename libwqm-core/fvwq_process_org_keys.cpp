// Organic-matter block of the water-quality control file, with its two settling commands.
#include <array>
#include <cmath>

#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {
namespace {

using fvwq_cfg_util::conc_factor;

constexpr std::string_view org_label = "organics";

/// One command read by the real reader: its destination slots (in order of the values), the
/// lowest variant that accepts it, its factors and unit labels in both unit modes, and the pairs
/// that must be minimum below maximum afterwards.
struct org_command {
  const char* name;
  // Slot numbers are 1-based and belong to whichever record material selects, so BENTHIC's 7 and 8
  // are not the 7 and 8 of NITROGENMINMAX.
  std::vector<int> slots;
  int min_variant;
  // Used in mg/L mode; otherwise run_org_command puts a factor of 1 for each slot. This list and
  // both unit lists run parallel to slots and need its length.
  std::vector<float> factors_mgl;
  std::vector<std::string_view> units_mgl;
  std::vector<std::string_view> units_mm;
  // Pairs hold slot numbers, not positions in slots: {4, 5} for CARBONMINMAX means its third and
  // fourth values.
  std::vector<std::array<int, 2>> minmax_pairs;
  bool material = false;  ///< slots of the default material instead of the pelagic record
};

const std::vector<org_command>& org_commands() {
  // One mg/L equals one g/m3, so dividing by the molar mass and multiplying by 1000 gives mmol/m3;
  // cn, cp and co follow the same rule.
  const float cc = 1000.0f / fvwq_cfg_util::m_carbon;
  const float cn = 1000.0f / fvwq_cfg_util::m_nitrogen;
  const float cp = 1000.0f / fvwq_cfg_util::m_phosphorus;
  const float co = 1000.0f / fvwq_cfg_util::m_oxygen;
  const float ke = fvwq_cfg_util::m_carbon / 1000.0f;  // extinction per mg/L of carbon to per mmol/m3
  // Built on the first call and then reused. That works because a row carries the data of both
  // unit modes, and the choice between them is left to run_org_command.
  static const std::vector<org_command> table = {
      {"CARBONMINMAX",
       {1, 2, 4, 5},
       0,
       {cc, cc, cc, cc},
       {"mg/L", "mg/L", "mg/L", "mg/L"},
       {"mmol/m3", "mmol/m3", "mmol/m3", "mmol/m3"},
       {{1, 2}, {4, 5}}},
      {"NITROGENMINMAX",
       {7, 8, 10, 11},
       0,
       {cn, cn, cn, cn},
       {"mg/L", "mg/L", "mg/L", "mg/L"},
       {"mmol/m3", "mmol/m3", "mmol/m3", "mmol/m3"},
       {{7, 8}, {10, 11}}},
      {"PHOSPHORUSMINMAX",
       {13, 14, 16, 17},
       0,
       {cp, cp, cp, cp},
       {"mg/L", "mg/L", "mg/L", "mg/L"},
       {"mmol/m3", "mmol/m3", "mmol/m3", "mmol/m3"},
       {{13, 14}, {16, 17}}},
      {"HYDROLYSIS",
       {19, 20, 21, 23, 24},
       0,
       {1.0f, 1.0f, 1.0f, co, 1.0f},
       {"/d", "/d", "/d", "mg/L", "[-]"},
       {"/d", "/d", "/d", "mmol/m3", "[-]"},
       {}},
      {"MINERALISATION",
       {28, 29, 30, 31, 32},
       0,
       {1.0f, co, 1.0f, 1.0f, cn},
       {"/d", "mg/L", "[-]", "[-]", "mg/L"},
       {"/d", "mmol/m3", "[-]", "[-]", "mmol/m3"},
       {}},
      {"SELFSHADING",
       {36, 37},
       0,
       {ke, ke},
       {"/(mg/L)/m", "/(mg/L)/m"},
       {"/(mmol/m3)/m", "/(mmol/m3)/m"},
       {}},
      {"REFCARBONMINMAX",
       {48, 49, 57, 58},
       1,
       {cc, cc, cc, cc},
       {"mg/L", "mg/L", "mg/L", "mg/L"},
       {"mmol/m3", "mmol/m3", "mmol/m3", "mmol/m3"},
       {{48, 49}, {57, 58}}},
      {"REFNITROGENMINMAX", {51, 52}, 1, {cn, cn}, {"mg/L", "mg/L"}, {"mmol/m3", "mmol/m3"}, {{51, 52}}},
      {"REFPHOSPHORUSMINMAX", {54, 55}, 1, {cp, cp}, {"mg/L", "mg/L"}, {"mmol/m3", "mmol/m3"}, {{54, 55}}},
      {"REFBREAKDOWN", {60, 61, 62}, 1, {1.0f, 1.0f, 1.0f}, {"/d", "[-]", "[-]"}, {"/d", "[-]", "[-]"}, {}},
      {"REFACTIVATION", {63}, 1, {1.0f}, {"/d"}, {"/d"}, {}},
      {"REFPHOTOLYSIS", {64}, 1, {1.0f}, {"[-]"}, {"[-]"}, {}},
      {"REFSELFSHADING", {66, 67}, 1, {ke, 1.0f}, {"/(mg/L)/m", "[-]"}, {"/(mmol/m3)/m", "[-]"}, {}},
      {"BENTHIC", {7, 8}, 0, {co, 1.0f}, {"mg/L", "[-]"}, {"mmol/m3", "[-]"}, {}, true},
      {"ORGANICSBENTHIC", {7, 8}, 0, {co, 1.0f}, {"mg/L", "[-]"}, {"mmol/m3", "[-]"}, {}, true},
  };
  return table;
}

/// Read one command of the table; false when the variant does not accept it.
bool run_org_command(parse_context& pc, const org_command& oc) {
  auto& ctrl = pc.ctrl;
  auto& org = ctrl.model->organics;
  auto& params = oc.material ? ctrl.default_mat->organics.realparams : org.pelagic_realparams;
  const int32_t v = ctrl.wq_model_ids.pelagic(6);
  int last = 0;
  for (int s : oc.slots) last = std::max(last, s);
  // The highest slot is tested against the record's size before anything is read: HYDROLYSIS needs
  // 24 slots and variant 0 or above. A negative variant fails even the rows with min_variant 0.
  if (v < oc.min_variant || last > params.size()) {
    warn_ignored(pc);
    return false;
  }
  const bool mgl = fvwq_cfg_util::mgl_mode(ctrl.wq_units);
  std::vector<float> factors = mgl ? oc.factors_mgl : std::vector<float>(oc.slots.size(), 1.0f);
  const auto& lib = ctrl.model_library;
  auto read_with = [&](const auto& variant) {
    const bound_args b(variant, oc.slots, factors, mgl ? oc.units_mgl : oc.units_mm, org_label);
    const bound_check check = b.view();
    // Slots 28 to 32 of MINERALISATION form one run and can be filled in place; HYDROLYSIS jumps
    // from 21 to 23, so it cannot.
    bool consecutive = true;
    for (size_t i = 1; i < oc.slots.size(); ++i)
      consecutive = consecutive && oc.slots[i] == oc.slots[i - 1] + 1;
    if (consecutive) {
      triage_token_pelagic_r(pc, 6, oc.min_variant,
                             std::span<float>(params.ptr(oc.slots[0]), oc.slots.size()), &check);
      return;
    }
    // Values for slots that are not consecutive go through a working list; entries the read did
    // not reach carry "not given" into their slots.
    std::array<float, 10> work;
    // The ten places cover the longest row, which has five slots; a row with gaps and more than
    // ten slots would overrun the array.
    work.fill(fvwq_cfg_util::not_given());
    triage_token_pelagic_r(pc, 6, oc.min_variant, std::span<float>(work.data(), oc.slots.size()), &check);
    // For HYDROLYSIS the fourth value, work[3], lands in slot 23, and slot 22 stays untouched.
    for (size_t i = 0; i < oc.slots.size(); ++i) params(oc.slots[i]) = work[i];
  };
  if (oc.material)
    read_with(lib.benthic_organics_flux_model(org.benthic_ben_flx_model_id));
  else
    read_with(lib.pelagic_organics_model(org.pelagic_model_id));
  // Every pair is checked, so that a command with two wrong pairs reports both.
  for (const auto& pair : oc.minmax_pairs)
    check_minmax(pc, params(pair[0]), params(pair[1]), org_label, static_cast<int32_t>(org_label.size()));
  // True says that the variant took the command, not that the values were read without error.
  return true;
}

/// SETTLING (labile pools) and REFSETTLING (refractory pools): a model name with none, one or
/// two numbers; both share one settling model code, which the two must agree on.
void process_settling(parse_context& pc, bool refractory) {
  auto& ctrl = pc.ctrl;
  auto& org = ctrl.model->organics;
  auto& p = org.pelagic_realparams;
  const std::string c = cmd(pc);
  const int32_t v = ctrl.wq_model_ids.pelagic(6);
  // Each command has three slots: 38 to 40 for SETTLING, 68 to 70 for REFSETTLING. The first holds
  // the single number in m/d, the next two the pair in m and kg/m3.
  const int first = refractory ? 68 : 38;
  if (v < (refractory ? 2 : 0) || first + 2 > p.size() || org.pelagic_intflags.size() < 6) {
    warn_ignored(pc);
    return;
  }
  const std::string s = gen_string::trim_right(pc.value);
  const int commas = count_commas(s);
  if (commas > 2) return;

  std::string name;
  fortran_io::read_result r;
  if (commas == 0) {
    r = fortran_io::read_list_finite(s, {fortran_io::target(name)});
  } else if (commas == 1) {
    r = fortran_io::read_list_finite(s, {fortran_io::target(name), fortran_io::target(p(first))});
  } else {
    // The pair starts from the stored values and is copied back only after a good read, so a
    // failure part way leaves both slots as they were.
    float q[2] = {p(first + 1), p(first + 2)};
    r = fortran_io::read_list_finite(s, {fortran_io::target(name), fortran_io::target(std::span<float>(q))});
    if (r.ok()) {
      p(first + 1) = q[0];
      p(first + 2) = q[1];
    }
  }
  pc.read_status = r.iostat;
  if (!r.ok() || r.nread < 1) {
    static const char* const what[] = {"one name", "one name and one numeric value",
                                       "one name and two numeric values"};
    report_read_error(pc, r.iostat, std::string("ERROR: reading ") + what[commas] + " specified for " + c);
    return;
  }

  // Name and number count must both fit: STOKES with one number stays at -1 and is refused. The
  // word for no settling is NONE for the labile pools and OFF for the refractory ones.
  int32_t code = -1;
  if (commas == 0 && name == (refractory ? "OFF" : "NONE")) code = 0;
  if (commas == 1 && name == "CONSTANT") code = 1;
  if (commas == 1 && name == "THERMAL") code = 2;
  if (commas == 2 && name == "STOKES") code = 3;
  if (code < 0) {
    if (!refractory)
      report_error(pc, -3, "ERROR: incorrect labile particulate organic settling model name specified " + c);
    else if (commas < 2)
      report_error(pc, -3,
                   "ERROR: incorrect refractory particulate organic settling model name specified " + c);
    else
      report_error(pc, -3,
                   "ERROR: incorrect particulate refractory organic settling model name specified " + c);
    return;
  }
  const int32_t current = org.pelagic_intflags(6);
  // A negative code means that neither command has set a model yet. After SETTLING has stored 1,
  // REFSETTLING is accepted with CONSTANT but refused with THERMAL (2) or OFF (0); after a stored
  // 0, only another 0 passes.
  const bool consistent = code == 0 ? current <= 0 : (current < 0 || current == code);
  if (!consistent) {
    report_error(
        pc, -3,
        "ERROR: inconsistent labile and refractory particulate organic settling models specified " + c);
    return;
  }
  org.pelagic_intflags(6) = code;

  const auto& variant = ctrl.model_library.pelagic_organics_model(org.pelagic_model_id);
  if (code == 1 || code == 2) {
    const bound_args b(variant, {first}, {1.0f}, {"m/d"}, org_label);
    run_bound_check(pc, std::span<const float>(p.ptr(first), 1), b.view());
  } else if (code == 3) {
    const bound_args b(variant, {first + 1, first + 2}, {1.0f, 1.0f}, {"m", "kg/m3"}, org_label);
    run_bound_check(pc, std::span<const float>(p.ptr(first + 1), 2), b.view());
  }
}

}  // namespace

// Handles one line of the block. prepare_value runs before the command is looked at, then the name
// is matched against the table or the three commands that need their own handling; a name found
// nowhere goes to end_or_unknown, which also receives the block flag.
void process_org_specs(parse_context& pc) {
  auto& ctrl = pc.ctrl;
  auto& org = ctrl.model->organics;
  prepare_value(pc);
  const std::string c = cmd(pc);
  // Below model id 3 the block is passed over without messages; the end command still has to clear
  // org_flag so that the block closes.
  if (ctrl.ravlen_wq_model_id < 3) {
    if (c == "ENDORGANICMATTERMODEL") pc.org_flag = false;
    return;
  }

  // Commands in the order they are compared.
  auto run_named = [&](std::string_view name) -> bool {
    // True means the name is in the table, even if the variant refused the command. Otherwise a
    // refused command would go on to end_or_unknown after its warning.
    for (const auto& oc : org_commands()) {
      if (name != oc.name) continue;
      const bool accepted = run_org_command(pc, oc);
      // Acceptance has shown that the record reaches slot 32, so only the flag array needs its own
      // size test.
      if (accepted && name == "MINERALISATION" && org.pelagic_intflags.size() >= 1) {
        // The fifth value is the nitrate half-saturation of denitrification; zero switches
        // denitrification off.
        org.pelagic_intflags(1) = org.pelagic_realparams(32) == 0.0f ? 0 : 1;
      }
      // The switch to model 2 comes after the read, so this command is checked against the ranges
      // of the model held before, and later pelagic commands against those of model 2.
      if (accepted && name == "REFPHOTOLYSIS") {
        org.pelagic_model_id = 2;
        if (org.pelagic_boolflags.size() >= 3) org.pelagic_boolflags(3) = fv::ftrue;
      }
      return true;
    }
    return false;
  };

  if (c == "CARBONMINMAX" || c == "NITROGENMINMAX" || c == "PHOSPHORUSMINMAX" || c == "HYDROLYSIS" ||
      c == "MINERALISATION" || c == "SELFSHADING") {
    run_named(c);
  } else if (c == "OXYGEN") {
    if (ctrl.wq_model_ids.pelagic(6) < 0 || org.pelagic_boolflags.size() < 4) {
      warn_ignored(pc);
      return;
    }
    const std::string v = gen_string::trim_right(pc.value);
    if (v == "OFF" || v == "ON")
      org.pelagic_boolflags(4) = fv::to_flogical(v == "ON");
    else
      report_error(pc, -4, "ERROR: invalid organics oxygen flag specified: " + v);
  } else if (c == "SETTLING") {
    process_settling(pc, false);
  } else if (c == "REFSETTLING") {
    process_settling(pc, true);
  } else if (!run_named(c)) {
    end_or_unknown(pc, "ENDORGANICMATTERMODEL", pc.org_flag,
                   "organics model block of WQ Module control file");
  }
}

}  // namespace ravlenfv_wq::fvwq_process_control_file
