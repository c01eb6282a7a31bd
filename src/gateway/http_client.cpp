#include "gateway/http_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "core/text.hpp"
#include "platform/environment.hpp"
#include "platform/network.hpp"

namespace tessary {
namespace {

// What one transfer saw, from libcurl's callbacks. The status comes from the
// header lines, not from CURLINFO_RESPONSE_CODE, so that "an answer arrived"
// means its header block was complete.
struct Transfer {
  int code = 0;                         // of the status line being read
  std::optional<int> final;             // set when a final (non-1xx) header block ended
  std::optional<std::string> location;  // the block's first Location, as sent
  std::string body;
  size_t received = 0;  // of the body
  size_t max_body = 0;
  bool too_large = false;
  const std::function<void(std::string_view)>* sink = nullptr;
  std::exception_ptr fault;  // thrown in a callback, thrown again after the transfer
};

// libcurl is C: nothing may unwind through it. A fault ends the transfer
// and is thrown again once curl_easy_perform has returned.
template <class Callback>
size_t guarded(Transfer* t, Callback callback) {
  try {
    return callback();
  } catch (...) {
    t->fault = std::current_exception();
    return 0;
  }
}

// Only a 2xx body is ever read: any other answer, a redirect among them, is
// decided by its status and headers, so the transfer ends as soon as they
// are in (a server that then stalls, or sends a large page, costs nothing).
bool stopped_after_headers(const Transfer& t) { return t.final && !http_success(*t.final); }

std::string_view trim_header_value(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  return guarded(t, [&]() -> size_t {
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
      auto space = line.find(' ');
      int code = 0;
      for (size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
        if (!ascii_digit(line[i])) break;
        code = code * 10 + (line[i] - '0');
      }
      t->code = code;
      t->location.reset();
    } else if (line.size() > 9 && ascii_lower(line.substr(0, 9)) == "location:") {
      if (!t->location) t->location = std::string(trim_header_value(line.substr(9)));
    } else if (line == "\r\n" || line == "\n") {
      if (t->code >= 200) t->final = t->code;
      if (stopped_after_headers(*t)) return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    return size * count;
  });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  return guarded(t, [&]() -> size_t {
    size_t n = size * count;
    if (t->received + n > t->max_body) {
      t->too_large = true;
      return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->received += n;
    // Only a 2xx answer gets here: any other ended at its headers.
    if (*t->sink)
      (*t->sink)(std::string_view(data, n));
    else
      t->body.append(data, n);
    return n;
  });
}

// The kind, chosen by libcurl's code and the system error: libcurl's own
// error text names hosts (and strerror follows the process locale).
RequestErrorKind failure_of(CURL* curl, CURLcode rc) {
  using enum RequestErrorKind;
  long os_errno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
  ConnectionError connection = connection_error(os_errno);
  if (rc == CURLE_OPERATION_TIMEDOUT || connection == ConnectionError::timed_out) return timeout;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return dns;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return tls;
    case CURLE_PROXY: {
      long proxy = 0;
      curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &proxy);
      if (proxy == CURLPX_RESOLVE_HOST) return dns;
      if (proxy == CURLPX_REPLY_CONNECTION_REFUSED) return refused;
      return network;
    }
    default:
      break;
  }
  if (connection == ConnectionError::refused) return refused;
  return network;
}

bool header_value_ok(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

bool same_origin(const Url& a, const Url& b) { return a.scheme == b.scheme && a.host == b.host && a.port == b.port; }

bool is_redirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// The Location reference resolved against the request's URL, as libcurl
// resolves it for CURLINFO_REDIRECT_URL (which a transfer ended at the
// headers does not get): the text as sent when it does not resolve, for the
// URL parser to refuse; nothing for an empty one.
std::optional<std::string> redirect_target(const std::string& from, const std::string& location) {
  if (location.empty()) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) throw std::bad_alloc();
  char* text = nullptr;
  if (curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
    return location;
  std::string out(text);
  curl_free(text);
  return out;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

// An empty value goes as "Name;", libcurl's form for a header without one
// ("Name:" would drop the header).
std::string header_line(const std::string& name, const std::string& value) {
  return value.empty() ? name + ";" : name + ": " + value;
}

Result<void> init_once() {
  static std::once_flag once;
  static CURLcode rc = CURLE_OK;
  std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (rc != CURLE_OK) return err(curl_easy_strerror(rc));
  return Ok{};
}

// A variable that is set and not empty.
std::optional<std::string> env(const char* name) {
  auto value = environment_variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// libcurl reads only http_proxy for an http:// URL, since a CGI program can
// get HTTP_PROXY from a request header. A desktop program honours both, the
// lower-case one first, as libcurl orders its other variables and Claude
// Code these; libcurl still applies no_proxy/NO_PROXY to the one set here.
std::optional<std::string> upper_case_http_proxy(const Url& url) {
  if (url.scheme != "http" || env("http_proxy")) return std::nullopt;
  return env("HTTP_PROXY");
}

// libcurl copies the option's text; none is libcurl's null.
const char* text_or_null(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle, const HttpLimits& limits)
    : handle_(std::move(handle)), limits_(limits) {}

HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::create(const HttpLimits& limits) {
  if (auto init = init_once(); !init) return std::move(init).take_error();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (!handle->curl) return err(curl_easy_strerror(CURLE_FAILED_INIT));
  CURL* c = handle->curl;
  CURLcode rc = CURLE_OK;
  auto set = [&rc](CURLcode r) {
    if (rc == CURLE_OK) rc = r;
  };
  set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  // Redirects are followed by get(), which checks each target's origin.
  set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())));
  set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body));
  // The certificate variables replace the system's roots rather than add to them.
  auto file = env("SSL_CERT_FILE");
  auto dir = env("SSL_CERT_DIR");
  if (file || dir) {
    set(curl_easy_setopt(c, CURLOPT_CAINFO, text_or_null(file)));
    set(curl_easy_setopt(c, CURLOPT_CAPATH, text_or_null(dir)));
  }
  if (rc != CURLE_OK) return err(curl_easy_strerror(rc));
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(handle), limits));
}

