// The key reference of docs/control-keys.md against the reader's own key tables: every key the
// reader takes (outside blocks and in each block's body, with every spelling) has a row in the
// page's section for it, and every key a row names is one the reader takes there, its spellings
// those of one key.  A key added to the reader without its line, or a line left for a key that
// went, fails here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/fvctrl_reader.hpp"
#include "foundation/tests/test_util.hpp"

namespace {

/// A key as the reader compares it: upper case, no blanks.
std::string compared(const std::string& written) {
  std::string k;
  for (char c : written)
    if (c != ' ') k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

/// One table row of the page: the keys of its first cell (every `...` in it) and where it stands.
struct row {
  std::set<std::string> keys;
  std::string section;
  int line = 0;
};

/// The block whose body a section documents (by its heading); empty for the keys outside blocks.
std::string block_of(const std::string& heading) {
  static const std::map<std::string, std::string> blocks = {
      {"The BC block", "BC"},           {"The STRUCTURE block", "STRUCTURE"},
      {"CONTROL sub-blocks of a structure", "CONTROL"}, {"The OUTPUT block", "OUTPUT"},
      {"The MATERIAL block", "MATERIAL"}, {"The TRACER block", "TRACER"},
      {"The GRID DEFINITION block", "GRIDDEFINITION"}};
  const auto it = blocks.find(heading);
  return it == blocks.end() ? std::string() : it->second;
}

std::vector<row> rows_of(const std::string& page) {
  std::vector<row> rows;
  std::istringstream in(page);
  std::string line, section;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    if (line.rfind("| `", 0) != 0) continue;
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    row r;
    r.section = section;
    r.line = n;
    for (size_t a = first.find('`'); a != std::string::npos; a = first.find('`', a + 1)) {
      const size_t b = first.find('`', a + 1);
      if (b == std::string::npos) break;
      r.keys.insert(compared(first.substr(a + 1, b - a - 1)));
      a = b;
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(KeyReference, EveryKeyOfTheReaderHasItsLineAndEveryLineIsAKeyOfTheReader) {
  const std::string page = testutil::read_file(std::string(RAVLEN_TEST_SOURCE_DIR) + "/../../docs/control-keys.md");
  ASSERT_FALSE(page.empty()) << "docs/control-keys.md cannot be read";
  const std::vector<row> rows = rows_of(page);

  for (const fvctrl_reader::key_group& g : fvctrl_reader::key_catalogue()) {
    const std::string block(g.block);
    SCOPED_TRACE(block.empty() ? "keys outside blocks" : "the body of a " + block + " block");
    std::set<std::string> documented;
    for (const row& r : rows) {
      if (block_of(r.section) != block) continue;
      documented.insert(r.keys.begin(), r.keys.end());
      if (!g.end_key.empty() && r.keys.count(std::string(g.end_key))) {
        EXPECT_EQ(r.keys.size(), 1u) << "line " << r.line << ": the end line shares its row";
        continue;
      }
      // The row's spellings are those of one key of the reader.
      bool one_key = false;
      for (const auto& k : g.keys) {
        const std::set<std::string> spellings(k.begin(), k.end());
        bool all = !r.keys.empty();
        for (const std::string& s : r.keys) all = all && spellings.count(s) == 1;
        one_key = one_key || all;
      }
      std::string shown;
      for (const std::string& s : r.keys) shown += " " + s;
      EXPECT_TRUE(one_key) << "docs/control-keys.md line " << r.line << " (" << r.section << "):" << shown
                           << " is no key (or not one key) the reader takes there";
    }
    for (const auto& k : g.keys) {
      for (std::string_view s : k) {
        EXPECT_EQ(documented.count(std::string(s)), 1u)
            << s << " has no line in docs/control-keys.md" << (block.empty() ? "" : " (section of the block)");
      }
    }
    if (!g.end_key.empty()) {
      EXPECT_EQ(documented.count(std::string(g.end_key)), 1u) << g.end_key << " is not documented";
    }
  }
}

}  // namespace
