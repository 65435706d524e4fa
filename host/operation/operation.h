// One operation with the device: what a command of the command line, or one
// request of the browser view, does with it. The operation owns what that
// takes (the method runner with the operator's dialogs, the transcript, the
// editor, the reads on demand, what changed since it began) over the
// session and the link, and offers the operations themselves: the menu
// tree, read, edit, run, the device at a glance, upload, diff, the plan of
// a download and the download, and writing an offline configuration back.
// The front ends parse, call these and print.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/configuration/configuration.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/access.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/device_connection.h"
#include "host/operation/download.h"
#include "host/operation/edit.h"
#include "host/operation/info.h"
#include "host/operation/menu_tree.h"
#include "host/operation/on_demand.h"
#include "host/operation/upload.h"
#include "host/presentation/json.h"

namespace kvx::host {

// A registered method, or InputError naming what the name is.
void RequireMethod(Session& session, const std::string& name);

// What one read brought: the value as the host holds it and as a person
// reads it (with its unit), or the line that says how the device answered.
struct ReadValue {
  std::string name;
  bool ok = false;
  std::optional<Tagged> value;  // ok: nothing when the host holds none
  std::string text;             // ok: "value unit"
  std::string error;            // not ok: the transcript's line
};

// The configuration the device holds now, read for an upload or a diff.
struct DeviceConfiguration {
  std::optional<Configuration> config;  // nothing when a value could not be read
  std::size_t transactions = 0;
  std::vector<std::string> unread;  // "NAME: why"
};

// A download against the device: the file's configuration (described in
// the language), the device's identity, the plan, and what it took.
struct DownloadRun {
  Configuration config;
  DeviceIdentity device;
  std::optional<std::string> other;  // taken from another device of the same kind
  DownloadPlan plan;
  std::size_t upload_transactions = 0;
  std::size_t own_frames = 0;  // the exchanges before the checks
  std::string refusals;        // "NAME: why; ..." of the refused steps
};

class Operation {
 public:
  // The runner asks `op` what the methods ask the operator. Each value the
  // operation shows in `lang`.
  Operation(Session& session, HartLink& link, DeviceConnection& device, Operator& op, std::string lang);
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  Session& session() { return session_; }
  HartLink& link() { return link_; }
  Descriptions& descriptions() { return link_.descriptions(); }
  DeviceConnection& device() { return device_; }
  MethodRunner& runner() { return runner_; }
  Transcript& transcript() { return transcript_; }
  Editor& editor() { return editor_; }
  OnDemand& reads() { return reads_; }
  const std::string& lang() const { return lang_; }
  bool offline() const { return offline_; }

  // The device's values: read as the operation uses them (`on_demand`), or
  // the full upload first (offline the configuration holds them: nothing to
  // read). What that sends is not the transcript's.
  void Start(bool on_demand);
  // Start, then (LinkFailure when the link was lost) the `sets` over the
  // host's values. What the operation changes is counted from here: a value
  // read for the first time later counts from what the device answered,
  // unless the operation's own read brought it after the device took a
  // write of the operation (the refresh after an edit): the host cannot
  // tell what it was before, and counts it as changed.
  void Begin(const std::vector<Assignment>& sets, bool on_demand);
  // The reads on demand alone, for an operation that reads through the
  // editor (a download's checks). The editor notes its reads there from
  // the start, started or not.
  void StartReads();

  // The worst that happened so far; reads on demand that the device refused
  // or did not answer count once NoteReads has noted them.
  Trouble trouble() const { return transcript_.trouble(); }
  void NoteReads();
  // The full upload of Start, when it uploaded.
  const UploadReport& upload() const { return upload_; }

  // The host's values that changed since Begin, in registration order.
  std::vector<std::string> Changed();
  Json ChangedJson();
  // The operation's own method operations and frames (false), or the host's
  // own reads' (true); both of the host's own reads.
  Json OpsJson(bool host_read = false) const;
  Json FramesJson(bool host_read = false) const;
  Json UploadJson() const;
  Json AbortJson() const;

  // A variable's current value as a person reads it: `NAME = value unit`.
  std::string Shown(const std::string& name);

