// The record types of the water-column models that the factory creates.
#pragma once

#include "libbgm-water/bgm_carbon.hpp"
#include "libbgm-water/bgm_dummy.hpp"
#include "libbgm-water/bgm_nitrogen.hpp"
#include "libbgm-water/bgm_noncohesive.hpp"
#include "libbgm-water/bgm_organic_matter.hpp"
#include "libbgm-water/bgm_oxygen.hpp"
#include "libbgm-water/bgm_pesticides.hpp"
#include "libbgm-water/bgm_phytoplankton.hpp"
#include "libbgm-water/bgm_phosphorus.hpp"
#include "libbgm-water/bgm_sedflux.hpp"
#include "libbgm-water/bgm_silica.hpp"
#include "libbgm-water/bgm_totals.hpp"
#include "libbgm-water/bgm_tracer.hpp"
#include "libbgm-water/bgm_zooplankton.hpp"
