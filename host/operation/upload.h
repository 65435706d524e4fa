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
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/link/access.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"

namespace kvx::host {

// One read transaction of the upload and the device variables its reply
// carries (for an indexed one, the element its index selects).
struct PlannedRead {
  Route route;
  std::vector<std::string> carries;
};

// The read transactions to send, in order: the direct ones (universal
// commands) in command order, then the indexed ones in index order.
std::vector<PlannedRead> UploadPlan(Descriptions& descriptions);

struct UploadReport {
  std::size_t transactions = 0;
  // Transactions that gave no value, each with its reason.
  std::vector<std::string> unread;
  // The variables that no reply brought, each with the reason of the
  // transaction that was to carry it.
  std::map<std::string, std::string, std::less<>> unreadable;
};

// Sends UploadPlan through `link`; the post-read actions run through
// `runner`. Its exchanges and operations are the host's own reads
// (HartLink::HostReads). The index variables hold afterwards what they held
// before. `lang`: the language of the reasons.
UploadReport Upload(HartLink& link, MethodRunner& runner, std::string_view lang = "en");

// The route's transaction, its index and, for an indexed one, the index
// variable's value, for people: "command 174 transaction 1 (varIdx11 = 2)".
std::string RouteText(const Route& route);

// Runs the post-read actions of every variable in `names` that is not in
// `done` yet (then added to it); an action that ends in an abort ends the
// actions of its variable.
void RunPostReadActions(MethodRunner& runner, const std::vector<std::string>& names,
                        std::set<std::string>& done);

// Sends one route's transaction with its index set for the exchange only:
// afterwards the index variable holds what it held before. `how` gets the
// command, transaction and index, for people.
SendResult SendRoute(HartLink& link, const Route& route, std::string* how = nullptr);

}  // namespace kvx::host
