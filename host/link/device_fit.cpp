/*
 * Compares the identity a device gave (manufacturer, device type, revision and id in `device`)
 * with the enumerations and revision range of the description's identity variables and, when they
 * differ, builds one line that describes both sides. MayReadUnfitted lets through only described
 * commands below 128 whose operation is read.
 */
#include "host/link/device_fit.h"

#include <algorithm>
#include <vector>

#include "hart/bytes.h"
#include "host/core/display_text.h"
#include "host/core/universal.h"
#include "host/link/hart_items.h"

namespace kvx::host {

namespace {

constexpr std::int32_t kFirstDeviceSpecificCommand = 128;

// The enumeration keys of the variable's type, in the map's order; the first key is what the
// mismatch line names as the description's own.
std::vector<std::int64_t> EnumValues(const Variable& v) {
  std::vector<std::int64_t> out;
  for (const auto& [value, entry] : v.type()->state().enums) out.push_back(value);
  return out;
}

// Nothing for a missing or empty value, otherwise the whole part of its number, so 7.9 gives 7.
std::optional<std::int64_t> WholeIfGiven(const Values& values, std::string_view name) {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return WholePart(it->second.as_double());
}

}  // namespace

std::optional<std::string> CheckFit(Descriptions& d, const Values& device, std::string_view lang) {
  const auto manufacturers = EnumValues(*d.VariableRecord(kManufacturer));
  const auto types = EnumValues(*d.VariableRecord(kDeviceType));
  const auto revision = d.VariableRecord(kRevision);
  const auto& range = revision->type()->state();
  // The revisions the description serves; no bound where it gives none.
  const bool has_low = range.min.count(0) > 0, has_high = range.max.count(0) > 0;
  // Only the entries at key 0 of min and max count; an absent bound reads as 0 here but is ignored
  // through the has_ flags.
  const std::int64_t low = has_low ? WholePart(range.min.at(0).as_double()) : 0;
  const std::int64_t high = has_high ? WholePart(range.max.at(0).as_double()) : 0;

  const auto manufacturer = WholeIfGiven(device, kManufacturer), type = WholeIfGiven(device, kDeviceType);
  const auto rev = WholeIfGiven(device, kRevision), id = WholeIfGiven(device, kDeviceId);
  auto among = [](const std::vector<std::int64_t>& set, std::optional<std::int64_t> v) {
    return v && std::find(set.begin(), set.end(), *v) != set.end();
  };
  // Manufacturer, type and revision must all be given and allowed; the device id only appears in
  // the message. With a range of 2 to 4, revision 5 fails on the upper bound and revision 3 fits.
  const bool fits = among(manufacturers, manufacturer) && among(types, type) && rev &&
                    (!has_low || *rev >= low) && (!has_high || *rev <= high);
  if (fits) return std::nullopt;

  const auto table = d.VariableRecord(kManufacturerTable);
  // The manufacturer's text from the manufacturer table's enumeration, followed by its code in
  // brackets.
  auto maker = [&](std::int64_t code) {
    return ValueText(*table, Tagged::I32(static_cast<std::int32_t>(code)), lang) + " (" +
           std::to_string(code) + ")";
  };
  auto expanded = [](std::int64_t m, std::int64_t t) {
    // Manufacturer in the high byte and type in the low, each cut to 8 bits: manufacturer 0x26 and
    // type 0x07 give 0x2607, written with four hex digits.
    return hart::HexNumber(((m & 0xFF) << 8) | (t & 0xFF), 4);
  };
  auto number = [](std::optional<std::int64_t> v) { return v ? std::to_string(*v) : std::string("unknown"); };

  std::string line = "the description does not fit this device: it is ";
  line += manufacturer ? maker(*manufacturer) : "an unknown manufacturer";
  line += ", expanded device type " + (manufacturer && type ? expanded(*manufacturer, *type) : "unknown");
  line += ", device revision " + number(rev);
  // The device id is written with six hex digits.
  line += ", device id " + (id ? hart::HexNumber(static_cast<std::uint64_t>(*id), 6) : "unknown");
  line += "; the description is for ";
  line += manufacturers.empty() ? "no manufacturer" : maker(manufacturers.front());
  line += ", expanded device type " +
          (manufacturers.empty() || types.empty() ? "none" : expanded(manufacturers.front(), types.front()));
  line += ", device revision ";
  // Bounds 2 and 4 give "2 to 4"; equal bounds 3 and 3, or a single bound, give one number; no
  // bound gives "any".
  if (has_low && has_high && low != high) {
    line += std::to_string(low) + " to " + std::to_string(high);
  } else if (has_low || has_high) {
    line += std::to_string(has_low ? low : high);
  } else {
    line += "any";
  }
  return line;
}

bool MayReadUnfitted(Descriptions& d, std::int32_t command) {
  // Negative numbers and those from 128 up are refused before any lookup; an undescribed command,
  // or one without an operation (value_or -1), is refused too.
  if (command < 0 || command >= kFirstDeviceSpecificCommand) return false;
  auto name = d.CommandName(command);
  if (!name) return false;
  return d.CommandRecord(*name)->state().operation.value_or(-1) == CmdOperation::Read;
}

}  // namespace kvx::host
