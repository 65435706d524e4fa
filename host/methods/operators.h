// The operator of method dialogs: the interface the method runtime asks,
// and the two operators of the front ends (answers given in advance, and a
// person at a terminal), with the reading of an answers file.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::host {

// The operator's side of method dialogs.
class Operator {
 public:
  virtual ~Operator() = default;
  // The answer to an interaction that shows `text` and expects what
  // `expects` says; nothing when no answer comes (the interaction is then
  // cancelled).
  virtual std::optional<std::string> Answer(std::string_view text, std::string_view expects) = 0;
  // An answer did not fit, for `reason`. True when the operator is asked
  // again; false when the interaction ends as cancelled.
  virtual bool AskAgain(std::string_view reason) = 0;
  // What the next interactions are about: a prompt for a value of
  // `variable`, or a message (empty). A front end that shows a dialog for
  // the variable's type takes it from here; the default ignores it.
  virtual void Asking(std::string_view /*variable*/) {}
};

// Answers given in advance, one per line, used in order. A refused answer
// cancels the interaction.
class ScriptedOperator final : public Operator {
 public:
  explicit ScriptedOperator(std::vector<std::string> answers) : answers_(std::move(answers)) {}
  std::optional<std::string> Answer(std::string_view text, std::string_view expects) override;
  bool AskAgain(std::string_view) override { return false; }

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

// Shows each text and what it expects on `shown` and reads the answer, one
// line, from `in`; a refused answer is shown with its reason and asked
// again, up to kMaxWrongAnswers refused answers in one interaction, which
// then ends as cancelled. A line longer than kMaxAnswerBytes cancels the
// interaction.
class TerminalOperator final : public Operator {
 public:
  static constexpr int kMaxWrongAnswers = 5;
  static constexpr std::size_t kMaxAnswerBytes = 4096;

  TerminalOperator(std::istream& in, std::ostream& shown) : in_(in), shown_(shown) {}
  std::optional<std::string> Answer(std::string_view text, std::string_view expects) override;
  bool AskAgain(std::string_view reason) override;

 private:
  std::istream& in_;
  std::ostream& shown_;
  int wrong_ = 0;
  bool refused_ = false;
};

// The lines of an answers file ("-": `standard_input`), a trailing carriage
// return removed from each. Throws InputError when the file cannot be read,
// is larger than kMaxAnswersBytes (host/core/input.h) or is not UTF-8 text.
std::vector<std::string> ReadAnswers(const std::string& path, std::istream& standard_input);

}  // namespace kvx::host
