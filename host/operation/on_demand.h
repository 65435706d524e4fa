// The host's values of device variables, read from a device behind a link
// as a command uses them: the values it shows and the values that the
// component's conditions read (validity, handling, a unit that follows a
// selector, the entries of an enumeration), the values a method or an
// action reads, and the values a request carries.
//
// Every value the host or the component is about to use passes through
// Want (the kernel calls it before a run-time record answers Value; the
// method runtime, the menu and ddhost's commands call it before they read
// a current value). A device variable the host has not read yet is read at
// once through the transaction that carries it (host::FindRoute: the
// indexed access for a block parameter, else the universal command), so
// the computation that asked goes on with the device's value; the reply's
// other values come with it, and the post-read actions of what it brought
// run, each variable's once per command. Each transaction goes out at most
// once per command: a value that its reply did not bring is unreadable,
// with the reason (the response code in words, or why no reply came), and
// the component then computes with the host's starting value. After a read
// that got no answer no further read goes out on demand.
//
// Values the host sets itself (an edit, a method's assignment, --set) are
// held: a read on demand keeps them.
//
// With the full upload (the in-process device) every value is read before
// the command; the object then only tells which values the upload could
// not read.
//
// A computation that lays values of its own over the host's and puts the
// host's back afterwards (the checks of a download) must not read on
// demand while it runs: what a read brought would be put back with the
// rest. It runs deferred instead (ReadAhead): the values it wants and the
// host has not read are noted, read once it is done, and it runs again
// until it ran with every value it used read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/core/kernel.h"
#include "host/link/access.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/upload.h"

namespace kvx::host {

class OnDemand final : public ValueSource {
 public:
  // Reads through `link`; the post-read actions run through `runner`.
  // Nothing happens until Uploaded or Start.
  OnDemand(HartLink& link, MethodRunner& runner);
  ~OnDemand() override;
  OnDemand(const OnDemand&) = delete;
  OnDemand& operator=(const OnDemand&) = delete;

  // After the full upload: every device value is the host's, but those the
  // upload could not read. Becomes the kernel's value source.
  void Uploaded(const UploadReport& report);
  // From now on values are read as they are used. The values that command
  // 0 of the connection brought are the host's; their post-read actions
  // run. Becomes the kernel's value source.
  void Start();

  void Want(std::string_view name) override;
  void Received(const std::vector<std::string>& names) override;
  bool Hold(std::string_view name) override;
  void Release(std::string_view name) override;
  std::optional<std::string> Unreadable(std::string_view name) const override;
  std::size_t reads() const override { return reads_; }

  // Whether values are read as they are used (Start, and no full upload).
  bool on_demand() const { return installed_ && !all_read_; }
  // While deferred, a value wanted that the host has not read is noted,
  // not read.
  void Defer(bool deferred) { deferred_ = deferred; }
  // Whether a value was noted while deferred: the computation runs again.
  bool noted() const { return !wanted_.empty(); }
  // Reads the values noted while deferred; false when none was noted.
  bool ReadDeferred();

  // A read that the command made itself (`read`): no read on demand sends
  // its transaction again. `why`: "" when its reply brought values, else
  // how the device answered.
  void Note(const Route& route, std::string why) { sent_[KeyOf(route)] = std::move(why); }
  // How a transaction this command already read went: "" when its reply
  // came, the reason when not; null when it was not read.
  const std::string* Sent(const Route& route) const;

  // Called with a device variable whose value a reply brought for the first
  // time in this command, the host holding no value of its own for it: the
  // value the device had before the command changed anything.
  void OnFirstValue(std::function<void(const std::string&)> first) { first_ = std::move(first); }

  // The device variables whose values the command used.
  const std::set<std::string, std::less<>>& used() const { return used_; }

  // Reads on demand that gave no value.
  enum class Failure : std::uint8_t {
    Refused,   // the device answered with an error response code
    NoAnswer,  // no usable reply
    NotSent,   // not sent (a device the description does not fit, a request that cannot be built)
  };
  struct Unread {
    std::string where, reason;
    Failure failure = Failure::Refused;
  };
  const std::vector<Unread>& failures() const { return failures_; }

 private:
  using Key = std::tuple<std::int32_t, std::int32_t, std::string, std::int32_t>;
  static Key KeyOf(const Route& route) {
    return {route.command, route.transaction, route.index_variable, route.index};
  }

  // Learns the device variables and becomes the kernel's value source.
  void Install(const std::vector<PlannedRead>& plan);
  bool Pending(std::string_view name) const;
  void Read(const std::string& name);
  void Send(const Route& route, const std::string& name);

  HartLink& link_;
  MethodRunner& runner_;
  bool installed_ = false;
  bool all_read_ = false;  // the full upload read everything
  std::set<std::string, std::less<>> device_, known_, held_, used_;
  std::set<std::string> actions_run_;  // the variables whose post-read actions ran
  std::map<std::string, std::string, std::less<>> unreadable_;
  // The device's values of held variables that a read on demand brought.
  std::map<std::string, Tagged, std::less<>> aside_;
  std::map<std::string, std::optional<Route>, std::less<>> routes_;
  std::map<Key, std::string> sent_;
  std::set<Key> in_flight_;
  int reading_ = 0;
  std::string stopped_;  // why no further read goes out on demand
  std::size_t reads_ = 0;
  bool deferred_ = false;
  std::vector<std::string> wanted_;  // noted while deferred, in the order wanted
  std::vector<Unread> failures_;
  std::function<void(const std::string&)> first_;
};

// Runs `compute` until it ran with every device value it used read: with
// the reads of `reads` deferred while it runs, then the values it wanted
// read, again until it wanted none the host had not read. An exception of
// a run that wanted unread values is its starting values' doing: it runs
// again with them read. Without reads on demand (null, the full upload,
// offline) it runs once.
void ReadAhead(OnDemand* reads, const std::function<void()>& compute);

// The fewest transactions that carry the device values in `used` (say,
// OnDemand::used() of a run in which every value was known): command 0,
// which a link starts with, and for each variable the transaction that
// reads it (FindRoute), each once; variables no command reads are left
// out. For measurements.
std::vector<Route> LeastReads(Descriptions& descriptions, const std::set<std::string, std::less<>>& used);

}  // namespace kvx::host
