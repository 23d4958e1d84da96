// Helpers shared by the sources of fvgis_mod; not for other modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fvgis_detail {

/// Model units to layer units: radians to degrees in spherical runs, then metres to feet in
/// imperial runs (0.3048 taken at single precision).
void to_layer_units(double& x, double& y);
/// Layer units to model units (the reverse steps).
void to_model_units(double& x, double& y);
/// A point object at (x, y), already in layer units, with the text as its one quoted attribute.
void write_point_message(int32_t id, double x, double y, std::string_view text);
/// ".mif" for format 1, ".shp" for format 2, else no extension.
std::string extension(int32_t format);

}  // namespace fvgis_detail
