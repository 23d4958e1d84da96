// The project files of a run (MapInfo workspace, QGIS project, input-layer list), the QGIS map
// layer of each layer, located messages and the small MIF helpers.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/filesystem_mod.hpp"
#include "util/geom_mod.hpp"
#include "util/logging_mod.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// A file name resolved against the working folder, without "." and ".." steps.
std::string absolute_name(const std::string& name) {
  // The error_code overload reports failure through ec instead of throwing, and the name then
  // comes back as it was given. The normalising works on the text alone, so the file need not
  // exist and links are not followed.
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(name, ec);
  return ec ? name : abs.lexically_normal().string();
}

// Both the map layer's id and the legend's layerid go through this, and the two texts must be
// identical for QGIS to tie a legend entry to its layer.
std::string layer_id_text(int32_t k) { return string_mod::aintegerprec0(k, 17); }

// One engine with a fixed seed serves the whole run, so the colours repeat from run to run as long
// as the layers are written in the same order. Each layer takes three draws, so an extra layer
// shifts the colours of those after it.
std::mt19937& generator() {
  static std::mt19937 g(20200701u);
  return g;
}

}  // namespace

// The two base names switch their groups of files on separately. The QGIS project is left open
// inside its projectlayers element: giswriteqgslayer appends to it there, and giscloseinputs
// writes the closing tags and the legend.
void project_files_open(std::string_view title, std::string_view base_in, std::string_view listbase_in) {
  const std::string base = string_mod::trimf(base_in);
  const std::string listbase = string_mod::trimf(listbase_in);
  if (!base.empty()) {
    gisfwor = open_unit("O ", base + ".wor", 80);
    entex_io::write_line(gisfwor, "!Workspace");
    entex_io::write_line(gisfwor, "!Version 600");
    entex_io::write_line(gisfwor, "!Charset WindowsLatin1");
    entex_io::write_line(gisfwor, "!Contains GIS input layers from RAVLEN simulation " + gen_string::trim_right(title));
    gisfqgs = open_unit("O ", base + ".qgs", 80);
    entex_io::write_line(gisfqgs, "<qgis projectname=\"RAVLEN\" version=\"1.8.0-Lisboa\">");
    entex_io::write_line(gisfqgs, "    <title>" + filesystem_mod::correctslash(base) + "</title>");
    entex_io::write_line(gisfqgs, "    <projectlayers layercount=\"?\">");
  } else {
    // The functions below test for a unit above zero, so -1 makes them pass over a file that was
    // not opened.
    gisfwor = -1;
    gisfqgs = -1;
  }
  // The list is written only for an output extension of exactly ".mif", trailing blanks aside. The
  // header is complete here, down to the empty line after Data, and it fixes the three columns
  // that each row in the .mid file has to follow.
  if (!listbase.empty() && gen_string::trim_right(gis_out_ext) == ".mif") {
    gisfmif = open_unit("O ", listbase + "_input_layers.mif", 80);
    gisfmid = open_unit("O ", listbase + "_input_layers.mid", 80);
    for (const char* line : {"Version 300", "Charset \"WindowsLatin1\"", "Delimiter \",\"", "Columns 3", "  ID Integer",
                             "  Open_ID Integer", "  Layer Char(254)", "Data", ""})
      entex_io::write_line(gisfmif, line);
  } else {
    gisfmif = -1;
    gisfmid = -1;
  }
}

