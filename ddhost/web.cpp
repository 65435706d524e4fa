#include "ddhost/web.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include "ddhost/stop_signals.h"
#include "ddhost/web_files.h"
#include "hart/bytes.h"
#include "hart/socket.h"
#include "host/configuration/configuration.h"
#include "host/core/input.h"
#include "host/core/multitext.h"
#include "host/core/values.h"

namespace kvx::ddhost {

using host::Json;

namespace {

constexpr std::size_t kMaxBody = 16 * 1024;  // the largest request body taken
constexpr std::size_t kMaxBodyDepth = 8;     // and its deepest nesting
// A configuration file is larger: the largest file the host reads.
constexpr std::size_t kMaxFileBody = host::kMaxConfigurationBytes;
constexpr std::string_view kFilePaths[] = {"/api/configuration/compare", "/api/configuration/plan"};
constexpr std::size_t kMaxName = 64;    // the longest item name taken
constexpr std::size_t kMaxText = 1024;  // the longest value or answer taken
constexpr std::size_t kTokenBytes = 16;
constexpr const char* kTokenHeader = "X-Ddhost-Token";
// The request workers: each connection holds one while it is served. The
// trend streams hold theirs for as long as they are open, so that at most
// kMaxStreams of them are served (503 beyond); a connection that sends
// nothing for kIdleDeadline (mid-header, between requests, mid-body) is
// closed and gives its worker back.
constexpr int kWorkers = 32;
constexpr int kMaxStreams = 4;
constexpr int kRetryAfterSeconds = 5;
constexpr auto kIdleDeadline = std::chrono::seconds(2);
constexpr std::size_t kKeepAliveRequests = 100;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// The allocator's arenas: glibc gives threads arenas of their own, up to
// eight per core, each keeping what it once held; with the workers taking
// connections in turn the view's memory would grow for days (by about 10
// MB) before it levels off. Two arenas serve the workers, who take turns
// on the device anyway.
constexpr int kMallocArenas = 2;

// A request's header (request line and header lines) is at most
// kMaxHeader bytes; the times for a whole header and a whole body are
// WebTimes' (header_deadline, body_deadline).
constexpr std::size_t kMaxHeader = 64 * 1024;

constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct Listen {
  std::string host;
  int port = 0;
};

Listen ParseListen(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw host::InputError("--listen " + host::QuoteInput(text) + ": expected HOST:PORT");
  Listen l;
  l.host = text.substr(0, colon);
  if (l.host.size() > 2 && l.host.front() == '[' && l.host.back() == ']')
    l.host = l.host.substr(1, l.host.size() - 2);
  const std::string port = text.substr(colon + 1);
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), l.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || l.port < 0 || l.port > 65535)
    throw host::InputError("--listen " + host::QuoteInput(text) + ": the port is a number from 0 to 65535");
  return l;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string NewToken() {
  std::uint8_t bytes[kTokenBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the token");
  return hart::Hex(bytes);
}

bool SameToken(const std::string& given, const std::string& token) {
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string_view ContentType(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".png")) return "image/png";
  if (path.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void Reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, int status, const std::string& message) {
  Reply(res, status, Json{{"error", message}});
}

// A task's state; one that ended refused has the status of its refusal
// and its line as "error".
void ReplyTask(httplib::Response& res, Json task) {
  const Json& result = task["result"];
  if (task["state"] == "done" && result.is_object() && result.value("status", 200) != 200) {
    const int status = result["status"];
    task["error"] = result["error"];
    return Reply(res, status, task);
  }
  Reply(res, 200, task);
}

void RequireJson(const httplib::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  if (type.rfind("application/json", 0) != 0)
    throw host::Error(host::ErrorCategory::NotJson, "the request body must be application/json");
}

bool TakesFile(const std::string& path) {
  return std::find(std::begin(kFilePaths), std::end(kFilePaths), path) != std::end(kFilePaths);
}

// A request body: a JSON object with exactly the fields named (all
// required, texts or, where `numbers`, numbers too).
Json Body(const httplib::Request& req, std::initializer_list<std::string_view> fields) {
  RequireJson(req);
  if (req.body.size() > kMaxBody)
    throw host::Error(host::ErrorCategory::TooLarge, "the request body is too large");
  Json body;
  try {
    body = host::ParseStrictJson<Json>(req.body, kMaxBodyDepth);
  } catch (const host::InputError& e) {
    const std::string why = e.what();
    if (why.starts_with("not valid JSON"))
      throw host::Error(host::ErrorCategory::BadInput, "the request body is not well-formed JSON");
    throw host::Error(host::ErrorCategory::BadInput, "the request body is refused: " + why);
  }
  if (!body.is_object())
    throw host::Error(host::ErrorCategory::BadInput, "the request body must be a JSON object");
  for (const auto& [key, value] : body.items()) {
    if (std::find(fields.begin(), fields.end(), key) == fields.end())
      throw host::Error(host::ErrorCategory::BadInput, "unknown field " + host::QuoteInput(key));
  }
  for (std::string_view field : fields) {
    const std::string key(field);
    if (!body.contains(key))
      throw host::Error(host::ErrorCategory::BadInput, "the field \"" + key + "\" is missing");
    Json& v = body[key];
    if (v.is_number()) v = v.dump();
    if (!v.is_string())
      throw host::Error(host::ErrorCategory::BadInput,
                        "the field \"" + key + "\" must be a text or a number");
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > kMaxText)
      throw host::Error(host::ErrorCategory::TooLarge, "the field \"" + key + "\" is too long");
    if (!host::ValidUtf8(s))
      throw host::Error(host::ErrorCategory::BadInput, "the field \"" + key + "\" is not UTF-8 text");
  }
  return body;
}

// An item name as the API takes it: letters, digits and underscores.
std::string Name(const std::string& name) {
  if (name.empty()) throw host::Error(host::ErrorCategory::BadInput, "a name is required");
  if (name.size() > kMaxName) throw host::Error(host::ErrorCategory::BadInput, "the name is too long");
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      throw host::Error(host::ErrorCategory::NotFound, "unknown name " + host::QuoteInput(name));
  }
  return name;
}

