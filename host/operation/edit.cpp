/*
 * Carries out a parameter edit for the host's front ends, and renders replies, values and frame
 * exchanges for people and for JSON. Edit checks the variable with Writable, runs the pre-edit
 * actions through RunActions, checks the value against the refreshed record and puts it into the
 * session's values. It then runs the post-edit actions, sends the write through SendThrough, and
 * puts the old value back when the device refuses. After a write it runs the post-write actions
 * and reads each refreshed variable through ReadThrough. Every step feeds the one Transcript,
 * whose trouble level rises with TroubleOf of each send.
 */
#include "host/operation/edit.h"

#include <map>
#include <set>

#include "hart/frame.h"
#include "host/core/codec.h"
#include "host/core/display_text.h"
#include "host/core/universal.h"
#include "host/link/value_check.h"
#include "host/operation/upload.h"
#include "host/presentation/json.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

// A JSON value on one line, for a transcript.
std::string Compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The request is shown as the data bytes FrameData extracts, or "(malformed)" when it yields none;
// an empty reply is never decoded and reads "(no reply)".
std::string FrameLine(const FrameExchange& e) {
  std::string line = "frame " + std::to_string(e.command) + ": > ";
  auto request = FrameData(e.request);
  line += request ? hart::Hex(*request) : "(malformed)";
  line += "  < ";
  if (e.reply.empty()) return line + "(no reply)";
  auto reply = FrameData(e.reply);
  return line + (reply ? hart::Hex(*reply) : "(malformed)");
}

}  // namespace

// A negative response type means the code is not in the command's list, so any nonzero code
// refuses; otherwise only types from DataEntryError up refuse, and lower types such as warnings
// let the reply count as taken.
bool Refused(const SendResult& r) {
  // Still busy, or a delayed response that never completed: nothing done.
  if (!r.gave_up.empty()) return true;
  if (r.response_type < 0) return r.response_code != 0;
  return r.response_type >= ResponseType::DataEntryError;
}

// A reply that is not usable but still carried the communication status shows the device is
// present, so it counts as a refusal rather than a no-answer.
Trouble TroubleOf(const SendResult& r) {
  // A reply of the communication status came: the device is there.
  if (!r.answered()) return r.communication_status ? Trouble::Refused : Trouble::NoAnswer;
  return Refused(r) ? Trouble::Refused : Trouble::None;
}

// Checked in this order: no usable reply, then a give-up text, then the response code with the
// description the command's response code list gives it, when it has one.
std::string ReplyText(Descriptions& descriptions, const SendResult& r, std::string_view lang) {
  if (!r.answered()) return "no usable reply: " + r.failure;
  if (!r.gave_up.empty()) return r.gave_up;
  std::string text = "response code " + std::to_string(r.response_code);
  auto record = descriptions.CommandRecord(r.command_name);
  if (auto rc = Descriptions::FindResponseCode(*record, r.response_code); rc && rc->state().description)
    text += " \"" + ReadableText(*rc->state().description, lang) + "\"";
  return text;
}

std::string ValueWithUnit(Descriptions& descriptions, const Values& values, const std::string& name,
                          std::string_view lang) {
  // Wanting the name first lets a read on demand fill the values before the lookup; a value still
  // missing is shown as an empty Tagged.
  descriptions.kernel().Want(name);
  auto it = values.find(name);
  const Tagged value = it == values.end() ? Tagged() : it->second;
  auto record = descriptions.VariableRecord(name);
  std::string text = ValueText(*record, value, lang);
  // Only a constant unit is appended, and only when its text in `lang` is not empty.
  if (record->state().constant_unit) {
    const std::string unit = ReadableText(*record->state().constant_unit, lang);
    if (!unit.empty()) text += " " + unit;
  }
  return text;
}

std::string ShownValue(Descriptions& descriptions, const Values& values, const std::string& name,
                       std::string_view lang) {
  return name + " = " + ValueWithUnit(descriptions, values, name, lang);
}

