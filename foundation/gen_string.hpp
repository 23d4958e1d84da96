// Text helpers: case, comments, searching, replacing, splitting, matching, numbers to text.
//
// Texts are held without trailing blanks.  Searches use the content (up to the last non-blank
// character; leading blanks count).  A pattern is used without trailing blanks, but an all-blank
// pattern stands for a single blank.  Positions count from 1; 0 means "not found".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gen_string {

// Fixed-length text handling ---------------------------------------------------------------

/// Text without trailing blanks.
std::string trim_right(std::string_view s);
/// Text cut to n characters, then without trailing blanks (a value stored in an n-character field).
std::string fit(std::string_view s, size_t n);
/// Equality of two texts, ignoring trailing blanks, case-sensitive.
bool equal(std::string_view a, std::string_view b);
/// Equality ignoring trailing blanks and ASCII letter case.
bool equal_nocase(std::string_view a, std::string_view b);
/// Whether a text is all blanks (or empty).
bool is_blank(std::string_view s);
/// Left-adjusted copy (leading blanks moved to the end, which are then dropped).
std::string adjustl(std::string_view s);

// The module's routines -------------------------------------------------------------------

std::string strtrim(std::string_view str1);
std::string upper_s(std::string_view str1);
std::vector<std::string> upper_v(std::span<const std::string> str1);
std::string lower_s(std::string_view str1);
std::vector<std::string> lower_v(std::span<const std::string> str1);
bool iscomment(std::string_view str);
std::string removecomments(std::string_view str1);
/// Exactly len2 characters: cut or blank-padded.
std::string pad(std::string_view str1, size_t len2);
std::vector<int32_t> strfind_all(std::string_view str, std::string_view pat);
int32_t strfind_1only(std::string_view str, std::string_view pat, bool back = false);
int32_t strfind_n(std::string_view str, std::string_view pat, int32_t n, bool back = false);
std::string strrep_all(std::string_view str1, std::string_view pat1, std::string_view pat2);
std::string strrep_1only(std::string_view str1, std::string_view pat1, std::string_view pat2, bool back = false);
/// Split at the first delim: token keeps its leading and inner blanks; remain is left-adjusted.
void parse(std::string_view str, std::string_view delim, std::string& token, std::string& remain);
std::vector<int32_t> strmatch_all(std::span<const std::string> strarr, std::string_view pat);
int32_t strmatch_1only(std::span<const std::string> strarr, std::string_view pat, bool back = false);
int32_t width(int64_t num);
std::string int2str_s(int64_t num);
std::string int2str_v(std::span<const int32_t> num);
/// 15 characters: num written with fmt (default "(G15.7)"), blank-filled.
std::string real2str_s(float num, std::string_view fmt = "(G15.7)");
std::string real2str_v(std::span<const float> num, std::string_view fmt = "(G15.7)", char dlm = ' ');
std::string dbl2str_s(double num, std::string_view fmt = "(G15.7)");
std::string dbl2str_v(std::span<const double> num, std::string_view fmt = "(G15.7)", char dlm = ' ');
/// A value as a refusal names it: seven significant digits, no blanks ("1e+308", "-1000",
/// "-2.147484e+09", "nan", "inf").
std::string value_text(double num);

}  // namespace gen_string