std::optional<std::uint64_t> Unsigned(const std::string& text) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::uint64_t TaskId(const std::string& text) {
  if (auto id = Unsigned(text)) return *id;
  throw host::Error(host::ErrorCategory::NotFound, "no method or edit " + host::QuoteInput(text));
}

std::uint64_t PlanId(const std::string& text) {
  if (auto id = Unsigned(text)) return *id;
  throw host::Error(host::ErrorCategory::BadInput, "the field \"plan\" must be a plan's number");
}

using SteadyClock = std::chrono::steady_clock;

// One request on a connection, read with the bounds that cpp-httplib does
// not keep: its own read time-out bounds each read and each header line,
// not a whole header, so that a client that sends a byte every second
// would hold a worker for good, and it takes any number of header lines.
// Here the header must be whole within `header_deadline` of its first
// byte and at most kMaxHeader bytes, the body within `body_deadline` of the
// header's end; a read beyond fails, and the library answers 400 or closes
// the connection. Writes wait as the library's own stream does.
class BoundedStream final : public httplib::Stream {
 public:
  struct Bounds {
    std::chrono::microseconds read_timeout, write_timeout;
    std::chrono::milliseconds header_deadline, body_deadline;
  };
  BoundedStream(int fd, const Bounds& bounds)
      : fd_(fd), bounds_(bounds), deadline_(SteadyClock::now() + bounds.header_deadline) {}

  bool is_readable() const override {
    return hart::WaitReadable(fd_, std::min(deadline_, SteadyClock::now() + bounds_.read_timeout));
  }
  bool is_writable() const override {
    if (!hart::WaitWritable(fd_, SteadyClock::now() + bounds_.write_timeout)) return false;
    // A connection whose peer is gone reads as its end.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    char byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (size == 0) return 0;
    if (at_ == buffer_.size()) {
      if (SteadyClock::now() >= deadline_ || !is_readable()) return -1;
      buffer_.resize(4096);
      ssize_t n = 0;
      do {
        n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      } while (n < 0 && errno == EINTR);
      buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      at_ = 0;
      if (n <= 0) return n;
    }
    std::size_t given = 0;
    while (given < size && at_ < buffer_.size()) {
      const char c = buffer_[at_];
      if (in_header_) {
        if (++header_bytes_ > kMaxHeader) return given > 0 ? static_cast<ssize_t>(given) : -1;
        // The header ends with an empty line (a CR before the LF or not).
        if (c == '\n') {
          if (empty_line_) {
            in_header_ = false;
            deadline_ = SteadyClock::now() + bounds_.body_deadline;
          }
          empty_line_ = true;
        } else if (c != '\r') {
          empty_line_ = false;
        }
      }
      ptr[given++] = c;
      ++at_;
    }
    return static_cast<ssize_t>(given);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  template <class Get>
  void Address(Get get, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (get(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
      const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
      ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
      port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
      ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
      port = ntohs(v6.sin6_port);
    }
    ip = text;
  }

  int fd_;
  Bounds bounds_;
  SteadyClock::time_point deadline_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool in_header_ = true, empty_line_ = false;
  std::size_t header_bytes_ = 0;
};

// cpp-httplib's server with each connection served through BoundedStream:
// the same keep-alive loop as the library's (at most keep_alive_max_count
// requests, the keep-alive time-out between them), the requests handled
// by the library (process_request).
class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(const WebTimes& times) : times_(times) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    const BoundedStream::Bounds bounds{
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_),
        times_.header_deadline, times_.body_deadline};
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && NextRequest(sock); --left) {
      BoundedStream stream(sock, bounds);
      bool closed = false;
      ok = process_request(stream, left == 1, closed, nullptr);
      if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Waits for a request's first byte for the keep-alive time-out, looking
  // now and then whether the server is stopping.
  bool NextRequest(socket_t sock) const {
    const auto until = SteadyClock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
      const auto slice = std::min(until, SteadyClock::now() + std::chrono::milliseconds(50));
      if (hart::WaitReadable(sock, slice)) return true;
      if (SteadyClock::now() >= until) return false;
    }
    return false;
  }

  WebTimes times_;
};

}  // namespace

