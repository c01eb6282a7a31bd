// What the page may ask of the shell, kept apart from the window toolkit so
// it can be tested without a display: which addresses the view may show,
// which the default browser gets, how a page message is read, routed and
// answered, and the shell's own commands (the window title, the address
// opener, the page's language).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_call.hpp"
#include "core/result.hpp"
#include "shell/shell_host.hpp"

namespace tessary {

// The page's own address; the bridge answers only a document under it.
inline constexpr std::string_view kAppStartAddress = "tessary://localhost/";
inline constexpr std::string_view kAppScheme = "tessary";

// Whether `uri` is a document of the app itself.
bool is_app_address(std::string_view uri);

// The schemes the default browser may be handed: http, https, mailto, tel.
bool opener_allows(std::string_view url);

enum class NavigationChoice { Load, OpenInBrowser, Refuse };

// The view loads only the app's own page; web, mail and telephone addresses
// go to the default browser; anything else is refused.
NavigationChoice navigation_choice(std::string_view uri);

struct BridgeMessage {
  std::string command;
  std::shared_ptr<const ArgValue> args;  // null when the page sent none
};

// A page message: {"cmd": name, "args": {...}}; other members are ignored.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The reply the page reads: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string reply_envelope(bool resolved, std::string_view payload);

// Answers one page call: the shell's own commands ("shell:..."; those not
// granted are refused "Command {} not allowed by ACL"), else the command
// table, else "Command {} not found".
void route_page_call(PageCall& call, ShellHost& host);

// The way back to the page for one message, as the toolkit's view answers it.
class PageReply {
 public:
  virtual ~PageReply() = default;
  // Called once, on the window's thread, with the reply envelope.
  virtual void send(const std::string& envelope) = 0;
};

// One page message, from the view that shows `document`: refused unless the
// document is the app's own page and the message is text (`text` is empty
// when it was not), else read and routed. Whatever thread settles the call,
// the reply is sent on the window's thread.
void receive_page_message(std::string_view document, const std::optional<std::string>& text,
                          std::shared_ptr<PageReply> reply, ShellHost& host);

// The web view's preferred languages from the desktop's locale names
// ("ko_KR.UTF-8" gives "ko-KR"); "C" and "POSIX" are skipped.
std::vector<std::string> preferred_languages(const std::vector<std::string>& locale_names);

}  // namespace tessary
