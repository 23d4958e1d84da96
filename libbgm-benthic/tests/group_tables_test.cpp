// The group parameter tables in namelist form, read by the models' reader and by gfortran from
// the same text.  gfortran reads each text into a derived type declared here from the tables'
// documented record layouts (component names, kinds and order), so the comparison checks both
// the reader's designator rules and each model's record layout.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/tests/test_util.hpp"
#include "libbgm-benthic/bgm_bivalve.hpp"
#include "libbgm-benthic/bgm_macrophyte.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_pathogens.hpp"
#include "libbgm-water/bgm_phytoplankton.hpp"
#include "libbgm-water/bgm_zooplankton.hpp"

namespace {

// A record type as the table documentation gives it: components in order, 'c' text of 64
// characters, 'r' real(8), 'i' integer; a component with `sub` is an array of 10 records.
struct comp {
  std::string name;
  char k;
  const std::vector<comp>* sub = nullptr;
};
std::vector<comp> of(char k, const std::string& names) {
  std::vector<comp> v;
  std::istringstream in(names);
  for (std::string n; in >> n;) v.push_back({n, k});
  return v;
}
std::vector<comp> cat(std::initializer_list<std::vector<comp>> parts) {
  std::vector<comp> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

const std::vector<comp> phyto =
    cat({of('c', "p_name"), of('r', "p_initial p0 w_p xcc r_growth"), of('i', "ft_method"),
         of('r', "theta_growth t_std t_opt t_max"), of('i', "lightmodel"),
         of('r', "i_k i_s kephy f_pr r_resp theta_resp k_fres k_fdom"), of('i', "saltol"),
         of('r', "s_bep s_maxsp s_opt"), of('i', "simdinuptake simdonuptake simnfixation simindynamics"),
         of('r', "n_o k_n x_ncon x_nmin x_nmax r_nuptake k_nfix r_nfix"),
         of('i', "simdipuptake simipdynamics"), of('r', "p_0 k_p x_pcon x_pmin x_pmax r_puptake"),
         of('i', "simsiuptake"), of('r', "si_0 k_si x_sicon c1 c3 f1 f2 d_phy")});
const std::vector<comp> zoop_prey = cat({of('c', "zoop_prey"), of('r', "pzoo_prey")});
const std::vector<comp> zoop =
    cat({of('c', "zoop_name"),
         of('r',
            "zoop_initial min_zoo rgrz_zoo fassim_zoo kgrz_zoo theta_grz_zoo rresp_zoo rmort_zoo ffecal_zoo "
            "fexcr_zoo ffecal_sed theta_resp_zoo tstd_zoo topt_zoo tmax_zoo"),
         of('i', "saltfunc_zoo"),
         of('r', "smin_zoo smax_zoo sint_zoo inc_zoo ipc_zoo domin_zoo cmin_grz_zoo"),
         of('i', "num_prey"),
         {{"prey", 'p', &zoop_prey}},
         of('i', "simdolim"),
         of('r', "ktn atn btn")});
const std::vector<comp> pathogen =
    cat({of('c', "p_name"),
         of('r',
            "coef_grwth_umax coef_grwth_tmin coef_grwth_tmax coef_grwth_t1 coef_grwth_t2 coef_grwth_kdoc "
            "coef_grwth_ic coef_mort_kd20 coef_mort_theta coef_mort_c_sm coef_mort_alpha coef_mort_beta "
            "coef_mort_c_phm coef_mort_k_phm coef_mort_delta_m coef_mort_fdoc coef_light_kb_vis "
            "coef_light_kb_uva coef_light_kb_uvb coef_light_csb_vis coef_light_csb_uva coef_light_csb_uvb "
            "coef_light_kdob_vis coef_light_kdob_uva coef_light_kdob_uvb coef_light_cphb_vis "
            "coef_light_cphb_uva coef_light_cphb_uvb coef_light_kphb_vis coef_light_kphb_uva "
            "coef_light_kphb_uvb coef_light_delb_vis coef_light_delb_uva coef_light_delb_uvb coef_pred_kp20 "
            "coef_pred_theta_p coef_sett_fa coef_sett_w_path coef_resus_epsilonp coef_resus_taup_0")});
const std::vector<comp> bivalve_prey = cat({of('c', "bivalve_prey"), of('r', "pbiv_prey")});
const std::vector<comp> bivalve = cat(
    {of('c', "name"),
     of('r', "initial_conc min"),
     of('i', "length"),
     of('r',
        "x_ci inc ipc rgrz ing wai wbi fassim cmin_grz kgrz mint tmin tmax maxt dmax maxd ssmax maxss rexcr "
        "regst gegst rresp"),
     of('i', "saltfunc"),
     of('r',
        "mins smin smax maxs fr20 war wbr fr theta_resp tmaxr maxtr qresp sda rmort rpred fdo k_bdo kdo"),
     of('i', "num_prey"),
     {{"prey", 'p', &bivalve_prey}}});
const std::vector<comp> macrophyte =
    cat({of('i', "growthform"), of('c', "m_name"), of('r', "m0 r_growth"), of('i', "ft_method"),
         of('r', "theta_growth t_std t_opt t_max"), of('i', "lightmodel"),
         of('r', "i_k i_s kemac f_pr r_resp theta_resp"), of('i', "saltol"),
         of('r', "s_bep s_maxsp s_opt k_cd f_bg k_omega xcc k_n x_ncon k_p x_pcon")});

// One table: its namelist group and member, the documented record, and the model's reader.
struct table {
  std::string group, array;
  const std::vector<comp>* rec;
  // Reads the group from the file into a fresh table and dumps it as the Fortran program does.
  std::function<bool(const std::string& path, std::vector<std::string>& dump, std::string& why)> read;
};

// ---- the model side -----------------------------------------------------------------------

void dump_leaves(const bgm_nml::record_layout& L, const char* rec, const std::string& prefix, size_t i,
                 std::vector<std::string>& out) {
  for (const bgm_nml::component& c : L.components()) {
    const size_t n = c.extent == 0 ? 1 : c.extent;
    for (size_t e = 0; e < n; ++e) {
      const std::string path = prefix + c.name + (c.extent ? "(" + std::to_string(e + 1) + ")" : "");
      const char* at = rec + c.offset + e * c.stride;
      const std::string head = std::to_string(i) + " " + path + " ";
      switch (c.k) {
        case bgm_nml::kind::record:
          dump_leaves(*c.of, at, path + "%", i, out);
          break;
        case bgm_nml::kind::r64: {
          const double v = *reinterpret_cast<const double*>(at);
          if (v != 0.0) out.push_back(head + fortran_io::edit_es(v, 23, 15, 3));
          break;
        }
        case bgm_nml::kind::i32: {
          const int32_t v = *reinterpret_cast<const int32_t*>(at);
          if (v != 0) out.push_back(head + std::to_string(v));
          break;
        }
        case bgm_nml::kind::text: {
          const std::string& v = *reinterpret_cast<const std::string*>(at);
          if (!v.empty()) out.push_back(head + "[" + v + "]");
          break;
        }
        case bgm_nml::kind::logical:
          break;
      }
    }
  }
}

template <class R>
table make(const std::string& group, const std::string& array, const std::vector<comp>& rec,
           const bgm_nml::record_layout& layout) {
  table t{group, array, &rec, {}};
  t.read = [group, array, &layout](const std::string& path, std::vector<std::string>& dump,
                                   std::string& why) {
    std::vector<R> records(256);
    const int32_t unit = 77;
    if (!bgm_nml::open_old(unit, path)) return false;
    const bgm_nml::read_status st =
        bgm_nml::read_group(unit, group, {{array, std::span<R>(records), layout}});
    bgm_nml::close(unit);
    why = st.msg;
    if (!st.ok()) return false;
    for (size_t i = 0; i < records.size(); ++i)
      dump_leaves(layout, reinterpret_cast<const char*>(&records[i]), "", i + 1, dump);
    return true;
  };
  return t;
}

const std::vector<table>& tables() {
  static const std::vector<table> t = {
      make<bgm_phytoplankton::phyto_param_t>("phyto_data", "pd", phyto, bgm_phytoplankton::table_layout()),
      make<bgm_zooplankton::zoop_table_t>("zoop_params", "zoop_param", zoop, bgm_zooplankton::table_layout()),
      make<bgm_pathogens::pathogen_param_t>("pathogen_data", "pd", pathogen, bgm_pathogens::table_layout()),
      make<bgm_bivalve::bivalve_params_t>("bivalve_params", "bivalve_param", bivalve,
                                          bgm_bivalve::table_layout()),
      make<bgm_macrophyte::macrophyte_params_t>("macrophyte_data", "md", macrophyte,
                                                bgm_macrophyte::table_layout()),
  };
  return t;
}

// ---- the gfortran side --------------------------------------------------------------------

std::string decl(const std::vector<comp>& rec, const std::string& type) {
  std::string s;
  for (const comp& c : rec)
    if (c.sub) s += decl(*c.sub, type + "_" + c.name);
  s += "  type " + type + "\n";
  for (const comp& c : rec) {
    if (c.sub)
      s += "    type(" + type + "_" + c.name + ") :: " + c.name + "(10)\n";
    else if (c.k == 'c')
      s += "    character(len=64) :: " + c.name + " = ''\n";
    else if (c.k == 'r')
      s += "    real(8) :: " + c.name + " = 0\n";
    else
      s += "    integer :: " + c.name + " = 0\n";
  }
  return s + "  end type\n";
}

std::string dumps(const std::vector<comp>& rec, const std::string& ref, const std::string& label) {
  std::string s;
  for (const comp& c : rec) {
    const std::string x = ref + "%" + c.name;
    const std::string name = "'" + label + c.name + "'";
    if (c.sub) {
      s += "      do j = 1, 10\n";
      for (const comp& d : *c.sub) {
        const std::string y = x + "(j)%" + d.name;
        const std::string head = "i, '" + label + c.name + "(', j, ')%" + d.name + "'";
        if (d.k == 'c')
          s += "        if (len_trim(" + y + ") > 0) write(*,'(i0,1x,a,i0,a,1x,a)') " + head +
               ", '['//trim(" + y + ")//']'\n";
        else
          s += "        if (" + y + " /= 0) write(*,'(i0,1x,a,i0,a,1x,es23.15e3)') " + head + ", " + y + "\n";
      }
      s += "      end do\n";
    } else if (c.k == 'c') {
      s += "      if (len_trim(" + x + ") > 0) write(*,'(i0,1x,a,1x,a)') i, " + name + ", '['//trim(" + x +
           ")//']'\n";
    } else if (c.k == 'r') {
      s += "      if (" + x + " /= 0) write(*,'(i0,1x,a,1x,es23.15e3)') i, " + name + ", " + x + "\n";
    } else {
      s += "      if (" + x + " /= 0) write(*,'(i0,1x,a,1x,i0)') i, " + name + ", " + x + "\n";
    }
  }
  return s;
}

// A program that reads each file named on its command line into a fresh table and prints
// "case <n>", "ios=<status>" and one line per component that is not zero or blank.
std::string program(const table& t) {
  return "program tbl\n  implicit none\n" + decl(*t.rec, "rec_t") + "  type(rec_t) :: " + t.array +
         "(256)\n  namelist /" + t.group + "/ " + t.array +
         "\n  integer :: ios, i, j, n\n  character(len=1024) :: fname, msg\n"
         "  do n = 1, command_argument_count()\n    call get_command_argument(n, fname)\n    " +
         t.array +
         " = rec_t()\n    msg = ''\n    open(10, file=trim(fname), status='old')\n    read(10, nml=" +
         t.group +
         ", iostat=ios, iomsg=msg)\n    close(10)\n    write(*,'(a,i0)') 'case ', n\n"
         "    write(*,'(a,i0,1x,a)') 'ios=', ios, trim(msg)\n    if (ios /= 0) cycle\n    do i = 1, 256\n" +
         dumps(*t.rec, t.array + "(i)", "") + "    end do\n  end do\nend program\n";
}

struct fortran_result {
  int ios = 0;
  std::string msg;
  std::vector<std::string> dump;
};

// Runs gfortran's reading of every text of one table.
::testing::AssertionResult read_with_gfortran(const testutil::TempDir& dir, const table& t,
                                              const std::vector<std::string>& texts,
                                              std::vector<fortran_result>& out) {
  std::string log;
  if (testutil::run("command -v gfortran", &log) != 0)
    return ::testing::AssertionFailure()
           << "gfortran is not on PATH: it is the reader these tests compare with";
  testutil::write_file(dir.file(t.group + ".f90"), program(t));
  if (testutil::run(
          "cd '" + dir.path() + "' && gfortran -O0 -ffree-line-length-none " + t.group + ".f90 -o " + t.group,
          &log) != 0)
    return ::testing::AssertionFailure() << "gfortran failed:\n" << log;
  std::string args;
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string f = dir.file(t.group + "_" + std::to_string(n + 1) + ".nml");
    testutil::write_file(f, texts[n]);
    args += " '" + f + "'";
  }
  std::string text;
  if (testutil::run("'" + dir.file(t.group) + "'" + args, &text) != 0)
    return ::testing::AssertionFailure() << "the Fortran reader failed:\n" << text;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("case ", 0) == 0) {
      out.emplace_back();
    } else if (l.rfind("ios=", 0) == 0 && !out.empty()) {
      out.back().ios = std::stoi(l.substr(4));
      out.back().msg = l;
    } else if (!out.empty()) {
      out.back().dump.push_back(l);
    }
  }
  if (out.size() != texts.size())
    return ::testing::AssertionFailure() << "the Fortran reader gave " << out.size() << " results:\n" << text;
  return ::testing::AssertionSuccess();
}

