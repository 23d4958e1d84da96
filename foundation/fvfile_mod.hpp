// File units: one way to open, read, write and close the files of a run, and the NetCDF status
// check and name lookups.
//
// Every file of a run except the log (unit 100, fvlog_mod) is opened with fvopen, which hands out
// the lowest free unit from 101, resolves a relative name against the control file's folder
// (fvglobal_mod::path) and logs the attempt.  A unit is bound to a C++ stream; its form fixes how
// records look on disk:
//   FORMATTED       text lines (write_line / read_line)
//   UNFORMATTED     sequential records framed by a 4-byte little-endian length before and after,
//                   as gfortran writes them; with DIRECT access fixed-length records of recl bytes
//   BINARY          a raw byte stream, no framing
//   BINARY_BIG_END  a raw byte stream whose numbers are stored big-endian
// Record I/O returns an iostat in the Fortran sense (0 success, -1 end of file, > 0 an error
// code: an errno value for failures of the system, 5000 and up for misuse) and raises nothing,
// so the caller words its own error.  Nothing here locks: call from serial code only.
//
// The CSV table and matrix file readers of this module are declared in fvfile_mod_csv.hpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/farray.hpp"

namespace fvfile_mod {

/// Number of files currently open through fvopen.
extern int32_t nfil;

/// First unit handed out; lower numbers (the run log's 100) are never used here.
constexpr int32_t first_unit = 101;
/// Longest resolved file name; a longer one is refused rather than cut.
constexpr size_t max_name_len = 200;

/// iostat codes for misuse of a unit (the system's failures give errno values).
constexpr int32_t ios_end = -1;             ///< end of file
constexpr int32_t ios_bad_option = 5002;    ///< unknown open setting
constexpr int32_t ios_bad_unit = 5005;      ///< unit not open
constexpr int32_t ios_bad_action = 5007;    ///< read on a write-only unit, or the reverse
constexpr int32_t ios_bad_form = 5008;      ///< operation does not fit the unit's form or access
constexpr int32_t ios_short_record = 5010;  ///< record shorter than asked for, or bad framing
constexpr int32_t ios_long_record = 5011;   ///< record longer than its limit

/// Open settings; an empty text selects the default.  Compared in upper case.
struct open_settings {
  std::string status{};  ///< OLD, NEW, REPLACE, UNKNOWN (default)
  std::string access{};  ///< SEQUENTIAL (default), DIRECT
  std::string action{};  ///< READ, WRITE, READWRITE (default)
  std::string form{};    ///< FORMATTED, UNFORMATTED, BINARY, BINARY_BIG_END (default by access)
  int32_t recl = 0;      ///< record length [bytes] of DIRECT files; 0 selects the default
};

/// Open fname on the lowest free unit from 101.  Without iostat a failure is an error; with it,
/// a failure is a warning and *iostat receives the open's status code (0 on success).  unit is
/// set only on success.
void fvopen(int32_t& unit, std::string_view fname, const open_settings& settings = {},
            int32_t* iostat = nullptr);
/// Close a unit opened by fvopen; a unit that is not open is left alone.
void fvclose(int32_t unit);
/// Close every unit that fvopen opened and is still open (at the end of the run).
void fvcloseall();

/// Whether the unit is open.
bool is_open(int32_t unit);
/// Resolved file name of an open unit (empty when not open).
std::string unit_name(int32_t unit);

// Text lines (FORMATTED units) ------------------------------------------------------------------

/// Write text and a line end.
int32_t write_line(int32_t unit, std::string_view text);
/// Read the next line without its line end (LF, CR LF or CR alone).
int32_t read_line(int32_t unit, std::string& line);
/// Read the rest of the file whole, from where the reading stands (a UTF-8 byte-order mark at
/// the start of the file dropped): for files of millions of lines, split by the caller with
/// next_line.  ios_end when nothing is left.
int32_t read_text(int32_t unit, std::string& text);
/// The rest of a file as read_text gives it, held whole for a reader that takes its lines as
/// views of the text (no string a line).
class file_text {
 public:
  file_text() = default;
  file_text(const file_text&) = delete;
  file_text& operator=(const file_text&) = delete;
  std::string_view view() const { return view_; }

 private:
  friend int32_t read_text(int32_t unit, file_text& text);
  std::string read_;
  std::string_view view_;
};
int32_t read_text(int32_t unit, file_text& text);
/// The next line of text from pos as read_line gives it (without its line end: LF, CR LF or CR
/// alone); pos moves past the line end.  False when the text is used up.
bool next_line(std::string_view text, size_t& pos, std::string_view& line);

// Records ----------------------------------------------------------------------------------------

/// The bytes of one record, built from numbers and texts in Fortran item order, or read back.
/// Numbers are kept in the host's order together with their element sizes, so a BINARY_BIG_END
/// unit swaps each number on the way to and from the disk.
class record {
 public:
  record() = default;

