// The block readers of the particle control file: GROUP/FRAC with MOTILITY sub-blocks, MATERIAL
// with its group and LAYER sub-blocks, SEED PARTICLES and OUTPUT.
#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "particles/fvptm_detail.hpp"
#include "particles/fvptm_read_detail.hpp"

namespace fvptm_mod {

namespace {

using detail::num;
using gen_string::adjustl;
using gen_string::trim_right;
using gen_string::upper_s;

// Group blocks --------------------------------------------------------------------------------

struct group_key {
  // Compared exactly with the line's key in process_group_specs, so an entry has to be spelled in
  // capitals without blanks.
  const char* key;
  // Indexes g.model_id and g.pars alike and, through group_category_key, names the category for
  // the model check. The MODEL and PARAMETERS rows of one process must therefore carry the same
  // value.
  int32_t cat;
  bool model;  // a MODEL line (else a PARAMETERS line)
  const char* label;
  // The start of the message only: it ends in "on line" because error_on_line is handed the text
  // in that form throughout these readers.
  const char* err;
};

// One row per accepted key, searched from the top by process_group_specs. A new process needs two
// rows here, one with model true and one with model false, and no further branch in the reader.
const group_key group_keys[] = {
    {"SETTLINGMODEL", SETTLING, true, "  SETTLING MODEL", "Unexpected group settling model on line"},
    {"SETTLINGPARAMETERS", SETTLING, false, "  SETTLING PARAMETERS", "Error reading settling parameters on line"},
    {"EROSIONMODEL", EROSION, true, "  EROSION MODEL", "Unexpected group erosion model on line"},
    {"EROSIONPARAMETERS", EROSION, false, "  EROSION PARAMETERS", "Error reading erosion parameters on line"},
    {"DEPOSITIONMODEL", DEPOSITION, true, "  DEPOSITION MODEL", "Unexpected group deposition model on line"},
    {"DEPOSITIONPARAMETERS", DEPOSITION, false, "  DEPOSITION PARAMETERS",
     "Error reading deposition parameters on line"},
    {"BEDLOADMODEL", BEDLOAD, true, "  BEDLOAD MODEL", "Unexpected group bedload model on line"},
    {"BEDLOADPARAMETERS", BEDLOAD, false, "  BEDLOAD PARAMETERS", "Error reading bedload parameters on line"},
    {"CONSOLIDATIONMODEL", CONSOLIDATION, true, "  CONSOLIDATION MODEL", "Unexpected group consolidation model on line"},
    {"CONSOLIDATIONPARAMETERS", CONSOLIDATION, false, "  CONSOLIDATION PARAMETERS",
     "Error reading consolidation parameters on line"},
    {"CRITICALSTRESSMODEL", CRITICALSTRESS, true, "  CRITICAL STRESS MODEL",
     "Unexpected group critical stress model on line"},
    {"CRITICALSTRESSPARAMETERS", CRITICALSTRESS, false, "  CRITICAL STRESS PARAMETERS",
     "Error reading critical stress parameters on line"},
    {"VELOCITYPROFILEMODEL", VELPROFILE, true, "  VELOCITY PROFILE MODEL",
     "Unexpected group velocity profile model on line"},
    {"VELOCITYPROFILEPARAMETERS", VELPROFILE, false, "  VELOCITY PROFILE PARAMETERS",
     "Error reading velocity profile parameters on line"},
    {"HORIZONTALDISPERSIONMODEL", HDISP, true, "  HORIZONTAL DISPERSION MODEL",
     "Unexpected group horizontal dispersion model on line"},
    {"HORIZONTALDISPERSIONPARAMETERS", HDISP, false, "  HORIZONTAL DISPERSION PARAMETERS",
     "Error reading horizontal dispersion parameters on line"},
    {"VERTICALDISPERSIONMODEL", VDISP, true, "  VERTICAL DISPERSION MODEL",
     "Unexpected group vertical dispersion model on line"},
    {"VERTICALDISPERSIONPARAMETERS", VDISP, false, "  VERTICAL DISPERSION PARAMETERS",
     "Error reading vertical dispersion parameters on line"},
    {"WINDDRIFTMODEL", WINDDRIFT, true, "  WIND DRIFT MODEL", "Unexpected group wind drift model on line"},
    {"WINDDRIFTPARAMETERS", WINDDRIFT, false, "  WIND DRIFT PARAMETERS", "Error reading wind drift parameters on line"},
    {"WAVEDRIFTMODEL", WAVEDRIFT, true, "  WAVE DRIFT MODEL", "Unexpected group wave drift model on line"},
    {"WAVEDRIFTPARAMETERS", WAVEDRIFT, false, "  WAVE DRIFT PARAMETERS", "Error reading wave drift parameters on line"},
    {"DECAYMODEL", DECAY, true, "  DECAY MODEL", "Unexpected group decay model on line"},
    {"DECAYPARAMETERS", DECAY, false, "  DECAY PARAMETERS", "Error reading decay parameters on line"},
};

}  // namespace

// Handles one KEY == VALUE line inside a group block. The special keys are tried first, then the
// group_keys table, then the motility, mass and closing keys; what matches none of them is
// reported. Each branch returns at once, so a line has one effect, and values are mostly read into
// locals so that a bad line leaves the group as it was.
void process_group_specs(reader& r, fvptm_group_ctrl& g, const std::string& key, const std::string& value) {
  const std::string name = no_blanks_upper(value);
  if (key == "D50" || key == "PARTICLEDENSITY") {
    const bool d50 = key == "D50";
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) {
      return r.error_on_line(d50 ? "Error reading group d50 on line" : "Error reading group particle density on line");
    }
    (d50 ? g.d50 : g.rhos) = x;
    return r.echo(d50 ? "  D50" : "  PARTICLE DENSITY", num(x));
  }
  if (key == "WINDDRIFTDEPTHLIMITS") {
    // The read starts from the present limits and works on a copy, so g.wdlim changes only after
    // both the read and the ordering below have succeeded.
    std::array<float, 2> v = g.wdlim;
    if (!read_list(value, {std::span<float>(v)}).ok()) {
      return r.error_on_line("Error reading wind drift depth limits on line");
    }
    // The upper limit is raised after the lower one is settled, because it depends on it. Limits
    // of -1 and 0 become 0 and 0.01, and 2 and 1 become 2 and 2.01, so the range never has zero or
    // negative depth for ordinary numbers.
    v[0] = std::max(v[0], 0.0f);
    v[1] = std::max(v[1], v[0] + 0.01f);
    g.wdlim = v;
    return r.echo("  WIND DRIFT DEPTH LIMITS", list_text(v));
  }
  // A linear search is enough for a control file. The first equal key decides, and both kinds of
  // row return from inside the loop, so reaching its end means that the key is not a model or
  // parameter key of the table.
  for (const auto& k : group_keys) {
    if (key != k.key) continue;
    if (k.model) {
      int32_t status = 0, id = 0;
      std::string msg;
      // The check turns the blank-free capital name into a numeric id. The id is stored only when
      // status is 0, so an unknown name leaves the group's earlier model in place.
      fvptm_check_model(group_category_key(k.cat), name, status, msg, r.igrp, {}, nullptr, &id);
      if (status != 0) return r.error_on_line(k.err);
      g.model_id[k.cat] = id;
      return r.echo(k.label, upper_s(value));
    }
    // The numbers go straight into the category's own list, not through a copy as for the scalar
    // keys above, so this branch does not promise that the old parameters survive a failed read.
    if (!read_reals(value, g.pars[k.cat])) return r.error_on_line(k.err);
    return r.echo(k.label, list_text(g.pars[k.cat]));
  }
  if (key == "MOTILITYMODEL") {
    // Each MOTILITY MODEL line opens a new sub-block, counted from 1 for this group. The count and
    // the flag are set before the name is checked, since process_group_motility takes the current
    // sub-block from this count. The second such line gives m = 2 and fills mot_ids[1].
    const int32_t m = ++r.nmot[r.igrp];
    r.in_mot = true;
    int32_t status = 0, id = 0;
    std::string msg;
    fvptm_check_model("MOTILITYMODEL", name, status, msg, r.igrp, m, nullptr, &id);
    if (status != 0) return r.error_on_line("Unexpected group motility model on line");
    // A sub-block beyond the slots of mot_ids is counted and echoed but its id is not stored;
    // without the test the write would run past the end of the list.
    if (m <= static_cast<int32_t>(g.mot_ids.size())) g.mot_ids[m - 1] = id;
    return r.echo("  MOTILITY MODEL", upper_s(value));
  }
  if (key == "INITIALSCALARMASS") {
    std::string rest = value, text;
    // Masses are taken one by one, cutting the text after each comma, so fewer values than nmass
    // are allowed. With nmass = 3, "5,2" sets the first two masses and leaves the third as it was.
    // Values after the nmass-th, or after the hundredth, are not looked at.
    for (int32_t i = 1; i <= std::min(g.nmass, 100); ++i) {
      float x = 0.0f;
      if (!read_list(rest, {x}).ok()) {
        // Only an unreadable first value is an error. A later one ends the list quietly, and the
        // masses stored before it stay.
        if (i == 1) return r.error_on_line("Error reading initial tracer concentration on line");
        break;
      }
      g.mass0[i - 1] = x;
      text += (text.empty() ? "" : ",") + num(x);
      const size_t c = rest.find(',');
      if (c == std::string::npos) break;
      rest = rest.substr(c + 1);
    }
    return r.echo("  INITIAL SCALAR MASS", text);
  }
  if (key == "ENDGROUP" || key == "ENDFRAC") return close_block(r, r.in_group, "END GROUP");
  if (key == "GROUP") {
    // A new GROUP inside an open one means that its END GROUP is missing. The flag is cleared
    // before the error is reported, so the reader no longer counts the old block as open.
    r.in_group = false;
    return r.error_on_line("Expecting End Group flag on line");
  }
  r.error_on_line("Unrecognised group flag encountered on line");
}

