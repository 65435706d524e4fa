/*
 * Serves WebDevice's requests over the one shared session. Reads such as Device, Menu, Variable,
 * Upload, Compare and Methods hold the device lock from Take for the whole request and run a fresh
 * host::Operation with a NoOperator. Edits, methods and the two download steps check what they can
 * under a short lock, release it, and hand their work to Start (web_task.cpp), whose thread takes
 * the lock itself. A download is planned first and confirmed by id, and the confirm plans again
 * and compares fingerprints before it writes.
 */
#include "ddhost/web_device.h"

#include "ddhost/web_task.h"
#include "ddhost/web_views.h"
#include "host/configuration/configuration.h"
#include "host/operation/info.h"
#include "host/operation/upload.h"
#include "model/codes.h"

namespace kvx::ddhost {

using host::Json;

// The trend's reader always reads the header in English, and it is handed the same mutex_ and
// link_ that requests use.
WebDevice::WebDevice(host::Session& session, Connection& connection, host::HartLink& link, WebTimes times)
    : session_(session),
      connection_(connection),
      link_(link),
      times_(times),
      trend_(
          mutex_, link_, [this] { return host::InfoJson(host::ReadInfo(link_, connection_, "en")); }, times) {
}

WebDevice::~WebDevice() { Stop(); }

// The task is copied out under task_mutex_ but cancelled and joined without it, so Find and Start
// are not blocked while it winds down; the copy keeps it alive even if task_ is replaced.
void WebDevice::Stop() {
  trend_.Stop();
  std::shared_ptr<WebTask> task;
  {
    std::lock_guard lock(task_mutex_);
    task = task_;
  }
  if (task) {
    task->Cancel();
    if (task->thread.joinable()) task->thread.join();
  }
}

// A task thread holds mutex_ for its whole run, so a request waits at most busy_wait and then
// fails with Conflict. The lock is moved to the caller and held until its request ends.
std::unique_lock<std::timed_mutex> WebDevice::Take() {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!lock.try_lock_for(times_.busy_wait))
    throw host::Error(host::ErrorCategory::Conflict,
                      "the device is busy: a method is running (answer or cancel its dialog)");
  if (!link_.lost().empty()) throw host::Error(host::ErrorCategory::NoAnswer, link_.lost());
  // Without a capture the frames of earlier turns are not kept.
  link_.ForgetExchanges();
  return lock;
}

Json WebDevice::Device(const std::string& lang) {
  auto lock = Take();
  return host::InfoJson(host::ReadInfo(link_, connection_, lang));
}

Json WebDevice::Menu(const std::string& name, const std::string& lang) {
  auto lock = Take();
  RequireKind(session_, name, ItemKind::Menu, "menu");
  NoOperator no;
  host::Operation op(session_, link_, connection_, no, lang);
  op.Start(true);
  return host::MenuTreeJson(op.Menu(name, std::nullopt));
}

Json WebDevice::Variable(const std::string& name, const std::string& lang) {
  auto lock = Take();
  RequireKind(session_, name, ItemKind::Variable, "variable");
  NoOperator no;
  host::Operation op(session_, link_, connection_, no, lang);
  op.Start(true);
  return VariableView(link_.descriptions(), session_, name, lang);
}

Json WebDevice::EditNow(host::Operation& op, const std::string& name, const std::string& text) {
  const std::string& lang = op.lang();
  // Only exchanges after this index belong to this edit.
  const std::size_t sent = link_.exchanges().size();
  // A refused text throws host::InputError, which the task thread reports with the ValueRefused
  // status.
  const Tagged value = op.editor().ParseValue(name, text);
  const host::Editor::Result result = op.Edit(name, value, std::vector<std::string>{name});
  Json j = Json::object();
  j["name"] = name;
  j["written"] = result.written;
  j["aborted"] = result.aborted;
  j["refusal"] = result.refusal.empty() ? Json(nullptr) : Json(result.refusal);
  Json refreshed = Json::array();
  // A refused or aborted edit lists nothing as refreshed.
  if (result.written) {
    for (const auto& variable : op.editor().Refreshed(name))
      refreshed.push_back(VariableLine(link_.descriptions(), session_, variable, lang));
  }
  j["refreshed"] = std::move(refreshed);
  j["value"] = VariableLine(link_.descriptions(), session_, name, lang);
  // The exchanges that are not host reads are counted. For example, with sent 4 and exchanges 4 to
  // 7 of which only 5 is a host read, frames is 3.
  std::size_t frames = 0;
  for (std::size_t i = sent; i < link_.exchanges().size(); ++i)
    frames += link_.exchanges()[i].host_read ? 0 : 1;
  j["frames"] = frames;
  return j;
}

