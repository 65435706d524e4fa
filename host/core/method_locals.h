// The method locals: the local arrays and longs a method body hands the
// method runtime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/record_base.h"

namespace kvx::host {

class LocalArray final : public MethodLocalArray, public Record {
 public:
  explicit LocalArray(JournalPtr j) : Record(std::move(j), "MethodLocalArray") {}
  void Size(std::int32_t size) override;
  std::string Value() override;
  void Value(std::string_view content) override;
  std::uint8_t Element(std::int32_t index) override;
  const std::string& content() const { return content_; }
  // Host side: the runtime stores into the array (status bytes).
  void set_content(std::string content) { content_ = std::move(content); }

 private:
  std::string content_;
};

class Locals final : public MethodLocals, public Record {
 public:
  explicit Locals(JournalPtr j) : Record(std::move(j), "MethodLocals") {}
  void AddArray(std::string_view name, const Ptr<MethodLocalArray>& array) override;
  void AddLong(std::string_view name, std::int32_t* local) override;
  const std::vector<std::pair<std::string, Ptr<LocalArray>>>& arrays() const { return arrays_; }
  const std::vector<std::pair<std::string, std::int32_t*>>& longs() const { return longs_; }

 private:
  std::vector<std::pair<std::string, Ptr<LocalArray>>> arrays_;
  std::vector<std::pair<std::string, std::int32_t*>> longs_;
};

}  // namespace kvx::host
