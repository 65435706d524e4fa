// Editing a parameter as a host does, for every front end of the host (the
// command line, the browser view, the download of a configuration):
//
//  1. what can be refused before anything runs: a variable that is not
//     valid now, whose handling does not allow writing, or that no command
//     of the device writes (host-local variables, class Local, need none);
//  2. the pre-edit actions, each as its own method execution;
//  3. the check of the value against the variable's record as it is now
//     (after the pre-edit actions, which prepare what an enumeration
//     offers): type, range, enumeration, what the wire carries;
//  4. the host takes the value; the post-edit actions run;
//  5. the write through the command that carries the value (a device that
//     refuses it leaves the host's value as it was);
//  6. the post-write actions; then every variable that a refresh relation
//     triggered by the edited variable names is read again, in relation
//     order, each once (each transaction once), with its post-read actions.
//
// With a device read on demand (host/operation/on_demand.h) the host holds the edited
// value: a read on demand for the other values of its write command keeps
// it, and a write the device does not take gives the variable back to be
// read.
//
// An action that ends in an abort ends the edit: the host keeps the old
// value and nothing more is written. Every step goes into a transcript for
// people: the host's steps, every method operation and every frame.
//
// Offline (a configuration file as the device) step 5 keeps the value in
// the host and step 6 reads nothing: there is no device to ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/values.h"
#include "host/link/access.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/on_demand.h"

namespace kvx::host {

// The worst that happened in a host's work so far.
enum class Trouble : std::uint8_t {
  None,
  Refused,   // the device refused a request, or a method aborted
  NoAnswer,  // the device did not answer
};

// Whether a reply refuses: an error of the command's list, or a code the
// list does not have.
bool Refused(const SendResult& r);
// What a send earned.
Trouble TroubleOf(const SendResult& r);
// The worse of two: a no-answer outweighs a refusal.
inline Trouble Worse(Trouble a, Trouble b) {
  return a == Trouble::None || (b == Trouble::NoAnswer && a != Trouble::NoAnswer) ? b : a;
}

// How the device answered a send, for people: `response code 0 "No
// specific error"`, or why no usable reply came.
std::string ReplyText(Descriptions& descriptions, const SendResult& r, std::string_view lang);

// A variable's current value as a person reads it, with its unit:
// `value unit` (a value the host reads on demand is read first).
std::string ValueWithUnit(Descriptions& descriptions, const Values& values, const std::string& name,
                          std::string_view lang);
// The same as `NAME = value unit`.
std::string ShownValue(Descriptions& descriptions, const Values& values, const std::string& name,
                       std::string_view lang);

// Frame exchanges from..to as JSON: [{"command": 174, "request": "<hex>",
// "reply": "<hex>" or null}], the data bytes of each frame.
Json ExchangesJson(const std::vector<FrameExchange>& exchanges, std::size_t from, std::size_t to);
// The same for the host's own reads (`host_read`), or for all other
// exchanges.
Json ExchangesJson(const std::vector<FrameExchange>& exchanges, bool host_read);

// A registered variable, or InputError naming what the name is.
void RequireVariable(Session& session, const std::string& name);

// The host's steps, the method operations and the frames, in order, as
// lines for people; and the worst that happened.
class Transcript {
 public:
  Transcript(HartLink& link, MethodRunner& runner) : link_(link), runner_(runner) {}

  void Line(std::string line) { lines_.push_back(std::move(line)); }
  // The operations and frames since the last call (or since Skip), but
  // those of the host's own reads (the upload, the reads on demand).
  void Transcribe();
  // What happened so far is not for the transcript (the upload).
  void Skip() {
    ops_shown_ = runner_.ops().size();
    frames_shown_ = link_.exchanges().size();
  }
  const std::vector<std::string>& lines() const { return lines_; }

  Trouble trouble() const { return trouble_; }
  // A no-answer outweighs a refusal; the first refusal stays.
  void Note(Trouble t) { trouble_ = Worse(trouble_, t); }
  // A method that ended in an abort: why, and which abort methods ran.
  void Aborted(const MethodRunner::Outcome& outcome);
  const std::string& abort_reason() const { return abort_reason_; }
  const std::vector<std::string>& abort_methods() const { return abort_methods_; }

 private:
  HartLink& link_;
  MethodRunner& runner_;
  std::vector<std::string> lines_;
  std::size_t ops_shown_ = 0;
  std::size_t frames_shown_ = 0;
  Trouble trouble_ = Trouble::None;
  std::string abort_reason_;
  std::vector<std::string> abort_methods_;
};

class Editor {
 public:
  Editor(HartLink& link, MethodRunner& runner, Transcript& transcript, std::string lang)
      : link_(link), runner_(runner), transcript_(transcript), lang_(std::move(lang)) {}

  // Offline: values are kept in the host, never written or read.
  void SetOffline(bool offline) { offline_ = offline; }
  // The host's reads on demand (null: none): the edited value is held
  // against them, and the reads of `ReadThrough` are noted there.
  void SetReads(OnDemand* reads) { reads_ = reads; }
  bool offline() const { return offline_; }
  OnDemand* reads() const { return reads_; }

  // The value a person's text gives for a variable: a value literal
  // (ParseValueLiteral), or for an enumerated variable also the text of one
  // of its entries in any language, quoted or not. Throws InputError.
  Tagged ParseValue(const std::string& name, std::string_view text);

  // What can be refused before anything runs (InputError, ending in
  // ": nothing sent"): the route that writes the variable, nothing for a
  // local variable or offline.
  std::optional<Route> Writable(const std::string& name, bool restoring = false);

  struct Result {
    bool aborted = false;  // an action ended in an abort
    bool written = false;  // the device took the value (offline: the host kept it)
    // Why the value was not written when the device refused it or did not
    // answer: how it answered.
    std::string refusal;
    bool unanswered = false;  // no usable reply came to the write
  };
  // The whole edit (steps 1 to 6). A refused value throws InputError whose
  // line ends in ": nothing sent", before anything was written. With
  // `restoring` (a configuration written back) a variable that is not valid
  // now is written all the same: the device keeps its value for when it
  // becomes valid.
  Result Edit(const std::string& name, const Tagged& value, bool restoring = false);

  // Reads a variable through its route and runs the post-read actions of
  // every variable the reply brought. False when nothing usable came back.
  bool ReadThrough(const std::string& name, const Route& route);

  // The variables that the refresh relations triggered by `trigger` name,
  // in relation order, each once.
  std::vector<std::string> Refreshed(const std::string& trigger);

  // Runs the actions of a list on behalf of a variable; false when one of
  // them ended in an abort (the rest do not run).
  bool RunActions(const std::optional<Ptr<RefList>>& list, const std::string& variable,
                  std::string_view kind);

  Descriptions& descriptions() { return link_.descriptions(); }
  Transcript& transcript() { return transcript_; }
  HartLink& link() { return link_; }
  Session& session() { return link_.session(); }
  const std::string& lang() const { return lang_; }

 private:
  // Sends the transaction of a route. A request the host cannot build from
  // its values is refused (InputError): nothing was sent.
  SendResult SendThrough(const Route& route, std::string& how);

  HartLink& link_;
  MethodRunner& runner_;
  Transcript& transcript_;
  OnDemand* reads_ = nullptr;
  std::string lang_;
  bool offline_ = false;
};

}  // namespace kvx::host
