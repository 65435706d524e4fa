/*
 * Implements the method-locals records: LocalArray keeps a byte string the component sizes, reads
 * and writes, and Locals collects named arrays and addresses of 32-bit longs for the runtime.
 * Every call is journalled before it acts.
 */
#include "host/core/method_locals.h"

namespace kvx::host {

void LocalArray::Size(std::int32_t size) {
  Note("Size", size);
  // Negatives are refused before the size_t cast would make them huge; growing pads with zero
  // bytes.
  CheckNotNegative(size, class_name(), "Size");
  content_.resize(static_cast<std::size_t>(size), '\0');
}

std::string LocalArray::Value() {
  Note("Value");
  return content_;
}

void LocalArray::Value(std::string_view content) {
  Note("Value", content);
  content_ = std::string(content);
}

std::uint8_t LocalArray::Element(std::int32_t index) {
  Note("Element", index);
  CheckIndex(index, static_cast<std::int32_t>(content_.size()), class_name(), "Element");
  return static_cast<std::uint8_t>(content_[static_cast<std::size_t>(index)]);
}

void Locals::AddArray(std::string_view name, const Ptr<MethodLocalArray>& array) {
  Note("AddArray", name, array);
  arrays_.emplace_back(std::string(name), Own<LocalArray>(array, false, "MethodLocals.AddArray"));
}

void Locals::AddLong(std::string_view name, std::int32_t* local) {
  Note("AddLong", name);
  if (local == nullptr) throw HostError(kErrPointer, "MethodLocals.AddLong", "no local passed");
  longs_.emplace_back(std::string(name), local);
}

}  // namespace kvx::host
