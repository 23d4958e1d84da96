// GIS input layers for the mesh tests: Shapefiles made by ogr2ogr from a CSV of WKT geometries,
// and the layer system started quietly for reading them.
#pragma once

#include <string>

#include "foundation/tests/test_util.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"

namespace gislayer {

/// Write csv_text (first column WKT) to a CSV beside shp and convert it; true on success.
inline bool from_wkt(const testutil::TempDir& dir, const std::string& shp, const std::string& nlt,
                     const std::string& csv_text) {
  const std::string csv = shp.substr(0, shp.size() - 4) + "_src.csv";
  testutil::write_file(dir.file(csv), csv_text);
  return testutil::run("cd '" + dir.path() + "' && ogr2ogr -f 'ESRI Shapefile' -nlt " + nlt +
                       " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO '" + shp + "' '" + csv + "'") == 0;
}

/// The layer system started without a log unit or projection.
inline void start() {
  entex_io::reset_for_tests();
  enters(1000);
  entex.echo_files = false;
  gis_link_mod::gisinitialise(0, "test", "", "");
}

}  // namespace gislayer