// Handles the lines between MOTILITY MODEL and END MOTILITY. They belong to the sub-block that
// process_group_specs counted last for this group, so that line has to come first: m is 1-based,
// and the lists are addressed with m - 1.
void process_group_motility(reader& r, fvptm_group_ctrl& g, const std::string& key, const std::string& value) {
  const int32_t m = r.nmot[r.igrp];
  if (key == "MOTILITYSTARTTIME") {
    double x = 0.0;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading motility start time on line");
    if (m >= 1 && m <= static_cast<int32_t>(g.mot_tstart.size())) g.mot_tstart[m - 1] = x;
    return r.echo("    MOTILITY START TIME", num(x));
  }
  if (key == "MOTILITYPARAMETERS") {
    // The number of parameters to read is looked up per group and sub-block in ctrl.exp_npars and
    // then held between 0 and max_motility, so a count outside that range cannot size the list
    // below or run past the parameter rows.
    const int32_t n = std::clamp(ctrl.exp_npars[1185 + max_motility * r.igrp + m], 0, max_motility);
    std::vector<float> v(static_cast<size_t>(n));
    if (!read_reals(value, v)) return r.error_on_line("Error reading motility parameters on line");
    // The staged model's fourth parameter, truncated, picks its development rate law; any other
    // value would only be found at the first particle step.
    const bool staged = m >= 1 && m <= static_cast<int32_t>(g.mot_ids.size()) &&
                        motility_model(g.mot_ids[m - 1]).name == "SPEED,STAGED";
    // The test is written as a negated range so that NaN fails it too. Since the value is
    // truncated, 3.9 passes as law 3, while 0.9 and 4.0 are refused. With fewer than four expected
    // parameters there is nothing to test.
    if (staged && n >= 4 && !(v[3] >= 1.0f && v[3] < 4.0f)) {
      return r.error_on_line("SPEED,STAGED rate law (motility parameter 4) must be 1, 2 or 3, not " + num(v[3]) +
                             ", in " + r.file + " on line");
    }
    // Stored only after the whole list has been read and checked. The table is 1-based in both
    // parameter and sub-block, the vector 0-based.
    for (int32_t i = 1; i <= n; ++i) g.mot_pars(i, m) = v[i - 1];
    return r.echo("    MOTILITY PARAMETERS", list_text(v));
  }
  if (key == "ENDMOTILITY") return close_block(r, r.in_mot, "  END MOTILITY");
  if (key == "MOTILITYMODEL") {
    // As with a GROUP inside a group, the open sub-block is dropped before the missing END
    // MOTILITY is reported.
    r.in_mot = false;
    return r.error_on_line("Expecting End Motility flag on line");
  }
  r.error_on_line("Unrecognised group motility flag encountered on line");
}

