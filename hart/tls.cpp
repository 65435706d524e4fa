/*
 * Runs an OpenSSL TLS or DTLS connection over an in-memory BIO, so the caller carries every byte
 * itself. Feed queues arrived bytes in Queue::in. Advance, Read, Write, Shutdown and Retransmit
 * drive SSL calls that read from that queue and append what OpenSSL emits to Queue::out, which
 * TakeOutgoing hands over and empties. ChannelCallbacks routes OpenSSL's PSK, key-log and DTLS
 * cookie callbacks back to the Channel stored as the SSL's app data. State goes from Handshaking
 * to Open and then to Closed or Failed, and Fail turns the OpenSSL error queue into one line of
 * text.
 */
#include "hart/tls.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <utility>

#include "hart/quote.h"

namespace kvx::hart::tls {

namespace {

// The datagram size OpenSSL is told for DTLS; the constructor sets the SSL's MTU to this less 28
// bytes of IPv4 and UDP headers, 1372 bytes.
constexpr long kDatagramMtu = 1400;
// Room for one SSL_read: 16384 bytes is the largest TLS record payload, plus 2048 spare, 18432 in
// all.
constexpr std::size_t kReadBuffer = 16384 + 2048;

// The bytes between OpenSSL and the caller: what arrived waits in `in`,
// what OpenSSL writes collects in `out` (one element per datagram).
struct Queue {
  // Sets the framing: when true, each write becomes its own element and each read takes one whole
  // element.
  bool datagram = false;
  // A deque, so the front element can be dropped cheaply once it is read.
  std::deque<std::vector<std::uint8_t>> in;
  // In stream mode every write appends to the last element until TakeOutgoing empties the list.
  std::vector<std::vector<std::uint8_t>> out;
};

// OpenSSL's write hook. It never blocks and never writes short: it returns the full length once
// the bytes are stored in memory.
int QueueWrite(BIO* bio, const char* data, int length) {
  auto* q = static_cast<Queue*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  // A zero or negative length stores nothing and reports 0 bytes written.
  if (length <= 0) return 0;
  if (q->datagram || q->out.empty()) q->out.emplace_back();
  q->out.back().insert(q->out.back().end(), data, data + length);
  return length;
}

// OpenSSL's read hook. An empty queue sets the retry-read flag, which SSL_get_error reports as
// SSL_ERROR_WANT_READ, so Advance and Read wait for the next Feed.
int QueueRead(BIO* bio, char* data, int length) {
  auto* q = static_cast<Queue*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (q->in.empty()) {
    BIO_set_retry_read(bio);
    return -1;
  }
  auto& front = q->in.front();
  // A negative length is clamped to 0, so nothing is copied.
  const std::size_t n = std::min(front.size(), static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(data, front.data(), n);
  if (q->datagram || n == front.size()) {
    // A datagram is taken whole; what does not fit is lost, as on a socket.
    q->in.pop_front();
  } else {
    // Stream mode keeps the rest of the element: a front of 10 bytes read with length 4 yields 4
    // bytes and leaves 6 at the front.
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return static_cast<int>(n);
}

// Flush always succeeds because writes already sit in memory. Pending is the sum of all queued
// input bytes. The MTU queries get fixed answers, so OpenSSL never probes a real socket. Any other
// command returns 0, meaning unsupported.
long QueueCtrl(BIO* bio, int command, long, void*) {
  auto* q = static_cast<Queue*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_PENDING: {
      long n = 0;
      for (const auto& b : q->in) n += static_cast<long>(b.size());
      return n;
    }
    case BIO_CTRL_DGRAM_QUERY_MTU:
    case BIO_CTRL_DGRAM_GET_FALLBACK_MTU:
      return kDatagramMtu;
    case BIO_CTRL_DGRAM_GET_MTU_OVERHEAD:
      return 28;  // IPv4 and UDP headers
    default:
      return 0;
  }
}

// Marks the BIO as ready. The queue pointer is attached later by the Channel constructor.
int QueueCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Built once, on the first call; a function-local static initializes thread-safely, and all
// channels share the resulting method table.
BIO_METHOD* QueueMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kvx queue");
    BIO_meth_set_write(m, QueueWrite);
    BIO_meth_set_read(m, QueueRead);
    BIO_meth_set_ctrl(m, QueueCtrl);
    BIO_meth_set_create(m, QueueCreate);
    return m;
  }();
  return method;
}

// The secret that DTLS cookies are computed with: random, one per process.
const std::array<std::uint8_t, 32>& CookieSecret() {
  // Cookies verify only within the process that made them, so a restart invalidates outstanding
  // cookies. If RAND_bytes fails the exception propagates, and the static is initialized again on
  // the next call.
  static const auto secret = [] {
    std::array<std::uint8_t, 32> s{};
    if (RAND_bytes(s.data(), static_cast<int>(s.size())) != 1) throw std::runtime_error("no random bytes");
    return s;
  }();
  return secret;
}

}  // namespace

