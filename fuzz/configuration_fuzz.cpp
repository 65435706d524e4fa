// The configuration file reader (`ddhost download FILE`, `diff`,
// `--device offline:FILE`): any bytes may only be refused with InputError.
// A file that is taken reads back the same once written again, and the
// description computes the texts of its values without failing.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "host/configuration/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::host::Session& session = kvx::fuzz::SharedSession();
  kvx::fuzz::ResetSession(session);
  static kvx::host::Descriptions descriptions(session, session.kernel());
  static const kvx::host::ConfigurationSchema schema = kvx::host::SchemaOf(session, descriptions);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    kvx::host::Configuration config = kvx::host::ParseConfiguration(text, schema);
    const std::string written = kvx::host::ConfigurationText(config);
    if (kvx::host::ConfigurationText(kvx::host::ParseConfiguration(written, schema)) != written)
      kvx::fuzz::Finding("a configuration reads back differently once written");
    kvx::host::DescribeEntries(session, descriptions, config, session.values());
  } catch (const kvx::host::InputError&) {
  } catch (const std::exception& e) {
    kvx::fuzz::Unexpected("configuration", e);
  }
  return 0;
}