Json WebDevice::Edit(const std::string& name, const std::string& text, const std::string& lang) {
  {
    // The lock is released before Start because the task thread takes mutex_ itself and would
    // otherwise wait out busy_wait and report busy.
    auto lock = Take();
    RequireKind(session_, name, ItemKind::Variable, "variable");
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  // name and text are captured by value, since the work may outlive this request when it stops at
  // a dialog.
  return Settled(Start("edit", name, lang, [this, name, text](host::Operation& op, Json& result) {
    Json edit = EditNow(op, name, text);
    result.update(edit);
    result["aborted"] = edit["aborted"];
  }));
}

Json WebDevice::StartMethod(const std::string& name, const std::string& lang) {
  {
    auto lock = Take();
    RequireKind(session_, name, ItemKind::Method, "method");
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("method", name, lang, [name](host::Operation& op, Json& result) {
    result["aborted"] = op.Run(name).aborted;
  }));
}

host::Configuration WebDevice::DeviceConfiguration(host::Operation& op) {
  // A lost link throws host::LinkFailure, whose category gives the status.
  host::DeviceConfiguration taken = op.TakeConfiguration({});
  // Any unread value refuses the upload, and only the first unread name is quoted.
  if (!taken.unread.empty())
    throw host::Error(host::ErrorCategory::Refused,
                      "the upload needs every value; not read: " + taken.unread.front());
  return std::move(*taken.config);
}

host::Configuration WebDevice::FileConfiguration(const std::string& text) {
  return host::ParseConfiguration(text, host::SchemaOf(session_, link_.descriptions()));
}

std::string WebDevice::Upload(const std::string& lang) {
  auto lock = Take();
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  NoOperator no;
  host::Operation op(session_, link_, connection_, no, lang);
  op.Start(true);
  return host::ConfigurationText(DeviceConfiguration(op));
}

Json WebDevice::Compare(const std::string& text, const std::string& lang) {
  auto lock = Take();
  // The file is parsed before the misfit check, so a malformed file is reported first.
  host::Configuration file = FileConfiguration(text);
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  NoOperator no;
  host::Operation op(session_, link_, connection_, no, lang);
  op.Start(true);
  host::Configuration device = DeviceConfiguration(op);
  Json doc = Json::object();
  doc["a"] = "file";
  doc["b"] = "device";
  const auto note = host::IdentityMismatch(file.device, device.device);
  const auto other = host::OtherDevice(file.device, device.device);
  // An identity mismatch outranks the other-device note, and with neither the note is null.
  doc["note"] = note ? Json(*note) : other ? Json(*other) : Json(nullptr);
  doc.update(host::DifferencesJson(host::Differences(session_, link_.descriptions(), file, device, lang)));
  return doc;
}

Json WebDevice::PlanDownload(const std::string& text, const std::string& lang) {
  host::Configuration config;
  {
    auto lock = Take();
    config = FileConfiguration(text);
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("plan", "configuration", lang, [this, config](host::Operation& op, Json& result) {
    host::DownloadRun run = op.PlanDownload(config, {}, {});
    result.update(host::DownloadJson(run, link_, "file", true));
    result["refusals"] = run.refusals.empty() ? Json(nullptr) : Json(run.refusals);
    // Each finished plan replaces the one before it under a new id. A plan whose work threw never
    // gets here and is not stored.
    std::lock_guard guard(plan_mutex_);
    plan_ = PlannedDownload{next_plan_++, config, host::DownloadFingerprint(session_, run)};
    result["plan"] = plan_->id;
  }));
}

Json WebDevice::Download(std::uint64_t plan, const std::string& lang) {
  std::optional<PlannedDownload> planned;
  {
    std::lock_guard guard(plan_mutex_);
    // For example, after plans 3 and 4 are shown, Download(3) is refused because plan_ holds 4.
    if (!plan_ || plan_->id != plan)
      throw host::Error(host::ErrorCategory::Conflict,
                        "plan " + std::to_string(plan) +
                            " is not the latest plan or was confirmed already: review the download again");
    // The plan is consumed before the misfit check and Start, so a failed confirm still needs a
    // new plan.
    planned = std::move(plan_);
    plan_.reset();
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("download", "configuration", lang, [this, planned](host::Operation& op, Json& result) {
    // A different fingerprint means the device's values or the plan's steps changed, so the task
    // ends with 409 and writes nothing.
    host::DownloadRun run = op.PlanDownload(planned->config, {}, {});
    if (host::DownloadFingerprint(session_, run) != planned->fingerprint) {
      result["status"] = host::HttpStatus(host::ErrorCategory::Conflict);
      result["error"] =
          "the device or the plan changed since the plan was shown: nothing written; review the "
          "download again";
      return;
    }
    op.Download(run);
    result.update(host::DownloadJson(run, link_, "file", false));
    const auto stopped = host::StoppedLine(run.plan);
    result["stopped"] = stopped ? Json(*stopped) : Json(nullptr);
  }));
}

Json WebDevice::Methods(const std::string& lang) {
  auto lock = Take();
  return MethodsJson(session_, lang);
}

}  // namespace kvx::ddhost
