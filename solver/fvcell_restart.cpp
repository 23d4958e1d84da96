// Hydrodynamic restart files: the state from which a later run continues.
//
// A restart file is a plain little-endian byte stream: model time (8 bytes), NC2, NC3, NU
// (4-byte integers), the NC2 bed levels, then NU values per layer cell for NC3 cells (4-byte
// reals): 20 + 4 NC2 + 4 NU NC3 bytes.  The turbulence file of the EXTERNAL vertical mixing model
// holds the time, NF, NU, the three turbulence profiles and Nu(2:NU) of the NF layer faces:
// 16 + 4 NF (NU + 2) bytes.  The depth file "_depth.rst" holds the time, NC2 and the NC2 depth
// changes that the columns' single-precision depths carry (12 + 4 NC2 bytes), so that a run
// continued from the restart rounds its depths as the run that wrote it does; a restart without
// one continues from the depths as they stand.
//
// Safety beyond the layout:
//  - a file is written to "<name>.tmp" and renamed only once every write and the final flush
//    succeeded, so an interrupted or failed write never replaces the previous good restart;
//  - a file read back is first measured against its own header, so a truncated or foreign file
//    is refused before anything is allocated from the counts it claims;
//  - its values are then held to what any state holds (foundation/restart_values.hpp: beds and
//    levels within the level bounds, depths not negative, speeds below any run's own bound,
//    every value a number, salinities and temperatures within the control file's bounds), so a
//    flipped bit is refused naming the variable, the cell and the value, not run on;
//  - the turbulence name replaces only the final ".rst" of the restart name.
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "foundation/value_bounds.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {
namespace {

constexpr const char* wsub = "fvcell_write_restart";
constexpr const char* rsub = "fvcell_read_restart";

/// One piece of a file: raw bytes in host order.
struct chunk {
  const void* p;
  size_t n;
};

template <typename T>
chunk bytes_of(const T& v) {
  return {&v, sizeof(T)};
}
template <typename T>
chunk bytes_of(const T* p, int64_t count) {
  return {p, count > 0 ? static_cast<size_t>(count) * sizeof(T) : 0};
}

const fvfile_mod::open_settings write_settings{"REPLACE", "SEQUENTIAL", "WRITE", "BINARY", 0};
const fvfile_mod::open_settings read_settings{"OLD", "SEQUENTIAL", "READ", "BINARY", 0};

/// How writing one file ended.
enum class written { ok, not_opened, failed };

/// Write the pieces to fname through a temporary file renamed into place.  After an error the
/// temporary file is removed and an existing file of that name is left as it was.
written write_file(const std::string& fname, std::initializer_list<chunk> pieces) {
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, fname + ".tmp", write_settings);
  if (unit == 0) return written::not_opened;  // the open recorded its error
  const std::string tmp = fvfile_mod::unit_name(unit);
  const std::string target = tmp.substr(0, tmp.size() - 4);
  int32_t ios = 0;
  for (const chunk& c : pieces) {
    if (ios == 0 && c.n > 0) ios = fvfile_mod::write_bytes(unit, c.p, c.n);
  }
  if (ios == 0) ios = fvfile_mod::flush(unit);
  std::error_code ec;
  if (ios != 0) {
    fverror_mod::fverr(wsub, "error writing restart file " + tmp + ": " + fvfile_mod::cannot_write(tmp, ios));
    fvfile_mod::fvclose(unit);
    std::filesystem::remove(tmp, ec);
    return written::failed;
  }
  const bool failed_before = fverror_mod::errstat.load();
  fvfile_mod::fvclose(unit);
  // The close writes what the flush left (a full disk can show only here): a file that did not
  // close whole does not replace the one before.
  if (!failed_before && fverror_mod::errstat.load()) {
    std::filesystem::remove(tmp, ec);
    return written::failed;
  }
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    fverror_mod::fverr(wsub, "unable to rename " + tmp + " to " + target + ": " + ec.message());
    std::filesystem::remove(tmp, ec);
    return written::failed;
  }
  return written::ok;
}

