/*
 * Turns the text waiting in module-level buffers into one classified, counted and printed message.
 * dmessage drives the work: classify takes type, number and link from the first line, write_csv
 * stores a record, the value texts are joined into the last part, and layout builds the lines for
 * console and log. These steps share their data through globals, so a caller fills the buffers
 * before each dmessage call. The closing dmessageclear empties them but leaves number, type and
 * counters readable afterwards.
 */
#include "util/dmessages_mod.hpp"

#include <iostream>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex_io.hpp"
#include "util/string_mod.hpp"
#include "util/util_config.hpp"

namespace dmessages_mod {

fv::farray<std::string> dtext(4);
std::string dtextxy;
std::string dmv1, dmv2, dmv3;
int32_t dmid = 0;
int32_t dmtype = 0;
double dm_x = 0.0, dm_y = 0.0;
std::string wiki_link;
int32_t decount = 0, dwcount = 0, dccount = 0;
int32_t dxyecount = 0, dxywcount = 0, dxyccount = 0;
bool dm_concatenate = false;
int32_t nlf = 0, dm_csv_f = 0;
double dmsg_x = 0.0, dmsg_y = 0.0, dmsg_dy = 0.0, dmdx = 0.0, dmdy = 0.0;
int32_t dmsg_nm = 0, giside = 0, gisidc = 0;
int32_t dmsg_suppress = 0;
bool dm_dbl_equal_error = false;
bool verbose_high = false;

namespace {

constexpr size_t link_len = 64;
constexpr double no_location = -99999.0;

// The number in columns from..from+5 (1-based) of the text, read in free form; 0 when none.
int32_t message_number(const std::string& text, size_t from) {
  // A text that ends before column from has no number, and returning here also keeps from - 1 a
  // valid start for substr. For "ERROR 1234 - x" and from 6 the slice is " 1234 ", which reads as
  // 1234.
  if (text.size() < from) return 0;
  int32_t v = 0;
  const fortran_io::read_result r = fortran_io::read_list(text.substr(from - 1, 6), {fortran_io::target(v)});
  return (r.ok() && r.nread == 1) ? v : 0;
}

bool starts(const std::string& text, std::string_view word) { return text.compare(0, word.size(), word) == 0; }

// The column given to message_number is the word's length plus one, so CHECK uses 6 and WARNING 8.
// UNSTABLE can have a number and a link but has no counter. Text that matches no word gets type 0,
// which keeps it out of the CSV file.
void classify() {
  const std::string& t = dtext(1);
  dmid = 0;
  if (starts(t, "ERROR")) {
    dmtype = 1;
    ++decount;
    dmid = message_number(t, 6);
  } else if (starts(t, "WARNING")) {
    dmtype = 2;
    ++dwcount;
    dmid = message_number(t, 8);
  } else if (starts(t, "CHECK")) {
    dmtype = 3;
    ++dccount;
    dmid = message_number(t, 6);
  } else if (starts(t, "UNSTABLE")) {
    dmtype = 4;
    dmid = message_number(t, 9);
  } else if (starts(t, "INFORMATION:")) {
    dmtype = 5;
  } else {
    dmtype = 0;
  }
  wiki_link = dmid > 0 ? gen_string::fit(util_config::help_link_prefix + string_mod::aintegerprec0(dmid, 4), link_len)
                       : std::string();
}

std::string csv_field(const std::string& s) { return ",\"" + string_mod::doublequote(gen_string::trim_right(s)) + "\""; }

void write_csv() {
  const std::string text = gen_string::trim_right(dtext(1)) + "  " + gen_string::adjustl(dtext(2)) + "  " +
                           gen_string::adjustl(dtext(3));
  std::string line = fortran_io::write("(i5.4,a,i2,a,f16.3,a,f16.3)",
                                       {dmid, std::string(","), dmtype, std::string(","), dm_x, std::string(","), dm_y});
  line += csv_field(text) + csv_field(dmv1) + csv_field(dmv2) + csv_field(dmv3) + csv_field(wiki_link);
  entex_io::write_line(dm_csv_f, line);
}

// The printed lines of the message: one line when concatenated, else the head and each part.
std::vector<std::string> layout(bool with_link) {
  std::vector<std::string> parts;
  const std::string head = gen_string::is_blank(dtextxy)
                               ? gen_string::trim_right(dtext(1))
                               : gen_string::trim_right(dtextxy) + " " + gen_string::trim_right(dtext(1));
  // The head goes in even when it is blank, so parts[0] exists for the joining below.
  parts.push_back(head);
  for (int k = 2; k <= 4; ++k)
    if (!gen_string::is_blank(dtext(k))) parts.push_back(gen_string::trim_right(dtext(k)));
  if (with_link && !gen_string::is_blank(wiki_link))
    parts.push_back(dm_concatenate ? wiki_link : "Wiki Link: " + wiki_link);
  if (!dm_concatenate) return parts;
  std::string one = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) one += "  " + parts[k];
  return {one};
}

}  // namespace

void dmessage(int32_t blank_lines) {
  // A non-blank prefix skips classification, so for a located message dmid, dmtype and wiki_link
  // must already be set, and its counting is not done here.
  if (gen_string::is_blank(dtextxy)) classify();
  if (dm_csv_f >= 1 && dmtype != 0) write_csv();

  // Values "a", blank and "c" give "a; c". Whatever the caller left in dtext(4) is overwritten.
  dtext(4) = gen_string::is_blank(dmv1) ? std::string() : gen_string::trim_right(dmv1);
  for (const std::string* v : {&dmv2, &dmv3})
    if (!gen_string::is_blank(*v)) dtext(4) = gen_string::trim_right(dtext(4)) + "; " + gen_string::trim_right(*v);

  if (blank_lines >= 0) {
    for (int32_t k = 0; k < blank_lines; ++k) std::cout << '\n';
    for (const std::string& line : layout(false)) std::cout << line << '\n';
    std::cout << std::flush;
  }
  // With -1 the loop below runs zero times and the log gets the message without the console. At -2
  // both outputs are skipped, but counting and the CSV record have already been handled above.
  if (blank_lines >= -1 && nlf >= 1) {
    for (int32_t k = 0; k < blank_lines; ++k) entex_io::write_line(nlf, "");
    for (const std::string& line : layout(true)) entex_io::write_line(nlf, line);
  }
  dmessageclear();
}

void dmessageclear() {
  for (int k = 1; k <= 4; ++k) dtext(k).clear();
  dmv1.clear();
  dmv2.clear();
  dmv3.clear();
  wiki_link.clear();
  dtextxy.clear();
  dm_x = no_location;
  dm_y = no_location;
  dm_concatenate = false;
}

void dmessageresetcounters() {
  decount = dwcount = dccount = 0;
  dxyecount = dxywcount = dxyccount = 0;
}

void dline(int32_t unit) {
  const std::string rule(80, '_');
  std::cout << '\n' << rule << '\n' << std::flush;
  if (unit >= 1) {
    entex_io::write_line(unit, "");
    entex_io::write_line(unit, rule);
  }
}

}  // namespace dmessages_mod
