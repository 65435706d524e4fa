// A configuration file in the place of a device (offline): its values laid
// into the host's values, and what an edit or a download changed written
// back into it.
#pragma once

#include <string>
#include <vector>

#include "host/configuration/configuration.h"
#include "host/core/session.h"
#include "host/link/descriptions.h"

namespace kvx::host {

// Reads the configuration `file` and lays its identity and values into the
// session's values; measured values have none without a device. With
// `writes`, a file the command could not write back is refused at start.
// Throws InputError with one line.
Configuration LoadOffline(Session& session, const std::string& file, bool writes);

// Writes the configuration back (atomically) with the host's values of the
// parameters that `changed` names, its texts, the time of the change and
// `from`, the device as named. Throws InputError.
void SaveOffline(Session& session, Descriptions& descriptions, Configuration& config, const std::string& file,
                 const std::string& from, const std::vector<std::string>& changed);

}  // namespace kvx::host