  template <typename T>
  void put(const T& v) {
    put(std::span<const T>(&v, 1));
  }
  template <typename T>
  void put(std::span<const T> v) {
    static_assert(std::is_arithmetic_v<T>, "records hold numbers and texts");
    append(v.data(), v.size_bytes(), sizeof(T));
  }
  template <typename T>
  void put(std::span<T> v) {
    put(std::span<const T>(v));
  }
  /// A text of len characters, cut or blank-padded.
  void put_text(std::string_view s, size_t len);

  /// Take the next value(s) from a record that was read; false when the record is too short
  /// (the target is then left unchanged).
  template <typename T>
  bool get(T& v) {
    return get(std::span<T>(&v, 1));
  }
  template <typename T>
  bool get(std::span<T> v) {
    static_assert(std::is_arithmetic_v<T>, "records hold numbers and texts");
    return take(v.data(), v.size_bytes(), sizeof(T));
  }
  /// The next len characters, without trailing blanks.
  bool get_text(std::string& s, size_t len);

  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  void clear();

 private:
  friend int32_t write_record(int32_t, const record&, int32_t);
  friend int32_t read_record(int32_t, record&, size_t, int32_t);
  struct piece {
    size_t offset, nbytes, elsize;
  };
  void append(const void* p, size_t nbytes, size_t elsize);
  bool take(void* p, size_t nbytes, size_t elsize);
  std::vector<unsigned char> bytes_;
  std::vector<piece> pieces_;  ///< element sizes of what was put
  size_t pos_ = 0;             ///< read position
  bool swap_ = false;          ///< the bytes read are in the other byte order than the host's
};

/// Write one record: UNFORMATTED sequential with its length markers; DIRECT as record rec_number
/// (from 1; zero-padded to recl, longer than recl is refused); BINARY forms as plain bytes.
int32_t write_record(int32_t unit, const record& rec, int32_t rec_number = 0);
/// Read one record: the next UNFORMATTED sequential record whole, DIRECT record rec_number, or on
/// BINARY forms the next nbytes bytes.
int32_t read_record(int32_t unit, record& rec, size_t nbytes = 0, int32_t rec_number = 0);

/// Raw bytes on BINARY units, with no byte-order change.
int32_t write_bytes(int32_t unit, const void* p, size_t nbytes);
int32_t read_bytes(int32_t unit, void* p, size_t nbytes);

/// Back to the start of the file (a sequential file written last ends where the writing ended).
int32_t rewind(int32_t unit);
/// Push buffered output to the file.
int32_t flush(int32_t unit);

/// Why a file cannot be written, from the system's error number (errno, or an iostat of the
/// calls above): "the disk is full", "Permission denied: the folder ... is not writable", ...
std::string cannot_write(const std::string& path, int err);
/// The error text of a failed write to an open unit, naming its file and the reason:
/// "error writing to file <name>: <reason>".
std::string write_failed(int32_t unit, int32_t ios);

// NetCDF -----------------------------------------------------------------------------------------

/// Turn a failed NetCDF status into the error (is_error) or warning "Error invoking <call>. Netcdf
/// status value is <status>. <library text>."; status 0 does nothing.
/// With the id of an open file (or the path of one being made), the message names the file and
/// says when its disk is full (a full disk shows in NetCDF-4 files only as an HDF error) or its
/// folder refuses it.
void checkncstatus(int status, bool is_error, std::string_view call, int ncid = -1, std::string_view path = {});
/// Names of all variables of an open file: entry k (from 1) is variable number k, whose id in the
/// C library is k - 1.  Names are cut to 80 characters.  Result: the NetCDF status.
int nf90_get_varnames(int ncid, fv::farray<std::string>& names);
/// Variable number (from 1; the C library's id is varid - 1) of the variable called name, letter
/// case ignored; 0 when the file has none of that name.  Result: the status of the inquiries.
int nf90_get_varid(int ncid, std::string_view name, int& varid);

/// The refusal of a NetCDF input of the classic formats (CDF-1, 2 and 5) that is shorter than its
/// header says (a copy or a download that did not finish), whose missing data the library reads
/// as zeros: "NetCDF file <name> is cut short: ...", or whose header does not hold together (a
/// damaged count, which the library takes as gigabytes to allocate): "... is damaged: ...".
/// Empty for a whole file, a NetCDF-4 file (HDF5 finds its own) or a file that is none of these.
/// Called before the file is opened.
std::string nc_cut_short(const std::string& path, std::string_view name);

/// Debug aid: make the file's folder when makedir allows, then write one test line to the file.
void debugmakefiledir(std::string_view fname, bool makedir);

/// Close every unit and forget them, without logging.  Only for tests.
void reset_for_tests();

}  // namespace fvfile_mod
