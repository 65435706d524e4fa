/*
 * Brings a device's values into the host by sending each needed read transaction once. Upload
 * checks whether the description fits the device first. On a misfit it restricts the link to reads
 * and sends only commands allowed unfitted. SendRoute sets an indexed route's index variable for
 * the one exchange only. AsUploaded rounds single-float variables to float precision.
 */
#include "host/upload.h"

#include <set>
#include <tuple>

#include "host/device_fit.h"

namespace kvx::host {

namespace {

// Seeded into the sent set below, so this command is never sent again.
constexpr std::int32_t kReadUniqueIdentifier = 0;

}  // namespace

SendResult SendRoute(HartLink& link, const Route& route, std::string* how) {
  if (how)
    *how += ": command " + std::to_string(route.command) + " transaction " + std::to_string(route.transaction);
  // A direct route sends as is; an indexed one first sets the index variable, converted to that
  // variable's type.
  if (route.index_variable.empty()) return link.Send(route.command, route.transaction);
  auto& values = link.session().values();
  const auto it = values.find(route.index_variable);
  const std::optional<Tagged> before = it == values.end() ? std::nullopt : std::optional<Tagged>(it->second);
  values[route.index_variable] =
      HostValue(link.descriptions().TypeOf(route.index_variable), Tagged::I32(route.index));
  if (how) *how += " (" + route.index_variable + " = " + std::to_string(route.index) + ")";
  SendResult r = link.Send(route.command, route.transaction);
  // Restores the earlier value, or erases the name when it had none, leaving the values as they
  // were before the call.
  if (before) {
    values[route.index_variable] = *before;
  } else {
    values.erase(route.index_variable);
  }
  return r;
}

UploadReport Upload(HartLink& link, std::string_view lang) {
  UploadReport report;
  Descriptions& d = link.descriptions();
  report.misfit = CheckFit(d, link.session().values(), lang);
  if (report.misfit) link.RestrictToReads(*report.misfit);

  // Command 0 brought the identity already.
  std::set<std::string, std::less<>> brought;
  // Keyed by command, transaction, index variable and index, so one command under two indices
  // counts as two sends.
  std::set<std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>> sent{{kReadUniqueIdentifier, 0, "", 0}};
  for (const auto& item : link.session().items()) {
    // Skips non-variables and any variable an earlier reply already brought.
    if (item->ref()->kind() != ItemKind::Variable || brought.count(item->name()) > 0) continue;
    auto route = FindRoute(d, item->name(), Direction::Read);
    if (!route) continue;
    if (report.misfit && !MayReadUnfitted(d, route->command)) continue;
    if (!sent.emplace(route->command, route->transaction, route->index_variable, route->index).second) continue;
    SendResult r = SendRoute(link, *route);
    ++report.transactions;
    // The first unanswered transaction ends the upload with its failure; it still counts in
    // transactions.
    if (!r.answered()) {
      report.failure = r.failure;
      return report;
    }
    report.values += r.updated.size();
    brought.insert(r.updated.begin(), r.updated.end());
  }
  return report;
}

// Rounds each variable whose wire type is a four-byte float to single precision, e.g. 0.1 becomes
// 0.100000001490116…. Values that are not F64, and names that are not component variables, stay as
// they are.
void AsUploaded(Descriptions& d, Values& values) {
  constexpr std::size_t kSingle = 4;
  for (auto& [name, value] : values) {
    if (value.kind() != TagKind::F64 || !d.session().component_model().items()->Find(name, ItemKind::Variable))
      continue;
    const WireType type = d.TypeOf(name);
    if (type.code == TypeCode::Float && type.width == kSingle)
      value = Tagged::F64(hart::FloatAsDouble(static_cast<float>(value.as_double())));
  }
}

}  // namespace kvx::host