// The range is half-open [from, to); an empty reply becomes null without being decoded, and a
// request FrameData rejects also becomes null.
Json ExchangesJson(const std::vector<FrameExchange>& exchanges, std::size_t from, std::size_t to) {
  Json frames = Json::array();
  for (std::size_t i = from; i < to; ++i) {
    const FrameExchange& e = exchanges[i];
    Json f = Json::object();
    f["command"] = e.command;
    auto request = FrameData(e.request);
    f["request"] = request ? Json(hart::Hex(*request)) : Json(nullptr);
    auto reply = e.reply.empty() ? std::nullopt : FrameData(e.reply);
    f["reply"] = reply ? Json(hart::Hex(*reply)) : Json(nullptr);
    frames.push_back(std::move(f));
  }
  return frames;
}

Json ExchangesJson(const std::vector<FrameExchange>& exchanges, bool host_read) {
  Json frames = Json::array();
  // Each matching exchange goes through the range overload with a one-element range, so the frames
  // keep their order and their format.
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    if (exchanges[i].host_read != host_read) continue;
    for (auto& f : ExchangesJson(exchanges, i, i + 1)) frames.push_back(std::move(f));
  }
  return frames;
}

void RequireVariable(Session& session, const std::string& name) {
  // A name registered as some other kind of item gets an error naming that kind; only a name
  // unknown altogether is reported as unknown.
  if (session.component_model().items()->Find(name, ItemKind::Variable)) return;
  if (auto item = session.Find(name)) {
    throw InputError(QuoteInput(name) + " is a " + std::string(KindName(item->ref()->kind())) +
                     ", not a variable");
  }
  throw InputError("unknown variable " + QuoteInput(name));
}

void Transcript::Transcribe() {
  const auto& ops = runner_.ops();
  const auto& exchanges = link_.exchanges();
  for (; ops_shown_ < ops.size(); ++ops_shown_) {
    const RuntimeOp& op = ops[ops_shown_];
    // "begin" operations and the host's own reads are left out, but the counter still passes them
    // so they are never shown later.
    if (op.op == "begin" || op.host_read) continue;
    // Frames the host exchanged on its own before this operation.
    for (std::size_t i = frames_shown_; !op.exchanges.empty() && i < op.exchanges.front(); ++i) {
      if (!exchanges[i].host_read) Line(FrameLine(exchanges[i]));
    }
    std::string line = "  " + op.op + "(";
    for (std::size_t i = 0; i < op.args.size(); ++i) line += (i ? ", " : "") + Compact(op.args[i]);
    line += ")";
    if (op.result) line += " -> " + Compact(*op.result);
    Line(line);
    for (const auto& note : op.notes) Line("    " + note);
    if (op.answer) Line("    answer: " + *op.answer);
    if (op.status) Line("    status bytes: " + Compact(*op.status));
    for (auto i : op.exchanges) {
      Line("    " + FrameLine(exchanges[i]));
      // Advancing past each frame of the operation keeps the next operation and the trailing loop
      // from printing it again.
      frames_shown_ = i + 1;
    }
  }
  for (; frames_shown_ < exchanges.size(); ++frames_shown_) {
    if (!exchanges[frames_shown_].host_read) Line("  " + FrameLine(exchanges[frames_shown_]));
  }
}

void Transcript::Aborted(const MethodRunner::Outcome& outcome) {
  if (!outcome.aborted) return;
  // The first abort reason stays while later aborts only add their abort methods; an abort caused
  // by a missing reply raises the trouble to NoAnswer.
  if (abort_reason_.empty()) abort_reason_ = outcome.abort_reason;
  abort_methods_.insert(abort_methods_.end(), outcome.abort_methods.begin(), outcome.abort_methods.end());
  Note(outcome.no_reply ? Trouble::NoAnswer : Trouble::Refused);
}

Tagged Editor::ParseValue(const std::string& name, std::string_view text) {
  // A number or the empty value needs no record of the variable (front
  // ends read the value before the edit begins); only a text, or what is
  // no literal, may name an entry of its type, and the record is asked then.
  std::optional<Tagged> literal;
  try {
    // A text that is no literal throws here; the throw is swallowed and the text is then tried
    // against the record.
    literal = ParseValueLiteral(text);
  } catch (const InputError&) {
  }
  // For example "12.5" returns a number at once, while a quoted or bare word goes to the record,
  // which may match it to an enumeration entry.
  if (literal && literal->kind() != TagKind::Text) return *literal;
  return ParseLiteral(*descriptions().VariableRecord(name), text);
}