// Call it after the last giswriteqgslayer, because the first line it puts into the project ends
// the list of map layers.
void giscloseinputs(int32_t /*lf*/) {
  if (gisfwor > 0) closer(gisfwor);
  if (gisfmif > 0) {
    closer(gisfmif);
    closer(gisfmid);
  }
  if (gisfqgs <= 0) return;
  const int32_t u = gisfqgs;
  auto put = [&](const std::string& s) { entex_io::write_line(u, s); };
  put("    </projectlayers>");
  put("    <legend>");
  const std::string tabs = "\t\t\t";
  // Two passes over the same layers build the two legend groups, since a group has to be written
  // in one piece. Kind 1 goes to the inputs and kind 3 to the outputs; a layer of another kind
  // appears in neither.
  for (int kind : {1, 3}) {
    put(std::string("        <legendgroup open=\"true\" checked=\"Qt::Unchecked\" name=\"") +
        (kind == 1 ? "Input Layers" : "Output Layers") + "\">");
    for (int32_t i = 1; i <= gisnlayer && i <= max_listed; ++i) {
      const size_t k = static_cast<size_t>(i);
      // The legend may only name layers that have a maplayer element, which giswriteqgslayer
      // records in gislayerinqgs. The sign of the stored kind plays no part here.
      if (!gislayerinqgs[k] || std::abs(gislayerinfo[k]) != kind) continue;
      put(tabs + "        <legendlayer drawingOrder=\"-1\" open=\"true\" checked=\"Qt::Unchecked\">");
      put(tabs + "            <filegroup open=\"true\" hidden=\"false\">");
      put(tabs + "                <legendlayerfile isInOverview=\"0\" layerid=\"" + layer_id_text(i) +
          "\" visible=\"0\"/>");
      put(tabs + "            </filegroup>");
      put(tabs + "        </legendlayer>");
    }
    put("        </legendgroup>");
  }
  put("    </legend>");
  put("    <Paths>");
  // This must agree with the form of the data sources already written: giswriteqgslayer makes them
  // relative when qgsrelpath is set.
  put(std::string("        <Absolute type=\"bool\">") + (qgsrelpath ? "false" : "true") + "</Absolute>");
  put("    </Paths>");
  put("    <properties>");
  put("        <SpatialRefSys>");
  put("            <ProjectCRSProj4String type=\"QString\">" + gen_string::trim_right(gis_shpprojection) +
      "</ProjectCRSProj4String>");
  put("            <ProjectionsEnabled type=\"int\">1</ProjectionsEnabled>");
  put("        </SpatialRefSys>");
  put("    </properties>");
  put("</qgis>");
  closer(gisfqgs);
  // With the unit at zero, a later giswriteqgslayer returns at once instead of writing to a closed
  // file.
  gisfqgs = 0;
}