// Material blocks ----------------------------------------------------------------------------

namespace {

// The group line rule: names to the shared group list; false after the fatal name error.
bool group_line(reader& r, const std::string& value) {
  // Room for 100 names, the same limit that is passed to read_names. The resolved group numbers go
  // to r.grplist, which group_pars walks for each parameter line until the closing line empties
  // it, so one block can set several groups at once.
  std::vector<std::string> names(100);
  const std::string echo = read_names(value, names, 100, true);
  r.grplist = process_group_namelist(names, "fvsed_process_group_namelist",
                                     " on line " + gen_string::int2str_s(r.line) + " of file " + r.file);
  // The name lookup reports through the global error state, not through its return value. On false
  // the callers leave their group flag unset, so the block is not entered with an unusable list.
  if (fverror_mod::errstat.load()) return false;
  r.echo("    GROUP", echo);
  return true;
}

// The same numbers into one parameter list of each listed group.
void group_pars(reader& r, const std::string& value, const std::function<std::vector<float>&(int32_t)>& list,
                std::string_view label, std::string_view err) {
  // Holds the last list that was read successfully, for one echo after the loop. The same text is
  // read again for each group, since the lists of different groups may differ in length; a failure
  // is reported with its group number and the remaining groups are still tried.
  std::vector<float> last;
  for (int32_t g : r.grplist) {
    std::vector<float>& v = list(g);
    if (!read_reals(value, v)) {
      r.error_on_line(std::string(err) + gen_string::int2str_s(g) + " on line");
      continue;
    }
    last = v;
  }
  r.echo(label, list_text(last));
}

// Reads one number through a local, so the field keeps its old value, possibly the NaN that marks
// it as unset for fvptm_check_material_parameters, when the text cannot be read.
void one_real(reader& r, const std::string& value, float& field, std::string_view label, std::string_view err) {
  float x = 0.0f;
  if (!read_list(value, {x}).ok()) return r.error_on_line(err);
  field = x;
  r.echo(label, num(x));
}

}  // namespace

