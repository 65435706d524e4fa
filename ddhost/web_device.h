// The device behind `ddhost web`: the host's one session with it, shared by
// every browser tab. One mutex covers the session and the link: requests
// that read or change the device take their turn, so that two edits never
// interleave on the wire.
//
// Each request is one host::Operation over the session, as one `ddhost`
// command has it, reading on demand. What a request shows it has read from
// the device during the request.
//
// An edit or a method runs in a thread of its own, holding the device for
// its whole run; its prompts wait for the page's answers (or a cancel, or the wait
// running out, which cancels). Other requests that need the device while a
// method runs are refused as busy.
//
// The trend: while a page listens, the device's header data (identity,
// tag, primary value, loop current, percent of range, status) are read
// about once a second and kept for the last minutes (web_trend.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ddhost/connection.h"
#include "ddhost/web_times.h"
#include "ddhost/web_trend.h"
#include "host/configuration/configuration.h"
#include "host/core/session.h"
#include "host/link/hart_link.h"
#include "host/operation/operation.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

class WebTask;

class WebDevice {
 public:
  WebDevice(host::Session& session, Connection& connection, host::HartLink& link, WebTimes times = {});
  ~WebDevice();
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // The header data, read now (as `ddhost info --json` has them).
  host::Json Device(const std::string& lang);
  // A menu with its values, from NAME down.
  host::Json Menu(const std::string& name, const std::string& lang);
  // A variable with its value and what an edit of it may be.
  host::Json Variable(const std::string& name, const std::string& lang);
  // The device's configuration as a file (`ddhost upload`): the upload
  // set and the identity, each value read now.
  std::string Upload(const std::string& lang);
  // The configuration file `text` compared with the device, as `ddhost
  // diff FILE device --json` has it ("a" the file, "b" the device).
  host::Json Compare(const std::string& text, const std::string& lang);
  // The valid methods, with their labels.
  host::Json Methods(const std::string& lang);

  // An edit or a method runs as a task of its own; the request waits until
  // it ends or shows a dialog. The task's state: {"id", "kind", "name",
  // "state": "running", "dialog" or "done", "dialog", "result"}.
  //
  // The whole edit as `ddhost edit` makes it, from a person's text (its
  // actions may show dialogs); then what the refresh relations name, read
  // again. A refused value: result status 422, nothing sent.
  host::Json Edit(const std::string& name, const std::string& text, const std::string& lang);
  host::Json StartMethod(const std::string& name, const std::string& lang);
  //
  // The download of a configuration file in two steps. The plan (task
  // "plan"): what `ddhost download FILE --dry-run` shows, nothing written;
  // its result has the plan's "plan" id. The confirm (task "download")
  // writes the file of the plan `plan` as `ddhost download FILE` does,
  // after reading the device again: when the device or the plan is no
  // longer what was shown, or the plan is not the latest, it writes
  // nothing (409). A plan is confirmed at most once.
  host::Json PlanDownload(const std::string& text, const std::string& lang);
  host::Json Download(std::uint64_t plan, const std::string& lang);
  host::Json TaskState(std::uint64_t id);
  host::Json Answer(std::uint64_t id, const std::string& answer);
  host::Json Cancel(std::uint64_t id);

  // The trend: the samples kept; and a wait for the next one (false on
  // stop or when `timeout` passed). While a listener is counted, samples
  // are taken.
  host::Json TrendHistory() { return trend_.History(); }
  std::optional<host::Json> NextSample(std::uint64_t& seen, std::chrono::milliseconds timeout) {
    return trend_.Next(seen, timeout);
  }
  void Listen(int delta) { trend_.Listen(delta); }

  // Stops the trend and any method (cancelled), and waits for them.
  void Stop();

  // The session's lock (tests hold it to see that requests wait).
  std::timed_mutex& mutex() { return mutex_; }

 private:
  using Work = std::function<void(host::Operation&, host::Json&)>;
  // The tasks (web_task.cpp).
  std::shared_ptr<WebTask> Start(const std::string& kind, const std::string& name, const std::string& lang,
                                 Work work);
  host::Json Settled(const std::shared_ptr<WebTask>& task, std::uint64_t seen = 0);
  std::shared_ptr<WebTask> Find(std::uint64_t id);
  // The configuration the device holds now: the upload set read.
  host::Configuration DeviceConfiguration(host::Operation& op);
  host::Configuration FileConfiguration(const std::string& text);
  host::Json EditNow(host::Operation& op, const std::string& name, const std::string& text);
  // The device's lock, or a conflict (409) when a method holds it too long.
  std::unique_lock<std::timed_mutex> Take();

  host::Session& session_;
  Connection& connection_;
  host::HartLink& link_;
  WebTimes times_;
  std::timed_mutex mutex_;  // the session and the link

  std::mutex task_mutex_;
  std::shared_ptr<WebTask> task_;  // the latest edit or method
  std::uint64_t next_task_ = 1;

  struct PlannedDownload {
    std::uint64_t id = 0;
    host::Configuration config;
    std::string fingerprint;  // the device's values and the plan's steps when it was shown
  };
  std::mutex plan_mutex_;
  std::optional<PlannedDownload> plan_;  // the latest plan, until confirmed
  std::uint64_t next_plan_ = 1;

  TrendSampler trend_;  // last: it starts sampling once the rest is ready
};

}  // namespace kvx::ddhost
