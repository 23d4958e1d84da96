// Internals shared by the particle module's sources: the process routines of the registry and
// small helpers.  Not for other modules.
#pragma once

#include <bit>
#include <string>

#include "particles/fvptm_mod.hpp"

namespace fvptm_mod {

/// Control-file key of a per-group category ("SETTLINGMODEL", ...).
const char* group_category_key(int32_t cat);

namespace detail {

/// Missing values.
inline const float nan32 = std::bit_cast<float>(0xFFC00000u);
inline const double nan64 = static_cast<double>(std::bit_cast<float>(0xFFC00000u));

constexpr double deg = 0.017453292519943295;
constexpr double rad2deg = 57.29577951308232;
constexpr float eps = 1.1920929e-7f;

/// The text of a real as the echo writes it: G15.7, trimmed.
std::string num(float v);
std::string num(double v);

// Process routines (see the registry in fvptm_mod.cpp).
void do_settling_none(const proc_args&, std::array<float, 3>&);
void do_settling_constant(const proc_args&, std::array<float, 3>&);
/// The settling laws of the sediment module (FLOCCULATION, FLOCCULATION-HINDERED, VANRIJN84).
void do_settling_sediment(const proc_args&, std::array<float, 3>&);
void do_vel_profile_none(const proc_args&, std::array<float, 3>&);
void do_vel_profile_log(const proc_args&, std::array<float, 3>&);
void do_h_dispersion_none(const proc_args&, std::array<float, 3>&);
void do_h_dispersion_constant(const proc_args&, std::array<float, 3>&);
void do_v_dispersion_none(const proc_args&, std::array<float, 3>&);
void do_v_dispersion_constant(const proc_args&, std::array<float, 3>&);
void do_v_dispersion_parabolic(const proc_args&, std::array<float, 3>&);
void do_v_dispersion_hd(const proc_args&, std::array<float, 3>&);
void do_winddrift_none(const proc_args&, std::array<float, 3>&);
void do_winddrift_simple(const proc_args&, std::array<float, 3>&);
void do_wavedrift_none(const proc_args&, std::array<float, 3>&);
void do_wavedrift_stokes(const proc_args&, std::array<float, 3>&);
void do_wavedrift_stokes_lagrangian(const proc_args&, std::array<float, 3>&);
void do_motility_none(const proc_args&, std::array<float, 3>&);
void do_motility_vel(const proc_args&, std::array<float, 3>&);
void do_motility_spdwav(const proc_args&, std::array<float, 3>&);
void do_motility_spdcur(const proc_args&, std::array<float, 3>&);
void do_motility_spdtarg(const proc_args&, std::array<float, 3>&);
void do_motility_phys(const proc_args&, std::array<float, 3>&);
void do_motility_staged(const proc_args&, std::array<float, 3>&);
void do_decay_none(const proc_args&, std::array<float, 3>&);
void do_decay_linear(const proc_args&, std::array<float, 3>&);

}  // namespace detail
}  // namespace fvptm_mod