// ---------------------------------------------------------------------------

struct Channel::Impl {
  // Copied from the caller, so the PSK callbacks can read the identity, key and lookup for as long
  // as the channel lives.
  Settings settings;
  Queue queue;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  // Frees the SSL, and with it the BIO it owns, before the context. The queue member is destroyed
  // after this body runs, so the BIO never points at a dead queue.
  ~Impl() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

// Friend of Channel: each static callback recovers its Channel from the SSL's app data and reaches
// its private members.
struct ChannelCallbacks {
  static Channel* Of(const SSL* ssl) { return static_cast<Channel*>(SSL_get_app_data(ssl)); }

  // Copies the identity with its terminating NUL, so "abc" needs a max_identity of 4. Returning 0
  // when either the identity or the key does not fit aborts the handshake.
  static unsigned int Client(SSL* ssl, const char*, char* identity, unsigned int max_identity,
                             unsigned char* psk, unsigned int max_psk) {
    const Settings& s = Of(ssl)->impl_->settings;
    if (s.identity.size() + 1 > max_identity || s.key.size() > max_psk) return 0;
    std::memcpy(identity, s.identity.c_str(), s.identity.size() + 1);
    std::memcpy(psk, s.key.data(), s.key.size());
    return static_cast<unsigned int>(s.key.size());
  }

  // Keeps at most kMaxIdentity bytes of the offered identity; a null identity is stored as empty.
  // Returning 0 for an unknown, empty or oversized key aborts the handshake, and the flag lets
  // Fail name the identity instead of giving OpenSSL's generic reason.
  static unsigned int Server(SSL* ssl, const char* identity, unsigned char* psk, unsigned int max_psk) {
    Channel* c = Of(ssl);
    c->identity_ = identity ? std::string(identity).substr(0, kMaxIdentity) : std::string();
    auto key = c->impl_->settings.lookup ? c->impl_->settings.lookup(c->identity_) : std::nullopt;
    if (!key || key->empty() || key->size() > max_psk) {
      c->unknown_identity_ = true;
      return 0;
    }
    std::memcpy(psk, key->data(), key->size());
    return static_cast<unsigned int>(key->size());
  }

  static void Keylog(const SSL* ssl, const char* line) {
    const Channel* c = Of(ssl);
    if (c && c->impl_->settings.keylog) c->impl_->settings.keylog(line);
  }