/// An open restart file being read: its unit, its size and the error of its first failed read.
struct reader {
  int32_t unit = 0;
  uint64_t size = 0;
  bool failed = false;
  template <typename T>
  void get(T* p, int64_t count) {
    if (failed || count <= 0) return;
    failed = fvfile_mod::read_bytes(unit, p, static_cast<size_t>(count) * sizeof(T)) != 0;
  }
  template <typename T>
  void get(T& v) {
    get(&v, 1);
  }
};

/// Open fname for reading and find its size; with status, a failed open is a warning only.
bool open_reader(reader& rd, std::string_view fname, int32_t* status = nullptr) {
  fvfile_mod::fvopen(rd.unit, fname, read_settings, status);
  if (rd.unit == 0 || (status != nullptr && *status != 0)) return false;
  std::error_code ec;
  rd.size = std::filesystem::file_size(fvfile_mod::unit_name(rd.unit), ec);
  if (ec) rd.size = 0;
  return true;
}

void fail(reader& rd, std::string_view msg) {
  fverror_mod::fverr(rsub, msg);
  fvfile_mod::fvclose(rd.unit);
}

/// The refusal of a hydrodynamic state that no run holds, or "": a bed, a level or a speed beyond
/// the bounds of every water body, a negative depth, a value that is not a number, a salinity or
/// a temperature or a sediment concentration beyond the control file's bounds (by the margin of
/// the transport's overshoots).
/// The state is the file's: zb of each column, u of each layer cell (nuf variables a cell, matched
/// by position to the model's).
std::string damaged_state(const fvcell_type::fvcell& cell, const std::vector<float>& zb,
                          const std::vector<float>& u, int32_t nuf, const std::string& file) {
  namespace vb = value_bounds;
  constexpr std::string_view kind = "Restart file";
  const auto where = [&](int32_t c) { return " of cell " + gen_string::int2str_s(c); };
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const float z = zb[static_cast<size_t>(c - 1)];
    if (std::string why = restart_values::outside(z, -vb::level_max, vb::level_max, "m"); !why.empty())
      return restart_values::damaged(kind, file, "the bed level" + where(c), z, "m", why);
  }
  const int32_t common = std::min(nuf, cell.NU);
  const float margin_s = vb::restart_margin * (vb::salinity_max - vb::salinity_min);
  const float margin_t = vb::restart_margin * (vb::temperature_max - vb::temperature_min);
  for (int32_t c = 1; c <= cell.NC2; ++c)
    for (int32_t k = cell.idx3(c); k < cell.idx3(c) + cell.NL(c); ++k) {
      const std::string at =
          (cell.layered ? " of layer " + gen_string::int2str_s(k - cell.idx3(c) + 1) : std::string()) +
          where(c);
      const float* v = u.data() + static_cast<size_t>(k - 1) * static_cast<size_t>(nuf);
      const float h = v[0];
      std::string why = restart_values::outside(h, 0.0, vb::level_max - zb[static_cast<size_t>(c - 1)], "m");
      if (!why.empty()) {
        if (std::isfinite(h) && h >= 0.0f)
          why += " (a water level above " + restart_values::text(vb::level_max) + " m)";
        return restart_values::damaged(kind, file, "the depth" + at, h, "m", why);
      }
      for (int32_t j = 2; j <= common; ++j) {
        const float x = v[j - 1];
        const std::string var = "conserved variable " + gen_string::int2str_s(j) + at;
        if (!std::isfinite(x)) return restart_values::damaged(kind, file, var, x, "", "not a finite number");
        // no velocity in thin water, and concentrations only in water deeper than the wet depth
        // (a drying cell's salt, which evaporation leaves behind, is no concentration of it)
        if (!(h > fvface_arith::near_dry) || (j > 3 && !(h > fvglobal_mod::hwet))) continue;
        if (j == 3) {
          const float speed = std::sqrt(v[1] * v[1] + v[2] * v[2]) / h;
          if (!(speed <= vb::speed_max))
            return restart_values::damaged(kind, file, "the speed" + at, speed, "m/s",
                                           restart_values::outside(speed, 0.0, vb::speed_max, "m/s"));
        } else if (const int32_t f = j - fvglobal_mod::jsed1 + 1; f >= 1 && f <= fvglobal_mod::nsed) {
          const float m = vb::restart_margin * vb::sediment_max, conc = x / h;
          if (conc < -m || conc > vb::sediment_max + m)
            return restart_values::damaged(kind, file,
                                           "the sediment concentration of fraction " + gen_string::int2str_s(f) + at,
                                           conc, "mg/L", restart_values::outside(conc, 0.0, vb::sediment_max, "mg/L"));
        } else if (j == fvglobal_mod::jsal || j == fvglobal_mod::jtemp) {
          const bool sal = j == fvglobal_mod::jsal;
          const float lo = sal ? vb::salinity_min : vb::temperature_min,
                      hi = sal ? vb::salinity_max : vb::temperature_max;
          const float m = sal ? margin_s : margin_t, conc = x / h;
          if (conc < lo - m || conc > hi + m)
            return restart_values::damaged(
                kind, file, std::string(sal ? "the salinity" : "the temperature") + at, conc,
                sal ? "psu" : "degrees C", restart_values::outside(conc, lo, hi, sal ? "psu" : "degrees C"));
        }
      }
    }
  return {};
}