// Both readers on each text: the same outcome, and for a text that reads, the same table.
void compare(const table& t, const std::vector<std::string>& texts) {
  testutil::TempDir dir;
  std::vector<fortran_result> ref;
  ASSERT_TRUE(read_with_gfortran(dir, t, texts, ref));
  for (size_t n = 0; n < texts.size(); ++n) {
    std::vector<std::string> dump;
    std::string why;
    const bool ok = t.read(dir.file(t.group + "_" + std::to_string(n + 1) + ".nml"), dump, why);
    SCOPED_TRACE(texts[n]);
    if (ref[n].ios != 0) {
      EXPECT_FALSE(ok) << "gfortran refuses it (" << ref[n].msg << "), the reader takes it";
      continue;
    }
    ASSERT_TRUE(ok) << "gfortran reads it, the reader refuses it: " << why;
    EXPECT_EQ(dump, ref[n].dump);
  }
}

// Every leaf of the record in order, with a value of its own: n + 0.25 for reals, n for
// integers, 'vn' for texts.
std::string distinct_values(const std::vector<comp>& rec, int& n) {
  std::string s;
  for (const comp& c : rec) {
    if (c.sub) {
      for (int j = 0; j < 10; ++j) s += distinct_values(*c.sub, n);
      continue;
    }
    ++n;
    s += c.k == 'c'   ? "'v" + std::to_string(n) + "', "
         : c.k == 'r' ? std::to_string(n) + ".25, "
                      : std::to_string(n) + ", ";
  }
  return s;
}

