// The upload a host makes before it shows or uses a device's values: every
// read transaction that carries a device value is sent once (an indexed one
// once per index its array offers), the reply's values stored, and the
// post-read actions of every variable a reply brought run. Variables that no
// read transaction carries are the host's own and keep their values.
//
// Every transport takes the same upload: the in-process device and a device
// behind a link. Command 0 that brought the device's address and identity
// (HartLink::Connect) is not sent again; on a link restricted to reads (a
// device the description does not fit) only the universal and
// common-practice reads go out. The upload ends early when the link to the
// device is lost (HartLink::lost).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/access.h"
#include "host/hart_link.h"
#include "host/runtime.h"

namespace kvx::host {

// The read transactions to send, in order: the direct ones (universal
// commands) in command order, then the indexed ones in index order.
std::vector<Route> UploadPlan(Descriptions& descriptions);

struct UploadReport {
  std::size_t transactions = 0;
  std::size_t first_exchange = 0, end_exchange = 0;  // the upload's frames in the link's list
  std::size_t first_op = 0, end_op = 0;              // the post-read actions' operations in the runner's
  // Transactions that gave no value, each with its reason.
  std::vector<std::string> unread;
};

// Sends UploadPlan through `link`; the post-read actions
// run through `runner`. The index variables hold afterwards what they held
// before.
UploadReport Upload(HartLink& link, MethodRunner& runner);

// Sends one route's transaction with its index set for the exchange only:
// afterwards the index variable holds what it held before. `how` gets the
// command, transaction and index, for people.
SendResult SendRoute(HartLink& link, const Route& route, std::string* how = nullptr);

}  // namespace kvx::host
