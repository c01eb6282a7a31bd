// Absolute URLs as browsers parse them (the WHATWG URL Standard), for the http
// and https schemes: host names go through IDNA (UTS 46) to ASCII, IPv4 in any
// number form and IPv6 are normalised, dot segments resolved and the path,
// query and fragment percent-encoded. The serialisation is what goes on the
// wire, so a request never depends on how a transport reads raw text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tessary {

// The two ways a parse fails: the kind of parse_http_url's error, and its text.
enum class UrlFailure { invalid, not_http };
inline constexpr std::string_view kUrlInvalid = "invalid URL";
inline constexpr std::string_view kUrlNotHttp = "URL scheme is not http or https";

struct Url {
  std::string scheme;                   // "http" or "https"
  std::string username;                 // percent-encoded, possibly empty
  std::string password;                 // percent-encoded, possibly empty
  std::string host;                     // ASCII domain, dotted IPv4, or "[...]" IPv6; never empty
  std::optional<uint16_t> port;         // absent when not given or the scheme's default
  std::vector<std::string> path;        // segments, percent-encoded; "/a/b" is {"a","b"}
  std::optional<std::string> query;     // without "?"; "" for a bare "?"
  std::optional<std::string> fragment;  // without "#"; "" for a bare "#"

  // "/a/b"; "/" when the URL has no segment.
  std::string pathname() const;
  // host[:port]
  std::string host_port() const;
  // The whole URL, fragment included.
  std::string href() const;
  // The URL without its fragment: what a client puts on the wire.
  std::string request_url() const;
};

// Parses `input` (leading and trailing C0 controls and spaces ignored, tabs and
// line breaks anywhere removed). A text that is no absolute URL fails as
// UrlFailure::invalid (kUrlInvalid); an absolute URL of another scheme as
// UrlFailure::not_http (kUrlNotHttp).
Result<Url> parse_http_url(std::string_view input);

}  // namespace tessary
