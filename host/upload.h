// The host's upload from a device it reaches through a link, once command
// 0 has brought the device's identity (HartLink::Connect): whether the
// description fits the device, then every variable that a command of the
// device reads, in registration order, each transaction once: a variable that an earlier
// reply of the upload already brought is not read again, and two variables
// that the same transaction (the same index) carries cost one exchange.
// Post-read actions do not run: the values are taken as the device sent
// them, as a host takes an upload.
//
// On a device the description does not fit, only the universal and
// common-practice reads go out; the link then refuses everything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/access.h"
#include "host/hart_link.h"

namespace kvx::host {

// Sends the transaction of a route. The host puts the index into the index
// variable for the exchange only: afterwards it holds what it held before.
// `how` gets the command, transaction and index, for people.
SendResult SendRoute(HartLink& link, const Route& route, std::string* how = nullptr);

struct UploadReport {
  // Set when the device stopped answering: how the exchange failed. The
  // upload ends there.
  std::string failure;
  // The line that says the description does not fit the device.
  std::optional<std::string> misfit;
  std::size_t transactions = 0;  // exchanges made
  std::size_t values = 0;        // variables the replies brought
};

UploadReport Upload(HartLink& link, std::string_view lang);

// The values as an upload gives them: a variable of a 4-byte float type
// travels in single precision, so its value becomes the nearest single
// (shown as the shortest decimal that gives it back). For values taken
// from a device's state as if uploaded.
void AsUploaded(Descriptions& descriptions, Values& values);

}  // namespace kvx::host