struct WebServer::Impl {
  Impl(host::Session& session, Connection& connection, host::HartLink& link, const std::string& lang,
       WebTimes times)
      : device(session, connection, link, times), lang(lang), server(times) {}

  WebDevice device;
  std::string lang;
  BoundedServer server;
  Listen listen;
  bool loopback = true;
  std::string token;  // empty: none needed
  std::thread thread;
  std::atomic<bool> stopped{false};
  std::atomic<bool> listened{false};  // the server has stopped listening (or never began)
  std::atomic<int> streams{0};        // trend streams open

  std::string Lang(const httplib::Request& req) const {
    if (!req.has_param("lang")) return lang;
    const std::string l = req.get_param_value("lang");
    if (!host::IsLanguage(l))
      throw host::Error(host::ErrorCategory::BadInput,
                        "unknown language " + host::QuoteInput(l) + " (en de fr it kt)");
    return l;
  }

  // Who may ask: the Host on loopback, the token where one is needed, and
  // for a request that changes the device the page's own Origin (or the
  // token).
  std::optional<host::Error> Gate(const httplib::Request& req) const {
    auto forbidden = [](const std::string& why) { return host::Error(host::ErrorCategory::Forbidden, why); };
    const std::string host = req.get_header_value("Host");
    if (loopback) {
      const std::string port = ":" + std::to_string(listen.port);
      bool ours = false;
      for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) ours = ours || host == name + port;
      if (!ours) return forbidden("the Host header does not name this server");
    }
    const bool has_token = !token.empty() && SameToken(req.get_header_value(kTokenHeader), token);
    if (!token.empty() && !has_token) return forbidden("the token is missing or wrong");
    if (req.method != "GET" && req.method != "HEAD") {
      const std::string origin = req.get_header_value("Origin");
      if (!has_token && origin.empty())
        return forbidden("a request that changes the device needs the page's Origin or the token");
      if (!origin.empty() && origin != "http://" + host)
        return forbidden("the Origin " + host::QuoteInput(origin) + " is not this page's");
    }
    return std::nullopt;
  }

  template <class Fn>
  httplib::Server::Handler Api(Fn fn) {
    return [fn](const httplib::Request& req, httplib::Response& res) {
      try {
        fn(req, res);
      } catch (const std::exception&) {
        const host::Failure failure = host::CurrentFailure();
        Refuse(res, host::HttpStatus(failure.category), failure.message);
      }
    };
  }

  void Routes() {
    server.set_payload_max_length(kMaxFileBody);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_read_timeout(kIdleDeadline);
    server.set_keep_alive_timeout(kIdleDeadline.count());
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (req.path.rfind("/api/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
      if (auto refused = Gate(req)) {
        Refuse(res, host::HttpStatus(refused->category()), refused->what());
        return httplib::Server::HandlerResponse::Handled;
      }
      // Only a configuration file may be larger than an edit.
      const auto length = Unsigned(req.get_header_value("Content-Length"));
      if (!TakesFile(req.path) && length && *length > kMaxBody) {
        Refuse(res, host::HttpStatus(host::ErrorCategory::TooLarge), "the request body is too large");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy", kSecurityPolicy);
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Referrer-Policy", "no-referrer");
      if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty()) return;
      if (res.status == 413) return Refuse(res, 413, "the request body is too large");
      if (res.status == 404) return Refuse(res, 404, "no such page or API: " + host::QuoteInput(req.path));
      Refuse(res, res.status, "the request was refused");
    });

    for (const auto* f = web_files::kEmbeddedFiles; f->path; ++f) {
      auto serve = [f](const httplib::Request&, httplib::Response& res) {
        res.set_content(reinterpret_cast<const char*>(f->data), f->size, std::string(ContentType(f->path)));
        res.set_header("Cache-Control", "no-cache");
      };
      server.Get(f->path, serve);
      if (std::string_view(f->path) == "/index.html") server.Get("/", serve);
    }

    server.Get("/api/device", Api([this](const httplib::Request& req, httplib::Response& res) {
                 Reply(res, 200, device.Device(Lang(req)));
               }));
    server.Get("/api/menu", Api([this](const httplib::Request& req, httplib::Response& res) {
                 const std::string name = req.has_param("name") ? req.get_param_value("name") : "root_menu";
                 Reply(res, 200, device.Menu(Name(name), Lang(req)));
               }));
    server.Get(R"(/api/variable/([^/]+))", Api([this](const httplib::Request& req, httplib::Response& res) {
                 Reply(res, 200, device.Variable(Name(req.matches[1]), Lang(req)));
               }));
    server.Get("/api/configuration", Api([this](const httplib::Request& req, httplib::Response& res) {
                 res.set_content(device.Upload(Lang(req)), "application/json; charset=utf-8");
                 res.set_header("Content-Disposition", "attachment; filename=\"configuration.json\"");
               }));
    // A configuration file as the body: compared with the device, or
    // planned for a download; the confirm names the plan.
    server.Post("/api/configuration/compare",
                Api([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string lang = Lang(req);
                  RequireJson(req);
                  Reply(res, 200, device.Compare(req.body, lang));
                }));
    server.Post("/api/configuration/plan", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string lang = Lang(req);
                  RequireJson(req);
                  ReplyTask(res, device.PlanDownload(req.body, lang));
                }));
    server.Post("/api/configuration/download",
                Api([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string lang = Lang(req);
                  Json body = Body(req, {"plan"});
                  ReplyTask(res, device.Download(PlanId(body["plan"]), lang));
                }));
    server.Get("/api/methods", Api([this](const httplib::Request& req, httplib::Response& res) {
                 Reply(res, 200, device.Methods(Lang(req)));
               }));
    server.Post("/api/edit", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string lang = Lang(req);
                  Json body = Body(req, {"name", "value"});
                  ReplyTask(res, device.Edit(Name(body["name"]), body["value"], lang));
                }));
    server.Post("/api/method/start", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string lang = Lang(req);
                  Json body = Body(req, {"name"});
                  ReplyTask(res, device.StartMethod(Name(body["name"]), lang));
                }));
    server.Get(R"(/api/task/(\d+))", Api([this](const httplib::Request& req, httplib::Response& res) {
                 ReplyTask(res, device.TaskState(TaskId(req.matches[1])));
               }));
    server.Post(R"(/api/task/(\d+)/answer)", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const auto id = TaskId(req.matches[1]);
                  Json body = Body(req, {"answer"});
                  ReplyTask(res, device.Answer(id, body["answer"]));
                }));
    server.Post(R"(/api/task/(\d+)/cancel)", Api([this](const httplib::Request& req, httplib::Response& res) {
                  ReplyTask(res, device.Cancel(TaskId(req.matches[1])));
                }));
    server.Get("/api/trend/history", Api([this](const httplib::Request&, httplib::Response& res) {
                 Reply(res, 200, Json{{"samples", device.TrendHistory()}});
               }));
    // Server-sent events: the samples kept, then each new one.
    server.Get("/api/trend", Api([this](const httplib::Request&, httplib::Response& res) {
                 // A stream holds its worker: beyond kMaxStreams the page is
                 // told to come back later, and requests never wait behind
                 // streams.
                 if (streams.fetch_add(1) >= kMaxStreams) {
                   streams.fetch_sub(1);
                   res.set_header("Retry-After", std::to_string(kRetryAfterSeconds));
                   throw host::Error(host::ErrorCategory::Unavailable,
                                     "too many trend streams are open (at most " +
                                         std::to_string(kMaxStreams) + "): try again later");
                 }
                 device.Listen(1);
                 auto seen = std::make_shared<std::uint64_t>(0);
                 auto first = std::make_shared<bool>(true);
                 res.set_header("Cache-Control", "no-store");
                 res.set_chunked_content_provider(
                     "text/event-stream",
                     [this, seen, first](std::size_t, httplib::DataSink& sink) {
                       std::string event;
                       if (*first) {
                         *first = false;
                         event =
                             "retry: 2000\nevent: history\ndata: " + device.TrendHistory().dump() + "\n\n";
                       } else if (stopped) {
                         sink.done();
                         return true;
                       } else if (auto sample = device.NextSample(*seen, kKeepAliveEvery)) {
                         event = "event: sample\ndata: " + sample->dump() + "\n\n";
                       } else if (stopped) {
                         sink.done();
                         return true;
                       } else {
                         event = ": still here\n\n";
                       }
                       return sink.write(event.data(), event.size());
                     },
                     [this](bool) {
                       device.Listen(-1);
                       streams.fetch_sub(1);
                     });
               }));
    server.Get(R"(/api/.*)", Api([](const httplib::Request& req, httplib::Response&) {
                 throw host::Error(host::ErrorCategory::NotFound,
                                   "no such API: " + host::QuoteInput(req.path));
               }));
    server.Post(R"(/api/.*)", Api([](const httplib::Request& req, httplib::Response&) {
                  throw host::Error(host::ErrorCategory::NotFound,
                                    "no such API: " + host::QuoteInput(req.path));
                }));
  }
};

