// Atmosphere record: the forcing fields the boundary conditions refresh (wind, pressure, rain,
// air temperature, humidity, radiation, cloud, snow), the source array the atmosphere hands to
// the cells, the surface friction velocity and drag, and the ice state.
//
// Arrays of extent NC2 hold one value per 2D cell.  An array whose switch is off for the run is
// left unallocated: test `allocated()` before use.  The set of allocated arrays does not change
// between construction and teardown.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "bc/fvbc_type.hpp"
#include "foundation/farray.hpp"

namespace fvatmos_type {

struct fvatmos {
  bool updated = false;         ///< the atmosphere was updated in the current step
  bool S_zero = true;           ///< no term wrote S at its last update: every stored source is zero
  float dt = 0.0f;              ///< update interval [s]
  double t_next = 0.0;          ///< model time at which the atmosphere is next due [s]
  double t_end = std::numeric_limits<double>::infinity();  ///< end of the run [s]
  std::vector<fvbc_type::rate_hold> rain_hold;  ///< per boundary: the rain of a PRECIP series held
  fv::farray<float, 2> kd;      ///< (4, NC2) short-wave extinction per band [m-1]; heat
  fv::farray<float, 2> w10;     ///< (2, NC2) wind at 10 m, x and y [m s-1]
  fv::farray<float> mslp;       ///< (NC2) mean-sea-level air pressure [Pa]
  fv::farray<float, 2> precip;  ///< (2, NC2) rain rate [m day-1], rain temperature [degC] (NaN: the water's);
                                ///< precipitation or ice
  fv::farray<float> air_temp;   ///< (NC2) air temperature [degC]; heat
  fv::farray<float> rel_hum;    ///< (NC2) relative humidity [%]; heat
  fv::farray<float> sw_rad;     ///< (NC2) incoming short-wave radiation [W m-2]; heat
  fv::farray<float> lw_rad;     ///< (NC2) incoming long-wave radiation [W m-2]; heat
  fv::farray<float> cloud;      ///< (NC2) cloud cover [fraction]; heat
  fv::farray<float> lw_net;     ///< (NC2) net long-wave radiation given as input [W m-2]; heat
  fv::farray<float> evap;       ///< (NC2) evaporation rate [m s-1]; heat
  fv::farray<float, 2>
      S;  ///< (NU, NC3) sources per unit area and time (row 1 [m s-1], momentum [m2 s-2], scalars h*C per s)
  fv::farray<float, 2> S_step;  ///< (NU, NC3) ice: the water the cover took or gave at the last update (row 1 [m],
                                ///< scalars h*C), which the cells take within the one step of that update
  fv::farray<float> utau_s;      ///< (NC2) surface friction velocity [m s-1]
  fv::farray<float> cd;          ///< (NC2) surface drag coefficient [nondim]
  fv::farray<float> surf_temp;   ///< (NC2) target of the surface temperature relaxation [degC]
  fv::farray<float> par;         ///< (NP) band-2 short wave at every layer interface; heat
  fv::farray<fv::flogical> ice;  ///< (NC2) ice cover present
  fv::farray<float> snow;        ///< (NC2) snowfall input; ice
  fv::farray<float> H_S;         ///< (NC2) snow thickness [m]; ice
  fv::farray<float> H_E;         ///< (NC2) white-ice thickness [m]; ice
  fv::farray<float> H_I;         ///< (NC2) blue-ice thickness [m]; ice
  fv::farray<float> RHO_S;       ///< (NC2) snow density [kg m-3]; ice
  fv::farray<float> T_o;         ///< (NC2) temperature of the ice or snow surface [degC]; ice
  float relax_dt = 0.0f;         ///< time scale of the surface temperature relaxation [s]
};

}  // namespace fvatmos_type
