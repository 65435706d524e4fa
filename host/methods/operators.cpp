/*
 * Gives answers to operator prompts from a fixed script, from a terminal stream with limits on
 * answer length and on refused answers, or as the lines of an answers file.
 */
#include "host/methods/operators.h"

#include <sstream>

#include "host/core/input.h"
#include "host/core/values.h"

namespace kvx::host {

std::optional<std::string> ScriptedOperator::Answer(std::string_view, std::string_view) {
  // Once the script runs out, every answer is missing, which the runtime treats as cancel.
  if (next_ >= answers_.size()) return std::nullopt;
  return answers_[next_++];
}

bool TerminalOperator::AskAgain(std::string_view reason) {
  shown_ << "refused: " << reason << '\n';
  refused_ = true;
  // The count covers one interaction, and the refusal that brings it to kMaxWrongAnswers ends it.
  if (++wrong_ < kMaxWrongAnswers) return true;
  shown_ << "no answer taken after " << kMaxWrongAnswers
         << " refused answers: the interaction is cancelled\n";
  return false;
}

std::optional<std::string> TerminalOperator::Answer(std::string_view text, std::string_view expects) {
  // The count of refused answers is the interaction's own.
  if (!refused_) wrong_ = 0;
  refused_ = false;
  shown_ << text << "\n(" << expects << ")\n> " << std::flush;
  std::string line;
  for (int c = in_.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in_.get()) {
    // Reading stops at the first byte past the limit, and the rest of that line stays unread in
    // the stream.
    if (line.size() == kMaxAnswerBytes) {
      shown_ << "\nrefused: an answer longer than " << kMaxAnswerBytes
             << " bytes: the interaction is cancelled\n";
      return std::nullopt;
    }
    line += static_cast<char>(c);
  }
  // End of input with nothing read gives no answer. A last line without a newline is still
  // returned.
  if (!in_ && line.empty()) {
    shown_ << '\n';
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::vector<std::string> ReadAnswers(const std::string& path, std::istream& standard_input) {
  const std::string text = ReadInput(path, kMaxAnswersBytes, "answers file", &standard_input);
  if (!ValidUtf8(text)) throw InputError("answers file " + QuoteInput(path) + " is not UTF-8 text");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Carriage returns of CRLF lines are removed. Blank lines are kept as empty answers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kvx::host
