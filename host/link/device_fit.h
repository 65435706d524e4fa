// Whether the component's description fits the device the host talks to.
// The device tells its identity in its reply to command 0: manufacturer,
// device type and device revision (the field device revision,
// `transmitter_revision`). The component describes which it serves: the
// entries of `manufacturer_id` and `device_type` (one each) and the range
// of `transmitter_revision`. The expanded device type is the manufacturer
// code in the high byte and the device type in the low byte, as a reply
// of universal revision 5 carries them.
//
// A device the description does not fit may only be read through the
// universal and common-practice commands (numbers below 128, operation
// read); everything else would be guesswork on a device the description
// does not know, and is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/values.h"
#include "host/link/descriptions.h"

namespace kvx::host {

// The line that says that the description does not fit the device and
// which device it is, or nothing when it fits. `device`: the values of the
// device's reply to command 0.
std::optional<std::string> CheckFit(Descriptions& descriptions, const Values& device, std::string_view lang);

// Whether a command may go to a device the description does not fit.
bool MayReadUnfitted(Descriptions& descriptions, std::int32_t command);

}  // namespace kvx::host