  // On a device the description does not fit, the line that says so, for
  // an operation that reads `reads` through universal and common-practice
  // commands only; InputError with that line for one that changes the
  // device (`changes`: an edit, a method) or reads through a
  // device-specific command. Nothing on a device it fits.
  std::optional<std::string> Unfitted(bool changes, const std::vector<std::string>& reads);

  // --- The operations.

  // The menu tree from NAME down (menu_tree.h).
  MenuTree Menu(std::string_view name, std::optional<int> depth);
  // The device at a glance (info.h).
  DeviceInfo Info();

  // The transaction that reads NAME, after the checks that refuse a read
  // before the device is reached (a variable; offline, one the
  // configuration holds or the identity: then no transaction). Throws
  // InputError.
  Route ReadRoute(const std::string& name);
  // Reads NAME through `route`; a transaction the operation read already
  // (for an earlier name, or on demand) is not sent again. Offline the
  // configuration's value is the device's.
  ReadValue Read(const std::string& name, const Route& route);

  // An edit's checks before the device is reached: a variable, offline one
  // the configuration holds. Throws InputError.
  void CheckEdit(const std::string& name);
  // The whole edit (editor.h); offline the configuration file takes what
  // the edit changed (`changed`: the names it changed, else every name
  // Changed() gives).
  Editor::Result Edit(const std::string& name, const Tagged& value,
                      const std::optional<std::vector<std::string>>& changed = std::nullopt);
  // Runs the method and transcribes it.
  MethodRunner::Outcome Run(const std::string& method);

  // The upload set read with the fewest transactions (offline: the
  // file's), then the `sets` over it. LinkFailure when the link was lost;
  // InputError on a device the description does not fit.
  DeviceConfiguration TakeConfiguration(const std::vector<Assignment>& sets, const Progress& progress = {});

  // Reads the device's values the checks use (on demand, when the reads
  // were started; offline: the file's), lays `sets` over them, refuses a
  // configuration of another device (InputError), and plans the download of `config` (only the names of
  // `only`, when given). Nothing is written.
  DownloadRun PlanDownload(Configuration config, const std::vector<std::string>& only,
                           const std::vector<Assignment>& sets);
  // Writes the plan; refuses with one line, writing nothing, when a step
  // was refused. Offline the configuration file takes what was written.
  void Download(DownloadRun& run);

  // Offline: writes the configuration back with the host's values of
  // `changed`.
  void SaveOffline(const std::vector<std::string>& changed);

  // Runs `work`, then ends the session with the device and writes the
  // capture: whatever was exchanged goes into it however the work ends,
  // except after bad input (InputError: the upload only read, no capture).
  // A capture that cannot be written after a failure is told to `note` and
  // the failure goes on. Then LinkFailure when the link was lost.
  int Conclude(const std::function<int()>& work, const std::function<void(const std::string&)>& note);

 private:
  Session& session_;
  HartLink& link_;
  DeviceConnection& device_;
  std::string lang_;
  bool offline_ = false;
  MethodRunner runner_;
  Transcript transcript_;
  Editor editor_;
  OnDemand reads_;
  Values before_;
  UploadReport upload_;
};

// The differences of two configurations, each described in `lang` first
// (label, display text and unit as the description gives them).
std::vector<Difference> Differences(Session& session, Descriptions& descriptions, Configuration& a,
                                    Configuration& b, const std::string& lang);
// Parameters of the same name mean the same only on the same kind of
// device: the line that refuses to compare `a` (named `name_a`) with `b`.
std::optional<std::string> DifferentTypes(const Configuration& a, const Configuration& b,
                                          const std::string& name_a, const std::string& name_b);
// {"equal", "differences": [{"name", "label", "a", "b"}]}, each side
// {"value", "text", "unit"} or null where it lacks the parameter.
Json DifferencesJson(const std::vector<Difference>& differences);

// "download refused, nothing written: ..." for a plan with refused steps.
std::string RefusedLine(const DownloadRun& run);
// Where a download that stopped stopped, and what it had written; nothing
// when it did not stop.
std::optional<std::string> StoppedLine(const DownloadPlan& plan);
// The download as `ddhost download --json` prints it.
Json DownloadJson(const DownloadRun& run, const HartLink& link, const std::string& file, bool dry_run);
// What a confirm of a download checks against the plan shown: the device's
// identity and values, and each step's value and result.
std::string DownloadFingerprint(Session& session, const DownloadRun& run);

}  // namespace kvx::host
