// The host's view of the water-quality library's classes (WATER QUALITY MODEL == RAVLEN): the
// library's own declaration, shared by both sides of the library boundary, whose operations
// call the library's exported entry points.
#pragma once

#include "libwqm-core/ravlenfv_wq.hpp"
