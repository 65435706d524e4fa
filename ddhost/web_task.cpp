/*
 * Runs WebDevice's edits, methods and download steps one at a time as tasks. Start waits for or
 * refuses the previous task, then starts a thread that takes the device lock and runs the work in
 * a host::Operation whose operator is the task. Start returns only after that thread reports
 * whether it got the lock. Only the latest task, kept in task_, is reachable through Find.
 */
#include "ddhost/web_task.h"

#include <future>

#include "ddhost/web_device.h"
#include "ddhost/web_views.h"

namespace kvx::ddhost {

// The tasks of WebDevice: one edit or method at a time, each in a thread of
// its own with the device held, as a host::Operation whose operator is the
// task (its dialogs wait for the page).

using host::Json;

std::shared_ptr<WebTask> WebDevice::Start(const std::string& kind, const std::string& name,
                                          const std::string& lang, Work work) {
  std::unique_lock guard(task_mutex_);
  // One task at a time: a request waits for the one under way, unless it
  // waits for the operator.
  const auto until = std::chrono::steady_clock::now() + times_.busy_wait;
  // task_mutex_ is released while waiting so that Answer and Cancel can reach the previous task.
  // All rounds share one deadline.
  while (task_ && !task_->finished()) {
    auto previous = task_;
    guard.unlock();
    const bool asking = previous->WaitSettled(times_.busy_wait, std::nullopt);
    guard.lock();
    if ((asking && !previous->finished()) || std::chrono::steady_clock::now() >= until)
      throw host::Error(host::ErrorCategory::Conflict,
                        "a method or an edit is under way: answer or cancel its dialog first");
  }
  // The finished thread is joined before task_ is replaced, since destroying a joinable
  // std::thread terminates the program.
  if (task_ && task_->thread.joinable()) task_->thread.join();
  auto shape = [this, lang](const std::string& variable) {
    return VariableView(link_.descriptions(), session_, variable, lang);
  };
  // next_task_ advances even when the task is refused as busy, so ids may skip.
  auto task = std::make_shared<WebTask>(next_task_++, kind, name, times_.answer_wait, shape);
  // ready.get() blocks until the thread knows whether it has the lock, so a busy device becomes a
  // Conflict for this request.
  std::promise<std::string> started;
  auto ready = started.get_future();
  task->thread =
      std::thread([this, task, lang, work = std::move(work), started = std::move(started)]() mutable {
        // The lock is held across every dialog and released only when the lambda returns, after
        // Finish.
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
          host::Operation op(session_, link_, connection_, *task, lang);
          op.Start(true);
          // An InputError keeps the transcript and abort fields. Any other exception, including
          // one from creating or starting op, gives only a status and an error.
          try {
            work(op, result);
          } catch (const host::InputError& e) {
            // A refused value or answer: nothing more was sent.
            result["status"] = host::HttpStatus(host::ErrorCategory::ValueRefused);
            result["error"] = e.what();
          }
          op.transcript().Transcribe();
          result.update(op.AbortJson());
          result["transcript"] = op.transcript().lines();
          // A lost link overrides the status the work set.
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
  // task_ is not replaced, so the previous task stays the reachable one.
  if (!busy.empty()) {
    task->thread.join();
    throw host::Error(host::ErrorCategory::Conflict, busy);
  }
  task_ = task;
  return task;
}

Json WebDevice::Settled(const std::shared_ptr<WebTask>& task, std::uint64_t seen) {
  task->WaitSettled(times_.busy_wait, seen);
  return task->State();
}

std::shared_ptr<WebTask> WebDevice::Find(std::uint64_t id) {
  std::lock_guard lock(task_mutex_);
  if (!task_ || task_->id() != id)
    throw host::Error(host::ErrorCategory::NotFound, "no method or edit " + std::to_string(id));
  return task_;
}

Json WebDevice::TaskState(std::uint64_t id) { return Find(id)->State(); }

Json WebDevice::Answer(std::uint64_t id, const std::string& answer) {
  auto task = Find(id);
  // seq is read before the answer is given, and Settled waits with it as the state already seen.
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

}  // namespace kvx::ddhost
