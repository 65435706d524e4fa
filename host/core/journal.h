// The journal of host calls: every call that the component makes on a record
// or object of this host becomes one line "Class.Operation(args)", in call
// order. The journal also injects faults: the k-th counted call can be made to
// fail, which is how tests reach the component's failure paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/error.h"
#include "model/records.h"
#include "model/tagged.h"

namespace kvx::host {

// Formatting of call arguments for journal lines.
std::string QuoteText(std::string_view text);        // a JSON string literal
std::string FormatTagged(const Tagged& value);       // kind:value, e.g. "i16:254", "f64:-1e+21"
std::string FormatObject(const HostObject* object);  // item refs and items by name, else the class

class Journal {
 public:
  // Whether lines are kept. Counting for fault injection goes on either way.
  void Enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }

  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }
  void Clear() { lines_.clear(); }

  // Fault injection: the k-th counted call from now on throws HostError
  // (number kErrFail, source "host"). k = 0 disarms.
  void FailAt(std::size_t k) {
    fail_at_ = k;
    count_ = 0;
  }
  // Counted calls since the last FailAt.
  std::size_t count() const { return count_; }

  // While a suspension lives, calls are neither kept nor counted: the host's
  // own nested requests to the component (run-time records) stay out of the
  // request that caused them.
  class Suspension {
   public:
    explicit Suspension(Journal& j) : j_(&j) { ++j_->suspended_; }
    ~Suspension() { --j_->suspended_; }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    Journal* j_;
  };
  bool suspended() const { return suspended_ > 0; }

  // Notes one call. Throws HostError when the call is the one chosen to fail.
  template <class... Args>
  void Call(std::string_view cls, std::string_view op, const Args&... args) {
    if (suspended_ > 0) return;
    ++count_;
    const bool fail = fail_at_ != 0 && count_ == fail_at_;
    if (!enabled_ && !fail) return;
    std::string line;
    line.reserve(64);
    line.append(cls).append(".").append(op).append("(");
    [[maybe_unused]] bool first = true;
    ((AppendArg(line, args, first)), ...);
    line.append(")");
    if (enabled_) lines_.push_back(line);
    if (fail)
      throw HostError(kErrFail, "host", "injected failure of call " + std::to_string(count_) + ": " + line);
  }

 private:
  template <class T>
  static void AppendArg(std::string& line, const T& arg, bool& first) {
    if (!first) line.append(", ");
    first = false;
    if constexpr (std::is_same_v<T, Tagged>) {
      line.append(FormatTagged(arg));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      line.append(QuoteText(arg));
    } else if constexpr (std::is_integral_v<T>) {
      line.append(std::to_string(arg));
    } else {
      line.append(FormatObject(arg.get()));  // a record pointer
    }
  }

  bool enabled_ = false;
  int suspended_ = 0;
  std::size_t fail_at_ = 0;
  std::size_t count_ = 0;
  std::vector<std::string> lines_;
};

using JournalPtr = std::shared_ptr<Journal>;

}  // namespace kvx::host
