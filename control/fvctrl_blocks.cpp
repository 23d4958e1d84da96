// Blocks of the control file: the header keys and the hand-over of body lines to the open
// block.
//
// While a block is open every line goes to that block's body processor instead of the keys; the
// open states are tested in the order MATERIAL, BC, STRUCTURE, OUTPUT, TRACER, GRID DEFINITION,
// and include files do not close a block.  The body processors (process_material_specs,
// process_bc_specs, process_struct_specs, process_output_specs, process_tracer_specs,
// process_grid_specs) and the header processors (process_bc_line, process_struct_line,
// process_output_line and the MATERIAL, TRACER and GRID DEFINITION headers) slot in here, in that
// order.  This build reads none of the blocks yet: a header is refused on its line and the
// block's body is passed over up to its end line, so that one missing block reading gives one
// report rather than one per body line.
#include "control/fvctrl_reader.hpp"

namespace fvctrl_reader {

namespace {

key_entry unsupported_block(std::vector<std::string_view> headers, std::string_view block, std::string_view end_key) {
  const std::string msg = "The " + std::string(block) + " block is not supported by this build yet on line";
  return special_key(std::move(headers), [msg, end_key](reader& r) {
    r.error_on_line(msg);
    r.blocks.skip_until = end_key;
  });
}

}  // namespace

const key_table& block_keys() {
  static const key_table t = {
      unsupported_block({"BC"}, "BC", "ENDBC"),
      unsupported_block({"STRUCTURE"}, "STRUCTURE", "ENDSTRUCTURE"),
      unsupported_block({"OUTPUT"}, "OUTPUT", "ENDOUTPUT"),
      unsupported_block({"MATERIAL"}, "MATERIAL", "ENDMATERIAL"),
      unsupported_block({"TRACER"}, "TRACER", "ENDTRACER"),
      unsupported_block({"GRIDDEFINITION"}, "GRID DEFINITION", "ENDGRID"),
      unsupported_block({"GRIDDEFINITIONFILE"}, "GRID DEFINITION FILE", "ENDGRID"),
  };
  return t;
}

bool dispatch_open_block(reader& r) {
  block_state& b = r.blocks;
  if (!b.skip_until.empty()) {
    if (r.key == b.skip_until) {
      b.skip_until.clear();
    } else if (r.key == "INCLUDE" || r.key == "READFILE") {
      include_file(r);  // the block may end in the included file
    }
    return true;
  }
  return false;
}

}  // namespace fvctrl_reader
