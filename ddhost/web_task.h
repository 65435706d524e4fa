// The tasks of `ddhost web`: an edit or a method runs in a thread of its
// own, holding the device for its whole run; its prompts wait for the
// page's answers (or a cancel, or the wait running out, which cancels).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "host/methods/runtime.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

// The operator of a request that runs no method: every interaction that an
// action brings up is cancelled.
class NoOperator final : public host::Operator {
 public:
  std::optional<std::string> Answer(std::string_view, std::string_view) override { return std::nullopt; }
  bool AskAgain(std::string_view) override { return false; }
};

// A method, or an edit with the actions it runs, in a thread of its own;
// the dialog it shows.
class WebTask final : public host::Operator {
 public:
  // `shape`: what a prompt for a variable takes (run in the method's
  // thread, which has the device).
  WebTask(std::uint64_t id, std::string kind, std::string name, std::chrono::seconds wait,
          std::function<host::Json(const std::string&)> shape)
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
    host::Json d = host::Json::object();
    d["seq"] = ++seq_;
    d["text"] = std::string(text);
    d["expects"] = std::string(expects);
    d["refusal"] = refusal_.empty() ? host::Json(nullptr) : host::Json(refusal_);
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
    host::Json prompt = variable.empty() ? host::Json(nullptr) : shape_(std::string(variable));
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
  void Finish(host::Json result) {
    std::lock_guard lock(m_);
    result_ = std::move(result);
    finished_ = true;
    changed_.notify_all();
  }
  host::Json State() {
    std::lock_guard lock(m_);
    host::Json s = host::Json::object();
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
  std::function<host::Json(const std::string&)> shape_;
  std::uint64_t seq_ = 0;
  host::Json dialog_ = nullptr, prompt_ = nullptr, result_ = nullptr;
  std::string refusal_;
  std::optional<std::string> answer_;
  bool cancelled_ = false, finished_ = false;
};

}  // namespace kvx::ddhost
