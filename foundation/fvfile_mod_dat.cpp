// Quarn binary dat datasets: header cards and time steps.
#include "foundation/fvfile_mod_dat.hpp"

#include <cstring>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvfile_mod {

namespace {

/// The bytes of one write, in the machine's order.
struct bytes {
  // Bytes lie in the order of the put calls with no padding between values, so that order is the
  // file layout.
  std::vector<unsigned char> b;
  template <class T>
  void put(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
  }
  void put_raw(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
  }
};

}  // namespace

// Header and step are gathered in one buffer and written by a single write_bytes call at the end.
void wrtdat(int32_t unit, bool& header_written, std::string_view name, double t, std::span<const fv::flogical> active,
            const fv::farray<float, 2>& values, std::optional<double> reftime) {
  constexpr std::string_view sub = "wrtdat";
  // An unallocated array counts as zero components, so it is refused here before the flag is set
  // or a byte is built.
  const int64_t ncomp = values.allocated() ? values.extent(1) : 0;
  if (ncomp != 1 && ncomp != 2) {
    fverror_mod::fverr(sub, "Output dataset is not compatible with Quarn dat file type.");
    return;
  }
  const int32_t ndata = static_cast<int32_t>(values.extent(2));
  const int32_t nflags = static_cast<int32_t>(active.size());
  bytes out;
  if (!header_written) {
    header_written = true;
    // The loop variable is int32_t, so each card takes exactly four bytes.
    for (int32_t v : {3000, 100, 3, 110, 4, 120, 1}) out.put(v);
    if (reftime) {
      out.put(int32_t{240});
      out.put(*reftime);
    }
    for (int32_t v : {250, 0}) out.put(v);
    if (ncomp == 1) {
      out.put(int32_t{130});
    } else {
      for (int32_t v : {140, 150, 0}) out.put(v);
    }
    // The counts come from the call that writes the header and are not repeated with later steps.
    for (int32_t v : {170, ndata, 180, nflags, 190}) out.put(v);
    // The label must be exactly 40 bytes long, because put_raw copies that many without a
    // terminator.
    const std::string label = gen_string::pad(name, 40);
    out.put_raw(label.data(), 40);
  }
  out.put(int32_t{200});
  out.put(static_cast<unsigned char>(1));
  // Divided in double and then narrowed: 5400 s is stored as 1.5.
  out.put(static_cast<float>(t / 3600.0));
  // Each flag becomes a single byte of 1 or 0, whatever the width of flogical.
  for (fv::flogical a : active) out.put(static_cast<unsigned char>(fv::is_true(a) ? 1 : 0));
  // The values are contiguous with the components of a point together, as the file wants them.
  out.put_raw(values.data(), static_cast<size_t>(values.size()) * sizeof(float));
  if (const int32_t ios = write_bytes(unit, out.b.data(), out.b.size())) fverror_mod::fverr(sub, write_failed(unit, ios));
}

}  // namespace fvfile_mod
