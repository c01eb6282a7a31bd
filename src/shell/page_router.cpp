/*
 * Holds the shell's rules for its page: which addresses are the app's own, which may go to the
 * default browser, and how a JSON page message becomes a PageCall whose answer is wrapped in an
 * envelope. receive_page_message checks the sending document and parses the message. It attaches a
 * Responder that posts the envelope back through the host's window thread, then hands the call to
 * route_page_call. route_page_call runs the shell: commands here and everything else through the
 * command table. preferred_languages turns locale names into language tags.
 */
#include "shell/page_router.hpp"

#include <array>

#include "bridge/commands.hpp"
#include "core/json_out.hpp"
#include "core/text.hpp"

namespace tessary {
namespace {

constexpr std::string_view kShellPrefix = "shell:";
constexpr std::string_view kSetTitle = "shell:set_title";
constexpr std::string_view kOpenUrl = "shell:open_url";
constexpr std::string_view kSetLanguage = "shell:set_language";

#ifdef TESSARY_DEV_SERVER
constexpr std::string_view kDevServerAddress = "http://localhost:1420/";
#endif

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The scheme of an absolute address, lower-cased, or "" when it has none.
std::string scheme_of(std::string_view url) {
  auto colon = url.find(':');
  // A colon in first place means an empty scheme, treated as none.
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool other = ascii_digit(c) || c == '+' || c == '-' || c == '.';
    if (!ascii_alpha(c) && !(i > 0 && other)) return {};
    scheme += ascii_lower(c);
  }
  return scheme;
}

void run_set_title(PageCall& call, ShellHost& host) {
  auto title = call.arguments().get("title", decode_string);
  if (!title) return call.responder->reject(title.error());
  host.set_title(*title);
  call.responder->resolve("null");
}

void run_set_language(PageCall& call, ShellHost& host) {
  auto language = call.arguments().get("lang", decode_string);
  if (!language) return call.responder->reject(language.error());
  host.set_language(*language);
  call.responder->resolve("null");
}

void run_open_url(PageCall& call, ShellHost& host) {
  auto url = call.arguments().get("url", decode_string);
  if (!url) return call.responder->reject(url.error());
  // The shell checks the address again rather than relying on the page's click filter, since any
  // page message can name shell:open_url.
  if (!opener_allows(*url)) return call.responder->reject("Only web, mail and telephone addresses can be opened");
  auto opened = host.open_url(*url);
  if (!opened) return call.responder->reject(opened.error());
  call.responder->resolve("null");
}

}  // namespace

bool is_app_address(std::string_view uri) {
#ifdef TESSARY_DEV_SERVER
  // Only in dev-server builds, the local dev server's pages also count as the app's own.
  if (starts_with(uri, kDevServerAddress)) return true;
#endif
  return starts_with(uri, kAppStartAddress);
}

bool opener_allows(std::string_view url) {
  // Control characters and blanks have no place in an address handed on.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  auto scheme = scheme_of(url);
  for (auto allowed : kAllowed)
    if (scheme == allowed) return true;
  return false;
}

NavigationChoice navigation_choice(std::string_view uri) {
  // The app's own address is checked first, so its pages load in the view rather than being handed
  // out.
  if (is_app_address(uri)) return NavigationChoice::Load;
  if (opener_allows(uri)) return NavigationChoice::OpenInBrowser;
  return NavigationChoice::Refuse;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = parse_arg_json(text);
  if (!parsed) return err("unreadable page message: " + parsed.error());
  const ArgValue& message = *parsed;
  if (!message.is_object()) return err("unreadable page message: not an object");
  const ArgValue* cmd = message.find("cmd");
  // The command name must be a JSON string; args is optional and may be of any kind.
  if (!cmd || cmd->kind != ArgValue::Kind::String) return err("unreadable page message: no command name");
  BridgeMessage out;
  out.command = cmd->text;
  // The args are copied into a shared const value, so the call can be shared without copying them
  // again.
  if (const ArgValue* args = message.find("args")) out.args = std::make_shared<const ArgValue>(*args);
  return out;
}

std::string reply_envelope(bool resolved, std::string_view payload) {
  JsonOut out;
  // When resolved, the payload is inserted raw as JSON, so "null" gives {"ok":true,"value":null};
  // when refused, it is escaped as a string under "error".
  out.begin_object().key("ok").boolean(resolved);
  if (resolved)
    out.key("value").raw(payload);
  else
    out.key("error").string(payload);
  out.end_object();
  return out.take();
}

void route_page_call(PageCall& call, ShellHost& host) {
  // A "shell:" name other than these three is refused here and never reaches the command table.
  if (starts_with(call.command, kShellPrefix)) {
    if (call.command == kSetTitle) return run_set_title(call, host);
    if (call.command == kOpenUrl) return run_open_url(call, host);
    if (call.command == kSetLanguage) return run_set_language(call, host);
    return call.responder->reject(fill("Command {} not allowed by ACL", {call.command}));
  }
  // When command_handler returns false, the call is refused as not found.
  if (!command_handler(call)) call.responder->reject(command_not_found(call.command));
}

void receive_page_message(std::string_view document, const std::optional<std::string>& text,
                          std::shared_ptr<PageReply> reply, ShellHost& host) {
  // The document is checked before the text, so a foreign page gets the same refusal whatever it
  // sent.
  if (!is_app_address(document))
    return reply->send(reply_envelope(false, "The desktop shell answers only its own page"));
  if (!text) return reply->send(reply_envelope(false, "unreadable page message"));
  auto parsed = parse_bridge_message(*text);
  if (!parsed) return reply->send(reply_envelope(false, parsed.error()));
  PageCall call;
  call.command = std::move(parsed->command);
  call.args = std::move(parsed->args);
  // The responder settles once; the reply then goes with the job, so that
  // its last owner lets go of it on the window's thread.
  call.responder = std::make_shared<Responder>(
      [reply = std::move(reply), &host](bool resolved, std::string payload) mutable {
        host.run_on_window_thread(
            [reply = std::move(reply), envelope = reply_envelope(resolved, payload)] { reply->send(envelope); });
      });
  route_page_call(call, host);
}

std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> out;
  for (const auto& name : locale_names) {
    // The name is cut at the first '.' or '@', so "ko_KR.UTF-8" becomes "ko_KR" and then "ko-KR".
    // "ko_KR.UTF-8" and "ko_KR.eucKR" together yield one "ko-KR", kept in first-seen order.
    std::string tag = name.substr(0, name.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    for (char& c : tag)
      if (c == '_') c = '-';
    bool known = false;
    for (const auto& seen : out) known = known || seen == tag;
    if (!known) out.push_back(tag);
  }
  return out;
}

}  // namespace tessary
