// Namelist groups read from the biogeochemistry configuration file, and the library's table of
// numbered file units.
//
// A file opened on a unit is read forward only: each group read looks for "&name" from the
// current position on, skips whatever lies before it, and leaves the position after the group's
// closing "/".  A group that is not found leaves the file at its end.  Keys are matched without
// regard to case, every key is optional, and the values follow list-directed rules ("n*v"
// repeats, an empty item leaves its element unchanged).
//
// A key is an object designator as gfortran reads it: a member name, then components of records
// after "%", each part with an optional subscript "(i)" or section "(lo:hi:step)".  An array part
// without a subscript stands for all its elements; at most one part may stand for more than one
// element.  A designator that ends on a record takes the record's components in declaration
// order, nested records and arrays included.  "a(i) =" on an array of numbers, logicals or texts
// starts a list at element i that may run to the array's end.  More values than the designator
// has elements is an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

enum class kind { i32, r64, logical, text, record };

class record_layout;

/// One component of a record: a scalar or a fixed array of numbers, logicals, texts or records.
struct component {
  std::string name;  ///< lower case
  kind k = kind::i32;
  size_t extent = 0;                        ///< 0 a scalar, else the number of elements (from 1)
  size_t len = 0;                           ///< texts: the declared length, longer values are cut
  std::shared_ptr<const record_layout> of;  ///< records: their components
  size_t offset = 0;                        ///< bytes from the record's start to element 1
  size_t stride = 0;                        ///< bytes from one element to the next
};

/// The components of a record type in declaration order, the order in which a designator that
/// names a whole record takes its values.
class record_layout {
 public:
  template <class R, class T>
  record_layout& add(std::string_view name, T R::*m, size_t len = 0) {
    component c = scalar_of<T>(name, len);
    c.offset = offset_of(m);
    comps_.push_back(std::move(c));
    return *this;
  }
  template <class R, class T, size_t N>
  record_layout& add(std::string_view name, std::array<T, N> R::*m, size_t len = 0) {
    component c = scalar_of<T>(name, len);
    c.extent = N;
    c.offset = offset_of(m);
    c.stride = sizeof(T);
    comps_.push_back(std::move(c));
    return *this;
  }
  /// A fixed array of records.
  template <class R, class S, size_t N>
  record_layout& add(std::string_view name, std::array<S, N> R::*m, const record_layout& of) {
    component c;
    c.name = lower(name);
    c.k = kind::record;
    c.extent = N;
    c.of = std::make_shared<const record_layout>(of);
    c.offset = offset_of(m);
    c.stride = sizeof(S);
    comps_.push_back(std::move(c));
    return *this;
  }
  const std::vector<component>& components() const { return comps_; }
  const component* find(std::string_view lower_name) const;

 private:
  static std::string lower(std::string_view s);
  template <class T>
  static component scalar_of(std::string_view name, size_t len) {
    component c;
    c.name = lower(name);
    if constexpr (std::is_same_v<T, int32_t>)
      c.k = kind::i32;
    else if constexpr (std::is_same_v<T, double>)
      c.k = kind::r64;
    else if constexpr (std::is_same_v<T, bool>)
      c.k = kind::logical;
    else {
      static_assert(std::is_same_v<T, std::string>, "a record component is int32_t, double, bool or text");
      c.k = kind::text;
      c.len = len;
    }
    return c;
  }
  // The offset of a member in its record, from a value-initialised record (the record types are
  // plain aggregates of numbers, texts and arrays).
  template <class R, class T>
  static size_t offset_of(T R::*m) {
    static const R probe{};
    return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*m)) -
                               reinterpret_cast<const char*>(&probe));
  }
  std::vector<component> comps_;
};

/// One key of a group and where its value goes.
class member {
 public:
  member(std::string_view key, int32_t& v) : member(key, kind::i32, &v, 0, 0) {}
  member(std::string_view key, double& v) : member(key, kind::r64, &v, 0, 0) {}
  member(std::string_view key, bool& v) : member(key, kind::logical, &v, 0, 0) {}
  member(std::string_view key, std::string& v) : member(key, kind::text, &v, 0, 0) {}
  member(std::string_view key, std::span<int32_t> v)
      : member(key, kind::i32, v.data(), v.size(), sizeof(int32_t)) {}
  member(std::string_view key, std::span<double> v)
      : member(key, kind::r64, v.data(), v.size(), sizeof(double)) {}
  member(std::string_view key, std::span<std::string> v)
      : member(key, kind::text, v.data(), v.size(), sizeof(std::string)) {}
  /// An array of records laid out as `layout` says.
  template <class R>
  member(std::string_view key, std::span<R> records, const record_layout& layout)
      : member(key, kind::record, records.data(), records.size(), sizeof(R)) {
    layout_ = &layout;
  }
  const std::string& key() const { return key_; }
  kind k() const { return k_; }
  void* ptr() const { return p_; }
  /// Elements of an array member; 0 for a scalar.
  size_t count() const { return n_; }
  size_t stride() const { return stride_; }
  const record_layout* layout() const { return layout_; }

 private:
  member(std::string_view key, kind k, void* p, size_t n, size_t stride)
      : key_(key), k_(k), p_(p), n_(n), stride_(stride) {}
  std::string key_;
  kind k_;
  void* p_;
  size_t n_;
  size_t stride_;
  const record_layout* layout_ = nullptr;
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