// Appends one maplayer element for the file behind id, and does nothing when there is no open
// project or the id has no layer number. The id is tested first because it then serves as an
// index.
void giswriteqgslayer(int32_t id, int32_t shapetype, bool input) {
  if (id < 1 || gisfqgs <= 0 || gisilayer[static_cast<size_t>(id)] <= 0) return;
  const int32_t k = gisilayer[static_cast<size_t>(id)];
  gislayerinfo[static_cast<size_t>(k)] = std::abs(gislayerinfo[static_cast<size_t>(k)]);
  const std::string fname = gen_string::trim_right(gisid_fname[static_cast<size_t>(id)]);
  const std::string full = absolute_name(fname);
  const std::string base = filesystem_mod::filename(fname);
  const std::string ext = filesystem_mod::fileext(full);

  // The shape type decides the geometry words, the tag shown in the layer name and the ending of
  // the shapefile. Types 1 and 8 are both points and share one ending; type 0 has no ending, as
  // its source keeps the file's own name.
  const char *geometry = nullptr, *symtype = nullptr, *tag = nullptr, *suffix = nullptr;
  switch (shapetype) {
    case 0: geometry = "Point", symtype = "marker", tag = "(?)", suffix = ""; break;
    case 1:
    case 8: geometry = "Point", symtype = "marker", tag = "(P)", suffix = "_P.shp"; break;
    case 3: geometry = "Line", symtype = "line", tag = "(L)", suffix = "_L.shp"; break;
    case 5: geometry = "Polygon", symtype = "fill", tag = "(R)", suffix = "_R.shp"; break;
    default: internal("Should not be here [gisWriteHeader_qgs] - please contact ");
  }
  std::string source = full;
  // Only shapefiles written by the run are split by geometry, so only they take the ending.
  // Inputs, type 0 and other formats such as .mif are referred to by their own name.
  if (shapetype != 0 && string_mod::asame(ext, ".shp") && !input) source = filesystem_mod::filenamepath(full) + suffix;
  // Both names absolute: a project named relative to the working folder would otherwise share no
  // folder with the data source, which then stayed absolute.
  if (qgsrelpath) source = filesystem_mod::getrelativepath2(absolute_name(entex_io::name(gisfqgs)), source);
  // The label holds at most 8 characters, which a two-digit layer number fills exactly: type 1 in
  // layer 12 gives "(P) {12}".
  const std::string label = (std::string(tag) + " {" + std::to_string(k) + "}").substr(0, 8);
  gislayerinqgs[static_cast<size_t>(k)] = true;
  if (!input) entex_change_out_drive(source);

  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double r = uni(generator()), g = uni(generator()), b = uni(generator());
  auto rnd = [](double v) { return static_cast<long>(std::lround(v)); };
  // Both colours come from the same three draws and so are shades of one tint. Dark spans 0 to 125
  // and light 50 to 255 in each channel: a draw of 0.5 gives 62.5, rounded to 63, for dark and
  // 152.5, rounded to 153, for light.
  auto rgb = [&](double scale, double add) {
    return std::to_string(rnd(scale * r + add)) + "," + std::to_string(rnd(scale * g + add)) + "," +
           std::to_string(rnd(scale * b + add)) + ",255";
  };
  const std::string dark = rgb(125.0, 0.0), light = rgb(205.0, 50.0);

  const int32_t u = gisfqgs;
  auto put = [&](int n, const std::string& s) { entex_io::write_line(u, blanks(n) + s); };
  if (shapetype == 0)
    put(8, "<maplayer minimumScale=\"0\" maximumScale=\"1e+08\" type=\"vector\" hasScaleBasedVisibilityFlag=\"0\">");
  else
    put(8, std::string("<maplayer minimumScale=\"0\" maximumScale=\"1e+08\" geometry=\"") + geometry +
               "\" type=\"vector\" hasScaleBasedVisibilityFlag=\"0\">");
  put(12, "<id>" + layer_id_text(k) + "</id>");
  put(12, "<datasource>" + filesystem_mod::correctslash(source) + "</datasource>");
  put(12, "<layername>" + base + " " + label + "</layername>");
  put(12, "<provider encoding=\"UTF-8\">ogr</provider>");
  put(12, "<srs>");
  put(16, "<spatialrefsys>");
  put(20, "<proj4>" + gen_string::trim_right(gis_shpprojection) + "</proj4>");
  put(16, "</spatialrefsys>");
  put(12, "</srs>");

  // Type 0 is written with the older singlesymbol element and returns here, so the symbol blocks
  // below never see it. The fill channels run from 25 to 250 against 0 to 125 for the outline, so
  // the fill is the lighter: a draw of 0.5 gives 138 against 63.
  if (shapetype == 0) {
    auto old = [&](const char* a, const char* bl, const char* c) {
      return std::string("red=\"") + a + "\" blue=\"" + bl + "\" green=\"" + c + "\"";
    };
    const std::string o1 = std::to_string(rnd(125 * r)), o2 = std::to_string(rnd(125 * g)),
                      o3 = std::to_string(rnd(125 * b));
    const std::string f1 = std::to_string(rnd(225 * r + 25)), f2 = std::to_string(rnd(225 * g + 25)),
                      f3 = std::to_string(rnd(225 * b + 25));
    put(12, "<singlesymbol>");
    put(16, "<symbol>");
    put(20, "<pointsymbol>hard:circle</pointsymbol>");
    put(20, "<pointsizeunits>pixels</pointsizeunits>");
    put(20, "<outlinecolor " + old(o1.c_str(), o2.c_str(), o3.c_str()) + "/>");
    put(20, "<outlinestyle>SolidLine</outlinestyle>");
    put(20, "<outlinewidth>1.</outlinewidth>");
    put(20, "<fillcolor " + old(f1.c_str(), f2.c_str(), f3.c_str()) + "/>");
    put(20, "<fillpattern>DiagCrossPattern</fillpattern>");
    put(20, "<texturepath null=\"1\"></texturepath>");
    put(16, "</symbol>");
    put(12, "</singlesymbol>");
    put(8, "</maplayer>");
    return;
  }

  // Symbol blocks: "S type alpha name", "L class", "P key value", "E" layer end, "Z" symbol end;
  // "$D" and "$L" stand for the dark and light colours; a leading "-" writes one blank less.
  std::vector<std::string> block;
  // The tests on the file name come before those on the shape type, so network lines and grid
  // checks get fixed colours that look alike in every project. A name with "nwk" counts only for
  // lines.
  const bool network = string_mod::flagexists(base, "nwk") && shapetype == 3;
  if (network) {
    block = {"S line 1 0", "L LineDecoration", "P color 0,0,0,255", "P width 0.26", "E", "L SimpleLine",
             "P capstyle square", "P color 0,0,255,255", "P customdash 5;2", "P joinstyle bevel", "P offset 0",
             "P penstyle solid", "P use_custom_dash 0", "P width 0.26"};
  } else if (string_mod::flagexists(base, "grd_check")) {
    block = {std::string("S ") + symtype + " 1 0", "L SimpleFill", "P color 233,253,173,255",
             "P color_border 119,119,119,255", "P offset 0,0", "P style no", "P style_border solid",
             "P width_border 0.26"};
  } else if (shapetype == 1) {
    block = {"S marker 1 0", "L SimpleMarker", "P angle 0", "P color $L", "P color_border 0,0,0,255",
             "P name circle", "P offset 0,0", "P size 2"};
  } else if (shapetype == 3) {
    // A line with a dot at its last vertex, which shows its direction. The symbol "@0@1" is the
    // marker drawn by layer 1, counted from zero, of symbol 0, so its name must change if the
    // layers are reordered.
    block = {"-S line 1 0", "-L SimpleLine", "P capstyle flat", "P color $D", "P customdash 5;2",
             "P joinstyle round", "P offset 0", "P penstyle solid", "P use_custom_dash 0", "P width 0.5", "E",
             "L MarkerLine", "P interval 3", "P offset 0", "P placement lastvertex", "P rotate 1", "E", "Z",
             "S marker 1 @0@1", "L SimpleMarker", "P angle 0", "P color $D", "P color_border 255,255,255,255",
             "P name circle", "P offset 0,0", "P size 1"};
  } else if (shapetype == 5) {
    // Small squares mark the vertices and a larger one the first vertex, which shows where the
    // ring starts. "@0@1" and "@0@2" belong to the second and third layers of symbol 0.
    block = {"S fill 0.5 0", "L SimpleFill", "P color $L", "P color_border 0,0,0,255", "P offset 0,0",
             "P style solid", "P style_border solid", "P width_border 0.26", "E", "L MarkerLine", "P interval 3",
             "P offset 0", "P placement vertex", "P rotate 1", "E", "L MarkerLine", "P interval 3", "P offset 0",
             "P placement firstvertex", "P rotate 1", "E", "Z", "S marker 1 @0@1", "L SimpleMarker", "P angle 0",
             "P color $L", "P color_border 0,0,0,255", "P name rectangle", "P offset 0,0", "P size 1", "E", "Z",
             "S marker 1 @0@2", "L SimpleMarker", "P angle 0", "P color $L", "P color_border 0,0,0,255",
             "P name rectangle", "P offset 0,0", "P size 2"};
  } else {
    // Of the accepted types only 8 gets here. Its marker carries no properties, which leaves the
    // look to QGIS.
    block = {"S marker 1 0", "L SimpleMarker"};
  }
  put(12, "<renderer-v2 symbollevels=\"0\" type=\"singleSymbol\">");
  put(16, "<symbols>");
  // The item is taken by value because a leading "-" is cut off before the words are read.
  for (std::string item : block) {
    int less = 0;
    if (item[0] == '-') {
      less = 1;
      item.erase(0, 1);
    }
    std::vector<std::string> w;
    // The words start at position 2, behind the letter and its blank: "P color $L" gives "color"
    // and "$L", while "E" is too short to give any. Single blanks separate the words, so a value
    // in a block cannot hold a blank itself.
    for (size_t p = 2; p <= item.size();) {
      const size_t q = item.find(' ', p);
      w.push_back(item.substr(p, q == std::string::npos ? std::string::npos : q - p));
      if (q == std::string::npos) break;
      p = q + 1;
    }
    switch (item[0]) {
      case 'S':
        put(20 - less, "<symbol outputUnit=\"MM\" alpha=\"" + w[1] + "\" type=\"" + w[0] + "\" name=\"" + w[2] + "\">");
        break;
      case 'L': put(24 - less, "<layer pass=\"0\" class=\"" + w[0] + "\" locked=\"0\">"); break;
      case 'P': {
        const std::string v = w[1] == "$D" ? dark : w[1] == "$L" ? light : w[1];
        put(28, "<prop k=\"" + w[0] + "\" v=\"" + v + "\"/>");
        break;
      }
      case 'E': put(24, "</layer>"); break;
      default: put(20, "</symbol>"); break;
    }
  }
  // The last layer and symbol are closed here, so a block must not end with "E" or "Z" of its own.
  put(24, "</layer>");
  put(20, "</symbol>");
  put(16, "</symbols>");
  put(12, "</renderer-v2>");
  put(8, "</maplayer>");
}