// Handles one line inside a material block. The innermost open scope is tested first: a group
// within a layer, then the layer, then a group within the material, then the material itself. The
// same keys, such as GROUP and ENDGROUP, occur at several levels, so changing this order would
// close or fill the wrong block. MATERIAL GROUP alone is taken at every level.
void process_material_specs(reader& r, fvptm_material_ctrl& m, const std::string& key, const std::string& value) {
  if (key == "MATERIALGROUP") {
    int32_t i = 0;
    if (!read_list(value, {i}).ok()) return r.error_on_line("Error reading material group on line");
    m.matgroup = i;
    return r.echo("  MATERIAL GROUP", gen_string::int2str_s(i));
  }
  // A reference, so that NLAYER and LAYER further down change the material's stored current layer,
  // which the following lines of the file then use. It is 1-based and raised to 1 when no layer
  // has been chosen yet.
  int32_t& cur = r.curlay[r.imat];
  if (cur < 1) cur = 1;
  if (r.in_layer) {
    // The current layer always addresses an allocated layer (see the layer rule below).
    fvptm_layer_ctrl& l = m.layers[std::min<size_t>(static_cast<size_t>(cur), m.layers.size()) - 1];
    if (r.in_laygrp) {
      if (key == "EROSIONPARAMETERS") {
        // Group numbers count from 1 and the layer's lists from 0, hence g - 1. The lambda picks
        // the list, and group_pars does the reading for every group named on the GROUP line.
        return group_pars(r, value, [&](int32_t g) -> std::vector<float>& { return l.erosion[g - 1]; },
                          "      EROSION PARAMETERS", "Error reading erosion parameters for group");
      }
      if (key == "BEDLOADPARAMETERS") {
        return group_pars(r, value, [&](int32_t g) -> std::vector<float>& { return l.bedload[g - 1]; },
                          "      BEDLOAD PARAMETERS", "Error reading bedload parameters for group");
      }
      if (key == "CONSOLIDATIONPARAMETERS") {
        return group_pars(r, value, [&](int32_t g) -> std::vector<float>& { return l.consolidation[g - 1]; },
                          "      CONSOLIDATION PARAMETERS", "Error reading consolidation parameters for group");
      }
      if (key == "ENDGROUP" || key == "ENDFRAC") {
        // The list is shared by layer groups and material groups, so it is emptied when either
        // closes and cannot reach into the next block.
        r.grplist.clear();
        return close_block(r, r.in_laygrp, "    END GROUP");
      }
      return r.error_on_line("Unrecognised group flag encountered on line");
    }
    if (key == "DRYDENSITY" || key == "RHODRY") {
      // The line number is noted before the read, so it is set even when the values turn out
      // unreadable. The three slots of lines belong to dry density, mass and non-erodable mass, in
      // that order.
      l.lines[0] = r.line;
      if (!read_reals(value, l.drydens)) return r.error_on_line("Error reading layer dry density on line");
      return r.echo("    DRYDENSITY", list_text(l.drydens));
    }
    if (key == "MASS" || key == "INITIALMASS") {
      l.lines[1] = r.line;
      if (!read_reals(value, l.mass)) return r.error_on_line("Error reading layer mass composition on line");
      return r.echo("    MASS", list_text(l.mass));
    }
    if (key == "NONERODABLEMASS") {
      l.lines[2] = r.line;
      return one_real(r, value, l.nemass, "    NON ERODABLE MASS", "Error reading layer non-erodable mass on line");
    }
    if (key == "GROUP" || key == "FRAC") {
      // The scope opens only if all went well with the names; otherwise the lines that follow are
      // still taken as plain layer lines.
      if (group_line(r, value)) r.in_laygrp = true;
      return;
    }
    if (key == "ENDLAYER") return close_block(r, r.in_layer, "  END LAYER");
    return r.error_on_line("Unrecognised layer flag encountered on line");
  }
  if (r.in_matgrp) {
    if (key == "DEPOSITIONPARAMETERS") {
      return group_pars(r, value, [&](int32_t g) -> std::vector<float>& { return m.deposition[g - 1]; },
                        "      DEPOSITION PARAMETERS", "Error reading deposition parameters for group");
    }
    if (key == "ENDGROUP" || key == "ENDFRAC") {
      r.grplist.clear();
      return close_block(r, r.in_matgrp, "    END GROUP");
    }
    return r.error_on_line("Unrecognised group flag encountered on line");
  }
  // Remembers where the reference height was given; one_real on the next line sees only the value
  // and its texts.
  if (key == "ZA") m.za_line = r.line;
  if (key == "ZA") return one_real(r, value, m.za, "  ZA", "Error reading reference height on line");
  if (key == "SUSPENDEDLOADSCALE") {
    return one_real(r, value, m.sus_scale, "  SUSPENDED LOAD SCALE", "Error reading suspended load scale on line");
  }
  if (key == "BEDLOADSCALE") {
    return one_real(r, value, m.bl_scale, "  BED LOAD SCALE", "Error reading bed load scale on line");
  }
  if (key == "BEDROUGHNESSPARAMETERS") {
    if (!read_reals(value, m.bedrough_pars)) return r.error_on_line("Error reading bed roughness parameters on line");
    return r.echo("  BED ROUGHNESS PARAMETERS", list_text(m.bedrough_pars));
  }
  if (key == "BEDSLUMPINGPARAMETERS") {
    if (!read_reals(value, m.bedslump_pars)) return r.error_on_line("Error reading bed slumping parameters on line");
    return r.echo("  BED SLUMP PARAMETERS", list_text(m.bedslump_pars));
  }
  if (key == "GROUP") {
    if (group_line(r, value)) r.in_matgrp = true;
    return;
  }
  if (key == "NLAYER") {
    int32_t n = 0;
    // A layer count beyond the layers the block holds would address a layer that does not exist.
    if (!read_list(value, {n}).ok() || n < 1 || n > static_cast<int32_t>(m.layers.size())) {
      return r.error_on_line("Error reading number of bed layers on line");
    }
    // The count is stored and the current layer moves to the last one. LAYER accepts ids only up
    // to this count, so NLAYER has to precede the layers it makes room for.
    m.nlayer = n;
    cur = n;
    return r.echo("  NLAYER", gen_string::int2str_s(n));
  }
  if (key == "LAYER") {
    int32_t n = 0;
    // A layer id must lie within both the declared count and the layers held. With NLAYER 2, LAYER
    // 3 is reported and the current layer stays as it was.
    const int32_t top = std::min(m.nlayer, static_cast<int32_t>(m.layers.size()));
    if (read_list(value, {n}).ok() && n >= 1 && n <= top) {
      cur = n;
    } else {
      r.error_on_line("Error reading layer id on line");
    }
    // The scope opens even after a bad id, so the lines up to END LAYER are still read as layer
    // lines and do not each raise an unrecognised material flag.
    r.in_layer = true;
    return r.echo("  LAYER", gen_string::int2str_s(cur));
  }
  if (key == "ENDMATERIAL") return close_block(r, r.in_mat, "END MATERIAL");
  r.error_on_line("Unrecognised material flag encountered on line");
}