  // HMAC-SHA256 of the peer's address text under the process secret, giving 32 bytes. The same
  // peer always gets the same cookie, so verifying needs no stored state. `out` must hold
  // EVP_MAX_MD_SIZE bytes.
  static unsigned int Cookie(const Channel& c, unsigned char* out) {
    const std::string& peer = c.impl_->settings.peer;
    unsigned int length = 0;
    HMAC(EVP_sha256(), CookieSecret().data(), static_cast<int>(CookieSecret().size()),
         reinterpret_cast<const unsigned char*>(peer.data()), peer.size(), out, &length);
    return length;
  }
  static int MakeCookie(SSL* ssl, unsigned char* cookie, unsigned int* length) {
    *length = Cookie(*Of(ssl), cookie);
    return 1;
  }
  static int VerifyCookie(SSL* ssl, const unsigned char* cookie, unsigned int length) {
    unsigned char expected[EVP_MAX_MD_SIZE];
    const unsigned int n = Cookie(*Of(ssl), expected);
    // A length mismatch rejects the cookie outright; equal lengths are compared in constant time.
    return n == length && CRYPTO_memcmp(expected, cookie, n) == 0 ? 1 : 0;
  }
};

Channel::Channel(const Settings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  impl_->queue.datagram = settings.datagram;
  const SSL_METHOD* method = settings.datagram
                                 ? (settings.server ? DTLS_server_method() : DTLS_client_method())
                                 : (settings.server ? TLS_server_method() : TLS_client_method());
  // Minimum and maximum are both pinned, so only version 1.2 can be negotiated.
  const int version = settings.datagram ? DTLS1_2_VERSION : TLS1_2_VERSION;
  SSL_CTX* ctx = impl_->ctx = SSL_CTX_new(method);
  // If any step throws, the already-built impl_ is destroyed, which frees the context.
  if (!ctx || SSL_CTX_set_min_proto_version(ctx, version) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, version) != 1 ||
      SSL_CTX_set_cipher_list(ctx, settings.cipher_suites.c_str()) != 1)
    throw std::runtime_error("OpenSSL cannot set up " + std::string(settings.datagram ? "DTLS" : "TLS"));
  // No session tickets, no renegotiation and no session cache: every channel runs a full PSK
  // handshake, and the server's suite order wins.
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  if (settings.server) {
    SSL_CTX_set_psk_server_callback(ctx, ChannelCallbacks::Server);
    if (settings.datagram) {
      // The server answers a first ClientHello with a HelloVerifyRequest carrying a cookie from
      // MakeCookie. It continues only when VerifyCookie accepts the cookie echoed back.
      SSL_CTX_set_options(ctx, SSL_OP_COOKIE_EXCHANGE);
      SSL_CTX_set_cookie_generate_cb(ctx, ChannelCallbacks::MakeCookie);
      SSL_CTX_set_cookie_verify_cb(ctx, ChannelCallbacks::VerifyCookie);
    }
  } else {
    SSL_CTX_set_psk_client_callback(ctx, ChannelCallbacks::Client);
  }
  if (settings.keylog) SSL_CTX_set_keylog_callback(ctx, ChannelCallbacks::Keylog);
  SSL* ssl = impl_->ssl = SSL_new(ctx);
  if (!ssl) throw std::runtime_error("OpenSSL cannot make a connection");
  // Must be set before any handshake call, because every callback reads it. Channel can be neither
  // copied nor moved, so `this` stays valid for the SSL's whole life.
  SSL_set_app_data(ssl, this);
  BIO* bio = BIO_new(QueueMethod());
  BIO_set_data(bio, &impl_->queue);
  // One BIO serves both directions; the SSL takes ownership of it and frees it in SSL_free.
  SSL_set_bio(ssl, bio, bio);
  if (settings.datagram) {
    // With MTU queries off, OpenSSL uses the MTU set here and fragments handshake messages to fit
    // 1372 bytes.
    SSL_set_options(ssl, SSL_OP_NO_QUERY_MTU);
    SSL_set_mtu(ssl, kDatagramMtu - 28);
  }
  // Fixes the role, so the first SSL_do_handshake either writes a ClientHello or waits for one.
  if (settings.server) {
    SSL_set_accept_state(ssl);
  } else {
    SSL_set_connect_state(ssl);
  }
}

Channel::~Channel() = default;

void Channel::Feed(std::span<const std::uint8_t> bytes) {
  // Empty spans are ignored. In DTLS each call must carry exactly one datagram, because QueueRead
  // hands out one element per read.
  if (!bytes.empty()) impl_->queue.in.emplace_back(bytes.begin(), bytes.end());
}

// WANT_READ and WANT_WRITE only mean waiting for more bytes; any other error fails the channel.
// Each call may leave handshake bytes in the outgoing queue, so the caller takes them after every
// Advance.
Channel::State Channel::Advance() {
  if (state_ != State::Handshaking) return state_;
  // Clears stale errors, so Fail sees only those raised by this call.
  ERR_clear_error();
  const int rc = SSL_do_handshake(impl_->ssl);
  if (rc == 1) {
    state_ = State::Open;
  } else {
    const int error = SSL_get_error(impl_->ssl, rc);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) Fail(error);
  }
  return state_;
}

// Calls SSL_read until it reports no more data. A peer's close_notify (SSL_ERROR_ZERO_RETURN)
// moves the channel to Closed, while the records read before it are still returned.
std::vector<std::vector<std::uint8_t>> Channel::Read() {
  std::vector<std::vector<std::uint8_t>> records;
  if (state_ != State::Open) return records;
  std::vector<std::uint8_t> buffer(kReadBuffer);
  for (;;) {
    ERR_clear_error();
    const int n = SSL_read(impl_->ssl, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) {
      records.emplace_back(buffer.begin(), buffer.begin() + n);
      continue;
    }
    const int error = SSL_get_error(impl_->ssl, n);
    if (error == SSL_ERROR_ZERO_RETURN) {
      state_ = State::Closed;
    } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      Fail(error);
    }
    return records;
  }
}

// Returns true only when SSL_write took every byte; any other result fails the channel and returns
// false.
bool Channel::Write(std::span<const std::uint8_t> plaintext) {
  if (state_ != State::Open) return false;
  ERR_clear_error();
  const int n = SSL_write(impl_->ssl, plaintext.data(), static_cast<int>(plaintext.size()));
  if (n == static_cast<int>(plaintext.size())) return true;
  Fail(SSL_get_error(impl_->ssl, n));
  return false;
}

void Channel::Shutdown() {
  if (state_ != State::Open) return;
  ERR_clear_error();
  // Queues one close_notify in the outgoing bytes and does not wait for the peer's reply. Errors
  // are cleared so they cannot leak into a later Fail.
  SSL_shutdown(impl_->ssl);
  ERR_clear_error();
  state_ = State::Closed;
}