// Classifies the message in dtext(1) by its first word, draws it in a GIS layer and passes it on.
// The caller fills dtext and the dmv values beforehand. y is also an output: for a message without
// a location it returns the stacked position.
void dmessagexy(int32_t blank_lines, double x, double& y) {
  using namespace dmessages_mod;
  // A point less than one unit from the reference point means that the message has no location of
  // its own.
  const bool at_reference = geom_mod::distance_8(x, y, dmsg_x, dmsg_y) < 1.0f;
  if (!at_reference) dtextxy = "XY:     ";
  dmtype = 0;
  dmid = 0;
  const std::string& t = dtext(1);
  int32_t layer = gisidc;
  std::string font;
  size_t from = 0, count = 0;
  // The match is on the exact start of the text, capitals included. Each numbered kind sets from
  // to the length of its keyword, so "ERROR 0184 - ..." yields the six characters " 0184 " and
  // dmid becomes 184.
  auto starts = [&](const char* w) { return t.rfind(w, 0) == 0; };
  if (starts("ERROR")) {
    dmtype = 1, ++dxyecount, ++decount, from = 5, count = 6, layer = giside;
    font = "Font (\"Arial\",257,0,16711935,0)";
  } else if (starts("WARNING")) {
    dmtype = 2, ++dxywcount, ++dwcount, from = 7, count = 6, layer = giside;
    font = "Font (\"Arial\",257,0,16776960,0)";
  } else if (starts("UNSTABLE")) {
    dmtype = 4, from = 8, count = 6, layer = giside;
    font = "Font (\"Arial\",257,0,16711935,0)";
  } else if (starts("CHECK")) {
    dmtype = 3, ++dxyccount, ++dccount, from = 5, count = 6, layer = gisidc;
    font = "Font (\"Arial\",257,0,255,16777215)";
  } else if (starts("INFORMATION:")) {
    // No number is looked for, as count stays 0. Without one the message can be neither suppressed
    // nor stored in the log below.
    dmtype = 5, ++dxywcount, ++dwcount, layer = giside;
    font = "Font (\"Arial\",257,0,16711935,0)";
  } else {
    font = "Font (\"Arial\",257,0,53248,16777215)";
  }
  if (count > 0 && t.size() > from) {
    // Text that does not read as a number leaves dmid at 0, and the message goes on as an
    // unnumbered one.
    int32_t v = 0;
    if (fortran_io::read_list(std::string_view(t).substr(from, count), {v}).ok()) dmid = v;
  }
  if (dmid > 0 && dmtype >= 1 && dmtype <= 4) {
    // Suppression comes after the counters were raised, so hidden messages are still counted, but
    // it comes before the stacking, so they take up no place in the column.
    if (dmsg_suppress) {
      dmessageclear();
      return;
    }
    logging_mod::logging_store_msg(t);
  }
  bool draw = !at_reference;
  // Unlocated messages form a column below the reference point, each one step lower: with dmsg_y
  // 1000 and dmsg_dy 20 the third lands at 940. A step of zero or less turns off their drawing but
  // not the rest of their handling.
  if (at_reference && dmtype >= 1 && dmtype <= 5) {
    ++dmsg_nm;
    y = dmsg_y - dmsg_nm * dmsg_dy;
    dtextxy = "NoXY:   ";
    draw = dmsg_dy > 0.0;
  }
  wiki_link = dmid > 0 ? util_config::help_link_prefix + string_mod::aintegerprec0(dmid, 4) : std::string();
  dtext(4) = gen_string::trim_right(dmv1);
  // Blank values are left out, so "12", blank and "7" become "12; 7".
  for (const std::string* v : {&dmv2, &dmv3})
    if (!gen_string::is_blank(*v)) dtext(4) = gen_string::trim_right(dtext(4)) + "; " + gen_string::trim_right(*v);
  if (draw && layer >= 1) {
    gisobject obj;
    gisinitialiseobject(obj);
    obj.istext = true;
    ngis = 1;
    const bool mif = gisformat[static_cast<size_t>(layer)] == 1;
    // Outside MIF the label has to be a single line. The flag is shared state and stays set for
    // later messages.
    if (!mif) dm_concatenate = true;
    // Builds one quoted field with inner quotes doubled. Unjoined parts are separated by a
    // backslash and an n as two characters, and lines then counts the parts for the size of the
    // text box.
    auto label = [&](bool join_blanks, int& lines) {
      std::string s = "\"" + gen_string::trim_right(string_mod::doublequote(dtext(1)));
      lines = 1;
      for (int k = 2; k <= 4; ++k) {
        if (gen_string::is_blank(dtext(k))) continue;
        s += (join_blanks ? "  " : "\\n") + gen_string::trim_right(string_mod::doublequote(dtext(k)));
        if (!join_blanks) ++lines;
      }
      return s + "\"";
    };
    int lines = 1;
    att_data = label(dm_concatenate, lines).substr(0, 1000);
    if (mif) {
      mif_[static_cast<size_t>(layer)].style1 = "    " + font;
      mif_[static_cast<size_t>(layer)].style2 =
          "    Label Line Arrow " + fortran_io::edit_f(x, 16, 3) + fortran_io::edit_f(y, 16, 3);
    }
    // Point 1 is the place the arrow points to; points 2 and 3 are opposite corners of the text
    // box. With dmdy 10 and three lines h is 15, so the box is 30 high and centred on y.
    const double h = dmdy * 0.5 * lines;
    xgis[1] = x, ygis[1] = y;
    xgis[2] = x + dmdy, ygis[2] = y - h;
    xgis[3] = x + dmdy + dmdx, ygis[3] = y + h;
    ngis = 1;
    giswriteobject(layer, obj);
    int dummy = 0;
    // att_data serves twice: giswriteobject has just used it as the label, and now it becomes the
    // attribute row. A label with line breaks is rebuilt on one line for that, and the link
    // follows as a second field, empty for an unnumbered message.
    std::string row = lines > 1 ? label(true, dummy) : att_data;
    row += dmid < 1 ? std::string(",\"\"") : ",\"" + gen_string::trim_right(string_mod::doublequote(wiki_link)) + "\"";
    att_data = row.substr(0, 1000);
    giswriterecord(layer, obj);
    dm_x = x;
    dm_y = y;
  }
  // The value -99, used for the messages CSV, drops the message once it is drawn instead of
  // passing it to dmessage.
  if (blank_lines == -99) dmessageclear();
  else dmessage(blank_lines);
}

