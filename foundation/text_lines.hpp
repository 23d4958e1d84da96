// Lines of text files as editors write them: ended by a line feed (Unix), a carriage return and
// a line feed (Windows) or a carriage return alone (old Mac editors and some spreadsheet
// exports).  std::getline knows only the first, so a file of the last kind would be one line.
#pragma once

#include <istream>
#include <string>

namespace text_lines {

/// Read the next line of in into line, without its end (LF, CR LF or CR).  False, with the
/// stream's end-of-file and fail states set, when the stream ends before any character; a last
/// line without an end is a line (the end-of-file state is then set as std::getline sets it).
/// A file that cannot be read (an input/output error: /proc/self/mem, a failing disk) sets the
/// stream's bad state, with errno telling why, and gives no line.
inline bool read(std::istream& in, std::string& line) {
  line.clear();
  std::istream::sentry ok(in, true);
  if (!ok) return false;
  std::streambuf* sb = in.rdbuf();
  using traits = std::istream::traits_type;
  try {
    for (;;) {
      const traits::int_type c = sb->sbumpc();
      if (traits::eq_int_type(c, traits::eof())) {
        in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
        return !line.empty();
      }
      const char ch = traits::to_char_type(c);
      if (ch == '\n') return true;
      if (ch == '\r') {
        if (traits::eq_int_type(sb->sgetc(), traits::to_int_type('\n'))) sb->sbumpc();
        return true;
      }
      line.push_back(ch);
    }
  } catch (const std::ios_base::failure&) {
    // the buffer's read failed (it throws whatever the stream's exception mask)
    line.clear();
    try {
      in.setstate(std::ios::badbit | std::ios::failbit);
    } catch (const std::ios_base::failure&) {
    }
    return false;
  }
}

}  // namespace text_lines