// Seed blocks --------------------------------------------------------------------------------

void process_seed_line(reader& r, fvptm_seed_ctrl& s, const std::string& rest_in) {
  // Turns the seed type into its numeric code and, for a point, reads the coordinates from the
  // rest of the line. The other types take no coordinates here and are echoed at once. The block
  // counts as open before the type is known, so its lines are recognised even after a bad type.
  const std::string t = no_blanks_upper(s.seedtype);
  r.in_seed = true;
  if (t == "XYZ") {
    s.itype = 100;
  } else if (t == "POINT") {
    s.itype = 101;
  } else if (t == "MOVINGPOINT" || t == "MOVING_POINT") {
    s.itype = 102;
  } else if (t == "POLYLINE") {
    s.itype = 103;
  } else if (t == "POLYGON") {
    s.itype = 104;
  } else {
    return r.error_on_line("Unrecognised seed particles type on line");
  }
  if (s.itype != 101) return r.echo("SEED PARTICLES", s.seedtype);
  std::string rest = rest_in, text;
  // Each coordinate is read on its own and the text is then cut after the next comma. A part that
  // cannot be read leaves its coordinate untouched and does not stop the ones after it.
  for (int32_t k = 0; k < 3; ++k) {
    double x = 0.0;
    if (read_list(rest, {x}).ok()) {
      s.xyz[k] = x;
      text += " " + gen_string::strtrim(gen_string::dbl2str_s(x)) + ",";
    }
    const size_t c = rest.find(',');
    rest = c == std::string::npos ? std::string() : rest.substr(c + 1);
  }
  // Only x and y are required; z may be missing. The test works because an unread coordinate keeps
  // its earlier value, so xyz has to hold NaN before this line is read.
  if (std::isnan(s.xyz[0]) || std::isnan(s.xyz[1])) return r.error_on_line("Error reading seed coordinates on line");
  r.echo("SEED PARTICLES", s.seedtype + ", " + text);
}

namespace {

// List rule B: numbers item by item; only a failure of the last read is an error.
bool number_list(std::string value, std::vector<float>& out, std::string& echo) {
  // The caller's list needs at least 102 entries, as out is addressed by position without a size
  // check. In "1,?,3" the first and third entries are set, the second keeps its old value and the
  // result is true, because the last item could be read; "1,?" gives false.
  bool last_ok = true;
  for (size_t pos = 0; pos < 102; ++pos) {
    float x = out[pos];
    last_ok = read_list(value, {x}).ok();
    if (last_ok) out[pos] = x;
    echo += (pos == 0 ? "" : ",") + gen_string::strtrim(gen_string::real2str_s(out[pos]));
    const size_t c = value.find(',');
    if (c == std::string::npos) break;
    value = value.substr(c + 1);
  }
  return last_ok;
}

// The whole value is the time: cut to its first characters, a long number would be another time.
double whole_time(const std::string& value, std::optional<double> tref) {
  // The result is NaN when the text is not a time, which is what read_time and the REFERENCE TIME
  // branch test for.
  return util_gen_mod::convert_time_in_whole(gen_string::strtrim(value), ctrl.timeformat, tref);
}

void read_time(reader& r, const std::string& value, double& field, std::string_view label, std::string_view err) {
  // Times are converted against the run's reference time, and the echo converts the stored number
  // back with the same reference, so the log shows how the text was understood. A failed
  // conversion leaves the field alone.
  const double t = whole_time(value, ctrl.reftime);
  if (std::isnan(t)) return r.error_on_line(err);
  field = t;
  r.echo(label, util_gen_mod::convert_time_out(field, ctrl.timeformat, ctrl.reftime));
}

}  // namespace

