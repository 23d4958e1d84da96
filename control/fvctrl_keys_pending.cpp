// Keys of the control file that this build does not read yet: geometry and spatial inputs,
// initial conditions and restarts, atmosphere, heat and ice, GIS and water quality.
//
// A run that names one of them cannot be run as the user means it, so each is refused on its
// line with its name, never taken for an unknown word or silently ignored.  A key group that
// gains its reading moves its keys from here into its own table.
#include <deque>

#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"

namespace fvctrl_reader {

namespace {

// The keys as users write them; compared without blanks.
constexpr std::string_view pending[] = {
    // Geometry and spatial inputs
    "GEOMETRY 2D", "GRID SIZE", "CELL SIZE", "GRID ROTATION", "GRID ORIGIN", "GLOBAL BED ELEVATION LIMITS",
    "CELL ELEVATION FILE", "CELL ELEVATION POINTS", "CELL ELEVATION GRD", "CELL ELEVATION TIN",
    "CELL ELEVATION POLYLINE FILE", "CELL ELEVATION POLYLINE", "CELL ELEVATION POLYGON FILE",
    "CELL ELEVATION POLYGON", "READ GIS Z LINE", "SET ZPTS", "READ GRID ZPTS", "NODESTRING POLYLINE FILE",
    "NODESTRING POLYLINE", "READ GIS NODESTRING", "READ GIS NODESTRINGS", "MATERIAL POLYGON FILE",
    "MATERIAL POLYGON", "SET MAT", "READ GIS MAT", "READ GIS SA", "READ GIS ZONE", "PARTITION FILE",
    "VERTICAL MESH TYPE", "LAYER FACE FILE", "LAYER FACES", "MINIMUM BOTTOM LAYER THICKNESS",
    "MIN BOTTOM LAYER THICKNESS", "SURFACE SIGMA LAYERS", "SIGMA LAYERS", "ECHO GEOMETRY", "ECHO GEOMETRY NETCDF",
    "ECHO GEOMETRY CSV", "ECHO SPATIAL", "WRITE CHECK FILES", "ECHO 2DM", "SNAP TOLERANCE", "STRUCTURE LOGGING",
    // Initial conditions, restart and output folder
    "INITIAL WATER LEVEL", "INITIAL SALINITY", "INITIAL TEMPERATURE", "INITIAL SEDIMENT CONCENTRATION",
    "INITIAL WQ CONCENTRATION", "INITIAL WATER QUALITY CONCENTRATION", "INITIAL TRACER CONCENTRATION",
    "INITIAL CONDITION 2D", "INITIAL CONDITION 3D", "INITIAL SCALAR PROFILE", "INITIAL CONDITION OGCM",
    "INITIAL CONDITION QUIESCENT", "INITIAL ICE CONDITIONS", "INITIAL ICE CONDITION 2D", "RESTART FILE", "RESTART",
    "OUTPUT DIR", "OUTPUT FOLDER", "WAVE MODEL", "DEBUG",
    // Atmosphere, heat and ice
    "WIND STRESS PARAMETERS", "WIND STRESS PARAMS", "SPECIFIC HEAT WATER", "SPECIFIC HEAT AIR",
    "BULK LATENT HEAT COEFFICIENT", "BULK SENSIBLE HEAT COEFFICIENT", "BULK MOMENTUM COEFFICIENT",
    "BULK MOMENTUM TRANSFER COEFFICIENT", "LONG WAVE RADIATION ALBEDO", "SHORT WAVE RADIATION ALBEDO",
    "WATER EMISSIVITY", "SHORT WAVE RADIATION FRACTIONS", "SHORT WAVE RADIATION EXTINCTION COEFFICIENTS",
    "SHORT WAVE RADIATION SEDIMENT EXTINCTION COEFFICIENTS", "SHORT WAVE RADIATION BED ABSORPTION", "HEAT RELAX DT",
    "LATENT HEAT MODEL", "VAPOUR PRESSURE SALINITY PARAMS", "VAPOUR PRESSURE SALINITY PARAMETERS",
    "LONG WAVE RADIATION MODEL", "SHORT WAVE RADIATION MODEL", "WIND STRESS MODEL", "ATMOSPHERIC STABILITY MODEL",
    "LIGHT FRACTIONS FOR ICE", "BLUE ICE EXTINCTION COEFFICIENTS", "WHITE ICE EXTINCTION COEFFICIENTS",
    "SNOW EXTINCTION COEFFICIENTS", "BLUE ICE CONDUCTIVITY", "WHITE ICE CONDUCTIVITY", "WATER CONDUCTIVITY",
    "BLUE ICE DENSITY", "WHITE ICE DENSITY", "FUSION LATENT HEAT", "FREEZING TEMPERATURE", "MAXIMUM SNOW DENSITY",
    "MINIMUM SNOW DENSITY",
    // GIS and water quality
    "GIS FORMAT", "MI PROJECTION", "SHP PROJECTION", "GIS PROJECTION CHECK", "WRITE EMPTY GIS FILES",
    "WATER QUALITY MODEL", "WATER QUALITY MODEL DIRECTORY", "WATER QUALITY MODEL DIR",
    "EXTERNAL WATER QUALITY MODEL DIRECTORY", "EXTERNAL WATER QUALITY MODEL DIR", "WATER QUALITY CONTROL FILE",
    "WQ CONTROL FILE", "WATER QUALITY UPDATE DT", "WQ UPDATE DT", "DISABLE WATER QUALITY MODEL",
    "DISABLE VPC OUTPUT",
    // Boundary conditions (the BC block itself is a block header)
    "BC DEFAULT UPDATE DT",
};

}  // namespace

const key_table& pending_keys() {
  static std::deque<std::string> compared;  // storage of the spellings the table points to
  static const key_table t = [] {
    key_table k;
    for (std::string_view name : pending) {
      compared.push_back(gen_string::strrep_all(name, " ", ""));
      const std::string msg = "Key \"" + std::string(name) + "\" is not supported by this build yet on line";
      k.push_back(special_key({compared.back()}, [msg](reader& r) { r.error_on_line(msg); }));
    }
    return k;
  }();
  return t;
}

}  // namespace fvctrl_reader
