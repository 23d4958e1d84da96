// GRID DEFINITION blocks: regular rotated grids that the program generates (GRID DEFINITION ==
// x0, y0, angle, nx, ny, dx, dy[, grid type]) or grids read from the coordinate variables of a
// NetCDF file (GRID DEFINITION FILE == file), onto which gridded inputs are mapped.
//
// Grid definitions and coupled-wave boundaries share one numbering in file order; a grid's label
// is its number unless GRID DEFINITION LABEL names it.
#include <cstdint>

#include "control/fvctrl_blocks.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

using fvgrid_type::fvgridspecs;

constexpr size_t label_len = 80;
constexpr size_t word_len = 200;
constexpr int64_t max_grid_points = INT32_MAX;

fvgridspecs* open_grid(reader& r) {
  fvgridspecs* g = next_input(r.ctrl.grid_specs, r.blocks.igrid, "grid definition");
  if (!g) return nullptr;
  r.blocks.grid = true;  // also when the header cannot be read
  g->label = gen_string::int2str_s(r.blocks.igrid);
  g->where = r.where();
  return g;
}

std::string number_text(double v) { return gen_string::strtrim(gen_string::dbl2str_s(v)); }

// The generated-grid header; values read before a failure are kept.
void grid_header(reader& r) {
  fvgridspecs* g = open_grid(r);
  if (!g) return;
  if (!r.read({g->x0, g->y0, g->angle, g->nx, g->ny, g->dx, g->dy})) {
    r.error_on_line("Error reading input grid specs on line");
  } else if (g->nx < 1 || g->ny < 1 || !(g->dx > 0) || !(g->dy > 0)) {
    r.error_on_line("GRID DEFINITION needs nx and ny of 1 or more and dx and dy greater than 0, not nx = " +
                    gen_string::int2str_s(g->nx) + ", ny = " + gen_string::int2str_s(g->ny) + ", dx = " +
                    number_text(g->dx) + ", dy = " + number_text(g->dy) + ", on line");
  } else if (static_cast<int64_t>(g->nx) * g->ny > max_grid_points) {
    // The points are numbered by 32-bit integers; such a grid would also ask for exabytes.
    r.error_on_line("GRID DEFINITION of " + gen_string::int2str_s(g->nx) + " by " + gen_string::int2str_s(g->ny) +
                    " points exceeds the " + gen_string::int2str_s(max_grid_points) +
                    " points a grid may have, on line");
  }
  // An eighth value, after the seventh comma, chooses the grid type.
  size_t from = 0;
  int commas = 0;
  for (; commas < 7; ++commas) {
    const size_t k = r.value.find(',', from);
    if (k == std::string::npos) break;
    from = k + 1;
  }
  if (commas == 7 && !read_one(r, std::string_view(r.value).substr(from), g->grid_type)) {
    r.error_on_line("Error reading grid type on line");
  }
  r.echo("GRID DEFINITION",
         join({number_text(g->x0), number_text(g->y0), number_text(g->angle), gen_string::int2str_s(g->nx),
               gen_string::int2str_s(g->ny), number_text(g->dx), number_text(g->dy),
               gen_string::int2str_s(g->grid_type)},
              ","));
}

void grid_file_header(reader& r) {
  fvgridspecs* g = open_grid(r);
  if (!g) return;
  g->grid_type = 0;
  if (auto f = block_file(r, r.value, "Expecting grid definition filename on line")) {
    g->file = *f;
    r.echo("GRID DEFINITION FILE", *f);
  }
}

// Body keys ------------------------------------------------------------------------------------

void grid_label(reader& r, fvgridspecs& g) {
  std::string w;
  if (!r.read({w}) || gen_string::is_blank(w)) {
    r.error_on_line("Error reading grid definition label on line");
    return;
  }
  g.label =
      gen_string::fit(gen_string::upper_s(gen_string::strtrim(gen_string::fit(w, word_len))), label_len);
  r.echo("GRID DEFINITION LABEL", g.label);
}

// Names of the x, y and z coordinate variables of the grid file.
void grid_variables(reader& r, fvgridspecs& g) {
  std::string text = r.value;
  std::string list;
  for (size_t i = 0;; ++i) {
    if (i == g.variables.size()) {
      report_too_many(r, "grid definition variables", g.variables.size());
      return;
    }
    std::string name;
    if (!r.read_from(text, {name})) break;
    g.variables[i] = gen_string::upper_s(gen_string::fit(name, label_len));
    list = gen_string::trim_right(list) + " " + g.variables[i] + ",";
    const size_t comma = text.find(',');
    if (comma == std::string::npos) break;
    text.erase(0, comma + 1);
  }
  if (!list.empty()) list.pop_back();
  r.echo("GRID DEFINITION VARIABLES", list);
}

const body_table<fvgridspecs>& grid_body() {
  static const body_table<fvgridspecs> t = {
      {{"GRIDDEFINITIONLABEL"}, grid_label},
      {{"GRIDDEFINITIONVARIABLES"}, grid_variables},
      {{"VERTICALCOORDINATETYPE"},
       [](reader& r, fvgridspecs& g) {
         record_vertical_coordinate(r, name_value(r), g.vertical_coordinate_type,
                                    "  GRID VERTICAL COORDINATE TYPE",
                                    "Unrecognised grid vertical distribution type on line");
       }},
      {{"CELLGRIDMAP"},
       [](reader& r, fvgridspecs& g) {
         record_switch(r, g.cell_gridmap, "CELL GRIDMAP", "Error reading cell gridmap switch on line");
       }},
      {{"BOUNDARYGRIDMAP"},
       [](reader& r, fvgridspecs& g) {
         record_switch(r, g.boundary_gridmap, "BOUNDARY GRIDMAP",
                       "Error reading boundary gridmap switch on line");
       }},
      {{"GRIDMAPCOMPRESSION", "SUPPRESSCOVERAGEWARNINGS", "SUPPRESSCOVERAGEWARNING"},
       [](reader& r, fvgridspecs& g) {
         record_switch(r, g.gridmap_compression, "SUPPRESSCOVERAGEWARNINGS",
                       "Error reading gridmap compression switch on line");
       }},
  };
  return t;
}

constexpr block_end grid_end = {
    "ENDGRID", "END GRID", "", "",
    "Unrecognised Grid flag encountered on line or missing \"END GRID\" block command"};

}  // namespace

void process_grid_specs(reader& r, fvgridspecs& g) { body_line(r, g, grid_body(), r.blocks.grid, grid_end); }

key_group grid_key_group() { return {"GRIDDEFINITION", grid_end.end_key, spellings_of(grid_body())}; }

key_table grid_block_keys() {
  return {special_key({"GRIDDEFINITION"}, grid_header),
          special_key({"GRIDDEFINITIONFILE"}, grid_file_header)};
}

}  // namespace fvctrl_reader