namespace {

// A variable that is not valid or not writable is refused before anything
// runs.
void RefuseUnwritable(const Variable& record, const std::string& name, bool restoring) {
  // Restoring skips the validity check but not the read-only check.
  if (!record.state().valid && !restoring)
    throw InputError(QuoteInput(name) + " is not valid in the current configuration: nothing sent");
  const auto& handling = record.state().handling;
  if (handling && !(*handling)[kvx::Handling::Write])
    throw InputError(QuoteInput(name) + " is read only: nothing sent");
}

bool IsLocal(const Variable& record) { return record.class_flags()->flags()[VarClass::Local]; }

}  // namespace

std::optional<Route> Editor::Writable(const std::string& name, bool restoring) {
  auto record = descriptions().VariableRecord(name);
  RefuseUnwritable(*record, name, restoring);
  // The refusals above apply offline too; offline or for a local variable no route is looked up,
  // so a missing write command refuses only when a write would be sent.
  if (offline_ || IsLocal(*record)) return std::nullopt;
  auto route = FindRoute(descriptions(), name, Direction::Write);
  if (!route) throw InputError("no command of the device writes " + QuoteInput(name) + ": nothing sent");
  return route;
}

SendResult Editor::SendThrough(const Route& route, std::string& how) {
  SendResult r = SendRoute(link_, route, &how);
  // Throwing here means callers only ever see results of requests that were sent; `how` is filled
  // in by SendRoute.
  if (r.not_built) throw InputError(r.failure + ": nothing sent");
  return r;
}

bool Editor::RunActions(const std::optional<Ptr<RefList>>& list, const std::string& variable,
                        std::string_view kind) {
  // An absent list, or one whose pointer is null, counts as passed.
  if (!list || !*list) return true;
  for (const auto& ref : (*list)->entries()) {
    transcript_.Line(std::string(kind) + " action " + ref->name() + " of " + variable);
    auto outcome = runner_.Run(ref->name(), variable, true);
    transcript_.Transcribe();
    transcript_.Aborted(outcome);
    // Each action is transcribed as soon as it ends; the first abort stops the list, so later
    // actions never run.
    if (outcome.aborted) {
      transcript_.Line("aborted by " + ref->name());
      return false;
    }
  }
  return true;
}

bool Editor::ReadThrough(const std::string& name, const Route& route) {
  std::string how = "read " + name;
  SendResult r = SendThrough(route, how);
  transcript_.Line(how + ": " + ReplyText(descriptions(), r, lang_));
  transcript_.Transcribe();
  transcript_.Note(TroubleOf(r));
  const bool read = r.answered() && !Refused(r);
  // The read is noted with an empty reason when it succeeded and with the reply text otherwise.
  if (reads_) reads_->Note(route, read ? std::string() : ReplyText(descriptions(), r, lang_));
  if (!read) return false;
  for (const auto& updated : r.updated) {
    if (updated == kResponseCode) continue;
    auto record = descriptions().VariableRecord(updated);
    // Each variable the reply carried gets its own post-read actions; an abort among them goes to
    // the transcript but does not change what ReadThrough returns.
    RunActions(record->state().post_read, updated, "post-read");
  }
  return true;
}

std::vector<std::string> Editor::Refreshed(const std::string& trigger) {
  std::vector<std::string> refresh;
  std::set<std::string> seen;
  // Relations are scanned in the session's order and each refreshed name is kept at its first
  // place: if R1 on trigger U refreshes A and B and R2 refreshes B and C, the result is A, B, C.
  for (const auto& ref : link_.session().relation_list().entries()) {
    auto relation = descriptions().RelationRecord(ref->name());
    const auto& triggers = relation->state().triggers;
    const auto& refreshed = relation->state().refreshed;
    if (!triggers || !*triggers || !refreshed || !*refreshed) continue;
    bool triggered = false;
    for (const auto& t : (*triggers)->entries()) triggered = triggered || t->name() == trigger;
    if (!triggered) continue;
    for (const auto& r : (*refreshed)->entries()) {
      if (seen.insert(r->name()).second) refresh.push_back(r->name());
    }
  }
  return refresh;
}

