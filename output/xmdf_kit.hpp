// XMDF files on HDF5: the small set of operations the XMDF output and its statistics need.
//
// Layout written (all names exact):
//   file root        datasets "File Type" = "Xmdf" (string) and "File Version" (float), one
//                    element each
//   generic group    an HDF5 group with the attribute "Grouptype" = "Generic"
//   property         the group "PROPERTIES" of its parent (attribute "Grouptype" = "PROPERTIES")
//                    holding one string dataset per property, named after it
//   dataset          an HDF5 group with the attributes "Grouptype" ("DATASET SCALAR" or
//                    "DATASET VECTOR"), "DatasetUnits", "TimeUnits", "DatasetCompression" and,
//                    once written, "Reftime" (a Julian date); its time steps in the datasets
//                    "Times" (double, per step), "Values" (float, step x value, or step x value x
//                    component for a vector), "Mins" and "Maxs" (float, per step: the extremes of
//                    the step's values, or of the magnitudes for a vector, NaN ignored) and
//                    "Active" (unsigned byte, step x cell)
// Every operation returns 0 on success and a negative status on failure; ids are small positive
// numbers that name the open HDF5 objects.  Serial code only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xmdf_kit {

/// The HDF5 library, which also writes the NetCDF-4 files, is shut down by the program instead of
/// by the exit handler it installs on its first use: after a close that failed (a full disk) a
/// file is left half closed, and that handler's teardown then reads freed memory.  Call
/// hdf5_hold_teardown before the library is first used; hdf5_shut_down closes it (and any file
/// still open with it) as the exit handler would have.
void hdf5_hold_teardown();
void hdf5_shut_down();

/// The file of the last operation that failed (empty when not known) and the system's error
/// number then (0 when none was set).
void xf_last_failure(std::string& file, int& err);

/// Create a file (replacing an existing one when overwrite is set); id of the open file.
int32_t xf_create_file(std::string_view path, bool overwrite, int32_t& file_id);
/// Close a file (and whatever of it is still open).
int32_t xf_close_file(int32_t file_id);
/// Write everything of the file the library still holds (its metadata above all), so that the
/// file on disk is whole as it stands: readable by another program while this one writes, and
/// after this one is killed.
int32_t xf_flush_file(int32_t file_id);
/// Create a generic group named name under parent (a file or a group); id of the open group.
int32_t xf_create_generic_group(int32_t parent, std::string_view name, int32_t& group_id);
/// Open the group at path (relative to parent); id of the open group.
int32_t xf_open_group(int32_t parent, std::string_view path, int32_t& group_id);
/// Close a group or dataset opened by this kit.
int32_t xf_close_group(int32_t id);
/// A text property of parent.
int32_t xf_write_property_string(int32_t parent, std::string_view name, std::string_view text);
/// Create a scalar or vector dataset at path under group, with the units of its values and of
/// its times; compression is a deflate level (0 or less: none).  Id of the open dataset.
int32_t xf_create_scalar_dataset(int32_t group, std::string_view path, std::string_view units,
                                 std::string_view time_units, int32_t compression, int32_t& dataset_id);
int32_t xf_create_vector_dataset(int32_t group, std::string_view path, std::string_view units,
                                 std::string_view time_units, int32_t compression, int32_t& dataset_id);
/// The reference time of a dataset, as a Julian date.
int32_t xf_write_reftime(int32_t dataset_id, double reftime);
/// Append a time step: n values (scalar) or n points of ncomp components, point by point.
int32_t xf_write_scalar_timestep(int32_t dataset_id, double time, int32_t n, const float* values);
int32_t xf_write_vector_timestep(int32_t dataset_id, double time, int32_t n, int32_t ncomp, const float* values);
/// Append the activity flags of the latest time step (one byte per cell).
int32_t xf_write_activity_timestep(int32_t dataset_id, int32_t n, const unsigned char* flags);
/// Cut the datasets of the dataset group at path under group (its times, values, extremes and
/// activity) to at most rows rows: a record whose writing failed part way is taken back whole.
int32_t xf_keep_rows(int32_t group, std::string_view path, int64_t rows);

}  // namespace xmdf_kit
