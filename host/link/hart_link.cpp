/*
 * Sends HART commands built from the description. Transact finds the command and its transaction,
 * encodes the request items from the host's values into a frame addressed by a polling address or
 * by the long address from the device's identity, hands it to Exchange, and stores the decoded
 * reply items in the host's values. Exchange sends, records each frame pair, and sends again on a
 * communication status or a busy or delayed response before it accepts a reply. Outcomes that go
 * through Fail mark the communication status variable failed; a request that cannot be built sends
 * nothing and changes no value.
 */
#include "host/link/hart_link.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "hart/frame.h"
#include "hart/pcap.h"
#include "host/link/device_fit.h"
#include "host/link/hart_items.h"

namespace kvx::host {

namespace {

// The host value for the last communication's outcome: Fail writes the failed byte, a completed
// Transact or ReadUniversal the ok byte.
constexpr std::string_view kCommunicationStatus = "__KVX__LASTCOMMUNICATIONSTATUS";
// What the host keeps as the status of its last communication: 0 when a
// well-formed reply came, 1 otherwise.
constexpr std::uint8_t kCommunicationOk = 0;
constexpr std::uint8_t kCommunicationFailed = 1;
using hart::kReadUniqueIdentifier;

}  // namespace

std::optional<std::vector<std::uint8_t>> FrameData(std::span<const std::uint8_t> frame) {
  auto decoded = hart::Decode(frame);
  if (!decoded.frame) return std::nullopt;
  return std::move(decoded.frame->data);
}

// The descriptions share the session's kernel; the default pause really sleeps, and SetPause can
// replace it.
HartLink::HartLink(Session& session, hart::Transport& transport)
    : session_(session),
      transport_(transport),
      descriptions_(session, session.kernel()),
      pause_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

// Unlike NotBuilt, records the failed communication status in the host's values.
SendResult HartLink::Fail(SendResult r, std::string why) {
  r.failure = std::move(why);
  session_.values()[std::string(kCommunicationStatus)] = Tagged::Byte(kCommunicationFailed);
  return r;
}

// Leaves the communication status as it was, since nothing was sent.
SendResult HartLink::NotBuilt(SendResult r, std::string why) {
  r.failure = std::move(why);
  r.not_built = true;
  return r;
}

SendResult HartLink::Send(std::int32_t command, std::optional<std::int32_t> transaction) {
  return Transact(command, transaction, std::nullopt);
}

SendResult HartLink::Connect(std::uint8_t polling_address) {
  // The true `apart` flag keeps this exchange in connect_exchange_, replacing the previous one,
  // rather than appending it to exchanges_.
  return Transact(kReadUniqueIdentifier, std::nullopt, polling_address, true);
}

SendResult HartLink::Poll(std::uint8_t polling_address) {
  // The same frame as Connect, but its exchange is appended to exchanges_.
  return Transact(kReadUniqueIdentifier, std::nullopt, polling_address);
}

hart::Address HartLink::DeviceAddress() const {
  const Values& values = session_.values();
  // An address part from the host's value: the low bits of its whole part.
  auto number = [&values](std::string_view v) {
    auto it = values.find(v);
    // An identity value the host lacks is read from a default Tagged.
    return static_cast<std::uint32_t>(WholePart((it == values.end() ? Tagged() : it->second).as_double()));
  };
  return hart::LongAddress(number("manufacturer_id"), number("device_type"), number("device_id"));
}

SendResult HartLink::ReadUniversal(std::uint8_t command) {
  SendResult r;
  r.command = command;
  hart::Frame request;
  request.command = command;
  request.address = DeviceAddress();
  // A frame without data to the long address; on a reply the status bytes go into `r` and the data
  // stay only in the recorded exchange, so nothing is decoded or stored.
  if (!Exchange(request, false, r)) return r;
  session_.values()[std::string(kCommunicationStatus)] = Tagged::Byte(kCommunicationOk);
  return r;
}

std::optional<hart::Frame> HartLink::Exchange(const hart::Frame& request, bool apart, SendResult& r) {
  // A reply of the communication status goes out again as the link's
  // retry policy says; busy and delayed responses up to kAskAgainSends.
  const int garbled_tries = std::max(1, transport_.tries());
  int garbled = 0, sends = 0;
  for (;;) {
    FrameExchange exchange{.command = r.command,
                           .request = hart::Encode(request),
                           .reply = {},
                           .time = hart::pcap::Now(),
                           .host_read = in_host_reads()};
    hart::Reply answer = transport_.Exchange(exchange.request);
    ++sends;
    exchange.reply = answer.frame;
    if (!answer.frame.empty()) exchange.reply_time = hart::pcap::Now();
    // Every send, retries included, is recorded; the reply time is set only when bytes came.
    if (apart) {
      connect_exchange_ = exchange;
    } else {
      exchanges_.push_back(exchange);
    }
    // A timeout fails at once, with a default reason when the transport gave none.
    if (answer.status == hart::Reply::Status::TimedOut) {
      r = Fail(std::move(r), answer.reason.empty() ? "the device did not answer" : answer.reason);
      return std::nullopt;
    }
    if (answer.status == hart::Reply::Status::Failed) {
      // Only the first transport failure is kept in lost_.
      if (lost_.empty()) lost_ = answer.reason;
      r = Fail(std::move(r), answer.reason);
      return std::nullopt;
    }

    auto decoded = hart::Decode(answer.frame);
    if (!decoded.frame) {
      r = Fail(std::move(r), "malformed reply: " + decoded.error);
      return std::nullopt;
    }
    hart::Frame reply = std::move(*decoded.frame);
    // A reply to another command, frame form or device fails at once and is not sent again.
    if (reply.kind != hart::FrameKind::Reply || reply.command != request.command ||
        reply.form != request.form || !hart::SameDevice(reply.address, request.address)) {
      r = Fail(std::move(r), "the reply does not answer the request");
      return std::nullopt;
    }
    const std::uint8_t first = reply.data[0];
    // With 3 tries the third communication-status reply fails; its byte and the second data byte
    // are kept in `r`.
    if (hart::IsCommunicationStatus(first)) {
      if (++garbled < garbled_tries) continue;
      r.communication_status = first;
      r.device_status = reply.data[1];
      r = Fail(std::move(r), hart::CommunicationStatusText(first));
      return std::nullopt;
    }
    if (hart::AsksAgain(first)) {
      // `sends` counts every send, garbled ones included; once it reaches kAskAgainSends the reply
      // is returned with gave_up set and `failure` empty, so it counts as answered with that
      // response code.
      if (sends < kAskAgainSends) {
        if (pause_) pause_(kAskAgainPause);
        continue;
      }
      r.gave_up = (first == hart::kBusy ? "the device stayed busy"
                                        : "the device's delayed response did not complete") +
                  std::string(": response code ") + std::to_string(first) + " (" + hart::AskAgainName(first) +
                  ") to all " + std::to_string(sends) + " sends of command " + std::to_string(r.command);
    }
    // The response code and device status are the first two data bytes.
    r.response_code = reply.data[0];
    r.device_status = reply.data[1];
    return reply;
  }
}

SendResult HartLink::Transact(std::int32_t command, std::optional<std::int32_t> transaction,
                              std::optional<std::uint8_t> polling_address, bool apart) {
  SendResult r;
  r.command = command;
  // The number must be in the description's command list; the first call builds that list.
  auto name = descriptions_.CommandName(command);
  if (!name) return NotBuilt(std::move(r), "command " + std::to_string(command) + " is not described");
  r.command_name = *name;
  // Checked before any record is computed; it goes through Fail, so the status is marked failed
  // although nothing was sent.
  if (restricted_ && !MayReadUnfitted(descriptions_, command)) return Fail(std::move(r), *restricted_);
  Ptr<Command> record = descriptions_.CommandRecord(*name);
  const auto& all = record->transactions()->entries();
  Ptr<Transaction> t;
  // A given transaction number must exist; without one the first described transaction is used.
  if (transaction) {
    t = Descriptions::FindTransaction(*record, *transaction);
  } else if (!all.empty()) {
    t = all.front();
  }
  if (!t) {
    return NotBuilt(std::move(r), "command " + std::to_string(command) + " has no transaction" +
                                      (transaction ? " " + std::to_string(*transaction) : std::string()));
  }
  // A transaction without a number reports 0.
  r.transaction = t->state().number.value_or(0);
  Values& values = session_.values();
  auto type_of = [this](std::string_view v) { return descriptions_.TypeOf(v); };
  auto value_of = [&values](std::string_view v) -> Tagged {
    // A variable the host lacks gives the encoder a default Tagged.
    auto it = values.find(v);
    return it == values.end() ? Tagged() : it->second;
  };

  hart::Frame request;
  request.command = static_cast<std::uint8_t>(command);
  // A polling address means the short form; otherwise the long address from the identity values
  // with the frame's default form.
  if (polling_address) {
    request.form = hart::AddressForm::Short;
    request.address = hart::ShortAddress(*polling_address);
  } else {
    request.address = DeviceAddress();
  }
  try {
    const auto& list = t->state().request;
    if (list && *list) {
      WireItems items = ItemsOf(**list, type_of);
      for (const auto& item : items) {
        // Each named request variable that is not the index is passed to the kernel's Want before
        // encoding; constants have no name and are skipped.
        if (!item.name.empty() && !item.is_index) session_.kernel().Want(item.name);
      }
      request.data = EncodeItems(items, value_of);
    }
  } catch (const WireError& e) {
    // A build error sends nothing and leaves the communication status untouched.
    return NotBuilt(std::move(r),
                    "the request of command " + std::to_string(command) + " cannot be built: " + e.what());
  }
  if (request.data.size() > hart::kMaxData)
    return NotBuilt(std::move(r), "the request is longer than a frame");

  std::optional<hart::Frame> reply = Exchange(request, apart, r);
  if (!reply) return r;
  // response_type stays -1 when the command lists no such code.
  if (auto rc = Descriptions::FindResponseCode(*record, r.response_code))
    r.response_type = rc->state().type.value_or(-1);

  // The reply is read with the description as it stands now (the element
  // that the index selects); a reply of only the status bytes updates the
  // two status items.
  const auto& list = t->state().reply;
  std::vector<std::pair<std::string, Tagged>> stored;
  if (list && *list) {
    try {
      WireItems items = ItemsOf(**list, type_of);
      constexpr std::size_t kStatusItems = 2;
      // Two data bytes against a longer layout: only the two status items are decoded, so the
      // others are neither stored nor listed as not sent.
      if (reply->data.size() == kStatusItems && items.size() > kStatusItems) items.resize(kStatusItems);
      // A device may send fewer bytes than the layout (the items that came
      // are read, the others were not sent) or more (not read).
      std::vector<std::size_t> missing;
      for (const auto& v : DecodeSent(items, reply->data, missing)) {
        const WireItem& item = items[v.item];
        // Constants and information items are decoded, so constants are still checked, but never
        // stored.
        if (item.name.empty() || item.is_info) continue;
        stored.emplace_back(item.name, v.value);
      }
      for (std::size_t i : missing) {
        if (!items[i].name.empty() && !items[i].is_info) r.not_sent.push_back(items[i].name);
      }
    } catch (const WireError& e) {
      // Nothing decoded is kept on this error, since values are stored only after the whole reply
      // was read.
      return Fail(std::move(r), std::string("the reply does not fit the command's description: ") + e.what());
    }
  }
  // Values are written only after the whole reply decoded, in wire order.
  for (auto& [variable, value] : stored) {
    values[variable] = std::move(value);
    r.updated.push_back(variable);
  }
  values[std::string(kCommunicationStatus)] = Tagged::Byte(kCommunicationOk);
  // Counts every accepted reply to a write command, whatever its response code.
  if (record->state().operation == CmdOperation::Write) ++writes_;
  // The kernel's value source, when there is one, is told which variables this reply updated.
  if (auto* source = session_.kernel().source()) source->Received(r.updated);
  return r;
}

}  // namespace kvx::host
