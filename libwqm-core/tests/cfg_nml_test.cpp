// The biogeochemistry configuration files: their line forms, the group order the reader needs,
// and gfortran reading them back through NAMELIST declarations that hold every template key.
#include <map>

#include "cfg_fixture.hpp"
#include "foundation/tests/test_util.hpp"

namespace cfg_test {
namespace {

// ---------------------------------------------------------------------------------------------
// The oracle: gfortran reads the files back.

/// Output of the Fortran reader: "group ios=<n>" and "key value" lines.
struct fortran_read {
  // A key printed more than once keeps its values here in the order of printing, which is how
  // lists such as the model names are checked.
  std::map<std::string, std::vector<std::string>> values;
  std::string text;
  // Gives the first value of a key. An absent key yields "<missing>" from a static string, so the
  // returned reference stays valid and a failed comparison shows plainly that the key was not
  // there.
  const std::string& one(const std::string& key) const {
    static const std::string none = "<missing>";
    auto it = values.find(key);
    return it == values.end() || it->second.empty() ? none : it->second.front();
  }
  // std::stof throws on "<missing>", so an absent key fails the test instead of passing as some
  // number.
  float real(const std::string& key) const { return std::stof(one(key)); }
};

::testing::AssertionResult read_with_gfortran(const wq_case& c, const std::string& groups,
                                              fortran_read& out) {
  std::string log;
  if (testutil::run("command -v gfortran", &log) != 0)
    return ::testing::AssertionFailure() << "gfortran is not on PATH: it is the reader these tests check the "
                                            "namelist files against (the install script installs it)";
  const std::string d = c.dir.string();
  // Compiles inside the case's own folder, so the executable lands beside the files it reads.
  // RAVLEN_TEST_SOURCE_DIR has to be a string literal, because it is joined to its neighbours at
  // compile time. The option lifts gfortran's limit on the length of free-form source lines.
  if (testutil::run("cd '" + d +
                        "' && gfortran -O0 -ffree-line-length-none '" RAVLEN_TEST_SOURCE_DIR
                        "/nml_reader.f90' -o nml_reader",
                    &log) != 0)
    return ::testing::AssertionFailure() << "gfortran failed:\n" << log;
  // The folder path is quoted but the groups are not: the shell splits them at the blanks, so each
  // name reaches the reader as its own argument.
  if (testutil::run("cd '" + d + "' && ./nml_reader '" + (c.dir / "bgm.nml").string() + "' " + groups,
                    &out.text) != 0)
    return ::testing::AssertionFailure() << "the reader failed:\n" << out.text;
  // Cuts each line at its first blank: "bgm_sed_const2d.n_zones  100" becomes that key with the
  // value "100". Lines without a blank are skipped, and a value made of blanks alone becomes an
  // empty string.
  for (const auto& l : split_lines(out.text)) {
    const size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    std::string v = l.substr(sp + 1);
    v.erase(0, v.find_first_not_of(' '));
    out.values[l.substr(0, sp)].push_back(v);
  }
  // Every group read without error.
  for (const auto& [k, v] : out.values)
    for (const auto& s : v)
      if (s.rfind("ios=", 0) == 0 && s.rfind("ios=0", 0) != 0)
        return ::testing::AssertionFailure() << k << " " << s << "\n" << out.text;
  // Reached when no stored status differs from zero. A status is recognised by a value that begins
  // with "ios=", whatever its key.
  return ::testing::AssertionSuccess();
}

// Collects the lines whose first non-blank character is '&', in file order and stripped of outer
// blanks, so " &bgm_bio" and "&bgm_oxygen" can be compared in one list although the writer indents
// them differently.
std::vector<std::string> group_headers(const std::string& text) {
  std::vector<std::string> h;
  for (const auto& l : split_lines(text)) {
    const size_t p = l.find_first_not_of(' ');
    if (p != std::string::npos && l[p] == '&') h.push_back(gen_string::trim_right(l.substr(p)));
  }
  return h;
}

/// The lines of one group, from its header line up to and including its "/".
std::vector<std::string> group(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : split_lines(text)) {
    // The name is matched without its outer blanks, but the line is stored as written. That is why
    // the expected groups below differ in whether their header starts with a blank.
    if (!in && gen_string::trim_right(gen_string::adjustl(l)) == name) in = true;
    if (in) out.push_back(l);
    // Only a line that is exactly "/" closes the group, so a slash inside a value, such as the
    // path in dbase, does not cut it short. A name that is not found gives an empty result.
    if (in && l == "/") break;
  }
  return out;
}

// Compares whole lines, blanks included, so a changed indent or a lost trailing blank counts as a
// missing line.
bool has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(NamelistTemplates, HoldEveryGroupsKeysInTheirTables) {
  fv::farray<fvwq_type_mod::fvwq_nml_ctrl> t;
  ravlenfv_wq::fvwq_read_nml_template(t);
  ASSERT_EQ(t.size(), 15);
  // The tables are indexed from 1, and an entry's block_id is its own index as long as the entry
  // is in use; the fifteenth entry below has id 0 and no text.
  EXPECT_EQ(t(4).block_id, 4);
  EXPECT_EQ(t(4).block_name, "bgm_sed_constant2d");
  EXPECT_EQ(t(4).block_data(1), "&bgm_sed_const2d");
  EXPECT_EQ(t(7).block_data(36), "/");
  EXPECT_TRUE(gen_string::equal(t(7).block_data(35), "     f_dindep_nox =  "));
  EXPECT_EQ(t(7).block_data(43), "     Rnh4no2 =");
  EXPECT_EQ(t(8).block_data(20), "     po4sorption_target_variable =''");
  // Two tables share the same key text at different positions, 7 and 8, so a line number taken
  // from one table doesn't hold for another.
  EXPECT_EQ(t(5).block_data(7), t(11).block_data(8));  // "     diag_level ="
  EXPECT_EQ(t(13).block_data(74), "     theta_sed_dom =");
  EXPECT_EQ(t(14).block_data(12), "/");
  EXPECT_EQ(t(15).block_id, 0);
  EXPECT_TRUE(t(15).block_data(1).empty());
  EXPECT_TRUE(t(1).block_data(28).empty());
}

TEST(NamelistFile, WritesTheFrameworkGroupsOfClassDoInTheirLineForms) {
  wq_case c(do_file("WQ LIMITER == ON\n"));
  ASSERT_EQ(c.write(), 0) << c.msg;
  const std::string bgm = c.bgm();
  EXPECT_EQ(group_headers(bgm), (std::vector<std::string>{"&bgm_bio", "&bgm_models", "&bgm_sedflux",
                                                          "&bgm_sed_const2d", "&bgm_oxygen"}));
  const auto bio = group(bgm, "&bgm_bio");
  ASSERT_EQ(bio.size(), 27u);
  EXPECT_EQ(bio[0], " &bgm_bio");
  EXPECT_EQ(bio[1], "      solution_method = 1");
  EXPECT_EQ(bio[2], "      do_limiter = .true.");
  EXPECT_EQ(bio[4], "      do_2d_atm_flux = .true.");
  EXPECT_EQ(bio[7], "      glob_min =      -100000.0");
  EXPECT_EQ(bio[9], "      min_water_depth =   0.04000     ");  // the 15 characters, five trailing blanks
  EXPECT_EQ(bio[11], "      init_values_file = ''");
  EXPECT_EQ(bio[13], "      n_equil_substep = 1");
  // Real values fill 15 characters after the "=": here three blanks, five digits and point, seven
  // blanks. A value of 1.000 has two blanks before it and eight after.
  EXPECT_EQ(bio[22], "      base_par_extinction =   0.000       ");
  EXPECT_EQ(bio[25], "      wave_factor =  1.000        ");
  EXPECT_EQ(group(bgm, "&bgm_models"),
            (std::vector<std::string>{" &bgm_models", "     models =", "          'bgm_sedflux',",
                                      "         'bgm_oxygen'", "/"}));
  EXPECT_EQ(group(bgm, "&bgm_sedflux"),
            (std::vector<std::string>{" &bgm_sedflux", "      sedflux_model = 'Constant2d'", "/"}));
  const auto oxy = group(bgm, "&bgm_oxygen");
  EXPECT_EQ(oxy, (std::vector<std::string>{"&bgm_oxygen", "     Ksed_oxy =   125.0000",
                                           "     theta_sed_oxy =   1.000000",
                                           "     Fsed_oxy_variable = 'SDF_Fsed_oxy'", "     diag_level =1",
                                           "     oxy_piston_model =           1", "/"}));

  // Writing the same configuration again gives the same bytes.
  ravlenfv_wq::fvwq_write_nml(*c.ctrl, c.err, c.msg);
  // The second write has to replace the file, not append to it, and must leave the configuration
  // as it was: a unit conversion stored back into the model would be applied twice and change the
  // numbers.
  EXPECT_EQ(c.bgm(), bgm);
}

TEST(NamelistFile, LeavesOutTheTssExtinctionWhenTheHostGivesIt) {
  wq_case c(do_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // The flag is set between completing the configuration and writing it, so nothing but the writer
  // can react to it. One line drops out, 26 instead of 27.
  c.m().wq_ext_tss_extinction = true;
  ravlenfv_wq::fvwq_write_nml(*c.ctrl, c.err, c.msg);
  const auto bio = group(c.bgm(), "&bgm_bio");
  EXPECT_EQ(bio.size(), 26u);
  EXPECT_FALSE(has(bio, "      tss_par_extinction =   0.000       "));
}

TEST(NamelistFile, ConvertsTheOxygenHalfSaturationFromMgPerLitre) {
  for (const char* units : {"MGL", "MMM"}) {
    std::string file = do_file("", "BENTHIC == 2, 1\n");
    // The units line goes in just ahead of the first "OXYGEN MODEL", which opens the block. Were
    // that text absent from the base file, insert would throw.
    file.insert(file.find("OXYGEN MODEL"), std::string("WQ UNITS == ") + units + "\n");
    wq_case c(file);
    ASSERT_EQ(c.write(), 0) << c.msg;
    // The half saturation is 2 in both runs. In mg/L it is multiplied by 1000/32 = 31.25 and
    // written as 62.5; in molar units it is written unchanged.
    EXPECT_TRUE(has(group(c.bgm(), "&bgm_oxygen"), std::string(units) == "MGL"
                                                       ? "     Ksed_oxy =   62.50000"
                                                       : "     Ksed_oxy =   2.000000"))
        << c.bgm();
  }
}

TEST(NamelistFile, ListsTheSedimentFluxOfEveryZone) {
  wq_case c(
      "SIMULATION CLASS == DO\nWQ DT == 900\nWQ UNITS == MMM\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
      "MATERIAL == DEFAULT\nOXYGEN FLUX == -5\nEND MATERIAL\nMATERIAL == 3, 7\nOXYGEN FLUX == -10\nEND "
      "MATERIAL\n");
  // One block can name several zones, here 3 and 7. Zones that no block names take the flux of the
  // DEFAULT material, and molar units leave the numbers unconverted.
  ASSERT_EQ(c.write(), 0) << c.msg;
  const auto lines = group(c.bgm(), "&bgm_sed_const2d");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " &bgm_sed_const2d");
  EXPECT_EQ(lines[1], "      n_zones  = 100");
  const std::string& oxy = lines[2];
  // The key and "=" take 15 characters. Each value takes 12 and is followed by a comma and a
  // blank, except the last: 15 + 99 * 14 + 12 = 1413.
  EXPECT_EQ(oxy.size(), 1413u);
  EXPECT_EQ(oxy.rfind("     Fsed_oxy =     -5.0000,      -5.0000,     -10.0000,      -5.0000,", 0), 0u);
  // Zone z starts at 15 + (z - 1) * 14, so zone 7 starts at offset 99.
  EXPECT_EQ(oxy.substr(15 + 6 * 14, 12), "    -10.0000");  // zone 7
  EXPECT_EQ(oxy.substr(oxy.size() - 12), "     -5.0000");  // zone 100, no comma after it

  // The groups are named in the order in which they stand in the file, and the same is done in the
  // other tests that read back.
  fortran_read fr;
  ASSERT_TRUE(read_with_gfortran(c, "bio models sedflux sed_const2d oxygen", fr));
  EXPECT_EQ(fr.one("bgm_sed_const2d.n_zones"), "100");
  for (int z = 1; z <= 100; ++z)
    EXPECT_EQ(fr.real("bgm_sed_const2d.Fsed_oxy." + std::to_string(z)), z == 3 || z == 7 ? -10.0f : -5.0f)
        << z;
  // The reader prints text values in square brackets, so an empty or blank-padded string would be
  // visible.
  EXPECT_EQ(fr.one("bgm_models.models"), "[bgm_sedflux]");
  EXPECT_EQ(fr.values["bgm_models.models"].size(), 2u);
}

TEST(NamelistFile, ConvertsZoneFluxesFromMgPerSquareMetre) {
  wq_case c(do_file("MATERIAL == DEFAULT\nOXYGEN FLUX == -320\nEND MATERIAL\n"));
  ASSERT_EQ(c.write(), 0) << c.msg;
  const auto lines = group(c.bgm(), "&bgm_sed_const2d");
  ASSERT_GE(lines.size(), 3u);
  // The control file gives no units, so the flux is in mg: -320 / 32 = -10 in molar units. As the
  // DEFAULT material it appears from the first zone on.
  EXPECT_EQ(lines[2].rfind("     Fsed_oxy =    -10.0000,     -10.0000,", 0), 0u) << lines[2].substr(0, 80);
}

TEST(NamelistFile, WritesClassInorganicsThatGfortranReadsBack) {
  wq_case c(
      inorganics_file("PHYTO MODEL == BASIC, diatom\nSALINITY LIMITATION == FRESH, 10, 20, 0.5\n"
                      "END PHYTO MODEL\nPHYTO MODEL == ADVANCED, cyano\nSETTLING == CONSTANT, -0.5\n"
                      "TEMPERATURE LIMITATION == STANDARD, 20, 25, 30\nEND PHYTO MODEL\n"));
  ASSERT_EQ(c.write(), 0) << c.msg;
  const std::string bgm = c.bgm();
  // The order is fixed by the writer, not by the control file. Silica comes straight after oxygen,
  // and the totals close the list because they refer to variables of the groups before them.
  EXPECT_EQ(group_headers(bgm),
            (std::vector<std::string>{"&bgm_bio", "&bgm_models", "&bgm_sedflux", "&bgm_sed_const2d",
                                      "&bgm_oxygen", "&bgm_silica", "&bgm_nitrogen", "&bgm_phosphorus",
                                      "&bgm_phytoplankton", "&bgm_totals"}));
  // Some names end in a comma and others don't. Namelist input takes the line end as a separator
  // too, so both forms read back as separate names, but the text is compared exactly here.
  EXPECT_EQ(group(bgm, "&bgm_models"),
            (std::vector<std::string>{" &bgm_models", "     models =", "          'bgm_sedflux',",
                                      "         'bgm_oxygen',", "          'bgm_silica',",
                                      "         'bgm_nitrogen'", "         'bgm_phosphorus'",
                                      "         'bgm_phytoplankton'", "               'bgm_totals',", "/"}));
  const auto nit = group(bgm, "&bgm_nitrogen");
  EXPECT_EQ(nit.size(), 30u);  // 29 lines and the oxygen limitation of the oxygen link
  EXPECT_TRUE(has(nit, "     nitrif_reactant_variable = 'OXY_oxy'"));
  // Logical and integer values follow the "=" without a blank, unlike the real values, which are
  // set in a padded field.
  EXPECT_TRUE(has(nit, "     simNitrfLight =.false."));
  EXPECT_TRUE(has(nit, "     simN2O =0"));
  EXPECT_TRUE(has(nit, "     f_dindep_nox =   0.000000"));
  EXPECT_EQ(c.m().nitrogen.pelagic_intflags(3), 0);
  const auto phs = group(bgm, "&bgm_phosphorus");
  EXPECT_EQ(phs.size(), 11u);
  EXPECT_EQ(phs[9], "     simPO4Adsorption =.false.");
  // Names and scale factors pair up by position, so both lists of a total must have the same
  // length: three for tn, two for tp and tkn, one for toc. The tkn list is the tn list without
  // nitrate.
  EXPECT_EQ(group(bgm, "&bgm_totals"),
            (std::vector<std::string>{"&bgm_totals", "     tn_vars ='NIT_amm','NIT_nit','PHY_in'",
                                      "     tn_varscale =1.0,1.0,1.0", "     tp_vars ='PHS_frp','PHY_ip'",
                                      "     tp_varscale =1.0,1.0", "     tkn_vars ='NIT_amm','PHY_in'",
                                      "     tkn_varscale =1.0,1.0", "     toc_vars ='PHY_tphy'",
                                      "     toc_varscale =1.0", "/"}));
  const auto phy = group(bgm, "&bgm_phytoplankton");
  EXPECT_TRUE(has(phy, "     num_phytos =2"));
  EXPECT_TRUE(has(phy, "     the_phytos = 1, 2,"));
  // One entry per phytoplankton group, in the order of the control file and with a comma after the
  // last. The diatom block gives no settling and gets 0; CONSTANT for cyano gives 1.
  EXPECT_TRUE(has(phy, "     settling = 0, 1,"));
  EXPECT_TRUE(has(phy, "     n3_uptake_target_variable = ''"));
  // This class writes no organic matter group, and the target for dead carbon is an empty string
  // rather than a missing key.
  EXPECT_TRUE(has(phy, "     c_mortality_target_variable = ''"));
  EXPECT_FALSE(std::any_of(phy.begin(), phy.end(),
                           [](const std::string& l) { return l.find("mass_diag") != l.npos; }));
  const std::string dbase = "    dbase = '" + c.dir.string() + "/phyto_pars_fv.nml'";
  // The path line is padded on the left to 1000 characters, so it is right-justified in its field.
  // The test itself needs a work folder path short enough to fit, since the subtraction is
  // unsigned.
  ASSERT_TRUE(has(phy, std::string(1000 - dbase.size(), ' ') + dbase));

  const std::string pars = c.phyto_pars();
  EXPECT_TRUE(has_line(pars, "  pd%p_name        = 'DIATOM', 'CYANO',"));
  // Each parameter is one line with a column per group. The group with no temperature limitation
  // gets 0 and the one with STANDARD gets 1.
  EXPECT_TRUE(has_line(pars, "  pd%fT_Method     = 0, 1,"));
  EXPECT_TRUE(has_line(pars, "  pd%salTol        = -1, 0,")) << pars;  // limitation 0.5 at most 1
  // The same -1 is already in the model's flags, so the sign is settled when the configuration is
  // completed or written and is not just a matter of the text.
  EXPECT_EQ(c.m().phytos(1).phyto_intflags(2), -1);
  // The first number after STANDARD is this temperature. The diatom column shows 0 because that
  // block gives no temperature limitation.
  EXPECT_TRUE(has_line(pars, "  pd%T_std         =    0.000000,    20.00000,"));

  fortran_read fr;
  ASSERT_TRUE(
      read_with_gfortran(c,
                         "bio models sedflux sed_const2d oxygen silica nitrogen phosphorus phytoplankton "
                         "totals",
                         fr));
  // Catalogue defaults completed in mg/L and written in molar units come back as the catalogue's.
  EXPECT_FLOAT_EQ(fr.real("bgm_oxygen.Ksed_oxy"), 125.0f);
  EXPECT_FLOAT_EQ(fr.real("bgm_nitrogen.Knitrif"), 125.0f);
  EXPECT_FLOAT_EQ(fr.real("bgm_phosphorus.Ksed_frp"), 125.0f);
  EXPECT_EQ(fr.one("bgm_nitrogen.oxy_lim"), "1");
  EXPECT_EQ(fr.one("bgm_nitrogen.simNitrfpH"), "F");
  EXPECT_EQ(fr.one("bgm_silica.silica_reactant_variable"), "[OXY_oxy]");
  EXPECT_EQ(fr.values["bgm_totals.toc_vars"], (std::vector<std::string>{"[PHY_tphy]"}));
  EXPECT_EQ(fr.one("bgm_phytoplankton.num_phytos"), "2");
  EXPECT_EQ(fr.values["bgm_phytoplankton.group.2"], (std::vector<std::string>{"2 1"}));
  EXPECT_EQ(fr.one("phyto_data.1.p_name"), "[DIATOM]");
  EXPECT_NEAR(fr.real("phyto_data.1.p0"), 0.1f, 1e-7f);
  EXPECT_NEAR(fr.real("phyto_data.1.N_o"), 0.714f, 1e-6f);
  // Neighbouring floats near 71.4 lie about 7.6e-6 apart, so this tolerance allows a single step
  // of rounding on the way through the text and no more.
  EXPECT_NEAR(fr.real("phyto_data.1.K_N"), 71.4f, 1e-5f);
  EXPECT_NEAR(fr.real("phyto_data.1.X_ncon"), 0.1509f, 1e-6f);
  EXPECT_NEAR(fr.real("phyto_data.2.X_nmin"), 0.0943f, 1e-6f);
  EXPECT_EQ(fr.real("phyto_data.2.T_std"), 20.0f);
  EXPECT_EQ(fr.one("phyto_data.1.salTol"), "-1");
  EXPECT_EQ(fr.one("phyto_data.2.simINDynamics"), "2");  // an advanced group: dynamic internal nutrients
  EXPECT_EQ(fr.one("phyto_data.1.simSiUptake"), "0");
}

TEST(NamelistFile, WritesClassOrganicsThatGfortranReadsBack) {
  std::string file =
      organics_file("MATERIAL == 4\nDOC FLUX == 12\nEND MATERIAL\n",
                    "REF PHOTOLYSIS == 0.3\nSETTLING == stokes, 0.0001, 1200\nMINERALISATION == 0.01, "
                    "2, 1.08, 0.5, 1.5\n",
                    "REFRACTORY");
  // The search text includes the line end, so it matches the complete value and not a longer one
  // that begins the same way. It is 9 characters long, the count passed to replace. The changed
  // model shows up below as PO4AdsorptionModel 1.
  file.replace(file.find("== FRPHS\n"), 9, "== FRPHSADS\n");
  file +=
      "BIO PARTICLE DO == grpA, 0, 0.1, 2.5, 1, 2, 3, 123456\nBIO PARTICLE DO == grpB, 0, 1, 2, 3, 4, 5, 6\n";
  wq_case c(file);
  // The host lists its particle groups in the other order and in capitals. The index in the
  // written lines comes from this list, matched without regard to case.
  ASSERT_EQ(c.write({"GRPB", "GRPA"}), 0) << c.msg;
  const std::string bgm = c.bgm();
  EXPECT_EQ(group_headers(bgm).back(), "&bgm_bio_particles");
  const auto om = group(bgm, "&bgm_organic_matter");
  EXPECT_TRUE(has(om, "     simDenitrification =1"));
  // The stokes settling is written as 3, and its first number, 0.0001, returns below as d_pom.
  EXPECT_TRUE(has(om, "     settling =3"));
  EXPECT_TRUE(has(om, "     doc_miner_product_variable = ''"));
  EXPECT_TRUE(has(om, "     simRPools =.true."));
  EXPECT_TRUE(has(om, "     simphotolysis =.true."));
  const auto bp = group(bgm, "&bgm_bio_particles");
  // The header, two lines for each of the two groups and the closing "/". The groups keep the
  // order of the control file, so index 2 is written before index 1.
  ASSERT_EQ(bp.size(), 6u);
  EXPECT_EQ(bp[0], "&bgm_bio_particles ");
  // Group grpA is the host's second particle group.
  EXPECT_EQ(bp[1], "     do_bgc_params(2,:) =     0.10,    2.50,    1.00,    2.00,    3.00,   123456.0,");
  // The number after the group name in the control file becomes the model; the six after that are
  // the parameters of the line above.
  EXPECT_EQ(bp[2], "     do_bgc_models(2) =        0");
  EXPECT_EQ(bp[3].rfind("     do_bgc_params(1,:) =     1.00,", 0), 0u);

  fortran_read fr;
  ASSERT_TRUE(read_with_gfortran(c,
                                 "bio models sedflux sed_const2d oxygen silica nitrogen phosphorus "
                                 "organic_matter phytoplankton totals",
                                 fr));
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.Ksed_dom"), 125.0f);
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.Kpom_hydrol"), 125.0f);
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.Kdom_minerl"), 62.5f);  // given as 2 mg/L
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.d_pom"), 0.0001f);
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.rho_cpom"), 2000.0f);
  EXPECT_FLOAT_EQ(fr.real("bgm_organic_matter.photo_fmin"), 0.3f);
  EXPECT_EQ(fr.one("bgm_phosphorus.PO4AdsorptionModel"), "1");
  // The flux of 12 was given for material 4 alone, so zone 1 keeps the default of 0.
  EXPECT_FLOAT_EQ(fr.real("bgm_sed_const2d.Fsed_doc.1"), 0.0f);
  // With the refractory pools on, their two variables join the total ahead of the phytoplankton.
  EXPECT_EQ(fr.values["bgm_totals.toc_vars"],
            (std::vector<std::string>{"[OGM_doc]", "[OGM_poc]", "[OGM_docr]", "[OGM_cpom]", "[PHY_tphy]"}));
  EXPECT_EQ(fr.one("bgm_phytoplankton.n_excretion_target_variable"), "[OGM_don]");

  fortran_read particles;
  ASSERT_TRUE(read_with_gfortran(c,
                                 "bio models sedflux sed_const2d oxygen silica nitrogen phosphorus "
                                 "organic_matter phytoplankton totals bio_particles",
                                 particles));
  // The first index is the host's particle group and the second the parameter, so 2.1 is the first
  // parameter of grpA.
  EXPECT_FLOAT_EQ(particles.real("bgm_bio_particles.params.2.1"), 0.1f);
  EXPECT_FLOAT_EQ(particles.real("bgm_bio_particles.params.2.6"), 123456.0f);
  EXPECT_EQ(particles.one("bgm_bio_particles.models.1"), "0");
}

// In class ORGANICS the default flags hide the report's minimum-uptake lines; the parameter file
// still gets the values those lines would show (what class INORGANICS writes for the same
// groups), not NaN.
TEST(NamelistFile, ClassOrganicsWithDefaultPhytoplanktonBlocksWritesTheMinimumUptakeDefaults) {
  const std::string blocks =
      "PHYTO MODEL == BASIC, diatom\nEND PHYTO MODEL\nPHYTO MODEL == ADVANCED, cyano\nEND PHYTO MODEL\n";
  // Both classes get identical phytoplankton blocks, so class INORGANICS can serve as the
  // reference for the values.
  wq_case org(organics_file(blocks)), inorg(inorganics_file(blocks));
  ASSERT_EQ(org.write(), 0) << org.msg;
  ASSERT_EQ(inorg.write(), 0) << inorg.msg;
  // The report still hides the lines in class ORGANICS.
  const std::string min_line = "Minimum inorganic nitrogen (NH4 + NO3) concentration for nitrogen uptake ==";
  EXPECT_EQ(org.log().find(min_line), std::string::npos);
  EXPECT_NE(inorg.log().find(min_line), std::string::npos);
  fortran_read o, i;
  ASSERT_TRUE(read_with_gfortran(org,
                                 "bio models sedflux sed_const2d oxygen silica nitrogen phosphorus "
                                 "organic_matter phytoplankton totals",
                                 o));
  ASSERT_TRUE(read_with_gfortran(inorg,
                                 "bio models sedflux sed_const2d oxygen silica nitrogen phosphorus "
                                 "phytoplankton totals",
                                 i));
  for (const char* key : {"phyto_data.1.N_o", "phyto_data.1.P_0", "phyto_data.2.N_o", "phyto_data.2.P_0"}) {
    SCOPED_TRACE(key);
    // The values are compared as text, and two "NaN" texts would be equal, so NaN has to be
    // excluded before the comparison with the other class means anything.
    EXPECT_EQ(o.one(key).find("NaN"), std::string::npos) << o.text;
    EXPECT_EQ(o.one(key), i.one(key)) << i.text;
  }
}

TEST(NamelistFile, ReportsAFolderThatCannotBeWritten) {
  wq_case c(do_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // Joining an empty name puts a separator at the end, because file names are appended directly to
  // this folder text.
  c.ctrl->wq_dir = (c.dir / "missing" / "").string();
  // Cleared so that the -16 below can come from the write alone.
  c.err = 0;
  ravlenfv_wq::fvwq_write_nml(*c.ctrl, c.err, c.msg);
  EXPECT_EQ(c.err, -16);
  EXPECT_EQ(c.msg, "ERROR: opening intermediate water quality file");
  EXPECT_TRUE(has_line(c.log(), "ERROR: opening intermediate water quality file"));
}

TEST(NamelistFile, FinishesBgmNmlWhenThePhytoplanktonFileCannotBeOpened) {
  wq_case c(inorganics_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  // Opening a folder for writing fails for any user, whereas a file made read-only could still be
  // opened by the superuser.
  fs::create_directory(c.dir / "phyto_pars_fv.nml");  // a folder where the file should go
  ravlenfv_wq::fvwq_write_nml(*c.ctrl, c.err, c.msg);
  EXPECT_EQ(c.err, -16);
  EXPECT_EQ(c.msg, "ERROR: opening intermediate phytoplankton file");
  const auto headers = group_headers(c.bgm());
  ASSERT_FALSE(headers.empty());
  // The totals are written after the phytoplankton group, so their presence shows that the failed
  // second file didn't stop the first one.
  EXPECT_EQ(headers.back(), "&bgm_totals");
}

/// The carbon group, which the first scan never lets a configuration reach, written from a
/// configuration whose carbon model is set to carbon dioxide by hand.
TEST(NamelistFile, WritesTheCarbonGroupOfTheCarbonDioxideVariant) {
  wq_case c(inorganics_file());
  ASSERT_EQ(c.complete(), 0) << c.msg;
  auto& ctrl = *c.ctrl;
  // Turning this model on by hand is not enough: the arrays the writer reads must be allocated and
  // filled as well. Each gets a value of its own, so the expected lines show which array a number
  // came from.
  ctrl.wq_model_ids.pelagic(2) = 0;
  auto& car = ctrl.model->carbon;
  car.pelagic_realparams.allocate(18);
  car.pelagic_realparams.fill(0.5f);
  car.pelagic_intflags.allocate(4);
  car.pelagic_intflags.fill(2);
  car.piston_model_id(1) = 7;
  ctrl.default_mat->carbon.realparams.allocate(6);
  ctrl.default_mat->carbon.realparams.fill(3.0f);
  ravlenfv_wq::fvwq_write_nml(ctrl, c.err, c.msg);
  ASSERT_EQ(c.err, 0) << c.msg;
  // Only the concentration among the two 3.0 values is converted: Ksed_dic is 3 * 1000 / 12 = 250,
  // while theta_sed_dic, a plain factor, stays at 3.
  EXPECT_EQ(group(c.bgm(), "&bgm_carbon"),
            (std::vector<std::string>{"&bgm_carbon", "     ionic =  0.5000000", "     Ksed_dic =   250.0000",
                                      "     theta_sed_dic =   3.000000", "     atm_co2 =  0.5000000",
                                      "     co2_model =2", "     alk_mode =2", "     co2_piston_model =7",
                                      "     Fsed_dic_variable = 'SDF_Fsed_dic'", "     ch4_initial = -9999",
                                      "     simCH4ebb =.false.", "/"}));
  // Index 5 is the sixth header, right after oxygen and ahead of silica.
  EXPECT_EQ(group_headers(c.bgm())[5], "&bgm_carbon");
}

}  // namespace
}  // namespace cfg_test
