// The particle-tracking module's control record and model object.
#include "particles/fvptm_mod.hpp"

#include <algorithm>
#include <bit>

#include "foundation/fverror_mod.hpp"

namespace fvptm_mod {

namespace {

// Missing values of the outputs.
const float nan32 = std::bit_cast<float>(0xFFC00000u);

}  // namespace

fvptm_ctrl ctrl;

std::string not_available(std::string_view ptmfil) {
  std::string msg = "Particle tracking is not available in this build: the PARTICLE TRACKING CONTROL FILE";
  if (!ptmfil.empty()) msg += " " + std::string(ptmfil);
  return msg + " cannot be read";
}

// Control ------------------------------------------------------------------------------------

void fvptm_ctrl::ctrl_initialise() { fvptm_class::ctrl = &fvptm_mod::ctrl; }

void fvptm_ctrl::ctrl_construct(std::string_view ptmfil, std::string_view, int32_t tform, double tzero) {
  timeformat = tform;
  reftime = tzero;
  fverror_mod::fverr("fvptm_ctrl_construct", not_available(ptmfil));
}

void fvptm_ctrl::ctrl_destruct() {
  groupnames.deallocate();
  activated = false;
}

bool fvptm_ctrl::ctrl_isactivated() const { return activated; }

// Model --------------------------------------------------------------------------------------

void fvptm::construct(const fvptm_class::host_arrays&) {
  fverror_mod::fverr("fvptm_construct", not_available(""));
}

void fvptm::destruct() {}

void fvptm::initialise() {}

bool fvptm::will_update() { return false; }

void fvptm::update() {}

// There are no groups: every group number is out of range.
void fvptm::eulerian_density(std::span<float> result, int32_t, bool) {
  std::fill(result.begin(), result.end(), nan32);
}

void fvptm::write_restart() {}

// No particles to exchange.
void fvptm::wq_copy(std::string_view, int32_t, int32_t& npart, fv::farray<int32_t, 2>&,
                    fv::farray<double, 2>&, fv::farray<double, 2>&, fv::farray<double, 2>&, int32_t& status) {
  npart = 0;
  status = 0;
}

void fvptm::wq_update(const fv::farray<double, 2>&) {}

}  // namespace fvptm_mod
