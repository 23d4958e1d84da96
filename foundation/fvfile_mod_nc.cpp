// The size a NetCDF file of the classic formats must have, from its header: the format's own
// description (the header is big-endian; CDF-1 has 32-bit offsets, CDF-2 64-bit offsets, CDF-5
// 64-bit sizes and counts too).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/fvfile_mod.hpp"

namespace fvfile_mod {

namespace {

// A reader of the header: false once it runs past the bytes it holds.
struct header {
  std::vector<unsigned char> b;
  size_t at = 0;
  int version = 1;
  bool ok = true;

  uint64_t be(size_t n) {
    if (at + n > b.size()) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) v = v << 8 | b[at + k];
    at += n;
    return v;
  }
  uint64_t u32() { return be(4); }
  uint64_t count() { return version == 5 ? be(8) : be(4); }  // nelems, dimension lengths, vsize
  void skip(uint64_t n) {
    if (n > b.size() - at) {
      ok = false;
      return;
    }
    at += static_cast<size_t>(n);
  }
  static uint64_t padded(uint64_t n) { return (n + 3) / 4 * 4; }
  void name() { skip(padded(count())); }
};

uint64_t type_size(uint64_t t) {
  switch (t) {
    case 1: case 2: case 7: return 1;   // byte, char, unsigned byte
    case 3: case 8: return 2;           // short, unsigned short
    case 4: case 5: case 9: return 4;   // int, float, unsigned int
    case 6: case 10: case 11: return 8; // double, 64-bit integers
    default: return 0;
  }
}

// An attribute list (absent: a zero tag and a zero count).
void attributes(header& h) {
  h.u32();
  const uint64_t n = h.count();
  for (uint64_t k = 0; k < n && h.ok; ++k) {
    h.name();
    const uint64_t t = h.u32(), m = h.count();
    const uint64_t sz = type_size(t);
    if (sz == 0 || m > h.b.size()) {
      h.ok = false;
      return;
    }
    h.skip(header::padded(m * sz));
  }
}

std::string damaged_header(std::string_view name, int64_t size) {
  return "NetCDF file " + std::string(name) +
         " is damaged: its header does not hold together (a count or a name of it reaches beyond the file's " +
         std::to_string(size) + " bytes)";
}

}  // namespace

std::string nc_cut_short(const std::string& path, std::string_view name) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::ifstream in(path, std::ios::binary);
  header h;
  // The header is at the start; its size is not known before it is read, so the reader takes
  // what is there up to a bound far beyond any header a model input has.
  const size_t take = static_cast<size_t>(std::min<int64_t>(st.st_size, int64_t{1} << 26));
  h.b.resize(take);
  if (!in.read(reinterpret_cast<char*>(h.b.data()), static_cast<std::streamsize>(take))) return {};
  if (take < 4 || h.b[0] != 'C' || h.b[1] != 'D' || h.b[2] != 'F') return {};
  h.version = h.b[3];
  if (h.version != 1 && h.version != 2 && h.version != 5) return {};
  h.at = 4;
  const uint64_t numrecs = h.count();
  const bool streaming = h.version == 5 ? numrecs == ~uint64_t{0} : numrecs == 0xFFFFFFFFu;
  // dimensions
  h.u32();
  const uint64_t ndims = h.count();
  std::vector<uint64_t> dim;
  for (uint64_t k = 0; k < ndims && h.ok; ++k) {
    h.name();
    dim.push_back(h.count());
    if (dim.size() > h.b.size()) h.ok = false;
  }
  attributes(h);
  // variables: their data's start and size
  struct var {
    uint64_t begin, size;  // per record for a record variable
    bool record;
  };
  std::vector<var> vars;
  h.u32();
  const uint64_t nvars = h.count();
  for (uint64_t k = 0; k < nvars && h.ok; ++k) {
    h.name();
    const uint64_t nd = h.count();
    if (nd > h.b.size()) return damaged_header(name, st.st_size);
    uint64_t size = 1;
    bool record = false;
    for (uint64_t d = 0; d < nd && h.ok; ++d) {
      const uint64_t id = h.version == 5 ? h.be(8) : h.u32();
      if (id >= dim.size()) return damaged_header(name, st.st_size);
      if (d == 0 && dim[id] == 0) {
        record = true;
      } else if (dim[id] != 0 && size <= (~uint64_t{0} / 2) / dim[id]) {
        size *= dim[id];
      } else if (dim[id] != 0) {
        return damaged_header(name, st.st_size);  // beyond any file
      }
    }
    attributes(h);
    const uint64_t sz = type_size(h.u32());
    h.count();  // vsize, which is capped for large variables: the size is computed instead
    const uint64_t begin = h.version == 1 ? h.u32() : h.be(8);
    if (sz == 0) return damaged_header(name, st.st_size);
    vars.push_back({begin, size * sz, record});
  }
  if (!h.ok) return damaged_header(name, st.st_size);
  // A record holds every record variable, each padded to four bytes unless it is the only one.
  uint64_t recsize = 0, nrecvars = 0;
  for (const var& v : vars) nrecvars += v.record;
  for (const var& v : vars) {
    if (v.record) recsize += nrecvars == 1 ? v.size : header::padded(v.size);
  }
  uint64_t need = h.at;
  for (const var& v : vars) {
    uint64_t end = v.begin + v.size;
    if (v.record) {
      if (streaming || numrecs == 0) continue;
      end = v.begin + (numrecs - 1) * recsize + v.size;
    }
    need = std::max(need, end);
  }
  const uint64_t have = static_cast<uint64_t>(st.st_size);
  if (have >= need) return {};
  return "NetCDF file " + std::string(name) + " is cut short: it holds " + std::to_string(have) +
         " bytes, and its header describes " + std::to_string(need) +
         " (a copy or a download that did not finish?): the data beyond its end would be read as zeros";
}

}  // namespace fvfile_mod