// Returns the first line that holds CoordSys. A missing file, a read error or a file without such
// a line gives the non-earth default, so the caller always gets a usable clause.
std::string mifreadcoordsysline(std::string_view fname) {
  const std::string dflt = "CoordSys NonEarth Units \"m\" Bounds(-9999999, -9999999) (9999999, 9999999)";
  const std::string name = string_mod::trimf(fname);
  if (!gen_file_mod::file_exists(name)) {
    std::cout << '\n';
    numbered("WARNING 0307 - No MapInfo Projection or mif header file " + name + " found.",
             "               Non-Earth Coordinates will be used.  [mifReadCoordSysLine]");
    pauses();
    return dflt;
  }
  int32_t u = open_unit("I ", name, 80);
  std::string line = "XXX";
  while (!string_mod::flagexists(line, "CoordSys")) {
    // Testing for the end before reading keeps a file that simply lacks the line out of the error
    // branch; the last return then picks the default.
    if (at_eof(u)) break;
    if (entex_io::read_line(u, line) != 0) {
      numbered("WARNING 0312 - Problems finding CoordSys line in .mif file");
      pauses();
      closer(u);
      return dflt;
    }
  }
  closer(u);
  return string_mod::flagexists(line, "CoordSys") ? gen_string::trim_right(line) : dflt;
}

