// Namelist groups read from the biogeochemistry configuration file, and the library's table of
// numbered file units.
//
// A file opened on a unit is read forward only: each group read looks for "&name" from the
// current position on, skips whatever lies before it, and leaves the position after the group's
// closing "/".  A group that is not found leaves the file at its end.  Keys are matched without
// regard to case, every key is optional, "key(i) =" starts a list at element i, and the values
// follow list-directed rules ("n*v" repeats, an empty item leaves its element unchanged).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bgm_nml {

/// Opens an existing file for reading on a unit; false when it cannot be read.
bool open_old(int32_t unit, const std::string& path);
/// Creates (or replaces) an empty file on a unit, for a unit that is only to be deleted.
bool open_new(int32_t unit, const std::string& path);
/// Closes a unit, deleting its file when asked; a unit that is not open is left alone.
void close(int32_t unit, bool del = false);
bool is_open(int32_t unit);
/// Path of the file open on a unit ("" when none).
std::string unit_path(int32_t unit);
/// The next line of a unit opened for reading; false at the end of the file.
bool next_line(int32_t unit, std::string& line);
/// Back to the first line.
void rewind(int32_t unit);

/// One key of a group and where its value goes.
class member {
 public:
  enum class kind { i32, r64, logical, text };
  member(std::string_view key, int32_t& v) : key_(key), k_(kind::i32), p_(&v), n_(1) {}
  member(std::string_view key, double& v) : key_(key), k_(kind::r64), p_(&v), n_(1) {}
  member(std::string_view key, bool& v) : key_(key), k_(kind::logical), p_(&v), n_(1) {}
  member(std::string_view key, std::string& v) : key_(key), k_(kind::text), p_(&v), n_(1) {}
  member(std::string_view key, std::span<int32_t> v) : key_(key), k_(kind::i32), p_(v.data()), n_(v.size()) {}
  member(std::string_view key, std::span<double> v) : key_(key), k_(kind::r64), p_(v.data()), n_(v.size()) {}
  member(std::string_view key, std::span<std::string> v) : key_(key), k_(kind::text), p_(v.data()), n_(v.size()) {}
  const std::string& key() const { return key_; }
  kind k() const { return k_; }
  void* ptr() const { return p_; }
  size_t count() const { return n_; }

 private:
  std::string key_;
  kind k_;
  void* p_;
  size_t n_;
};

/// Outcome of a group read: 0 read, -1 group not found (or unit not open), > 0 malformed.
struct read_status {
  int iostat = 0;
  std::string msg;  ///< what went wrong: group, line and key or value
  bool ok() const { return iostat == 0; }
};

read_status read_group(int32_t unit, std::string_view group, const std::vector<member>& members);

/// A model's group read: a failure ends the process (after one line naming the group and the
/// fault on the standard output).
void read_group_or_stop(int32_t unit, std::string_view group, const std::vector<member>& members);

}  // namespace bgm_nml
