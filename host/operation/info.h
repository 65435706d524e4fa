// The device at a glance, as `ddhost info` and the browser view show it.
// After the host's own reads it reads the device's identity (command 0),
// tag, descriptor and date (13), message (12), loop current and percent of
// range (2), the primary value (the variable that the description's
// dynamic variable PV names, through the command that reads it) and the
// additional status (48), with the description's words and units in the
// chosen language: enumeration texts, the texts of every set status bit,
// unit texts.
//
// On a device the description does not fit, the primary value is not read
// (only device-specific commands carry it) and the transmitter-specific
// status bits are shown as masks: their words are those of the device the
// description is for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hart/identity.h"
#include "host/link/hart_link.h"
#include "host/operation/device_connection.h"
#include "host/operation/edit.h"
#include "host/presentation/json.h"
#include "model/tagged.h"

namespace kvx::host {

// What the glance read.
struct DeviceInfo {
  // A variable's value as a person reads it.
  struct Value {
    std::string name, label, text, unit;
    Tagged value;
  };
  // A set status bit in words.
  struct Bit {
    std::string name, label;
    std::int32_t mask = 0;
    std::string text;
  };

  std::string device;  // the device as named
  std::optional<std::uint8_t> polling_address;
  std::optional<std::string> misfit;
  std::optional<hart::DeviceIdentity> id;
  std::string manufacturer;          // with the identity
  std::optional<std::string> model;  // the description's name of the device type
  std::vector<Value> texts;          // tag, descriptor, date, message
  std::optional<Value> current, percent, pv;
  std::vector<Bit> bits;
  // What could not be read, and why, in the order of the reads.
  std::vector<std::pair<std::string, std::string>> unread;
  // The worst a read earned.
  Trouble trouble = Trouble::None;

  // Why `what` could not be read, if it could not.
  std::optional<std::string> Why(std::string_view what) const;
};

// Reads the glance. On a device the description does not fit, commands 1
// and 3 (which the description need not describe) go through the link by
// their universal layout.
DeviceInfo ReadInfo(HartLink& link, DeviceConnection& device, const std::string& lang);

// The document that `info --json` prints.
Json InfoJson(const DeviceInfo& info);

// The data of the last reply on the link after its response code and
// device status, when a well-formed reply came.
std::optional<std::vector<std::uint8_t>> LastReplyData(const HartLink& link);

}  // namespace kvx::host