// Closes the one-point gaps between rings and turns parts from the last index of each ring into
// its first. Rings ending at 4 and 9 occupy points 1 to 4 and 6 to 9; afterwards they start at 1
// and 5 and ngis is 8. A second call would take the starts for ends, so run it once per object.
void giscorrectregionforwriting(gisobject& obj) {
  std::vector<double> x(max_vertices + 1, 0.0), y(max_vertices + 1, 0.0);
  std::vector<int32_t> parts(max_parts + 2, 0);
  int32_t next = 1, src = 1;
  for (int32_t k = 1; k <= obj.nrings; ++k) {
    const int32_t last = obj.parts[static_cast<size_t>(k)];
    parts[static_cast<size_t>(k)] = next;
    // Indices count from 1, which is why the arrays have a spare element. Points beyond
    // max_vertices are dropped rather than written past the end.
    for (int32_t i = src; i <= last && next <= max_vertices; ++i, ++next) {
      x[static_cast<size_t>(next)] = xgis[static_cast<size_t>(i)];
      y[static_cast<size_t>(next)] = ygis[static_cast<size_t>(i)];
    }
    src = last + 2;
  }
  ngis = next - 1;
  obj.parts = parts;
  xgis = x;
  ygis = y;
}

}  // namespace gis_link_mod
