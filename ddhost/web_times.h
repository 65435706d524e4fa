// The times of `ddhost web`.
#pragma once

#include <chrono>

namespace kvx::ddhost {

struct WebTimes {
  std::chrono::milliseconds trend_period{1000};  // between two trend samples (at least)
  std::chrono::milliseconds trend_span{600000};  // how long samples are kept (10 minutes)
  std::chrono::seconds answer_wait{600};         // a method's prompt waits this long for an answer
  std::chrono::milliseconds busy_wait{3000};     // a request waits this long for its turn
  // A request's header arrives whole within this time of its first byte,
  // its body within body_deadline of the header's end (else 400 or the
  // connection closed).
  std::chrono::milliseconds header_deadline{5000};
  std::chrono::milliseconds body_deadline{60000};
};

}  // namespace kvx::ddhost
