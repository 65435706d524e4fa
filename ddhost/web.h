// `ddhost web`: the device in a browser. An HTTP server inside the host
// serves one page (built into the program) and a small JSON API over the
// host's session with the device (ddhost/web_device.h); docs/web.md.
//
// Safety: by default it listens on 127.0.0.1. On any other address every
// API request needs the token that it prints once at start (made with the
// system's random generator, compared in constant time). On loopback a
// request that changes the device needs the token or a same-origin
// request (its Origin is the page's own, http://HOST:PORT of the Host
// header), and every request's Host must name the loopback address, so
// that another web page cannot drive the device through the browser;
// with --token the token is needed there too (a machine shared with other
// users: any local program can reach a loopback port).
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "ddhost/cli_fwd.h"
#include "ddhost/connection.h"
#include "ddhost/web_device.h"
#include "host/core/session.h"
#include "host/link/hart_link.h"

namespace kvx::ddhost {

struct WebOptions {
  std::string listen = "127.0.0.1:8080";
  bool token = false;  // --token: the token on loopback too
  CLI::App* command = nullptr;
};

void AddWebCommand(CLI::App& app, WebOptions& opt);

// The server. Listens on construction (port 0: any free); serves in a
// thread of its own until Stop or destruction.
class WebServer {
 public:
  // `listen`: HOST:PORT. With `token`, the token is needed on loopback
  // too. Throws host::InputError when it cannot listen.
  WebServer(host::Session& session, Connection& connection, host::HartLink& link, const std::string& listen,
            const std::string& lang, bool token = false, WebTimes times = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // The address it listens on, as HOST:PORT.
  std::string address() const;
  int port() const;
  // The token; empty when none is needed (loopback).
  const std::string& token() const;
  WebDevice& device();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Serves until SIGINT or SIGTERM; prints the address first (and the token
// when one is needed).
int RunWeb(host::Session& session, Connection& connection, host::HartLink& link, const WebOptions& opt,
           const std::string& lang, std::ostream& out);

}  // namespace kvx::ddhost