/// The turbulence restart file of a layered record: warnings for a missing file or other
/// variable counts, errors for other layer-face counts or a failed read.
void read_turbulence(fvcell_type::fvcell& cell, std::string_view fname) {
  auto& z = cell.zface;
  const std::string tname = turb_restart_file_name(fname);
  reader rd;
  int32_t status = 0;
  // a missing file is the expected case of a run that starts the external model afresh: one
  // warning, not the open's own as well
  if (!gen_file_mod::file_exists(gen_file_mod::fullfile(fvglobal_mod::path, tname)) ||
      !open_reader(rd, tname, &status)) {
    fverror_mod::fvwarn("Unable to open turbulence restart file, " + tname);
    return;
  }
  const char* incompatible = "incompatible number of layer faces in turbulence restart file";
  double tfile = 0.0;
  int32_t nf = 0, nuf = 0;
  if (rd.size < 16) return fail(rd, incompatible);
  rd.get(tfile);
  rd.get(nf);
  rd.get(nuf);
  const int64_t expected = 16 + 4 * int64_t{nf} * (int64_t{nuf} + 2);
  if (rd.failed) return fail(rd, "error reading from turbulence restart file");
  if (nf != z.NF || nuf < 2 || rd.size != static_cast<uint64_t>(expected)) return fail(rd, incompatible);
  const int32_t nu = cell.NU;
  if (nuf != nu) {
    fverror_mod::fvwarn(
        "Number of conserved variables in turbulence restart file does not match current model "
        "configuration");
  }
  std::vector<float> nuv;
  try {
    nuv.resize(static_cast<size_t>(nuf - 1) * static_cast<size_t>(nf));
  } catch (const std::bad_alloc&) {
    return fail(rd, "allocate error");
  }
  rd.get(z.ext_turb1.data(), nf);
  rd.get(z.ext_turb2.data(), nf);
  rd.get(z.ext_turb3.data(), nf);
  rd.get(nuv.data(), static_cast<int64_t>(nuv.size()));
  if (rd.failed) return fail(rd, "error reading from turbulence restart file");
  const int32_t common = std::min(nuf, nu);
  for (int32_t f = 1; f <= nf; ++f) {
    const float* src = nuv.data() + static_cast<size_t>(f - 1) * (nuf - 1);
    for (int32_t k = 2; k <= common; ++k) z.Nu(k, f) = src[k - 2];
    // a variable the file does not hold takes the file's last one
    for (int32_t k = nuf + 1; k <= nu; ++k) z.Nu(k, f) = src[nuf - 2];
  }
  fvfile_mod::fvclose(rd.unit);
}

