// A request the web API refuses: the HTTP status and one line.
#pragma once

#include <stdexcept>
#include <string>

namespace kvx::ddhost {

class WebError : public std::runtime_error {
 public:
  WebError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace kvx::ddhost