TEST(GroupTables, EveryDesignatorFormReadsAsGfortranReadsIt) {
  const table& z = tables()[1];
  const std::string g = "&zoop_params\n";
  const std::vector<std::string> texts = {
      // one component of one record; case and blanks inside the subscript do not matter
      g + " zoop_param(2)%zoop_name = 'cop', ZOOP_PARAM( 2 )%Rgrz_Zoo = 1.5 /\n",
      // one component of consecutive records, of a section, with a step, backwards, open-ended
      g + " zoop_param%kgrz_zoo = 1, 2, 3\n zoop_param(4:5)%num_prey = 4, 5\n/\n",
      g + " zoop_param(1:5:2)%min_zoo = 0.1, 0.2, 0.3, zoop_param(9:7:-1)%tmax_zoo = 30, 31, 32 /\n",
      g + " zoop_param(254:)%sint_zoo = 0.5, 0.5, 0.5 /\n",
      // nested components, by element and over the records
      g + " zoop_param(1)%prey(1)%zoop_prey = 'PHY_a', zoop_param(1)%prey(2)%pzoo_prey = 0.4 /\n",
      g + " zoop_param%prey(1)%zoop_prey = 'PHY_a', 'PHY_b'\n zoop_param(3)%prey%pzoo_prey = 0.1, 0.2, 0.3 "
          "/\n",
      g + " zoop_param(2)%prey(2:3)%zoop_prey = 'x', 'y' /\n",
      // whole nested records, whole records and the whole array, in declaration order
      g + " zoop_param(1)%prey(1) = 'PHY_a', 0.5, zoop_param(2)%prey = 'a', 1, 'b', 2 /\n",
      g + " zoop_param(3) = 'z3', 1.0, 2.0, 3.0 /\n",
      g + " zoop_param = 'z1', 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, "
          "7,\n"
          "   2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 3, 'p1', 0.5 /\n",
      // separators, comments, null values and a slash inside a name (gfortran refuses every
      // repeat count in a list of record components, "2*0.25" included, which the reader takes
      // as the standard has it; the models' tests use them)
      g + " zoop_param%rmort_zoo = 1.0, , 3.0 ! the second is left alone\n"
          " zoop_param(1)%zoop_name = 'a/b'; zoop_param(2)%ffecal_zoo = 0.25\n/\n",
      // refused by both: subscripts out of range, more values than elements, two parts with
      // several elements, unknown or misplaced components, empty sections, bad numbers
      g + " zoop_param(0)%min_zoo = 1 /\n",
      g + " zoop_param(257)%min_zoo = 1 /\n",
      g + " zoop_param(2)%min_zoo = 1, 2 /\n",
      g + " zoop_param(1)%prey(1)%zoop_prey = 'a', 'b' /\n",
      g + " zoop_param(1)%prey(1) = 'a', 0.5, 'b' /\n",
      g + " zoop_param%prey%zoop_prey = 'a' /\n",
      g + " zoop_param(1)%nosuch = 1 /\n",
      g + " zoop_param(1)%min_zoo(1) = 1 /\n",
      g + " zoop_param(1)%min_zoo%x = 1 /\n",
      g + " zoop_param(1)%prey(11)%zoop_prey = 'a' /\n",
      g + " zoop_param(3:2)%min_zoo = 1 /\n",
      g + " zoop_param(1)%num_prey = 1.5 /\n",
      g + " zoop_param(1) % min_zoo = 1 /\n",
      g + " zoop_param%prey1_zoop_prey = 'PHY_a' /\n",
  };
  // The whole array runs from the last component of record 1 into record 2.
  int n = 0;
  std::vector<std::string> all = texts;
  all.push_back(g + " zoop_param = " + distinct_values(*z.rec, n) + " 'second' /\n");
  compare(z, all);
}

