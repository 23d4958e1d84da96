// XMDF files on the HDF5 C library: groups, string properties, attributes and time-step datasets
// that grow by one row per step along an unlimited first dimension.
#include "output/xmdf_kit.hpp"

#include <hdf5.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace xmdf_kit {

namespace {

constexpr int32_t fail = -1;

/// Open HDF5 objects by kit id (id k is entry k - 1; a closed entry holds -1) and the kit id of
/// the file each belongs to.
struct entry {
  hid_t h = -1;
  int32_t file = 0;
};
std::vector<entry> handles;

void quiet_library() {
  static bool done = false;
  if (!done) {
    // The kit reports through its statuses; HDF5's own error printout would only add noise.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    done = true;
  }
}

/// A new id for h, an object of the file with kit id file (0: h is that file itself).
int32_t keep(hid_t h, int32_t file) {
  size_t i = 0;
  while (i < handles.size() && handles[i].h >= 0) ++i;
  if (i == handles.size()) handles.emplace_back();
  handles[i].h = h;
  const int32_t id = static_cast<int32_t>(i + 1);
  handles[i].file = file == 0 ? id : file;
  return id;
}

/// What the last failed operation was doing: the file and the system's error number then.
std::string failed_file;
int failed_errno = 0;

/// A failed operation's status, noting the file of id (any object of it) and errno.
int32_t failed_on(int32_t id, int32_t status);

hid_t handle(int32_t id) {
  if (id < 1 || static_cast<size_t>(id) > handles.size()) return -1;
  return handles[static_cast<size_t>(id - 1)].h;
}

int32_t file_of(int32_t id) {
  if (id < 1 || static_cast<size_t>(id) > handles.size()) return 0;
  return handles[static_cast<size_t>(id - 1)].file;
}

int32_t failed_on(int32_t id, int32_t status) {
  if (status >= 0) return status;
  failed_errno = errno;
  failed_file.clear();
  const hid_t h = handle(file_of(id));
  if (h >= 0) {
    const ssize_t n = H5Fget_name(h, nullptr, 0);
    if (n > 0) {
      failed_file.assign(static_cast<size_t>(n) + 1, '\0');
      H5Fget_name(h, failed_file.data(), failed_file.size());
      failed_file.resize(static_cast<size_t>(n));
    }
  }
  return status;
}

void forget(int32_t id) {
  if (id >= 1 && static_cast<size_t>(id) <= handles.size()) handles[static_cast<size_t>(id - 1)] = entry{};
}

/// A variable-length-free fixed string type of the text's length (at least 1).
hid_t string_type(size_t n) {
  const hid_t t = H5Tcopy(H5T_C_S1);
  H5Tset_size(t, n > 0 ? n : 1);
  H5Tset_strpad(t, H5T_STR_NULLTERM);
  return t;
}

bool put_string_attr(hid_t obj, const char* name, std::string_view text) {
  const std::string s(text);
  const hid_t t = string_type(s.size() + 1);
  const hid_t sp = H5Screate(H5S_SCALAR);
  if (H5Aexists(obj, name) > 0) H5Adelete(obj, name);
  const hid_t a = H5Acreate2(obj, name, t, sp, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = a >= 0 && H5Awrite(a, t, s.c_str()) >= 0;
  if (a >= 0) ok = H5Aclose(a) >= 0 && ok;
  H5Sclose(sp);
  H5Tclose(t);
  return ok;
}

template <class T>
bool put_number_attr(hid_t obj, const char* name, hid_t type, T v) {
  const hid_t sp = H5Screate(H5S_SCALAR);
  if (H5Aexists(obj, name) > 0) H5Adelete(obj, name);
  const hid_t a = H5Acreate2(obj, name, type, sp, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = a >= 0 && H5Awrite(a, type, &v) >= 0;
  if (a >= 0) ok = H5Aclose(a) >= 0 && ok;
  H5Sclose(sp);
  return ok;
}

/// A one-element dataset name of obj, stored as file_type, from one value of mem_type.
bool put_dataset(hid_t obj, const char* name, hid_t file_type, hid_t mem_type, const void* value) {
  if (H5Lexists(obj, name, H5P_DEFAULT) > 0) H5Ldelete(obj, name, H5P_DEFAULT);
  const hsize_t one = 1;
  const hid_t sp = H5Screate_simple(1, &one, nullptr);
  const hid_t ds = H5Dcreate2(obj, name, file_type, sp, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  bool ok = ds >= 0 && H5Dwrite(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, value) >= 0;
  if (ds >= 0) ok = H5Dclose(ds) >= 0 && ok;
  H5Sclose(sp);
  return ok;
}

/// A one-element fixed-length string dataset name of obj.
bool put_string_dataset(hid_t obj, const char* name, std::string_view text) {
  const std::string s(text);
  const hid_t t = string_type(s.size() + 1);
  const bool ok = put_dataset(obj, name, t, t, s.c_str());
  H5Tclose(t);
  return ok;
}

bool read_int_attr(hid_t obj, const char* name, int32_t& v) {
  if (H5Aexists(obj, name) <= 0) return false;
  const hid_t a = H5Aopen(obj, name, H5P_DEFAULT);
  const bool ok = a >= 0 && H5Aread(a, H5T_NATIVE_INT32, &v) >= 0;
  if (a >= 0) H5Aclose(a);
  return ok;
}

/// A group named name under parent, creating missing groups on the way.
hid_t create_group(hid_t parent, std::string_view name) {
  const hid_t lcpl = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(lcpl, 1);
  const hid_t g = H5Gcreate2(parent, std::string(name).c_str(), lcpl, H5P_DEFAULT, H5P_DEFAULT);
  H5Pclose(lcpl);
  return g;
}

/// Append one row (of the given trailing extents) to the extensible dataset name of group g,
/// creating it on the first row.  deflate > 0 compresses it.
bool append_row(hid_t g, const char* name, hid_t file_type, hid_t mem_type, const std::vector<hsize_t>& row,
                const void* data, int32_t deflate) {
  const int rank = static_cast<int>(row.size()) + 1;
  std::vector<hsize_t> dims(static_cast<size_t>(rank)), maxdims(static_cast<size_t>(rank));
  hid_t ds;
  if (H5Lexists(g, name, H5P_DEFAULT) > 0) {
    ds = H5Dopen2(g, name, H5P_DEFAULT);
    if (ds < 0) return false;
    const hid_t sp = H5Dget_space(ds);
    if (H5Sget_simple_extent_ndims(sp) != rank) {
      H5Sclose(sp);
      H5Dclose(ds);
      return false;
    }
    H5Sget_simple_extent_dims(sp, dims.data(), nullptr);
    H5Sclose(sp);
    for (size_t k = 0; k < row.size(); ++k) {
      if (dims[k + 1] != row[k]) {  // every step must have the first step's shape
        H5Dclose(ds);
        return false;
      }
    }
  } else {
    dims[0] = 0;
    maxdims[0] = H5S_UNLIMITED;
    std::vector<hsize_t> chunk(static_cast<size_t>(rank));
    chunk[0] = 1;
    for (size_t k = 0; k < row.size(); ++k) {
      dims[k + 1] = maxdims[k + 1] = row[k];
      chunk[k + 1] = row[k] > 0 ? row[k] : 1;
    }
    const hid_t sp = H5Screate_simple(rank, dims.data(), maxdims.data());
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, rank, chunk.data());
    if (deflate > 0) H5Pset_deflate(dcpl, static_cast<unsigned>(std::min(deflate, 9)));
    ds = H5Dcreate2(g, name, file_type, sp, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Pclose(dcpl);
    H5Sclose(sp);
    if (ds < 0) return false;
  }
  const hsize_t step = dims[0];
  dims[0] = step + 1;
  bool ok = H5Dset_extent(ds, dims.data()) >= 0;
  if (ok) {
    const hid_t fsp = H5Dget_space(ds);
    std::vector<hsize_t> start(static_cast<size_t>(rank), 0), count(dims);
    start[0] = step;
    count[0] = 1;
    H5Sselect_hyperslab(fsp, H5S_SELECT_SET, start.data(), nullptr, count.data(), nullptr);
    const hid_t msp = H5Screate_simple(rank, count.data(), nullptr);
    ok = H5Dwrite(ds, mem_type, msp, fsp, H5P_DEFAULT, data) >= 0;
    H5Sclose(msp);
    H5Sclose(fsp);
  }
  // The close writes the row's chunk from the cache: a full disk shows here.
  return H5Dclose(ds) >= 0 && ok;
}

int32_t create_dataset(int32_t group, std::string_view path, std::string_view units, std::string_view time_units,
                       int32_t compression, bool vector, int32_t& dataset_id) {
  quiet_library();
  const hid_t parent = handle(group);
  if (parent < 0) return fail;
  const hid_t g = create_group(parent, path);
  if (g < 0) return fail;
  const bool ok = put_string_attr(g, "Grouptype", vector ? "DATASET VECTOR" : "DATASET SCALAR") &&
                  put_string_attr(g, "DatasetUnits", units) && put_string_attr(g, "TimeUnits", time_units) &&
                  put_number_attr(g, "DatasetCompression", H5T_NATIVE_INT32, compression);
  if (!ok) {
    H5Gclose(g);
    return fail;
  }
  dataset_id = keep(g, file_of(group));
  return 0;
}

/// Times, values and their extremes of one step.
int32_t write_timestep(int32_t dataset_id, double time, int32_t n, int32_t ncomp, const float* values) {
  const hid_t g = handle(dataset_id);
  if (g < 0 || n < 0 || ncomp < 1 || (n > 0 && values == nullptr)) return fail;
  int32_t compression = 0;
  read_int_attr(g, "DatasetCompression", compression);
  float lo = std::numeric_limits<float>::quiet_NaN(), hi = lo;
  for (int32_t i = 0; i < n; ++i) {
    float v;
    if (ncomp == 1) {
      v = values[i];
    } else {
      float s = 0.0f;
      for (int32_t c = 0; c < ncomp; ++c) s = s + values[i * ncomp + c] * values[i * ncomp + c];
      v = std::sqrt(s);
    }
    if (std::isnan(v)) continue;
    if (std::isnan(lo) || v < lo) lo = v;
    if (std::isnan(hi) || v > hi) hi = v;
  }
  std::vector<hsize_t> row{static_cast<hsize_t>(n)};
  if (ncomp > 1) row.push_back(static_cast<hsize_t>(ncomp));
  const bool ok = append_row(g, "Times", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {}, &time, 0) &&
                  append_row(g, "Values", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, row, values, compression) &&
                  append_row(g, "Mins", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {}, &lo, 0) &&
                  append_row(g, "Maxs", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {}, &hi, 0);
  return ok ? 0 : fail;
}

}  // namespace

int32_t xf_create_file(std::string_view path, bool overwrite, int32_t& file_id) {
  quiet_library();
  // Closing the file closes every object of it that is still open.
  const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  H5Pset_fclose_degree(fapl, H5F_CLOSE_STRONG);
  // Metadata reaches the file only when it is flushed (after each whole record) or closed, never
  // by an eviction between the datasets of a record: a record's rows are on disk all or none,
  // but for a kill during the flush itself.  The cache then grows as it must (a few kB a dataset).
  H5AC_cache_config_t cache{};
  cache.version = H5AC__CURR_CACHE_CONFIG_VERSION;
  if (H5Pget_mdc_config(fapl, &cache) >= 0) {
    cache.evictions_enabled = false;
    cache.incr_mode = H5C_incr__off;
    cache.flash_incr_mode = H5C_flash_incr__off;
    cache.decr_mode = H5C_decr__off;
    H5Pset_mdc_config(fapl, &cache);
  }
  const hid_t f = H5Fcreate(std::string(path).c_str(), overwrite ? H5F_ACC_TRUNC : H5F_ACC_EXCL, H5P_DEFAULT, fapl);
  H5Pclose(fapl);
  if (f < 0) {
    failed_errno = errno;
    failed_file = std::string(path);
    return fail;
  }
  // The format marks its files by two datasets of the root group (readers look for datasets,
  // not attributes, of these names).
  const float version = 1.0f;
  if (!put_string_dataset(f, "File Type", "Xmdf") ||
      !put_dataset(f, "File Version", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, &version)) {
    failed_errno = errno;
    failed_file = std::string(path);
    H5Fclose(f);
    return fail;
  }
  file_id = keep(f, 0);
  return 0;
}

void xf_last_failure(std::string& file, int& err) {
  file = failed_file;
  err = failed_errno;
}

void hdf5_hold_teardown() { H5dont_atexit(); }

void hdf5_shut_down() { H5close(); }

int32_t xf_close_file(int32_t file_id) {
  const hid_t f = handle(file_id);
  if (f < 0) return fail;
  // Flushed first, while the file can still be named: a full disk shows here.
  const int32_t flushed = failed_on(file_id, H5Fflush(f, H5F_SCOPE_LOCAL) >= 0 ? 0 : fail);
  // The file's objects close with it (strong close degree): their ids go too.
  for (size_t i = 0; i < handles.size(); ++i)
    if (handles[i].file == file_id) handles[i] = entry{};
  return H5Fclose(f) >= 0 ? flushed : fail;
}

int32_t xf_flush_file(int32_t file_id) {
  const hid_t f = handle(file_id);
  if (f < 0) return fail;
  return failed_on(file_id, H5Fflush(f, H5F_SCOPE_GLOBAL) >= 0 ? 0 : fail);
}

int32_t xf_create_generic_group(int32_t parent, std::string_view name, int32_t& group_id) {
  quiet_library();
  const hid_t p = handle(parent);
  if (p < 0) return fail;
  const hid_t g = create_group(p, name);
  if (g < 0) return fail;
  if (!put_string_attr(g, "Grouptype", "Generic")) {
    H5Gclose(g);
    return failed_on(parent, fail);
  }
  group_id = keep(g, file_of(parent));
  return 0;
}

int32_t xf_open_group(int32_t parent, std::string_view path, int32_t& group_id) {
  quiet_library();
  const hid_t p = handle(parent);
  if (p < 0) return fail;
  const hid_t g = H5Gopen2(p, std::string(path).c_str(), H5P_DEFAULT);
  if (g < 0) return fail;
  group_id = keep(g, file_of(parent));
  return 0;
}

int32_t xf_close_group(int32_t id) {
  const hid_t g = handle(id);
  if (g < 0) return fail;
  const int32_t st = failed_on(id, H5Oclose(g) >= 0 ? 0 : fail);  // named while the id is known
  forget(id);
  return st;
}

int32_t xf_write_property_string(int32_t parent, std::string_view name, std::string_view text) {
  quiet_library();
  const hid_t p = handle(parent);
  if (p < 0) return fail;
  hid_t props;
  if (H5Lexists(p, "PROPERTIES", H5P_DEFAULT) > 0) {
    props = H5Gopen2(p, "PROPERTIES", H5P_DEFAULT);
  } else {
    props = create_group(p, "PROPERTIES");
    if (props >= 0 && !put_string_attr(props, "Grouptype", "PROPERTIES")) {
      H5Gclose(props);
      return fail;
    }
  }
  if (props < 0) return fail;
  const bool ok = put_string_dataset(props, std::string(name).c_str(), text);
  H5Gclose(props);
  return failed_on(parent, ok ? 0 : fail);
}

int32_t xf_create_scalar_dataset(int32_t group, std::string_view path, std::string_view units,
                                 std::string_view time_units, int32_t compression, int32_t& dataset_id) {
  return failed_on(group, create_dataset(group, path, units, time_units, compression, false, dataset_id));
}

int32_t xf_create_vector_dataset(int32_t group, std::string_view path, std::string_view units,
                                 std::string_view time_units, int32_t compression, int32_t& dataset_id) {
  return failed_on(group, create_dataset(group, path, units, time_units, compression, true, dataset_id));
}

int32_t xf_write_reftime(int32_t dataset_id, double reftime) {
  const hid_t g = handle(dataset_id);
  if (g < 0) return fail;
  return failed_on(dataset_id, put_number_attr(g, "Reftime", H5T_NATIVE_DOUBLE, reftime) ? 0 : fail);
}

int32_t xf_write_scalar_timestep(int32_t dataset_id, double time, int32_t n, const float* values) {
  return failed_on(dataset_id, write_timestep(dataset_id, time, n, 1, values));
}

int32_t xf_write_vector_timestep(int32_t dataset_id, double time, int32_t n, int32_t ncomp, const float* values) {
  return failed_on(dataset_id, write_timestep(dataset_id, time, n, ncomp, values));
}

int32_t xf_keep_rows(int32_t group, std::string_view path, int64_t rows) {
  const hid_t parent = handle(group);
  if (parent < 0 || rows < 0) return fail;
  const hid_t g = H5Gopen2(parent, std::string(path).c_str(), H5P_DEFAULT);
  if (g < 0) return fail;
  bool ok = true;
  for (const char* name : {"Times", "Values", "Mins", "Maxs", "Active"}) {
    if (H5Lexists(g, name, H5P_DEFAULT) <= 0) continue;
    const hid_t ds = H5Dopen2(g, name, H5P_DEFAULT);
    if (ds < 0) {
      ok = false;
      continue;
    }
    const hid_t sp = H5Dget_space(ds);
    const int rank = H5Sget_simple_extent_ndims(sp);
    std::vector<hsize_t> dims(static_cast<size_t>(std::max(rank, 1)));
    H5Sget_simple_extent_dims(sp, dims.data(), nullptr);
    H5Sclose(sp);
    if (rank >= 1 && dims[0] > static_cast<hsize_t>(rows)) {
      dims[0] = static_cast<hsize_t>(rows);
      ok = H5Dset_extent(ds, dims.data()) >= 0 && ok;
    }
    ok = H5Dclose(ds) >= 0 && ok;
  }
  H5Gclose(g);
  return ok ? 0 : fail;
}

int32_t xf_write_activity_timestep(int32_t dataset_id, int32_t n, const unsigned char* flags) {
  const hid_t g = handle(dataset_id);
  if (g < 0 || n < 0 || (n > 0 && flags == nullptr)) return fail;
  return failed_on(dataset_id,
                   append_row(g, "Active", H5T_STD_U8LE, H5T_NATIVE_UCHAR, {static_cast<hsize_t>(n)}, flags, 0) ? 0 : fail);
}

}  // namespace xmdf_kit
