// A gateway of the tests' own on loopback: answers /v1/models and
// /v1/model/info under any path prefix from a table of replies, over plain
// HTTP or TLS, and records every request's method, target, header lines as
// sent and body (of a Content-Length). Link OpenSSL::SSL to use it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessary::testing {

// One request as serve read it; it is copied into requests_ before a reply is chosen, and the same
// object is handed to the handler.
struct RecordedRequest {
  std::string method;
  std::string target;
  // Each line of the head gives the text before its first colon as the name, and the text after
  // it, leading spaces removed, as the value; a line with no colon becomes a name with an empty
  // value.
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;                                          // as far as Content-Length says

  // The value of the first header named `name` (ASCII case-insensitive).
  std::optional<std::string> header(std::string_view name) const {
    // The scan returns on the first match, so a header sent twice yields its first value.
    for (const auto& [k, v] : headers)
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        return v;
    return std::nullopt;
  }
  // The target up to the first '?', or the whole target when there is none: "/v1/models?x=1" gives
  // "/v1/models".
  std::string path() const { return target.substr(0, target.find('?')); }
};

struct GatewayReply {
  // whole sends the body with a matching Content-Length. The other two announce 100 bytes more
  // than the body: stall_after_headers sends the head only and holds the connection until the
  // gateway stops, and short_body sends the body and then closes. For a body "{}", both announce
  // 102.
  enum class Delivery { whole, stall_after_headers, short_body };
  using Headers = std::vector<std::pair<std::string, std::string>>;

  GatewayReply() = default;
  GatewayReply(int status, std::string body, Headers headers = {}, Delivery delivery = Delivery::whole,
               int delay_ms = 0)
      : status(status), body(std::move(body)), headers(std::move(headers)), delivery(delivery), delay_ms(delay_ms) {}

  int status = 200;
  std::string body;
  Headers headers;  // added after Content-Length
  Delivery delivery = Delivery::whole;
  // If the gateway stops during this wait, the connection is closed without any reply.
  int delay_ms = 0;  // before the status line
};

// A self-signed certificate for 127.0.0.1 and localhost, made by openssl.
struct TestCertificate {
  // Paths of the PEM files, both empty when openssl failed.
  std::string cert, key;
  // Runs the openssl command through the shell, so openssl must be on PATH. It writes an
  // unencrypted P-256 key and a certificate valid for two days into `dir`, and returns an empty
  // TestCertificate on a nonzero exit.
  static TestCertificate make(const std::filesystem::path& dir) {
    TestCertificate c{(dir / "cert.pem").string(), (dir / "key.pem").string()};
    std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        c.key + "' -out '" + c.cert + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return c;
  }
};