TEST(GroupTables, EachTableTakesWholeRecordsAndNamedComponentsInItsDeclarationOrder) {
  for (const table& t : tables()) {
    SCOPED_TRACE(t.group);
    int n = 0;
    const std::string whole =
        "&" + t.group + "\n " + t.array + "(2) = " + distinct_values(*t.rec, n) + "\n/\n";
    // Every component by name, on record 5, with the same distinct values.
    std::string named = "&" + t.group + "\n";
    n = 0;
    for (const comp& c : *t.rec) {
      if (c.sub) {
        for (int j = 1; j <= 10; ++j)
          for (const comp& d : *c.sub) {
            ++n;
            named += " " + t.array + "(5)%" + c.name + "(" + std::to_string(j) + ")%" + d.name + " = " +
                     (d.k == 'c' ? "'v" + std::to_string(n) + "'" : std::to_string(n) + ".25") + "\n";
          }
        continue;
      }
      ++n;
      named += " " + t.array + "(5)%" + c.name + " = " +
               (c.k == 'c'   ? "'v" + std::to_string(n) + "'"
                : c.k == 'r' ? std::to_string(n) + ".25"
                             : std::to_string(n)) +
               "\n";
    }
    named += "/\n";
    compare(t, {whole, named});
  }
}

}  // namespace