HttpOutcome HttpClient::get(const HttpGet& request) {
  HttpOutcome outcome;
  for (const auto& [name, value] : request.headers)
    if (!header_value_ok(value)) {
      outcome.failure = RequestErrorKind::network;  // a value that cannot travel
      return outcome;
    }

  CURL* c = handle_->curl;
  auto deadline = std::chrono::steady_clock::now() + limits_.total_timeout;
  Url url = request.url;
  bool with_headers = true;
  for (size_t redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.failure = RequestErrorKind::timeout;
      return outcome;
    }
    HeaderList headers;
    if (with_headers)
      for (const auto& [name, value] : request.headers)
        if (!headers.add(header_line(name, value))) throw std::bad_alloc();
    Transfer t;
    t.max_body = request.max_body.value_or(limits_.max_body);
    t.sink = &request.body_sink;
    std::string target = url.request_url();
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY, text_or_null(upper_case_http_proxy(url)));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (t.fault) std::rethrow_exception(t.fault);

    if (!t.final) {
      outcome.failure = failure_of(c, rc);
      return outcome;
    }
    std::optional<std::string> location;
    if (is_redirect(*t.final) && t.location) location = redirect_target(target, *t.location);
    if (!location) {
      outcome.response = HttpResponse{static_cast<uint16_t>(*t.final), std::nullopt};
      if (rc == CURLE_OK && http_success(*t.final)) outcome.response->body = std::move(t.body);
      return outcome;
    }
    // A target that is no http or https URL, or one redirect too many, ends
    // the request.
    auto next = parse_http_url(*location);
    if (!next || redirects == limits_.max_redirects) {
      outcome.failure = RequestErrorKind::network;
      return outcome;
    }
    bool downgrade = url.scheme == "https" && next->scheme == "http";
    if (!same_origin(url, *next)) {
      if (downgrade || !request.follow_cross_origin) {
        outcome.response = HttpResponse{static_cast<uint16_t>(*t.final), std::nullopt};
        return outcome;
      }
      with_headers = false;  // the key stays with the origin it was typed for
    }
    url = std::move(next).value();
  }
}

}  // namespace tessary