/// The depth file of a restart written at time t: a missing one (a restart written before depths
/// carried their changes) leaves the carries at zero; an empty one, or one of another time or
/// cell count, is set aside with a warning; one cut short or holding values no run carries is
/// refused.
void read_depth_carry(fvcell_type::fvcell& cell, std::string_view fname, double t) {
  if (!cell.dh_carry.allocated()) return;
  const std::string dname = depth_restart_file_name(fname);
  if (!gen_file_mod::file_exists(gen_file_mod::fullfile(fvglobal_mod::path, dname))) return;
  reader rd;
  int32_t status = 0;
  if (!open_reader(rd, dname, &status)) return;
  constexpr std::string_view kind = "Depth restart file";
  const std::string file = fvfile_mod::unit_name(rd.unit);
  const auto set_aside = [&](std::string_view why) {
    fverror_mod::fvwarn("Depth restart file " + dname + std::string(why) +
                        ": the depths continue without their carried changes");
    fvfile_mod::fvclose(rd.unit);
  };
  if (rd.size == 0) return set_aside(" is empty");
  double tfile = 0.0;
  int32_t nc2 = 0;
  rd.get(tfile);
  rd.get(nc2);
  if (rd.failed || nc2 != cell.NC2 || tfile != t) return set_aside(" does not belong to the restart file");
  const std::string columns = gen_string::int2str_s(nc2) + " columns";
  // the scalars' carries follow the depths'; a file without them (an earlier version's) is taken
  const uint64_t depths = 12 + 4 * static_cast<uint64_t>(cell.NC2);
  if (rd.size < depths) return fail(rd, restart_values::wrong_size(kind, file, rd.size, depths, columns));
  std::vector<float> dh(static_cast<size_t>(nc2));
  rd.get(dh.data(), nc2);
  if (rd.failed) return fail(rd, "error reading from depth restart file " + file);
  for (int32_t c = 1; c <= nc2; ++c) {
    // what a depth could not take is less than the last place of any depth
    const float x = dh[static_cast<size_t>(c - 1)];
    if (std::string why = restart_values::outside(x, -1.0, 1.0, "m"); !why.empty())
      return fail(rd, restart_values::damaged(
                          kind, file, "the depth carry of cell " + gen_string::int2str_s(c), x, "m", why));
  }
  std::vector<float> carry;
  int32_t nuf = 0;
  if (rd.size > depths) {
    int32_t nc3 = 0;
    if (rd.size < depths + 8)
      return fail(rd, restart_values::wrong_size(kind, file, rd.size, depths + 8, columns));
    rd.get(nuf);
    rd.get(nc3);
    if (rd.failed) return fail(rd, "error reading from depth restart file " + file);
    const std::string header = columns + ", " + gen_string::int2str_s(nc3) + " cells of " +
                               gen_string::int2str_s(nuf) + " variables";
    // variables matched by position, as in the restart file itself
    if (nuf < 1 || nuf > 1000 || nc3 != cell.NC3)
      return fail(rd, std::string(kind) + " " + file + " is damaged: its header gives " + header +
                          ", the model has " + gen_string::int2str_s(cell.NC3) + " cells");
    const uint64_t want = depths + 8 + 4 * static_cast<uint64_t>(nuf) * static_cast<uint64_t>(nc3);
    if (rd.size != want) return fail(rd, restart_values::wrong_size(kind, file, rd.size, want, header));
    carry.resize(static_cast<size_t>(nuf) * static_cast<size_t>(nc3));
    rd.get(carry.data(), static_cast<int64_t>(carry.size()));
    if (rd.failed) return fail(rd, "error reading from depth restart file " + file);
    for (size_t k = 0; k < carry.size(); ++k) {
      if (std::isfinite(carry[k])) continue;
      return fail(rd, restart_values::damaged(
                          kind, file,
                          "the carry of conserved variable " +
                              gen_string::int2str_s(static_cast<int64_t>(k % nuf) + 1) + " of cell " +
                              gen_string::int2str_s(cell.idx2(static_cast<int32_t>(k / nuf) + 1)),
                          carry[k], "", "not a finite number"));
    }
  }
  fvfile_mod::fvclose(rd.unit);
  for (int32_t c = 1; c <= nc2; ++c) cell.dh_carry(c) = dh[static_cast<size_t>(c - 1)];
  if (!carry.empty() && cell.u_carry.allocated()) {
    const int32_t common = std::min(nuf, cell.NU);
    for (int32_t i = 1; i <= cell.NC3; ++i) {
      for (int32_t k = 1; k <= common; ++k)
        cell.u_carry(k, i) = carry[static_cast<size_t>(i - 1) * nuf + (k - 1)];
    }
  }
}

}  // namespace