// Handles one line inside a seed block. The order of lines matters in one place: GROUP MASS takes
// its number of values from the groups counted so far, so PARTICLE GROUPS has to come before it
// when both are given.
void process_seed_specs(reader& r, fvptm_seed_ctrl& s, const std::string& key, const std::string& value) {
  if (key == "PARTICLEGROUPS") {
    int32_t n = 0;
    const std::string echo = read_names(value, s.grpnames, 100, true, &n);
    s.grp_place = " on line " + gen_string::int2str_s(r.line) + " of file " + r.file;
    bool all = false;
    // ALL anywhere in the list stands for every group, so "SAND,ALL" counts ctrl.ngroup groups and
    // not two.
    for (int32_t k = 0; k < n; ++k) all = all || trim_right(s.grpnames[k]) == "ALL";
    s.ngrp = all ? ctrl.ngroup : s.ngrp + n;
    return r.echo("  PARTICLE GROUPS", echo);
  }
  if (key == "VERTICALDISTRIBUTIONFILE" || key == "VERTICALDISTRIBUTION") {
    s.vdistfile = r.resolve_filepath(value);
    return r.echo("  VERTICAL DISTRIBUTION FILE", s.vdistfile);
  }
  if (key == "VERTICALCOORDINATETYPE") {
    // The position in this list is the stored code, 0 for ELEVATION up to 3 for HEIGHT, so the
    // order of the words must not change.
    static const char* words[] = {"ELEVATION", "DEPTH", "SIGMA", "HEIGHT"};
    const std::string w = no_blanks_upper(value);
    for (int32_t k = 0; k < 4; ++k) {
      if (w == words[k]) {
        s.vcoord = k;
        return r.echo("  VERTICAL COORDINATE TYPE", w);
      }
    }
    return r.error_on_line("Unrecognised vertical distribution type on line");
  }
  if (key == "TIMESERIESFILE") {
    s.tsfile = r.resolve_filepath(value);
    return r.echo("  TIMESERIES FILE", s.tsfile);
  }
  if (key == "TIMESERIESHEADER") return r.echo("  TIMESERIES HEADER", read_names(value, s.tsheader, 102, false));
  if (key == "XYZFILE" || key == "POLYLINEFILE" || key == "POLYGONFILE") {
    s.geofile = r.resolve_filepath(value);
    return r.echo(key == "XYZFILE" ? "  XYZ FILE" : key == "POLYLINEFILE" ? "  POLYINE FILE" : "  POLYGON FILE",
                  s.geofile);
  }
  if (key == "XYZHEADER") return r.echo("  XYZ HEADER", read_names(value, s.xyzheader, 3, false));
  if (key == "REFERENCETIME") {
    // Read without a reference, unlike the start and end times, because this value is itself the
    // reference time of the seed's data.
    const double t = whole_time(value, std::nullopt);
    if (std::isnan(t)) return r.error_on_line("Error reading bc reference time on line");
    s.tref = t;
    return r.echo("REFERENCE TIME", util_gen_mod::convert_time_out(t, ctrl.timeformat));
  }
  if (key == "TIMEUNITS") {
    const std::string u = upper_s(trim_right(adjustl(value)));
    if (u != "DAYS" && u != "HOURS" && u != "ISOTIME" && u != "MINUTES" && u != "SECONDS") {
      return r.error_on_line("Unknown time units specified on line");
    }
    s.tunits = u;
    return r.echo("  TIME UNITS", u);
  }
  if (key == "STARTTIME") return read_time(r, value, s.tstart, "  START TIME", "error reading seed start time on line");
  if (key == "ENDTIME") return read_time(r, value, s.tend, "  END TIME", "error reading seed end time on line");
  if (key == "GROUPMASS") {
    // Without a PARTICLE GROUPS line the seed releases ALL groups, one mass each in file order
    // (the count was 0, so the masses were dropped and the seed released nothing, silently).
    const bool all_by_default = s.ngrp == 0 && trim_right(s.grpnames[0]) == "ALL";
    const int32_t n = std::clamp(all_by_default ? ctrl.ngroup : s.ngrp, 0, 100);
    // A copy of the first n masses is filled and put back only after a good read. With n = 0
    // nothing is read, and the line is echoed with no values.
    std::vector<float> v(s.gmass.begin(), s.gmass.begin() + n);
    if (n > 0 && !read_list(value, {std::span<float>(v)}).ok()) {
      return r.error_on_line("Error reading seed group masses on line");
    }
    std::copy(v.begin(), v.end(), s.gmass.begin());
    std::string text;
    for (float x : v) text += (text.empty() ? "" : ",") + num(x);
    return r.echo("  GROUP MASS", text);
  }
  if (key == "OFFSET" || key == "SCALE" || key == "DEFAULT") {
    // The three keys share one reader and differ only in the list they fill. number_list writes
    // into the seed's own list as it goes, so the items before an unreadable last one stay set
    // even though the line is reported.
    std::vector<float>& out = key == "OFFSET" ? s.offset : key == "SCALE" ? s.scale : s.defval;
    std::string echo;
    if (!number_list(value, out, echo)) {
      return r.error_on_line(key == "OFFSET"  ? "Error reading bc offsets on line"
                             : key == "SCALE" ? "Error reading scale factor on line"
                                              : "Error reading default values on line");
    }
    return r.echo(key == "OFFSET" ? "  OFFSET" : key == "SCALE" ? "  SCALE" : "  DEFAULT", echo);
  }
  if (key == "UPDATEDT") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading update timestep on line");
    s.dt = x;
    return r.echo("  UPDATE DT", num(x));
  }
  if (key == "ENDSEED") return close_block(r, r.in_seed, "END SEED");
  if (key == "SEED") {
    r.in_seed = false;
    return r.error_on_line("Expecting End Seed flag on line");
  }
  r.error_on_line("Unrecognised Seed flag encountered on line");
}

