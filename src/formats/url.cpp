/*
 * Parses an absolute URL as the URL Standard's basic parser does, and accepts it only when its
 * scheme is http or https. parse_http_url trims and cleans the input and hands it to
 * parse_absolute, a state machine that reads one byte at a time, gathers each component in a
 * buffer and passes hosts to parse_host, which picks IPv6, an opaque host, IPv4 or an IDNA domain
 * through ICU. Every failure comes from url_err in one of two kinds: invalid for text that is no
 * URL, not_http for a URL of another scheme. The Url methods rebuild text from the parsed parts.
 */
#include "formats/url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/text.hpp"

namespace tessary {
namespace {

// What the at() lambdas give past the end, so a state can test for the end like a byte.
constexpr int kEof = -1;

// Every failure of the parser is made here, its text with its kind.
Error url_err(UrlFailure failure) {
  return kind_err(failure, std::string(failure == UrlFailure::not_http ? kUrlNotHttp : kUrlInvalid));
}

// Percent-encode sets, from the narrowest up. Bytes of 0x80 and above (the
// UTF-8 of every non-ASCII code point) are in all of them.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  // Bytes below 0x20 and above 0x7E, DEL included, are encoded in every set; each wider set adds
  // its own ASCII punctuation.
  if (c < 0x20 || c > 0x7E) return true;
  auto any = [c](const char* chars) { return std::strchr(chars, c) != nullptr; };
  switch (set) {
    case EncodeSet::C0:
      return false;
    case EncodeSet::Fragment:
      return any(" \"<>`");
    case EncodeSet::Query:
      return any(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any(" \"#<>'");
    case EncodeSet::Path:
      return any(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return any(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

void encode_byte(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static const char* digits = "0123456789ABCDEF";
  // An encoded byte becomes '%' and two uppercase hex digits: a space, 0x20, gives %20.
  out.push_back('%');
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 15]);
}

std::string encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (unsigned char c : text) encode_byte(out, c, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '%' with two hex digits after it is decoded; any other '%' is copied, so "%zz" and a
    // trailing "%4" stay as they are.
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_digit(text[i + 1]) && ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool forbidden_host_byte(unsigned char c) {
  // Bytes that may stand in no host; a domain also refuses C0 controls, '%' and DEL.
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

bool forbidden_domain_byte(unsigned char c) { return forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F; }

std::vector<std::string_view> split_dots(std::string_view text) {
  // Always gives at least one part, and empty parts stay: "a..b." gives a, an empty part, b and an
  // empty part.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One IPv4 part: decimal, 0x hex or leading-0 octal. Values past 2^32 are
// clamped (they fail the range check all the same).
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // A bare "0x" gives 0, and a digit outside the radix, such as 9 after a leading 0, fails.
  // Clamping at 2^40 keeps value * 16 from overflowing while still exceeding every limit
  // parse_ipv4 checks, the largest being 2^32.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char ch : part) {
    int d;
    if (radix == 16 && ascii_hex_digit(ch)) {
      d = hex_digit_value(ch);
    } else if (ascii_digit(ch) && ch - '0' < radix) {
      d = ch - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

bool ends_in_number(std::string_view host) {
  // Decides whether a domain is read as IPv4: one trailing dot is dropped, then the last label
  // counts if it is all digits or an ipv4_number, so "a.0x1" counts but "a.1x" and "example.com."
  // do not.
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return ascii_digit(c); })) return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return url_err(UrlFailure::invalid);
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return url_err(UrlFailure::invalid);
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return url_err(UrlFailure::invalid);
  // The last number fills the bytes the others leave: with three numbers it must be below 2^16,
  // with one below 2^32.
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return url_err(UrlFailure::invalid);
  uint64_t address = numbers.back();
  // "192.168.1" gives 192 << 24 plus 168 << 16 plus 1, written below as 192.168.0.1.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out.push_back('.');
    out += std::to_string((address >> shift) & 255);
  }
  return out;
}

// Reads up to eight 16-bit pieces between colons from an address without its brackets; compress is
// the piece index where "::" stood, and an IPv4 tail fills the last two pieces.
Result<std::string> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof; };
  auto fail = [] { return Result<std::string>(url_err(UrlFailure::invalid)); };
  if (at(p) == ':') {
    // A leading ':' must be "::"; piece and compress both become 1.
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return fail();
    if (at(p) == ':') {
      if (compress != -1) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    // At most four hex digits make a piece; a fifth is then an unexpected byte and fails below.
    while (length < 4 && ascii_hex_digit(at(p))) {
      value = value * 16 + hex_digit_value(at(p));
      ++p;
      ++length;
    }
    // A '.' means the digits just read begin an IPv4 tail: p goes back to reread them as decimal,
    // and it may start no later than piece 6.
    if (at(p) == '.') {
      if (length == 0) return fail();
      p -= static_cast<size_t>(length);
      if (piece > 6) return fail();
      int seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!ascii_digit(at(p))) return fail();
        while (ascii_digit(at(p))) {
          int number = at(p) - '0';
          // A number starting with 0 may have no more digits, so "01" fails; each number is at
          // most 255.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail();
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A ':' that ends the input fails: "1:" has no last piece.
      if (at(p) == kEof) return fail();
    } else if (at(p) != kEof) {
      return fail();
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // The pieces read after "::" move to the end and the gap stays zero: for "1::2" compress is 2
    // and piece 3, and one swap moves 2 from piece 2 to piece 7. Without "::" all eight pieces
    // must be present.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }

  // Compress the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    // The piece before the run already wrote its ':', so a run not at the start adds one more:
    // 1:0:0:0:0:0:0:2 gives [1::2].
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string hex;
    uint16_t v = address[i];
    // Lowercase hex with no leading zeros; a zero piece gives "0".
    do {
      hex.insert(hex.begin(), digits[v & 15]);
      v = static_cast<uint16_t>(v >> 4);
    } while (v != 0);
    out += hex;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

bool ascii_only(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// UTS 46 ToASCII with the URL Standard's options: nontransitional, CheckBidi
// and CheckJoiners on; STD3 rules, hyphen checks and DNS length checks off.
Result<std::string> domain_to_ascii(const std::string& domain) {
  bool fast = ascii_only(domain);
  // An all-ASCII domain with no label starting "xn--" in any case only needs lowercasing and skips
  // ICU.
  if (fast) {
    for (auto label : split_dots(domain))
      if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
          label[3] == '-')
        fast = false;
  }
  if (fast) return ascii_lower(domain);

  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      &status);
  if (U_FAILURE(status)) return url_err(UrlFailure::invalid);
  // Four bytes per input byte plus 64 is a first guess; on overflow ICU reports the exact length,
  // and the call is made once more with it.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<size_t>(length), '\0');
    info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &info, &status);
  }
  uidna_close(idna);
  if (U_FAILURE(status)) return url_err(UrlFailure::invalid);
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Label errors come in info.errors rather than status; any error outside kIgnored, such as a
  // bidi or joiner error, fails the domain.
  if ((info.errors & ~kIgnored) != 0) return url_err(UrlFailure::invalid);
  out.resize(static_cast<size_t>(length));
  // An empty result, as from an empty domain, fails.
  if (out.empty()) return url_err(UrlFailure::invalid);
  return out;
}

// The host of a special URL (or an opaque host for the others, which only
// needs to be valid).
Result<std::string> parse_host(std::string_view input, bool special) {
  // A bracketed host is IPv6 for any scheme; "[" alone fails since its last byte is not ']'.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return url_err(UrlFailure::invalid);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // A host of another scheme is only checked and C0-encoded, not decoded or lowercased.
  if (!special) {
    for (unsigned char c : input)
      if (forbidden_host_byte(c)) return url_err(UrlFailure::invalid);
    return encode(input, EncodeSet::C0);
  }
  // A special host is percent-decoded before IDNA, so "%41bc.com" becomes "Abc.com" and then
  // "abc.com"; the decoded bytes go through to_valid_utf8 first.
  std::string domain = to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  for (unsigned char c : *ascii)
    if (forbidden_domain_byte(c)) return url_err(UrlFailure::invalid);
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// Dot segments may be written with "%2e" in either case.
bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  std::string l = ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

int default_port(std::string_view scheme) {
  // Each special scheme but file has a port here; -1 marks every other scheme as not special.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// A file URL is never taken, but it is another scheme only once it parses:
// of the file states only the host can fail ("file://[x" does).
Result<Url> file_url_failure(std::string_view rest) {
  auto slash = [&rest](size_t i) { return i < rest.size() && (rest[i] == '/' || rest[i] == '\\'); };
  if (slash(0) && slash(1)) {
    // The host runs from after the two slashes to the next slash, backslash, '?', '#' or the end;
    // "C:" or "C|" there is a drive letter, not a host.
    std::string_view host = rest.substr(2, rest.find_first_of("/\\?#", 2) - 2);
    bool drive_letter = host.size() == 2 && ascii_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
    if (!host.empty() && !drive_letter && !parse_host(host, true)) return url_err(UrlFailure::invalid);
  }
  return url_err(UrlFailure::not_http);
}

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// The basic URL parser without a base URL. Non-special schemes are parsed
// only to tell a URL of another scheme from no URL at all.
Result<Url> parse_absolute(const std::string& input) {
  Url url;
  bool special = false;
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  auto fail = [] { return Result<Url>(url_err(UrlFailure::invalid)); };
  auto at = [&](size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof; };
  // "?" starts the query and "#" the fragment, each present from then on.
  auto open_tail = [&](int c) {
    if (c == '?') {
      url.query.emplace();
      state = State::Query;
    } else if (c == '#') {
      url.fragment.emplace();
      state = State::Fragment;
    } else {
      return false;
    }
    return true;
  };

  // Each pass reads the byte at p; a state that hands the same byte to the next state does --p,
  // which the loop's ++p undoes.
  for (size_t p = 0;; ++p) {
    int c = at(p);
    size_t before = p;
    switch (state) {
      case State::SchemeStart:
        if (!ascii_alpha(c)) return fail();
        buffer.push_back(ascii_lower(static_cast<char>(c)));
        state = State::Scheme;
        break;
      case State::Scheme:
        if (ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          // The file scheme is settled here and never reaches the other states.
          if (url.scheme == "file") return file_url_failure(std::string_view(input).substr(p + 1));
          special = default_port(url.scheme) != -1;
          // Special means http, https, ws, wss or ftp; each is read with an authority whatever
          // slashes follow.
          if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            // After "scheme:/" p moves past the first '/', and PathOrAuthority checks for a
            // second.
            state = State::PathOrAuthority;
            ++p;
          } else {
            state = State::OpaquePath;
          }
        } else {
          return fail();
        }
        break;
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::Authority:
        if (c == '@') {
          // Each '@' moves the buffer into the user info, to the username up to the first ':' and
          // to the password after it. A later '@' puts "%40" in front of the next part, so "a@b@h"
          // gives username a%40b and host h.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (unsigned char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            encode_byte(password_token_seen ? url.password : url.username, b, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // An '@' with nothing after it fails; otherwise p steps back to the first buffered byte,
          // so the Host state reads those bytes again as the host.
          if (at_sign_seen && buffer.empty()) return fail();
          p -= buffer.size() + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;
      case State::Host:
        // A ':' inside brackets belongs to an IPv6 address; outside them it starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail();
          auto host = parse_host(buffer, special);
          if (!host) return fail();
          url.host = std::move(host).value();
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail();
          auto host = parse_host(buffer, special);
          if (!host) return fail();
          url.host = std::move(host).value();
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;
      case State::Port:
        if (ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            uint64_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<uint64_t>(d - '0');
              if (port > 65535) return fail();
            }
            if (static_cast<int>(port) != default_port(url.scheme)) url.port = static_cast<uint16_t>(port);
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail();
        }
        break;
      case State::PathStart:
        // A special path always starts as if after a '/': a first slash or backslash is used up,
        // and any other byte is read again by Path.
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!open_tail(c) && c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;
      case State::Path:
        // A segment ends at a slash, '?', '#' or the end; its bytes were encoded as they came, so
        // dot segments are compared as written.
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            if (!url.path.empty()) url.path.pop_back();
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            url.path.push_back(buffer);
          }
          buffer.clear();
          open_tail(c);
        } else {
          encode_byte(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;
      case State::OpaquePath:
        // An opaque path is read to '?', '#' or the end; a URL that reaches this state is reported
        // as not_http.
        if (!open_tail(c) && c != kEof) buffer.push_back(static_cast<char>(c));
        break;
      case State::Query:
        if (c == '#' || c == kEof) {
          *url.query += encode(buffer, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
          buffer.clear();
          open_tail(c);
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;
      case State::Fragment:
        if (c != kEof) encode_byte(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    }
    if (c == kEof && p == before) break;  // a state that steps back sees the end again
  }
  // Only http and https are taken: ws, wss and ftp parse in full but report not_http, like every
  // non-special scheme.
  if (!special) return url_err(UrlFailure::not_http);
  if (url.scheme != "http" && url.scheme != "https") return url_err(UrlFailure::not_http);
  return url;
}

}  // namespace

std::string Url::pathname() const {
  // Each segment gets a '/' in front, so segments b and an empty one give "/b/"; no segments give
  // "/".
  if (path.empty()) return "/";
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

std::string Url::host_port() const { return port ? host + ":" + std::to_string(*port) : host; }

std::string Url::request_url() const {
  std::string out = scheme + "://";
  // User info is written as stored and the fragment is left out; a password without a username
  // still gives ":password@".
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host_port();
  out += pathname();
  if (query) out += "?" + *query;
  return out;
}

std::string Url::href() const {
  std::string out = request_url();
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_http_url(std::string_view raw) {
  size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string input;
  for (char c : to_valid_utf8(raw.substr(begin, end - begin)))
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  return parse_absolute(input);
}

}  // namespace tessary
