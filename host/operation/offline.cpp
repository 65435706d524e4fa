#include "host/operation/offline.h"

#include <algorithm>
#include <chrono>

#include "host/core/atomic_file.h"
#include "host/core/values.h"
#include "model/codes.h"

namespace kvx::host {

Configuration LoadOffline(Session& session, const std::string& file, bool writes) {
  Descriptions descriptions(session, session.kernel());
  // A command that may write the file back refuses at start a file it
  // could not write then: what it is first (a FIFO is never opened), then
  // whether it can be replaced.
  if (writes) CheckOutputPath(file, "the configuration");
  Configuration config = ReadConfiguration(file, SchemaOf(session, descriptions));
  if (writes) CheckWriteBack(file, "the configuration");
  Values& values = session.values();
  // Measured values have no value without a device.
  for (const auto& item : session.items()) {
    if (item->ref()->kind() != ItemKind::Variable) continue;
    auto record = descriptions.VariableRecord(item->name());
    if (record->class_flags()->flags()[VarClass::Dynamic]) values[item->name()] = Tagged();
  }
  PutIdentity(descriptions, config.device, values);
  for (const auto& p : config.parameters) {
    if (!p.value.empty()) values[p.name] = p.value;
  }
  return config;
}

void SaveOffline(Session& session, Descriptions& descriptions, Configuration& config, const std::string& file,
                 const std::string& from, const std::vector<std::string>& changed) {
  for (auto& p : config.parameters) {
    auto it = session.values().find(p.name);
    if (it != session.values().end() && std::find(changed.begin(), changed.end(), p.name) != changed.end())
      p.value = it->second;
  }
  DescribeEntries(session, descriptions, config, session.values());
  config.taken = UtcText(std::chrono::system_clock::now());
  config.from = from;
  WriteAtomically(file, ConfigurationText(config), "the configuration");
}

}  // namespace kvx::host
