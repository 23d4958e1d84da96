// Text toolbox of the older shared library: keyword comparison, case, trimming, removal of quotes,
// tabs and blanks, word search in control lines, comma-separated fields, numbers read from text,
// and numbers written as short left-adjusted texts.
//
// Texts are held without trailing blanks; an argument may carry leading or trailing blanks and is
// treated as the blank-padded text it stands for.  A result is never cut to the length of its
// argument (the older library's fixed-length arguments were long buffers), only where a routine
// names its own length (ss256).  Positions count from 1; 0 means "not found".  Letters are the
// ASCII letters only.  Nothing here keeps state or reports errors (eoflineread reads a unit).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace string_mod {

// Comparison and search -------------------------------------------------------------------------

/// Equal after removing quotes and tabs, left-adjusting, trimming and turning to capitals.
bool asame(std::string_view a, std::string_view b);
/// As asame, letter case kept.
bool asamecs(std::string_view a, std::string_view b);
/// The trimmed word, in capitals, occurs in the trimmed text in capitals (a blank word always).
bool flagexists(std::string_view text, std::string_view word);
/// As flagexists; on success rest is the unconverted text after the word, else blank.
bool flagexistsret(std::string_view text, std::string_view word, std::string& rest);
/// First comma outside quotes (a doubled quote inside quotes stays inside), 0 when none.
int32_t next_comma(std::string_view text);
/// Number of pieces at the separator (overlapping occurrences count); 0 for a blank text.
int32_t numberofsubstrings(std::string_view text, std::string_view separator);
/// 1-based number of the first comma-separated field equal to name by asame, else dflt.
int32_t csvcolumn(std::string_view line, std::string_view name, int32_t dflt);

// Changing a text ---------------------------------------------------------------------------------

/// Left-adjusted and trimmed.
std::string trimf(std::string_view text);
/// The trimmed text cut to 256 characters.
std::string ss256(std::string_view text);
std::string uppercase(std::string_view text);
std::string lowercase(std::string_view text);
/// Without its double (34) and single (39) quote characters.
std::string removequotes(std::string_view text);
std::string removetabs(std::string_view text);
std::string removespaces(std::string_view text);
/// Every double quote written twice (the result grows as needed).
std::string doublequote(std::string_view text);
/// Blanks inside the text become "_"; a blank text becomes "Blank".
std::string spacetounderscore(std::string_view text);
/// Only letters, digits and "_" kept; a blank result becomes "X".
std::string cleanattributename(std::string_view name);
/// Letters and digits kept, others replaced by replacement (dropped when it is '\0'); blank: "X".
std::string alphanumericonly(std::string_view text, char replacement);
/// First occurrence of the trimmed old word (compared in capitals) replaced by the trimmed new one.
/// A blank old word changes nothing.
std::string replace(std::string_view text, std::string_view old_word, std::string_view new_word);
/// Every occurrence replaced, searching again from the start after each replacement; when the new
/// word itself holds the old one, the search resumes after the inserted text so the call ends.
std::string replaceall(std::string_view text, std::string_view old_word, std::string_view new_word);
/// Field n (from 1) of the text at the separator, left-adjusted and trimmed; blank when missing.
/// A separator of several characters separates as a whole.
std::string substring(std::string_view text, std::string_view separator, int32_t n);
/// Next blank-separated argument of line (quotes group and are removed); line keeps the rest.
std::string nextarg(std::string& line);

// Tests and numbers -------------------------------------------------------------------------------

/// Nothing but blanks and tabs.
bool blank(std::string_view text);
/// Not empty after trimming, digits only.
bool positiveintegernumber(std::string_view text);
/// First non-blank character a digit, or first character "-" or ".", or a blank text.
bool numberline(std::string_view text);
/// Numeric items on the line; negative when a foreign character stops the count.
int32_t numberofnumbers(std::string_view line);
/// One value by a free-format read (the first item, ending at a blank, comma or slash); false
/// when no value is read.  On failure the value is left as it was.
bool checkint4(std::string_view text, int32_t& value);
bool checkint8(std::string_view text, int64_t& value);
bool checkreal(std::string_view text, float& value);
bool checkreal4(std::string_view text, float& value);
bool checkreal8(std::string_view text, double& value);
/// Field n of the comma-separated line read as one real field (blanks ignored, exponent allowed);
/// false and value 0 when missing, blank or not a number.  n below 2 takes the first field.
bool csvvalue(std::string_view line, int32_t n, float& value);
/// Reads one free-format text item from the next non-blank record of the unit (a unit of the
/// older file layer); true at the end of the file or on a read error.
bool eoflineread(int32_t unit, std::string& text);

/// A Fortran F-edit input field (Fw.0): blanks ignored, optional sign and decimal point, exponent
/// with E/D/Q or a sign alone, INF/INFINITY/NAN; an empty mantissa reads 0.  False when the field
/// holds anything else.
bool read_real_field(std::string_view field, float& value);
bool read_real_field(std::string_view field, double& value);
/// A Fortran I-edit input field: blanks ignored, optional sign, at least one digit.
bool read_int_field(std::string_view field, int64_t& value);

// Numbers to text (left-adjusted, without blanks) -----------------------------------------------

std::string ainteger(int32_t value);
std::string ainteger8(int64_t value);
/// Zero-filled on the left up to width digits when the value is not negative (width 1..20; a
/// width outside that range is taken as the nearest end of it).
std::string aintegerprec0(int32_t value, int32_t width);
std::string ainteger8prec0(int64_t value, int32_t width);
/// Decimals chosen by the magnitude of the value, trailing zeros removed (the point stays).
std::string areal(float value);
std::string areal4(float value);
std::string areal8(double value);
/// Exactly that many decimals (a negative count is taken as 0).
std::string areald(float value, int32_t decimals);
std::string areald4(float value, int32_t decimals);
std::string areald8(double value, int32_t decimals);
/// As areald, zero-filled on the left up to width characters when the value is not negative.
std::string arealdprec0(float value, int32_t decimals, int32_t width);
/// Hours as "0012.25" (mode "DECIMAL"), "000012:15:00" ("HHHH:MM:SS"), "000012:15" ("HHHH:MM"),
/// or the six-character hours alone (any other mode), with separator between the parts.
void ahour2(float hours, std::string& text, std::string_view mode, char separator);

}  // namespace string_mod
