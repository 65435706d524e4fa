// A host whose records keep nothing: every operation of every record and
// object of the host contract is implemented and does nothing but count the
// call. Reads answer nothing useful (empty values, zero, false) and every
// record a read returns is a null-host record, never nothing, so that a
// request runs its whole course. Measured against the reference host, it
// isolates what the component itself costs per host call.
#pragma once

#include <cstdint>
#include <memory>

#include "model/factory.h"
#include "model/records.h"
#include "model/runtime.h"

namespace kvx::bench {

// True while the calling thread runs null-host code that may allocate, so
// that an allocation counter can tell the host's allocations from the
// component's.
bool InNullHost();

class NullHost {
 public:
  // How the factory answers: with one shared record per class (the records
  // keep nothing, so sharing them changes nothing the component sees, and
  // the host allocates nothing while a request runs), or with a new record
  // for every creation, as a real host does.
  enum class Records : std::uint8_t { Shared, Fresh };

  explicit NullHost(Records mode = Records::Shared);
  ~NullHost();
  NullHost(const NullHost&) = delete;
  NullHost& operator=(const NullHost&) = delete;

  HostKernel& kernel();
  HostComponentModel& component_model();
  HostRefList& command_list();
  HostRefList& relation_list();

  // Records to compute into, one per kind, and the method runtime that
  // GetMethodRuntime hands out.
  Ptr<HostVariable> variable();
  Ptr<HostMenu> menu();
  Ptr<HostMethod> method();
  Ptr<HostItemArray> array();
  Ptr<HostCollection> collection();
  Ptr<HostCommand> command();
  Ptr<HostRelation> relation();
  Ptr<HostObject> object();

  // Host calls counted since construction or the last ResetCalls.
  std::uint64_t calls() const;
  void ResetCalls();

  struct Parts;

 private:
  std::unique_ptr<Parts> p_;
};

}  // namespace kvx::bench