WebServer::WebServer(host::Session& session, Connection& connection, host::HartLink& link,
                     const std::string& listen, const std::string& lang, bool token, WebTimes times)
    : impl_(std::make_unique<Impl>(session, connection, link, lang, times)) {
  Impl& i = *impl_;
#ifdef M_ARENA_MAX
  ::mallopt(M_ARENA_MAX, kMallocArenas);
#endif
  i.listen = ParseListen(listen);
  i.loopback = IsLoopback(i.listen.host);
  if (!i.loopback || token) i.token = NewToken();
  i.Routes();
  if (i.listen.port == 0) {
    i.listen.port = i.server.bind_to_any_port(i.listen.host);
    if (i.listen.port < 0)
      throw host::InputError("--listen " + host::QuoteInput(listen) + ": cannot listen there");
  } else if (!i.server.bind_to_port(i.listen.host, i.listen.port)) {
    throw host::InputError("--listen " + host::QuoteInput(listen) + ": cannot listen there");
  }
  i.thread = std::thread([&i] {
    i.server.listen_after_bind();
    i.listened = true;
  });
  // The server's stop() reaches only a server that has begun to listen:
  // one that came before would be lost, and the server would then listen
  // for ever. Wait until it listens (or has given up), so that a stop at
  // once (a signal, a short test) always ends it.
  while (!i.server.is_running() && !i.listened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

WebServer::~WebServer() { Stop(); }

void WebServer::Stop() {
  if (impl_->stopped.exchange(true)) return;
  impl_->device.Stop();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string WebServer::address() const {
  const std::string& h = impl_->listen.host;
  return (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(impl_->listen.port);
}
int WebServer::port() const { return impl_->listen.port; }
const std::string& WebServer::token() const { return impl_->token; }
WebDevice& WebServer::device() { return impl_->device; }

void AddWebCommand(CLI::App& app, WebOptions& opt) {
  opt.command =
      app.add_subcommand("web", "the device in a browser: a page and a JSON API until SIGINT or SIGTERM");
  opt.command->add_option("--listen", opt.listen,
                          "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free; any address but "
                          "loopback needs the token printed at start)");
  opt.command->add_flag("--token", opt.token,
                        "require the token on loopback too (a machine shared with others)");
  opt.command->footer(
      "Example: ddhost --lang de web --listen 127.0.0.1:0   (then open the address it prints)");
}

int RunWeb(host::Session& session, Connection& connection, host::HartLink& link, const WebOptions& opt,
           const std::string& lang, std::ostream& out) {
  const StopSignals signals;
  WebServer server(session, connection, link, opt.listen, lang, opt.token);
  const std::string url = "http://" + server.address() + "/";
  out << "serving the device view on " << url;
  if (!server.token().empty())
    out << " (token " << server.token() << ": open " << url << "#token=" << server.token() << ")";
  out << std::endl;
  signals.Wait();
  server.Stop();
  return 0;
}

}  // namespace kvx::ddhost