// Output blocks ------------------------------------------------------------------------------

void process_output_line(reader& r, fvptm_output_ctrl& o) {
  // Sets the output's code and its default file name from the run name. This has to happen before
  // the block's other lines, since SUFFIX rewrites the name made here. The NetCDF name carries its
  // extension, the VTK name is a stem without one.
  r.in_out = true;
  if (o.outtype == "PTM_NETCDF") {
    o.itype = 1;
    o.file = gen_file_mod::fullfile(ctrl.outdir, r.runname, "_ptm.nc");
  } else if (o.outtype == "PTM_VTK") {
    o.itype = 2;
    o.file = gen_file_mod::fullfile(ctrl.outdir, r.runname, "_ptm");
  } else {
    r.error_on_line("Unrecognised output type on line");
  }
}

namespace {

// Accepts only 0 and 1; 2, for instance, is reported and the switch keeps its state. The result
// tells whether the switch was set.
bool output_switch(reader& r, const std::string& value, bool& field, std::string_view label, std::string_view err) {
  int32_t i = 0;
  if (!read_list(value, {i}).ok() || (i != 0 && i != 1)) {
    r.error_on_line(err);
    return false;
  }
  field = i == 1;
  r.echo(label, field ? ".TRUE." : ".FALSE.");
  return true;
}

// Splits the value into lower-case names. A value without a quote is quoted item by item first, so
// "d50/x,age" becomes "'d50/x','age'"; list-directed reading would otherwise stop at the slash. A
// value that already has a quote is taken as written.
void output_parameters(reader& r, fvptm_output_ctrl& o, std::string value) {
  // Quote every item, so that a name may hold a slash or a blank.
  if (value.find('\'') == std::string::npos) value = "'" + gen_string::strrep_all(trim_right(value), ",", "','") + "'";
  // Starts the list afresh, so a second OUTPUT PARAMETERS line replaces the first. Names after the
  // tenth are neither stored nor echoed, and the echo therefore shows exactly what was kept.
  o.nparams = 0;
  std::string echo;
  while (true) {
    std::string item;
    read_list(value, {item});
    item = gen_string::lower_s(trim_right(adjustl(item)));
    if (o.nparams < 10) {
      o.params[o.nparams++] = item;
      echo += " " + item + ",";
    }
    const size_t c = value.find(',');
    if (c == std::string::npos) break;
    value = value.substr(c + 1);
    if (gen_string::is_blank(value)) break;
  }
  r.echo("  OUTPUT PARAMETERS", echo);
}

}  // namespace

void process_output_specs(reader& r, fvptm_output_ctrl& o, const std::string& key, const std::string& value) {
  if (key == "SUFFIX") {
    const std::string sfx = trim_right(adjustl(value));
    std::string folder, name, ext;
    // The suffix goes between name and extension: for a run called run01, "a" turns run01_ptm.nc
    // into run01_ptm_a.nc. The result is stored again, so a second SUFFIX line adds to the first.
    gen_file_mod::fileparts(o.file, &folder, &name, &ext);
    o.file = gen_file_mod::fullfile(folder, name + "_" + sfx, ext);
    return r.echo("  SUFFIX", sfx);
  }
  if (key == "OUTPUTGROUPS") {
    // The place is kept as text, in the same form that group_line hands to the name lookup,
    // because the names are only stored here and not yet matched to groups.
    o.grp_place = " on line " + gen_string::int2str_s(r.line) + " of file " + r.file;
    return r.echo("  OUTPUT GROUPS", read_names(value, o.grpnames, 100, true));
  }
  if (key == "OUTPUTPARAMETERS") {
    o.params_place = " on line " + gen_string::int2str_s(r.line) + " of file " + r.file;
    return output_parameters(r, o, value);
  }
  if (key == "STARTOUTPUT" || key == "FINALOUTPUT") {
    // Both keys go through read_time and differ only in the field and the texts, so a bad time
    // leaves the earlier limit of the output period in place.
    const bool start = key == "STARTOUTPUT";
    return read_time(r, value, start ? o.tstart : o.tfinal, start ? "  START OUTPUT" : "  FINAL OUTPUT",
                     start ? "Error reading start output time on line" : "Error reading final output time on line");
  }
  if (key == "OUTPUTINTERVAL" || key == "OUTPUTDT") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading output interval on line");
    o.dt = x;
    return r.echo("  OUTPUT INTERVAL", gen_string::real2str_s(x));
  }
  if (key == "EXACTTIMESTEP") {
    output_switch(r, value, o.exact, "  EXACT TIMESTEP", "Error reading exact timestep switch on line");
    return;
  }
  if (key == "OUTPUTCOMPRESSION") {
    output_switch(r, value, o.compress, "  COMPRESSION", "Error reading compression switch on line");
    return;
  }
  if (key == "FILESIZELIMIT") {
    float x = 0.0f;
    if (!read_list(value, {x}).ok()) return r.error_on_line("Error reading file size limit on line");
    o.sizelimit = x;
    return r.echo("  FILE SIZE LIMIT (GB)", num(x));
  }
  if (key == "ENDOUTPUT") return close_block(r, r.in_out, "END OUTPUT");
  if (key == "OUTPUT") {
    r.in_out = false;
    return r.error_on_line("Expecting End Output flag on line");
  }
  r.error_on_line("Unrecognised output flag encountered on line");
}

