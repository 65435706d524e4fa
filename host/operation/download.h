// Moving a configuration between a device and the host: reading the upload
// set with the fewest transactions, and writing a configuration to a device
// as a host does.
//
// The download checks every value first and writes only when every value
// passed. A value that is not valid in the configuration is written all
// the same (the device keeps it for when it becomes valid): the upload
// reads it, so a configuration that comes back must hold it. The checks compute each variable's record with
// the device's values as the host read them, with the configuration's values laid over them (what the
// device holds once the download is done: a value valid only in the configuration's own simulation mode is
// checked in that mode), and run the pre-edit actions, which prepare what an enumeration offers; the link
// sends no write while they run. The values the configuration does not hold (access level, custody transfer,
// the fitted blocks) are the device's.
//
// The order of the writes comes from the description: a variable is written
// after every variable that
//   - triggers a refresh relation naming it (a unit selector before the
//     values shown in its unit, the access code before what it unlocks, an
//     assignment or a simulation switch before the values that follow it),
//   - its own record reads while the component computes it (its validity,
//     handling, range, enumeration or unit depends on that value);
// otherwise in the description's order (the upload set's). Where those
// rules form a cycle, the description's order decides.
//
// Each write is an edit (host/operation/edit.h) with its actions and refresh reads. A
// value is compared with the device's value again when its turn comes (a
// unit selector written before it converts what the device holds) and
// written only when it differs.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/configuration/configuration.h"
#include "host/operation/edit.h"

namespace kvx::host {

struct ReadReport {
  std::size_t transactions = 0;
  std::vector<std::string> unread;  // "NAME: why", for values that did not come
};

// Called after each transaction: transactions done, of the total.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Reads the identity (command 0, unless the link learned it already, and
// the tag) and every variable of `names`, each transaction once: a
// universal command that carries several of them once, a block parameter
// through the indexed access. Post-read actions run as for every read.
ReadReport ReadVariables(Editor& editor, const std::vector<std::string>& names,
                         const Progress& progress = {});

enum class StepResult : std::uint8_t {
  Write,       // planned: differs and passed every check
  Written,     // the device took it
  Unchanged,   // the device holds the value already
  Skipped,     // not written: the file holds no value
  Refused,     // a check, an action or the device refused it (the reason says which)
  Unanswered,  // the device did not answer the write: it may or may not have taken it
  NotReached,  // the download stopped before it
};
std::string_view ResultName(StepResult result);

struct DownloadStep {
  std::string name;
  Tagged value;  // the configuration's, as the host keeps it after the check
  StepResult result = StepResult::NotReached;
  std::string reason;
  std::optional<Route> route;      // the command that writes it
  std::vector<std::string> after;  // the variables of the download written before it for its sake
  // An earlier write of the download refreshes it (a unit selector): it is
  // compared with the device again when its turn comes.
  bool compared_again = false;
};

struct DownloadPlan {
  std::vector<DownloadStep> steps;  // in write order
  std::size_t Count(StepResult result) const;
};

// The host's values of `names` are about to be used: those of the device
// that the host has not read yet are read on demand (with a value source
// installed in the kernel; host/operation/on_demand.h).
void WantValues(Session& session, const std::vector<std::string>& names);

// The order of the writes of `names` (see above), with each one's
// predecessors among them.
std::vector<std::string> WriteOrder(Editor& editor, const std::vector<std::string>& names,
                                    std::map<std::string, std::vector<std::string>>* after = nullptr);

// The plan: the parameters of `config` (only those named in `only`, when
// given) in write order, each checked. Nothing is written. Throws
// InputError for a name of `only` that the configuration lacks.
//
// The device's values it compares and those the checks compute with are
// wanted (WantValues). Read on demand, it runs under ReadAhead, which reads
// them between runs: the checks lay the configuration over the host's
// values and put the host's back. A run that wanted a value the host has
// not read runs no pre-edit action (they may ask the operator): the run
// after the reads does.
DownloadPlan PlanDownload(Editor& editor, const Configuration& config,
                          const std::vector<std::string>& only = {});

// Writes the steps planned as Write, in order, each compared with the
// device's value first; stops at the first value that is refused or not
// answered, leaving the rest NotReached. Call only when no step was refused.
void RunDownload(Editor& editor, DownloadPlan& plan);

}  // namespace kvx::host
