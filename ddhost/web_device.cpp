#include "ddhost/web_device.h"

#include <future>

#include "ddhost/configurations.h"
#include "ddhost/info.h"
#include "ddhost/menu.h"
#include "host/configuration/configuration.h"
#include "host/core/display_text.h"
#include "host/core/values.h"
#include "host/link/value_check.h"
#include "host/methods/runtime.h"
#include "host/operation/download.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
#include "model/codes.h"

namespace kvx::ddhost {

using host::Json;

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Json Number(const Tagged& v) { return v.is_number() ? Json(v.as_double()) : Json(nullptr); }

}  // namespace

// One request's work with the host: what one `ddhost` command has.
class WebDevice::Turn {
 public:
  Turn(host::HartLink& link, host::Operator& op, const std::string& lang, bool offline)
      : runner(link.session(), link, op, lang),
        transcript(link, runner),
        editor(link, runner, transcript, lang),
        reads(link, runner) {
    editor.SetReads(&reads);
    editor.SetOffline(offline);
    if (offline) {
      reads.Uploaded({});
    } else {
      reads.Start();
    }
    transcript.Skip();
  }

  host::MethodRunner runner;
  host::Transcript transcript;
  host::Editor editor;
  host::OnDemand reads;
};

namespace {

// The operator of a request that runs no method: every interaction that an
// action brings up is cancelled.
class NoOperator final : public host::Operator {
 public:
  std::optional<std::string> Answer(std::string_view, std::string_view) override { return std::nullopt; }
  bool AskAgain(std::string_view) override { return false; }
};

}  // namespace

// A method, or an edit with the actions it runs, in a thread of its own;
// the dialog it shows.
class WebDevice::Task final : public host::Operator {
 public:
  // `shape`: what a prompt for a variable takes (run in the method's
  // thread, which has the device).
  Task(std::uint64_t id, std::string kind, std::string name, std::chrono::seconds wait,
       std::function<Json(const std::string&)> shape)
      : id_(id), kind_(std::move(kind)), name_(std::move(name)), wait_(wait), shape_(std::move(shape)) {}
  std::uint64_t id() const { return id_; }

  // Until the task ends or shows a dialog (one after the `seen`th, when
  // given), or `timeout` passes. True when it shows a dialog.
  bool WaitSettled(std::chrono::milliseconds timeout, std::optional<std::uint64_t> seen) {
    std::unique_lock lock(m_);
    changed_.wait_for(lock, timeout,
                      [&] { return finished_ || (!dialog_.is_null() && (!seen || seq_ > *seen)); });
    return !dialog_.is_null();
  }
  std::uint64_t seq() {
    std::lock_guard lock(m_);
    return seq_;
  }

  std::optional<std::string> Answer(std::string_view text, std::string_view expects) override {
    std::unique_lock lock(m_);
    Json d = Json::object();
    d["seq"] = ++seq_;
    d["text"] = std::string(text);
    d["expects"] = std::string(expects);
    d["refusal"] = refusal_.empty() ? Json(nullptr) : Json(refusal_);
    d["prompt"] = prompt_;
    refusal_.clear();
    dialog_ = std::move(d);
    answer_.reset();
    changed_.notify_all();
    const bool answered = changed_.wait_for(lock, wait_, [&] { return answer_.has_value() || cancelled_; });
    dialog_ = nullptr;
    if (!answered || cancelled_) return std::nullopt;
    std::string a = std::move(*answer_);
    answer_.reset();
    return a;
  }
  bool AskAgain(std::string_view reason) override {
    std::lock_guard lock(m_);
    refusal_ = std::string(reason);
    return !cancelled_;
  }

  void Asking(std::string_view variable) override {
    Json prompt = variable.empty() ? Json(nullptr) : shape_(std::string(variable));
    std::lock_guard lock(m_);
    prompt_ = std::move(prompt);
  }