std::string restart_file_name(bool overwrite) { return restart_file_name(overwrite, fvglobal_mod::t); }

std::string restart_file_name(bool overwrite, double t) {
  std::string base = gen_string::trim_right(fvglobal_mod::fvc);
  if (!overwrite) base += "_" + util_gen_mod::restart_time_stamp(t, fvglobal_mod::tform, fvglobal_mod::tzero);
  return gen_file_mod::fullfile(fvlog_mod::logdir, base, ".rst");
}

namespace {
/// fname with its final ".rst" (if any) replaced by the suffix.
std::string companion_name(std::string_view fname, std::string_view suffix) {
  const std::string f = gen_string::trim_right(fname);
  constexpr std::string_view ext = ".rst";
  if (f.size() >= ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0)
    return f.substr(0, f.size() - ext.size()) + std::string(suffix);
  return f + std::string(suffix);
}
}  // namespace

std::string turb_restart_file_name(std::string_view fname) { return companion_name(fname, "_turb.rst"); }

std::string depth_restart_file_name(std::string_view fname) { return companion_name(fname, "_depth.rst"); }

void fvcell_write_restart(fvcell_type::fvcell& cell, bool overwrite) {
  // the host copies must hold the device's latest state
  fvcPullFieldR(cell.Zb.data());
  fvcPullFieldR(cell.U.data());
  const double t = fvglobal_mod::t;
  const int32_t nc2 = cell.NC2, nc3 = cell.NC3, nu = cell.NU;
  const std::string name = restart_file_name(overwrite);
  const written w =
      write_file(name, {bytes_of(t), bytes_of(nc2), bytes_of(nc3), bytes_of(nu),
                        bytes_of(cell.Zb.data(), nc2), bytes_of(cell.U.data(), int64_t{nu} * nc3)});
  if (w != written::failed && cell.dh_carry.allocated() && cell.u_carry.allocated()) {
    fvcPullFieldR(cell.dh_carry.data());
    fvcPullFieldR(cell.u_carry.data());
    write_file(depth_restart_file_name(name),
               {bytes_of(t), bytes_of(nc2), bytes_of(cell.dh_carry.data(), nc2), bytes_of(nu), bytes_of(nc3),
                bytes_of(cell.u_carry.data(), int64_t{nu} * nc3)});
  }
  // a failed write ends here; a file that could not be opened still lets the turbulence file go
  if (w == written::failed) return;
  if (fvglobal_mod::vert_mix_mod != 2 || !cell.layered) return;
  const auto& z = cell.zface;
  const int32_t nf = z.NF;
  write_file(turb_restart_file_name(name),
             {bytes_of(t), bytes_of(nf), bytes_of(nu), bytes_of(z.ext_turb1.data(), nf),
              bytes_of(z.ext_turb2.data(), nf), bytes_of(z.ext_turb3.data(), nf),
              bytes_of(z.Nu.data(), int64_t{nu - 1} * nf)});
}