// A TCP socket bound to 127.0.0.1 on a free port, which goes to `port`.
inline int bind_loopback(int& port) {
  // The port field stays zero from the initialiser, so the kernel chooses the port and getsockname
  // reads it back.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// The constructor starts one acceptor thread, and each accepted connection gets a thread running
// serve: it reads one request, records it, answers and closes. The destructor wakes them all
// through the stop pipe and joins them.
class TestGateway {
 public:
  using Handler = std::function<std::optional<GatewayReply>(const RecordedRequest&)>;

  // With `tls`, every connection must finish a TLS handshake using the given certificate and key
  // files before anything is read.
  explicit TestGateway(const TestCertificate* tls = nullptr) {
    if (tls) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(ctx_, tls->cert.c_str());
      SSL_CTX_use_PrivateKey_file(ctx_, tls->key.c_str(), SSL_FILETYPE_PEM);
    }
    listener_ = bind_loopback(port_);
    listen(listener_, 64);
    // The pipe is the stop signal that accept_loop and wait_stop poll. The acceptor starts last,
    // so every member it uses is already set.
    if (pipe(stop_) != 0) std::abort();
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestGateway() {
    // The byte is never read, so the pipe's read end stays readable for every later poll. That
    // single write ends the acceptor and every connection blocked in wait_stop, whether stalled or
    // delaying.
    [[maybe_unused]] auto n = write(stop_[1], "x", 1);
    acceptor_.join();
    // The acceptor is joined first because it alone appends to connections_, so the list no longer
    // changes while it is walked.
    for (auto& t : connections_) t.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
    // The context is freed only after every serve thread that used it has been joined.
    if (ctx_) SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }
  std::string origin(const char* host = "127.0.0.1") const {
    return std::string(ctx_ ? "https://" : "http://") + host + ":" + std::to_string(port_);
  }

  // Replies by route; set before the requests are made.
  GatewayReply models{200, R"({"object":"list","data":[]})"};
  GatewayReply info{200, R"({"data":[]})"};
  // Takes precedence over the routes when it gives a reply.
  Handler handler;

  // Returns a copy taken under the lock, in the order the requests were fully read, so tests may
  // call it while connections are still open.
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  struct Conn {
    int fd;
    SSL* ssl;
    // Returns 0 or less on close, on error, or after the 5-second receive timeout set in
    // accept_loop.
    ssize_t read(char* buf, size_t n) { return ssl ? SSL_read(ssl, buf, static_cast<int>(n)) : ::read(fd, buf, n); }
    // Keeps writing until everything is sent and stops silently at the first failed write.
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE in the test process.
    void write(const std::string& data) {
      size_t done = 0;
      while (done < data.size()) {
        ssize_t w = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
                        : ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (w <= 0) return;
        done += static_cast<size_t>(w);
      }
    }
  };

  void accept_loop() {
    while (true) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      // Stop is checked before accepting, so a connection still pending at stop is never served.
      if (fds[1].revents) return;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // A client that sends nothing makes reads, including TLS ones on this socket, fail after 5 s
      // instead of blocking a thread the destructor must join.
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      // These threads pile up until the destructor joins them.
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Waits for the server's end (or `ms`); true when the server stops.
  bool wait_stop(int ms) {
    pollfd p{stop_[0], POLLIN, 0};
    // With ms = -1 the wait has no limit. A timeout or a poll error returns false.
    return poll(&p, 1, ms) > 0;
  }

  void serve(int fd) {
    Conn conn{fd, nullptr};
    if (ctx_) {
      conn.ssl = SSL_new(ctx_);
      SSL_set_fd(conn.ssl, fd);
      // A failed handshake closes the connection without recording anything.
      if (SSL_accept(conn.ssl) <= 0) return finish(conn);
    }
    std::string head;
    char buf[4096];
    // Any body bytes that arrive in the same reads as the head stay in `head`.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = conn.read(buf, sizeof buf);
      if (n <= 0) return finish(conn);
      head.append(buf, static_cast<size_t>(n));
      // Only the first byte is tested, so each pass repeats the same check. The 400 goes out
      // without the request being recorded.
      if (head[0] < 'A' || head[0] > 'Z') {  // not HTTP (a TLS hello, say): answer as web servers do
        conn.write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        return finish(conn);
      }
    }
    RecordedRequest req;
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    // For "GET /v1/models HTTP/1.1", s1 = 3 and s2 = 14, so the target is the 10 characters
    // "/v1/models".
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    req.method = line.substr(0, s1);
    req.target = line.substr(s1 + 1, s2 - s1 - 1);
    size_t pos = line_end + 2;
    while (true) {
      size_t end = head.find("\r\n", pos);
      // An empty line, where end == pos, marks the end of the head.
      if (end == pos || end == std::string::npos) break;
      std::string h = head.substr(pos, end - pos);
      size_t colon = h.find(':');
      std::string value = colon == std::string::npos ? "" : h.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      req.headers.emplace_back(h.substr(0, colon), value);
      pos = end + 2;
    }
    req.body = head.substr(head.find("\r\n\r\n") + 4);
    // The header is looked up case-insensitively. When it is missing or not numeric, strtoull
    // gives 0, and the body is whatever came with the head.
    size_t body_size = std::strtoull(req.header("Content-Length").value_or("0").c_str(), nullptr, 10);
    // The connection closing or the 5 s timeout ends the read early and leaves a short body
    // recorded.
    while (req.body.size() < body_size) {
      ssize_t n = conn.read(buf, sizeof buf);
      if (n <= 0) break;
      req.body.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Recording happens before the delay and the reply, so tests see requests whose replies
      // stall or never go out.
      requests_.push_back(req);
    }
    GatewayReply reply = reply_for(req);
    if (reply.delay_ms > 0 && wait_stop(reply.delay_ms)) return finish(conn);
    // The reason phrase is the same text for every status.
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\n";
    size_t length = reply.body.size();
    if (reply.delivery != GatewayReply::Delivery::whole) length += 100;
    // The connection always closes after one reply, which is said here.
    out += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    if (reply.delivery != GatewayReply::Delivery::stall_after_headers) out += reply.body;
    conn.write(out);
    // This returns only once the destructor writes the stop byte.
    if (reply.delivery == GatewayReply::Delivery::stall_after_headers) wait_stop(-1);
    finish(conn);
  }

  // The handler goes first, and a nullopt from it falls through to the routes. Routes match on the
  // end of the path, so "/api/v1/models?x" still gets `models`.
  GatewayReply reply_for(const RecordedRequest& req) {
    if (handler)
      if (auto r = handler(req)) return *r;
    std::string path = req.path();
    auto ends = [&path](std::string_view s) {
      return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (ends("/v1/models")) return models;
    if (ends("/v1/model/info")) return info;
    return GatewayReply{404, "{}"};
  }

  // Used on every exit from serve. SSL_shutdown sends its close notice without waiting for the
  // peer's.
  void finish(Conn& conn) {
    if (conn.ssl) {
      SSL_shutdown(conn.ssl);
      SSL_free(conn.ssl);
    }
    close(conn.fd);
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  // The read end is polled and the write end is written once by the destructor.
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only, until it ends
  // Mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tessary::testing
