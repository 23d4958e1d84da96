// The sediment module's control record and model object.
#include "sediment/fvsed_mod.hpp"

#include <algorithm>
#include <bit>

#include "foundation/fverror_mod.hpp"

namespace fvsed_mod {

namespace {

// Missing values of the outputs.
const float nan32 = std::bit_cast<float>(0xFFC00000u);

}  // namespace

fvsed_ctrl ctrl;

std::string not_available(std::string_view sedfil) {
  std::string msg = "Sediment transport is not available in this build: the SEDIMENT CONTROL FILE";
  if (!sedfil.empty()) msg += " " + std::string(sedfil);
  return msg + " cannot be read";
}

// Control ------------------------------------------------------------------------------------

void fvsed_ctrl::ctrl_initialise() { fvsed_class::ctrl = &fvsed_mod::ctrl; }

void fvsed_ctrl::ctrl_checkfvm(std::string_view sedfil, bool&, int32_t& nsed) {
  nsed = 0;
  fverror_mod::fverr("fvsedctrl_checkFVM", not_available(sedfil));
}

void fvsed_ctrl::ctrl_construct(std::string_view sedfil, std::string_view, int32_t tform, double tzero) {
  time_format = tform;
  reference_time = tzero;
  fverror_mod::fverr("fvctrl_construct", not_available(sedfil));
}

void fvsed_ctrl::ctrl_destruct() {
  activated = false;
  bed_roughness_coupling = false;
}

bool fvsed_ctrl::ctrl_isactivated() const { return activated; }

bool fvsed_ctrl::ctrl_iscoupledbedrough() const { return bed_roughness_coupling; }

// Model --------------------------------------------------------------------------------------

void fvsed::construct(const fvsed_class::host_arrays&) {
  if (!fvsed_class::ctrl || !fvsed_class::ctrl->ctrl_isactivated()) {
    fverror_mod::fverr("fvsed_construct", "SED control file must first be read in order to activate module.");
  }
}

void fvsed::destruct() { updated = false; }

void fvsed::initialise() {}

bool fvsed::will_update(float) { return false; }

void fvsed::update(float) {}  // never constructed: nothing to update

bool fvsed::isupdated() const { return updated; }

void fvsed::write_restart(bool) {}

std::span<float> fvsed::getptr(std::string_view) { return {}; }

void fvsed::getdat_1d(std::span<float> values, std::string_view, std::span<const int32_t>) {
  std::fill(values.begin(), values.end(), nan32);
}

void fvsed::getdat_2d(fv::farray<float, 2>& data, std::string_view, std::span<const int32_t>) {
  if (data.allocated()) data.fill(nan32);
}

}  // namespace fvsed_mod