Editor::Result Editor::Edit(const std::string& name, const Tagged& value, bool restoring) {
  Result result;
  auto record = descriptions().VariableRecord(name);
  // Refusals throw here before any action runs or any frame is sent.
  const std::optional<Route> route = Writable(name, restoring);
  const bool local = IsLocal(*record);

  transcript_.Line("edit " + name + " = " + ShowValue(value));
  result.aborted = !RunActions(record->state().pre_edit, name, "pre-edit");
  if (result.aborted) return result;
  // The pre-edit actions prepare what the type offers: check against it now.
  record = descriptions().VariableRecord(name);
  RefuseUnwritable(*record, name, restoring);
  auto checked = CheckValue(*record, descriptions().TypeOf(name), value);
  if (!checked.value) throw InputError(QuoteInput(name) + ": " + checked.refusal + ": nothing sent");
  auto& values = link_.session().values();
  const auto it = values.find(name);
  // The old value, or its absence, is kept so a failed edit can leave the host as it was.
  const std::optional<Tagged> old = it == values.end() ? std::nullopt : std::optional<Tagged>(it->second);
  // Read on demand, the host holds the edited value.
  const bool unread = reads_ && reads_->Hold(name);
  // Undoes the host's change by putting back the old value or erasing a new entry, and releases
  // the hold taken above.
  auto restore = [&] {
    if (old) {
      values[name] = *old;
    } else {
      values.erase(name);
    }
    if (unread) reads_->Release(name);
  };
  // The host takes the checked value before the post-edit actions so they see it.
  values[name] = *checked.value;
  result.aborted = !RunActions(record->state().post_edit, name, "post-edit");
  if (result.aborted) {
    restore();
    return result;
  }
  if (local) {
    transcript_.Line("keep " + name + ": a local variable of the host, nothing to write");
    result.written = true;
  } else if (offline_) {
    transcript_.Line("keep " + name + ": offline, the configuration holds the value");
    result.written = true;
  } else {
    std::string how = "write " + name;
    // Set again because the post-edit actions may have changed the host's values, and the request
    // is built from those values.
    values[name] = *checked.value;
    SendResult r = SendThrough(*route, how);
    transcript_.Line(how + ": " + ReplyText(descriptions(), r, lang_));
    transcript_.Transcribe();
    transcript_.Note(TroubleOf(r));
    result.written = r.answered() && !Refused(r);
    // A refusal and a missing answer both undo the host's change; `unanswered` tells them apart,
    // since an unanswered write may have been taken.
    if (!result.written) {
      result.refusal = ReplyText(descriptions(), r, lang_);
      result.unanswered = !r.answered();
      restore();
      transcript_.Line("not written: the host keeps " + name + " as it was");
      return result;
    }
  }
  // Post-write actions run only after a real device write, and even an abort there still lets the
  // refresh reads below run.
  if (!local && !offline_) result.aborted = !RunActions(record->state().post_write, name, "post-write");
  if (offline_) return result;
  // What the refresh relations name after a change of the variable, each
  // transaction once: its reply brings every value it carries.
  std::map<std::string, bool> refreshed;
  for (const auto& variable : Refreshed(name)) {
    auto read = FindRoute(descriptions(), variable, Direction::Read);
    if (!read) {
      transcript_.Line("refresh " + variable + ": no command of the device reads it");
      continue;
    }
    const std::string route = RouteText(*read);
    auto done = refreshed.find(route);
    if (done == refreshed.end()) done = refreshed.emplace(route, ReadThrough(variable, *read)).first;
    if (done->second)
      transcript_.Line("refreshed " + ShownValue(descriptions(), link_.session().values(), variable, lang_));
  }
  return result;
}

}  // namespace kvx::host