  void Give(const std::string& answer) {
    std::lock_guard lock(m_);
    if (finished_ || dialog_.is_null())
      throw host::Error(host::ErrorCategory::Conflict, kind_ + " " + name_ + " asks nothing now");
    answer_ = answer;
    changed_.notify_all();
  }
  void Cancel() {
    std::lock_guard lock(m_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void Finish(Json result) {
    std::lock_guard lock(m_);
    result_ = std::move(result);
    finished_ = true;
    changed_.notify_all();
  }
  Json State() {
    std::lock_guard lock(m_);
    Json s = Json::object();
    s["id"] = id_;
    s["kind"] = kind_;
    s["name"] = name_;
    s["state"] = finished_ ? "done" : dialog_.is_null() ? "running" : "dialog";
    s["dialog"] = dialog_;
    s["result"] = result_;
    return s;
  }
  bool finished() {
    std::lock_guard lock(m_);
    return finished_;
  }

  std::thread thread;

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::uint64_t id_;
  std::string kind_, name_;
  std::chrono::seconds wait_;
  std::function<Json(const std::string&)> shape_;
  std::uint64_t seq_ = 0;
  Json dialog_ = nullptr, prompt_ = nullptr, result_ = nullptr;
  std::string refusal_;
  std::optional<std::string> answer_;
  bool cancelled_ = false, finished_ = false;
};

WebDevice::WebDevice(host::Session& session, Connection& connection, host::HartLink& link, WebTimes times)
    : session_(session), connection_(connection), link_(link), times_(times) {
  sampler_ = std::thread([this] { Sampler(); });
}

WebDevice::~WebDevice() { Stop(); }

void WebDevice::Stop() {
  {
    std::lock_guard lock(trend_mutex_);
    stopping_ = true;
  }
  trend_changed_.notify_all();
  if (sampler_.joinable()) sampler_.join();
  std::shared_ptr<Task> task;
  {
    std::lock_guard lock(task_mutex_);
    task = task_;
  }
  if (task) {
    task->Cancel();
    if (task->thread.joinable()) task->thread.join();
  }
}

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

namespace {

// A variable's line as the page shows it.
Json VariableLine(host::Descriptions& d, host::Session& session, const std::string& name,
                  const std::string& lang) {
  session.kernel().Want(name);
  auto record = d.VariableRecord(name);
  const auto& st = record->state();
  Json j = Json::object();
  j["name"] = name;
  j["label"] = st.label ? host::ReadableText(*st.label, lang) : name;
  j["valid"] = st.valid;
  j["readOnly"] = st.handling && !(*st.handling)[Handling::Write];
  const auto unreadable =
      session.kernel().source() ? session.kernel().source()->Unreadable(name) : std::nullopt;
  auto it = session.values().find(name);
  const Tagged value = it == session.values().end() || unreadable ? Tagged() : it->second;
  j["raw"] = host::TaggedJson(value);
  j["value"] = unreadable ? Json(nullptr) : Json(host::ValueText(*record, value, lang));
  j["unreadable"] = unreadable ? Json(*unreadable) : Json(nullptr);
  j["unit"] = st.constant_unit ? Json(host::ReadableText(*st.constant_unit, lang)) : Json(nullptr);
  return j;
}

// What an edit of the variable may be: the kind of input, the entries, the
// range, the length.
void EditShape(host::Descriptions& d, const std::string& name, const std::string& lang, Json& j) {
  auto record = d.VariableRecord(name);
  const auto& type = record->type()->state();
  const host::WireType wire = d.TypeOf(name);
  const std::int32_t code = type.code.value_or(-1);
  j["expects"] = host::Expectation(*record, wire, lang);
  Json entries = Json::array();
  auto entry = [&](std::int32_t value, const auto& e) {
    const std::string text =
        e && e->state().description ? host::ReadableText(*e->state().description, lang) : "";
    entries.push_back({{"value", value}, {"text", text}});
  };
  switch (code) {
    case TypeCode::Enumerated:
      j["input"] = "enum";
      for (const auto& [value, e] : type.enums) entry(value, e);
      break;
    case TypeCode::BitEnumerated:
      j["input"] = "bits";
      for (const auto& [value, e] : type.bit_enums) entry(value, e);
      break;
    case TypeCode::Ascii:
    case TypeCode::PackedAscii:
      j["input"] = "text";
      j["maxLength"] = code == TypeCode::PackedAscii ? wire.chars : wire.width;
      break;
    case TypeCode::Date:
      j["input"] = "date";
      break;
    default:
      j["input"] = code == TypeCode::Float ? "number" : "integer";
      if (auto min = type.min.find(0); min != type.min.end()) j["min"] = Number(min->second);
      if (auto max = type.max.find(0); max != type.max.end()) j["max"] = Number(max->second);
      break;
  }
  j["entries"] = std::move(entries);
}

void RequireKind(host::Session& session, const std::string& name, std::int32_t kind, std::string_view what) {
  if (name.empty() || !session.component_model().items()->Find(name, kind))
    throw host::Error(host::ErrorCategory::NotFound,
                      "unknown " + std::string(what) + " " + host::QuoteInput(name));
}

}  // namespace

Json WebDevice::Device(const std::string& lang) {
  auto lock = Take();
  return InfoJson(link_, connection_, lang);
}

Json WebDevice::Menu(const std::string& name, const std::string& lang) {
  auto lock = Take();
  RequireKind(session_, name, ItemKind::Menu, "menu");
  NoOperator op;
  Turn turn(link_, op, lang, connection_.uri().offline());
  return MenuTreeJson(BuildMenuTree(session_, name, lang, std::nullopt));
}

Json WebDevice::Variable(const std::string& name, const std::string& lang) {
  auto lock = Take();
  RequireKind(session_, name, ItemKind::Variable, "variable");
  NoOperator op;
  Turn turn(link_, op, lang, connection_.uri().offline());
  Json j = VariableLine(link_.descriptions(), session_, name, lang);
  EditShape(link_.descriptions(), name, lang, j);
  return j;
}

Json WebDevice::EditNow(Turn& turn, const std::string& name, const std::string& text,
                        const std::string& lang) {
  const std::size_t sent = link_.exchanges().size();
  const Tagged value = turn.editor.ParseValue(name, text);
  const host::Editor::Result result = turn.editor.Edit(name, value);
  if (connection_.offline() && result.written && !result.aborted)
    connection_.SaveOffline(session_, link_.descriptions(), {name});
  Json j = Json::object();
  j["name"] = name;
  j["written"] = result.written;
  j["aborted"] = result.aborted;
  j["refusal"] = result.refusal.empty() ? Json(nullptr) : Json(result.refusal);
  Json refreshed = Json::array();
  if (result.written) {
    for (const auto& variable : turn.editor.Refreshed(name))
      refreshed.push_back(VariableLine(link_.descriptions(), session_, variable, lang));
  }
  j["refreshed"] = std::move(refreshed);
  j["value"] = VariableLine(link_.descriptions(), session_, name, lang);
  std::size_t frames = 0;
  for (std::size_t i = sent; i < link_.exchanges().size(); ++i)
    frames += link_.exchanges()[i].host_read ? 0 : 1;
  j["frames"] = frames;
  return j;
}

Json WebDevice::Edit(const std::string& name, const std::string& text, const std::string& lang) {
  {
    auto lock = Take();
    RequireKind(session_, name, ItemKind::Variable, "variable");
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("edit", name, lang, [this, name, text, lang](Turn& turn, Json& result) {
    Json edit = EditNow(turn, name, text, lang);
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
  return Settled(Start("method", name, lang, [name](Turn& turn, Json& result) {
    const auto outcome = turn.runner.Run(name);
    turn.transcript.Transcribe();
    turn.transcript.Aborted(outcome);
    result["aborted"] = outcome.aborted;
  }));
}

host::Configuration WebDevice::DeviceConfiguration(Turn& turn, const std::string& lang) {
  if (!connection_.uri().offline()) {
    const host::ReadReport report = host::ReadVariables(turn.editor, host::UploadSet(session_), {});
    if (!link_.lost().empty()) throw host::Error(host::ErrorCategory::NoAnswer, link_.lost());
    if (!report.unread.empty())
      throw host::Error(host::ErrorCategory::Refused,
                        "the upload needs every value; not read: " + report.unread.front());
  }
  return host::TakeConfiguration(session_, link_.descriptions(), session_.values(), lang,
                                 connection_.uri().text, std::chrono::system_clock::now());
}

host::Configuration WebDevice::FileConfiguration(const std::string& text) {
  return host::ParseConfiguration(text, host::SchemaOf(session_, link_.descriptions()));
}

std::string WebDevice::Upload(const std::string& lang) {
  auto lock = Take();
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  NoOperator op;
  Turn turn(link_, op, lang, connection_.uri().offline());
  return host::ConfigurationText(DeviceConfiguration(turn, lang));
}

Json WebDevice::Compare(const std::string& text, const std::string& lang) {
  auto lock = Take();
  host::Configuration file = FileConfiguration(text);
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  NoOperator op;
  Turn turn(link_, op, lang, connection_.uri().offline());
  host::Configuration device = DeviceConfiguration(turn, lang);
  Json doc = Json::object();
  doc["a"] = "file";
  doc["b"] = std::string(kDeviceSide);
  const auto note = host::IdentityMismatch(file.device, device.device);
  const auto other = host::OtherDevice(file.device, device.device);
  doc["note"] = note ? Json(*note) : other ? Json(*other) : Json(nullptr);
  doc.update(DifferencesJson(Differences(session_, link_.descriptions(), file, device, lang)));
  return doc;
}

namespace {

// What a confirm checks against the plan shown: the device's identity and
// values, and each step's value and result.
std::string Fingerprint(host::Session& session, const DownloadRun& run) {
  Json j = Json::object();
  j["device"] = host::DeviceJson(run.device);
  Json values = Json::object();
  // The device's values the download compared: those it read.
  for (const auto& step : run.plan.steps) {
    const std::string& name = step.name;
    auto it = session.values().find(name);
    values[name] = it == session.values().end() ? Json(nullptr) : host::TaggedJson(it->second);
  }
  j["values"] = std::move(values);
  Json steps = Json::array();
  for (const auto& step : run.plan.steps)
    steps.push_back({step.name, host::TaggedJson(step.value), std::string(host::ResultName(step.result))});
  j["steps"] = std::move(steps);
  return j.dump();
}

}  // namespace

Json WebDevice::PlanDownload(const std::string& text, const std::string& lang) {
  host::Configuration config;
  {
    auto lock = Take();
    config = FileConfiguration(text);
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("plan", "configuration", lang, [this, config, lang](Turn& turn, Json& result) {
    DownloadRun run = PlanDeviceDownload(turn.editor, turn.runner, turn.transcript, session_, connection_,
                                         link_, config, {}, {}, lang);
    result.update(DownloadJson(run, link_, "file", true));
    result["refusals"] = run.refusals.empty() ? Json(nullptr) : Json(run.refusals);
    std::lock_guard guard(plan_mutex_);
    plan_ = PlannedDownload{next_plan_++, config, Fingerprint(session_, run)};
    result["plan"] = plan_->id;
  }));
}

Json WebDevice::Download(std::uint64_t plan, const std::string& lang) {
  std::optional<PlannedDownload> planned;
  {
    std::lock_guard guard(plan_mutex_);
    if (!plan_ || plan_->id != plan)
      throw host::Error(host::ErrorCategory::Conflict,
                        "plan " + std::to_string(plan) +
                            " is not the latest plan or was confirmed already: review the download again");
    planned = std::move(plan_);
    plan_.reset();
  }
  if (connection_.misfit()) throw host::Error(host::ErrorCategory::Conflict, *connection_.misfit());
  return Settled(Start("download", "configuration", lang, [this, planned, lang](Turn& turn, Json& result) {
    DownloadRun run = PlanDeviceDownload(turn.editor, turn.runner, turn.transcript, session_, connection_,
                                         link_, planned->config, {}, {}, lang);
    if (Fingerprint(session_, run) != planned->fingerprint) {
      result["status"] = host::HttpStatus(host::ErrorCategory::Conflict);
      result["error"] =
          "the device or the plan changed since the plan was shown: nothing written; review the "
          "download again";
      return;
    }
    WriteDeviceDownload(turn.editor, session_, connection_, link_, run);
    result.update(DownloadJson(run, link_, "file", false));
    const auto stopped = StoppedLine(run.plan);
    result["stopped"] = stopped ? Json(*stopped) : Json(nullptr);
  }));
}

Json WebDevice::Methods(const std::string& lang) {
  auto lock = Take();
  Json list = Json::array();
  for (const auto& item : session_.items()) {
    if (item->ref()->kind() != ItemKind::Method) continue;
    host::Outcome o = session_.Compute(item);
    if (o.error || !o.validity.value_or(true)) continue;
    const auto& label = dynamic_cast<const host::Method&>(*item).state().label;
    list.push_back(
        {{"name", item->name()}, {"label", label ? host::ReadableText(*label, lang) : item->name()}});
  }
  return list;
}

std::shared_ptr<WebDevice::Task> WebDevice::Start(const std::string& kind, const std::string& name,
                                                  const std::string& lang, Work work) {
  std::unique_lock guard(task_mutex_);
  // One task at a time: a request waits for the one under way, unless it
  // waits for the operator.
  const auto until = std::chrono::steady_clock::now() + times_.busy_wait;
  while (task_ && !task_->finished()) {
    auto previous = task_;
    guard.unlock();
    const bool asking = previous->WaitSettled(times_.busy_wait, std::nullopt);
    guard.lock();
    if ((asking && !previous->finished()) || std::chrono::steady_clock::now() >= until)
      throw host::Error(host::ErrorCategory::Conflict,
                        "a method or an edit is under way: answer or cancel its dialog first");
  }
  if (task_ && task_->thread.joinable()) task_->thread.join();
  auto shape = [this, lang](const std::string& variable) {
    Json j = VariableLine(link_.descriptions(), session_, variable, lang);
    EditShape(link_.descriptions(), variable, lang, j);
    return j;
  };
  auto task = std::make_shared<Task>(next_task_++, kind, name, times_.answer_wait, shape);
  std::promise<std::string> started;
  auto ready = started.get_future();
  task->thread =
      std::thread([this, task, lang, work = std::move(work), started = std::move(started)]() mutable {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (!lock.try_lock_for(times_.busy_wait)) {
          started.set_value("the device is busy: another request has it");
          task->Finish(nullptr);
          return;
        }
        started.set_value("");
        link_.ForgetExchanges();
        Json result = Json::object();
        result["status"] = 200;
        result["error"] = nullptr;
        try {
          Turn turn(link_, *task, lang, connection_.uri().offline());
          try {
            work(turn, result);
          } catch (const host::InputError& e) {
            // A refused value or answer: nothing more was sent.
            result["status"] = host::HttpStatus(host::ErrorCategory::ValueRefused);
            result["error"] = e.what();
          }
          turn.transcript.Transcribe();
          result["abortReason"] =
              turn.transcript.abort_reason().empty() ? Json(nullptr) : Json(turn.transcript.abort_reason());
          result["abortMethods"] = turn.transcript.abort_methods();
          result["transcript"] = turn.transcript.lines();
          if (!link_.lost().empty()) {
            result["status"] = host::HttpStatus(host::ErrorCategory::NoAnswer);
            result["error"] = link_.lost();
          }
        } catch (const std::exception&) {
          const host::Failure failure = host::CurrentFailure();
          result["status"] = host::HttpStatus(failure.category);
          result["error"] = failure.message;
        }
        task->Finish(std::move(result));
      });
  const std::string busy = ready.get();
  if (!busy.empty()) {
    task->thread.join();
    throw host::Error(host::ErrorCategory::Conflict, busy);
  }
  task_ = task;
  return task;
}

Json WebDevice::Settled(const std::shared_ptr<Task>& task, std::uint64_t seen) {
  task->WaitSettled(times_.busy_wait, seen);
  return task->State();
}

std::shared_ptr<WebDevice::Task> WebDevice::Find(std::uint64_t id) {
  std::lock_guard lock(task_mutex_);
  if (!task_ || task_->id() != id)
    throw host::Error(host::ErrorCategory::NotFound, "no method or edit " + std::to_string(id));
  return task_;
}

Json WebDevice::TaskState(std::uint64_t id) { return Find(id)->State(); }

Json WebDevice::Answer(std::uint64_t id, const std::string& answer) {
  auto task = Find(id);
  const std::uint64_t seen = task->seq();
  task->Give(answer);
  return Settled(task, seen);
}

Json WebDevice::Cancel(std::uint64_t id) {
  auto task = Find(id);
  const std::uint64_t seen = task->seq();
  task->Cancel();
  return Settled(task, seen);
}

// ---------------------------------------------------------------------------
// The trend

Json WebDevice::Sample() {
  Json info = InfoJson(link_, connection_, "en");
  Json s = Json::object();
  s["t"] = NowMs();
  auto value = [&](const char* key) {
    const Json& v = info[key];
    return v.is_object() && v["value"].is_object() && !v["value"].empty() ? v["value"].begin().value()
                                                                          : Json(nullptr);
  };
  auto unit = [&](const char* key) {
    const Json& v = info[key];
    return v.is_object() ? v["unit"] : Json(nullptr);
  };
  s["pv"] = value("primaryValue");
  s["pvUnit"] = unit("primaryValue");
  s["current"] = value("loopCurrent");
  s["percent"] = value("percentOfRange");
  return s;
}

void WebDevice::Sampler() {
  std::unique_lock lock(trend_mutex_);
  while (!stopping_) {
    trend_changed_.wait(lock, [&] { return stopping_ || listeners_ > 0; });
    if (stopping_) break;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    std::optional<Json> sample;
    {
      // A running method has the device: no sample then.
      std::unique_lock device(mutex_, std::try_to_lock);
      if (device.owns_lock()) link_.ForgetExchanges();
      if (device.owns_lock() && link_.lost().empty()) {
        try {
          sample = Sample();
        } catch (const std::exception&) {
          sample.reset();
        }
      }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    lock.lock();
    if (sample) {
      samples_.push_back(std::move(*sample));
      ++sample_count_;
      const std::int64_t oldest =
          NowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(times_.trend_span).count();
      while (!samples_.empty() && samples_.front()["t"].get<std::int64_t>() < oldest) samples_.pop_front();
      trend_changed_.notify_all();
    }
    // A slow link is not kept busy by the trend: at least twice the time
    // of a sample passes between two.
    const auto pause = std::max<std::chrono::steady_clock::duration>(times_.trend_period, took * 2);
    trend_changed_.wait_for(lock, pause, [&] { return stopping_; });
  }
}

Json WebDevice::TrendHistory() {
  std::lock_guard lock(trend_mutex_);
  Json j = Json::array();
  for (const auto& s : samples_) j.push_back(s);
  return j;
}

std::optional<Json> WebDevice::NextSample(std::uint64_t& seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(trend_mutex_);
  if (seen == 0) seen = sample_count_;
  if (!trend_changed_.wait_for(lock, timeout, [&] { return stopping_ || sample_count_ > seen; }) || stopping_)
    return std::nullopt;
  seen = sample_count_;
  return samples_.empty() ? std::nullopt : std::optional<Json>(samples_.back());
}

void WebDevice::Listen(int delta) {
  {
    std::lock_guard lock(trend_mutex_);
    listeners_ += delta;
  }
  trend_changed_.notify_all();
}

}  // namespace kvx::ddhost