// Material check -------------------------------------------------------------------------------

namespace {

// NaN means "not given in the control file". Only such values are replaced, so a value the user
// set always wins over the one it would inherit.
void fill(float& v, float from) {
  if (std::isnan(v)) v = from;
}
// Fills element by element over the common length, so lists of unequal size are allowed and
// entries beyond the shorter one stay unset.
void fill(std::vector<float>& v, const std::vector<float>& from) {
  for (size_t k = 0; k < std::min(v.size(), from.size()); ++k) fill(v[k], from[k]);
}

}  // namespace

// Completes the materials in a fixed order: find the default block, put built-in values into its
// gaps, let the other materials inherit from it, and last let a block with id 0 take its place.
// The built-in values must come before the inheritance, or materials would inherit NaN for them.
void fvptm_check_material_parameters() {
  using fvlog_mod::message;
  message("", "(a)");
  message("  Processing material blocks...", "(a)");
  fvptm_material_ctrl& d = ctrl.defmat;
  bool found = false;
  // First id -1 marks the default block. The loop does not stop at the first one, so the last of
  // several default blocks is used.
  for (const auto& m : ctrl.materials) {
    if (m.ids[0] == -1) {
      message("    Processing default material.", "(a)");
      d = m;
      found = true;
    }
  }
  if (!found) {
    fverror_mod::fvwarn("No default material has been specified.");
    message("    No default material means that all materials must be explicitly assigned properties.", "(a)");
    message("    A default material block can be specified using 'MATERIAL==DEFAULT'", "(a)");
    message("    Subsequent material blocks can partially overwrite the default material block specifications.", "(a)");
    d.ids.fill(-1);
    d.matgroup = -9999;
  }
  // Built-in values for what the default leaves unset.
  fill(d.za, 0.01f);
  fill(d.sus_scale, 1.0f);
  fill(d.bl_scale, 1.0f);
  // A negative material group means unset, here and for the materials below, because an integer
  // has no NaN to mark it.
  if (d.matgroup < 0) d.matgroup = 1;
  for (auto& m : ctrl.materials) {
    if (m.ids[0] == -1) continue;
    std::string ids;
    for (int32_t id : m.ids) {
      // -9999 fills the unused places of the id list and is left out of the message.
      if (id != -9999) ids += (ids.empty() ? "" : ",") + gen_string::int2str_s(id);
    }
    message("    Processing material ID/s: " + ids, "(a)");
    fill(m.za, d.za);
    fill(m.sus_scale, d.sus_scale);
    fill(m.bl_scale, d.bl_scale);
    if (m.matgroup < 0) m.matgroup = d.matgroup;
    fill(m.bedrough_pars, d.bedrough_pars);
    fill(m.bedslump_pars, d.bedslump_pars);
    for (size_t g = 0; g < std::min(m.deposition.size(), d.deposition.size()); ++g) {
      fill(m.deposition[g], d.deposition[g]);
    }
    for (size_t k = 0; k < m.layers.size(); ++k) {
      // A material with more layers than the default takes the default's last layer for the extra
      // ones: with 2 default layers, layers 1 to 4 inherit from 1, 2, 2 and 2. The default must
      // hold at least one layer.
      const fvptm_layer_ctrl& dl = d.layers[std::min(k, d.layers.size() - 1)];
      fvptm_layer_ctrl& l = m.layers[k];
      fill(l.drydens, dl.drydens);
      fill(l.mass, dl.mass);
      fill(l.nemass, dl.nemass);
      // The bounds come from the erosion lists alone, so the bedload and consolidation lists must
      // hold as many groups as these do.
      for (size_t g = 0; g < l.erosion.size() && g < dl.erosion.size(); ++g) {
        fill(l.erosion[g], dl.erosion[g]);
        fill(l.bedload[g], dl.bedload[g]);
        fill(l.consolidation[g], dl.consolidation[g]);
      }
    }
  }
  // A block whose first id reads 0 (as in "0, 5") replaces the default wholesale.
  for (const auto& m : ctrl.materials) {
    // This runs after the loop above, so the block has already been completed from the old
    // default, and no other material inherits from it.
    if (m.ids[0] == 0) d = m;
  }
  message("  Finished processing material blocks.", "(a)");
}

}  // namespace fvptm_mod