// Leaves the list empty, so the next write in stream mode starts a fresh element.
std::vector<std::vector<std::uint8_t>> Channel::TakeOutgoing() { return std::exchange(impl_->queue.out, {}); }

// Turns OpenSSL's remaining time into an absolute steady-clock time: 1 s and 500000 µs left gives
// now plus 1.5 s. Returns nothing outside a DTLS handshake or when no timer runs.
std::optional<std::chrono::steady_clock::time_point> Channel::RetransmitAt() const {
  if (!impl_->settings.datagram || state_ != State::Handshaking) return std::nullopt;
  timeval left{};
  if (DTLSv1_get_timeout(impl_->ssl, &left) != 1) return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::seconds(left.tv_sec) +
         std::chrono::microseconds(left.tv_usec);
}

void Channel::Retransmit() {
  if (state_ != State::Handshaking) return;
  ERR_clear_error();
  // Resends the last flight into the outgoing queue. A negative result means OpenSSL gave up,
  // which ends the channel with a fixed reason.
  if (DTLSv1_handle_timeout(impl_->ssl) < 0) {
    state_ = State::Failed;
    failure_ = "the peer stopped answering the DTLS handshake";
  }
}

std::string Channel::cipher() const {
  const SSL_CIPHER* c = SSL_get_current_cipher(impl_->ssl);
  // Empty until a suite has been agreed.
  return c ? SSL_CIPHER_get_name(c) : "";
}

bool Channel::finishing() const {
  switch (SSL_get_state(impl_->ssl)) {
    case TLS_ST_CW_FINISHED:
    case TLS_ST_CR_CHANGE:
    case TLS_ST_SR_CHANGE:
    case TLS_ST_SR_FINISHED:
      return true;
    default:
      return false;
  }
}

// Drains the whole OpenSSL error queue and keeps the first SSL-library reason and its text. The
// message is chosen in this order: an unknown identity seen by the server callback, then the known
// reasons below, then OpenSSL's text, then a generic line built from ssl_error.
void Channel::Fail(int ssl_error) {
  const bool handshaking = state_ == State::Handshaking;
  state_ = State::Failed;
  int reason = 0;
  std::string text;
  while (const unsigned long e = ERR_get_error()) {
    if (reason == 0 && ERR_GET_LIB(e) == ERR_LIB_SSL) {
      reason = ERR_GET_REASON(e);
      if (const char* r = ERR_reason_error_string(e)) text = r;
    }
  }
  if (unknown_identity_) {
    failure_ = "unknown PSK identity " + QuoteOutside(identity_);
    return;
  }
  switch (reason) {
    case SSL_R_TLSV1_ALERT_UNKNOWN_PSK_IDENTITY:
      failure_ =
          "the server does not know PSK identity " + QuoteOutside(impl_->settings.identity, kErrorQuoteKeep);
      return;
    case SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC:
    case SSL_R_SSLV3_ALERT_BAD_RECORD_MAC:
    case SSL_R_TLSV1_ALERT_DECRYPT_ERROR:
    case SSL_R_DIGEST_CHECK_FAILED:
      // The same reasons mean mismatched keys during the handshake, but a damaged record once the
      // channel is open.
      failure_ = handshaking ? "wrong key: the handshake did not verify (the two sides hold different keys)"
                             : "a record failed its integrity check (tampered or corrupted)";
      return;
    case SSL_R_NO_SHARED_CIPHER:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE: {
      // The suites this side has, as "A, B".
      std::string suites = impl_->settings.cipher_suites;
      // Replaces each ':' with ", ", so "A:B" becomes "A, B"; stepping by 2 skips past the
      // inserted text.
      for (std::size_t at = 0; (at = suites.find(':', at)) != std::string::npos; at += 2)
        suites.replace(at, 1, ", ");
      failure_ = std::string("no cipher suite in common (") +
                 (impl_->settings.server ? "accepted: " : "offered: ") + suites + ")";
      return;
    }
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
    case SSL_R_WRONG_VERSION_NUMBER:
      failure_ = std::string("no protocol version in common (") +
                 (impl_->settings.datagram ? "DTLS" : "TLS") + " 1.2 required)";
      return;
    default:
      break;
  }
  if (!text.empty()) {
    failure_ = (handshaking ? "handshake failed: " : "") + text;
  } else {
    failure_ =
        ssl_error == SSL_ERROR_SYSCALL ? "the connection ended" : "TLS error " + std::to_string(ssl_error);
  }
}

}  // namespace kvx::hart::tls
