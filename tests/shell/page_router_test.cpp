/*
 * Covers the page router: which addresses are the app's, which the opener accepts, and where
 * navigation may go. It also covers reading bridge messages and wrapping replies, and routing
 * calls to shell commands, table commands or refusals. Answers come back through FakeHost, which
 * keeps posted jobs until the test runs them on its own thread. Last come the languages taken from
 * the desktop locale.
 */
#include "shell/page_router.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.hpp"
#include "support/repeat.hpp"

namespace tessary {
namespace {

// Scheme, host and the slash after the host must match exactly; a host with a longer suffix or an
// upper-case scheme does not count.
TEST(AppAddress, OnlyTheAppsOwnOriginCounts) {
  struct Case {
    const char* uri;
    bool app;
  } cases[] = {
      {"tessary://localhost/", true},
      {"tessary://localhost/index.html", true},
      {"tessary://localhost/assets/index-abc.js", true},
      {"tessary://localhost", false},  // no path: not what the view loads
      {"tessary://localhost.evil.example/", false},
      {"tessary://other/", false},
      {"TESSARY://localhost/", false},
      {"http://localhost:1420/", false},  // the development server only in development builds
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_address(c.uri), c.app) << c.uri;
}

// Schemes match without regard to case, but whitespace anywhere, a missing scheme or a scheme
// other than http, https, mailto and tel is refused.
TEST(Opener, AllowsWebMailAndTelephoneAddressesOnly) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/", true},
      {"http://example.com/a?b#c", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:help@example.com", true},
      {"tel:+82-2-000-0000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"tessary://localhost/", false},
      {"ftp://example.com/", false},
      {"smb://host/share", false},
      {" https://example.com/", false},
      {"https://exa mple.com/", false},
      {"https://example.com/\n", false},
      {"https", false},
      {"//example.com/", false},
      {"", false},
      {"1http://x/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
}

// The app's own address loads, addresses the opener accepts go to the browser, and everything else
// is refused, including another tessary host.
TEST(Navigation, TheViewStaysOnThePage) {
  EXPECT_EQ(navigation_choice("tessary://localhost/"), NavigationChoice::Load);
  EXPECT_EQ(navigation_choice("https://example.com/"), NavigationChoice::OpenInBrowser);
  EXPECT_EQ(navigation_choice("mailto:a@b.c"), NavigationChoice::OpenInBrowser);
  EXPECT_EQ(navigation_choice("file:///home/"), NavigationChoice::Refuse);
  EXPECT_EQ(navigation_choice("about:blank"), NavigationChoice::Refuse);
  EXPECT_EQ(navigation_choice("data:text/html,x"), NavigationChoice::Refuse);
  EXPECT_EQ(navigation_choice("tessary://elsewhere/"), NavigationChoice::Refuse);
}

// args is a shared pointer that stays null when "args" is absent; cmd must be a string, and "id"
// is not required.
TEST(BridgeMessage, ReadsTheCommandAndItsArguments) {
  auto m = parse_bridge_message(R"({"id":3,"cmd":"restore_setup","args":{"tool":"claude","locale":"ko"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->command, "restore_setup");
  ASSERT_TRUE(m->args);
  ASSERT_TRUE(m->args->find("tool"));
  EXPECT_EQ(m->args->find("tool")->text, "claude");

  auto bare = parse_bridge_message(R"({"id":1,"cmd":"detect_tools"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->args, nullptr);  // the page sent no argument object

  for (const char* bad : {"", "nope", "[]", R"({"args":{}})", R"({"cmd":5})", R"({"cmd":null})"})
    EXPECT_FALSE(parse_bridge_message(bad)) << bad;
}

// The message's own object is the first level of the limit.
TEST(BridgeMessage, DeeplyNestedArgumentsAreRefusedByTheDecoder) {
  using testing::repeat;
  // Positions count in the whole message, so the expected byte adds head.size(). Each object level
  // adds five bytes, one `{"a":`, where an array level adds one.
  const std::string head = R"({"cmd":"load_settings","args":)";
  const struct {
    const char* name;
    std::string args;
    size_t too_deep_at;  // the byte, within args, of the first container past the limit
  } cases[] = {
      {"arrays", repeat("[", 100'000) + repeat("]", 100'000), kMaxArgDepth},
      {"objects", repeat(R"({"a":)", 100'000) + "1" + repeat("}", 100'000), 5 * (kMaxArgDepth - 1) + 1},
      {"unclosed arrays", repeat("[", 100'000), kMaxArgDepth},
  };
  for (const auto& c : cases) {
    // The trailing "}" closes the message object; the unclosed case shows the refusal comes at the
    // depth limit, before the missing brackets are noticed.
    auto m = parse_bridge_message(head + c.args + "}");
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error(), "unreadable page message: invalid JSON at byte " + std::to_string(head.size() + c.too_deep_at))
        << c.name;
  }
}

// A resolved value goes in as raw JSON; a rejection text is written as a JSON string, with its
// quotes escaped.
TEST(BridgeMessage, RepliesAreOneEnvelope) {
  EXPECT_EQ(reply_envelope(true, R"({"a":[1,2]})"), R"({"ok":true,"value":{"a":[1,2]}})");
  EXPECT_EQ(reply_envelope(true, "null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(false, "Command \"x\" not found"), R"({"ok":false,"error":"Command \"x\" not found"})");
  EXPECT_EQ(reply_envelope(false, ""), R"({"ok":false,"error":""})");
}

using testing::FakeHost;

struct Answer {
  bool resolved = false;
  std::string payload;
  // Counts responder calls, so each test can insist on exactly one settlement.
  int settles = 0;
};

// Shell commands and refusals answer on the calling thread.
Answer route(FakeHost& host, const std::string& command, const char* args_json) {
  // The responder holds the answer through a shared pointer, so it stays valid if the responder is
  // called later. route copies it at once, which is enough only for calls that answer before
  // route_page_call returns.
  auto answer = std::make_shared<Answer>();
  PageCall call;
  call.command = command;
  if (args_json) {
    auto args = parse_arg_json(args_json);
    // A bad fixture fails the test, but the call is still routed without arguments.
    EXPECT_TRUE(args);
    call.args = std::make_shared<const ArgValue>(std::move(args).value());
  }
  call.responder = std::make_shared<Responder>([answer](bool resolved, std::string payload) {
    answer->resolved = resolved;
    answer->payload = std::move(payload);
    ++answer->settles;
  });
  route_page_call(call, host);
  return *answer;
}

// Missing or mistyped arguments name the key and the type seen. Known shell commands outside the
// allowed set are refused by the ACL, while unknown names are not found. Names match exactly, so
// case and a trailing space count.
TEST(Routing, ShellCommandsAndRefusals) {
  struct Case {
    std::string command;
    const char* args;
    bool resolved;
    std::string payload;
  } cases[] = {
      {"shell:set_title", R"({"title":"Tessary Coding Tool Setup"})", true, "null"},
      {"shell:open_url", R"({"url":"https://example.com/"})", true, "null"},
      {"shell:open_url", R"({"url":"file:///etc/passwd"})", false,
       "Only web, mail and telephone addresses can be opened"},
      {"shell:open_url", R"j({"url":"javascript:alert(1)"})j", false,
       "Only web, mail and telephone addresses can be opened"},
      {"shell:open_url", nullptr, false,
       "invalid args `url` for command `shell:open_url`: command shell:open_url missing required key url"},
      {"shell:set_title", R"({"title":5})", false,
       "invalid args `title` for command `shell:set_title`: invalid type: integer `5`, expected a string"},
      {"shell:set_language", R"({"lang":"ko"})", true, "null"},
      {"shell:set_language", R"({"lang":null})", false,
       "invalid args `lang` for command `shell:set_language`: invalid type: null, expected a string"},
      {"shell:set_size", R"({"width":1})", false, "Command shell:set_size not allowed by ACL"},
      {"shell:close", nullptr, false, "Command shell:close not allowed by ACL"},
      {"nope", nullptr, false, "Command nope not found"},
      {"Detect_tools", nullptr, false, "Command Detect_tools not found"},
      {"detect_tools ", nullptr, false, "Command detect_tools  not found"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto a = route(host, c.command, c.args);
    EXPECT_EQ(a.settles, 1) << c.command;
    EXPECT_EQ(a.resolved, c.resolved) << c.command;
    EXPECT_EQ(a.payload, c.payload) << c.command;
  }
}

// An empty language still reaches the host; a non-string is rejected before the host is called, so
// only two are recorded.
TEST(Routing, TheLanguageReachesTheHostAsSent) {
  FakeHost host;
  route(host, "shell:set_language", R"({"lang":"ko"})");
  route(host, "shell:set_language", R"({"lang":""})");
  route(host, "shell:set_language", R"({"lang":5})");
  EXPECT_EQ(host.languages, (std::vector<std::string>{"ko", ""}));
}

// The refused address never reaches open_url, so the host records only the allowed one.
TEST(Routing, RefusedAddressesNeverReachTheHost) {
  FakeHost host;
  route(host, "shell:open_url", R"({"url":"file:///etc/passwd"})");
  route(host, "shell:open_url", R"({"url":"https://example.com/a"})");
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/a"});
}

// The host's error text becomes the rejection payload unchanged.
TEST(Routing, AFailedOpenRejectsWithTheReason) {
  FakeHost host;
  host.fail_open = true;
  auto a = route(host, "shell:open_url", R"({"url":"mailto:a@b.c"})");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.payload, "Could not open the address: no handler");
}

// A table command settles from its own task, possibly on another thread, hence the promise and the
// bounded wait.
TEST(Routing, TableCommandsGoToTheDispatcher) {
  FakeHost host;
  // A table command answers from its task, here at once for a missing argument.
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  PageCall call;
  call.command = "restore_setup";
  call.args = std::make_shared<const ArgValue>(parse_arg_json(R"({"tool":"claude"})").value());
  call.responder = std::make_shared<Responder>([&](bool, std::string payload) { answered.set_value(payload); });
  route_page_call(call, host);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answer.get(),
            "invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale");
  // No shell effect reached the host.
  EXPECT_TRUE(host.titles.empty());
}

// A reply that notes what it was sent, on which thread, and where it was let go.
struct Sent {
  std::vector<std::string> envelopes;
  std::thread::id sent_on, released_on;
};
// The destructor records the thread that let go of the last reference.
struct FakeReply : PageReply {
  explicit FakeReply(Sent& sent) : sent_(sent) {}
  ~FakeReply() override { sent_.released_on = std::this_thread::get_id(); }
  void send(const std::string& envelope) override {
    sent_.envelopes.push_back(envelope);
    sent_.sent_on = std::this_thread::get_id();
  }
  Sent& sent_;
};

// Refusals send their envelope straight away and post no job; run_posted with a zero limit returns
// 0 without waiting.
TEST(PageMessages, RefusalsAnswerAtOnce) {
  const std::string page = std::string(kAppStartAddress) + "index.html";
  struct Case {
    const char* what;
    std::string document;
    std::optional<std::string> text;
    std::string envelope;
  } cases[] = {
      {"another document", "https://example.com/", R"({"cmd":"detect_tools"})",
       R"({"ok":false,"error":"The desktop shell answers only its own page"})"},
      {"no document", "", R"({"cmd":"detect_tools"})",
       R"({"ok":false,"error":"The desktop shell answers only its own page"})"},
      {"a message that is no text", page, std::nullopt, R"({"ok":false,"error":"unreadable page message"})"},
      {"no command name", page, R"({"args":{}})", R"({"ok":false,"error":"unreadable page message: no command name"})"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Sent sent;
    // The first argument is the address of the document that sent the message; nullopt stands for
    // a message that is not text.
    receive_page_message(c.document, c.text, std::make_shared<FakeReply>(sent), host);
    EXPECT_EQ(sent.envelopes, std::vector<std::string>{c.envelope}) << c.what;
    EXPECT_EQ(host.run_posted(std::chrono::milliseconds(0)), 0u) << c.what;
  }
}

// Each accepted message posts exactly one job to the window thread, and the reply is sent from
// that job.
TEST(PageMessages, AnswersGoBackOnTheWindowThread) {
  const std::string page = std::string(kAppStartAddress) + "index.html";
  struct Case {
    const char* what;
    std::string text;
    std::string envelope;
  } cases[] = {
      {"a shell command", R"({"cmd":"shell:set_title","args":{"title":"T"}})", R"({"ok":true,"value":null})"},
      {"a command of the table, settled on its task", R"({"cmd":"restore_setup","args":{"tool":"claude"}})",
       R"({"ok":false,"error":"invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale"})"},
      {"an unknown command", R"({"cmd":"nope"})", R"({"ok":false,"error":"Command nope not found"})"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    Sent sent;
    receive_page_message(page, c.text, std::make_shared<FakeReply>(sent), host);
    // Waits up to ten seconds, since the table command's job is posted only once its task settles.
    EXPECT_EQ(host.run_posted(), 1u) << c.what;
    EXPECT_EQ(sent.envelopes, std::vector<std::string>{c.envelope}) << c.what;
    // run_posted ran the job here, so here is the window thread.
    EXPECT_EQ(sent.sent_on, std::this_thread::get_id()) << c.what;
    // Its last owner was the job: WebKit's reply is let go where it lives.
    EXPECT_EQ(sent.released_on, std::this_thread::get_id()) << c.what;
  }
}

// The codeset and any @modifier are dropped and the underscore becomes a hyphen. Duplicates appear
// once, and C and POSIX give nothing: "ko_KR.UTF-8" and "ko_KR" both become ko-KR, followed by ko.
TEST(PreferredLanguages, FollowTheDesktopLocale) {
  using V = std::vector<std::string>;
  EXPECT_EQ(preferred_languages({"ko_KR.UTF-8", "ko_KR", "ko.UTF-8", "ko", "C"}), (V{"ko-KR", "ko"}));
  EXPECT_EQ(preferred_languages({"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}), (V{"en-US", "en"}));
  EXPECT_EQ(preferred_languages({"de_DE@euro", "de_DE", "de", "C"}), (V{"de-DE", "de"}));
  EXPECT_EQ(preferred_languages({"C"}), V{});
  EXPECT_EQ(preferred_languages({"POSIX", "C"}), V{});
  EXPECT_EQ(preferred_languages({}), V{});
}

}  // namespace
}  // namespace tessary