void fvcell_read_restart(fvcell_type::fvcell& cell, std::string_view fname, bool use_file_time) {
  if (gen_string::is_blank(fname)) return;
  reader rd;
  if (!open_reader(rd, gen_string::trim_right(fname))) {
    fverror_mod::fverrchk(rsub);
    return;
  }
  const std::string incompatible = "restart file incompatible with geometry file";
  const std::string file = fvfile_mod::unit_name(rd.unit);
  constexpr std::string_view kind = "Restart file";
  // A file of another kind (another program's restart, a NetCDF file) has no header of ours.
  const std::string not_ours = incompatible + ": " + file + " (" + gen_string::int2str_s(static_cast<int64_t>(rd.size)) +
                               " bytes) is not a restart file of this program, whose header gives the time and the "
                               "numbers of cells and variables the rest of the file holds";
  double tfile = 0.0;
  int32_t nc2 = 0, nc3 = 0, nuf = 0;
  if (rd.size < 20) return fail(rd, not_ours);
  rd.get(tfile);
  rd.get(nc2);
  rd.get(nc3);
  rd.get(nuf);
  if (rd.failed) return fail(rd, "error reading from restart file");
  // the file must be exactly as long as its header says before anything is sized from it
  const int64_t expected = 20 + 4 * int64_t{nc2} + 4 * int64_t{nuf} * nc3;
  if (nc2 < 0 || nc3 < 0 || nuf < 1 || rd.size != static_cast<uint64_t>(expected)) {
    // a header of this model's counts over a file of another length: the file was cut (or grew)
    const bool this_model = nc2 == cell.NC2 && nc3 == cell.NC3 && nuf >= 1 && nuf <= 1000;
    if (!this_model) return fail(rd, not_ours);
    return fail(rd, restart_values::wrong_size(kind, file, rd.size, static_cast<uint64_t>(expected),
                                               gen_string::int2str_s(nc2) + " columns, " +
                                                   gen_string::int2str_s(nc3) + " cells of " +
                                                   gen_string::int2str_s(nuf) + " variables"));
  }
  if (!std::isfinite(tfile))
    return fail(rd, restart_values::damaged(kind, file, "its time", tfile, "s", "not a finite number"));
  if (use_file_time) {
    if (tfile < fvglobal_mod::t) return fail(rd, "Restart file time must be after specified start time.");
    fvglobal_mod::update_t(tfile);
  }
  if (nc2 != cell.NC2 || nc3 != cell.NC3) {
    return fail(rd, incompatible + ": " + file + " holds " + gen_string::int2str_s(nc2) + " 2D and " +
                        gen_string::int2str_s(nc3) + " 3D cells, the model " + gen_string::int2str_s(cell.NC2) +
                        " and " + gen_string::int2str_s(cell.NC3));
  }
  const int32_t nu = cell.NU;
  if (nuf != nu) {
    fverror_mod::fvwarn(
        "Number of conserved variables in restart file does not match current model configuration");
  }
  std::vector<float> zb, u;
  try {
    zb.resize(static_cast<size_t>(nc2));
    u.resize(static_cast<size_t>(nuf) * static_cast<size_t>(nc3));
  } catch (const std::bad_alloc&) {
    return fail(rd, "allocate error");
  }
  rd.get(zb.data(), nc2);
  rd.get(u.data(), static_cast<int64_t>(u.size()));
  if (rd.failed) return fail(rd, "error reading from restart file");
  if (const std::string why = damaged_state(cell, zb, u, nuf, file); !why.empty()) return fail(rd, why);
  fvfile_mod::fvclose(rd.unit);

  auto& sed = cell.sed;
  for (int32_t c = 1; c <= nc2; ++c) {
    if (sed.Zb0.allocated()) sed.Zb0(c) = cell.Zb(c);
    if (sed.dZb.allocated()) {
      sed.dZb0(c) = zb[c - 1] - cell.Zb(c);
      sed.dZb(c) = sed.dZb0(c);
    }
    cell.Zb(c) = zb[c - 1];
  }
  // variables are matched by position; those the file lacks keep the default state
  const int32_t common = std::min(nuf, nu);
  for (int32_t c = 1; c <= nc3; ++c) {
    const float* src = u.data() + static_cast<size_t>(c - 1) * nuf;
    for (int32_t k = 1; k <= common; ++k) cell.U(k, c) = src[k - 1];
  }
  cell.nu_restart = common;
  read_depth_carry(cell, fname, tfile);
  if (fverror_mod::failed(rsub)) return;
  if (fvglobal_mod::vert_mix_mod == 2 && cell.layered) {
    read_turbulence(cell, fname);
    fverror_mod::fverrchk(rsub);
  }
}

}  // namespace fvcell_mod
