/*
 * Runs the GTK desktop shell: one window holds a WebKit view that loads the page from the app's
 * own scheme (or from the dev server) and passes page messages to the shared router. run_app
 * prepares the process, then the WebKit context, the view and the window, in that order, and then
 * enters GTK's main loop. The handlers it connects share one static App, which holds the window,
 * the view, the shell host and whether the page has finished loading. A failure before the first
 * finished load ends the process with status 1, while a web process that ends after that load is
 * reloaded.
 */
#include "shell/run_app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/product.hpp"
#include "core/text.hpp"
#include "shell/close_gate.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/input_method.hpp"
#include "shell/gtk/opener.hpp"
#include "shell/gtk/script_dialog.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/page_assets.hpp"
#include "shell/page_router.hpp"
#include "shell/page_scripts.hpp"

namespace tessary {
namespace {

// The window's default size and the smallest size it may be resized to, in pixels.
constexpr int kWidth = 880, kHeight = 740, kMinWidth = 720, kMinHeight = 560;

// kWindowBackground ("#rrggbb") as the view takes it.
static_assert(sizeof(kWindowBackground) == 8 && kWindowBackground[0] == '#', "the background is \"#rrggbb\"");
// Turns two hex digits into a channel from 0 to 1: for "#1a2b3c", the channel at 1 is
// (1*16+10)/255, about 0.102.
constexpr double background_channel(int at) {
  return (hex_digit_value(kWindowBackground[at]) * 16 + hex_digit_value(kWindowBackground[at + 1])) / 255.0;
}
// Fully opaque, and the same colour as the window's CSS background set in paint_window_background.
constexpr GdkRGBA kBackground = {background_channel(1), background_channel(3), background_channel(5), 1.0};

#ifdef TESSARY_DEV_SERVER
constexpr const char* kPageAddress = "http://localhost:1420/";
#else
// The app's own scheme, answered by serve_asset; on_load_failed compares against this address and
// on_web_process_terminated reloads it.
constexpr const char* kPageAddress = "tessary://localhost/";
#endif

[[noreturn]] void end_process(int code) {
  // Flushes every output stream first, because _Exit does not.
  std::fflush(nullptr);
  std::_Exit(code);  // pool threads may be parked in a tool's command; never run static destructors under them
}

[[noreturn]] void fail_start(const std::string& why) {
  std::fprintf(stderr, "tessary-tool: the window could not start: %s\n", why.c_str());
  end_process(1);
}

// Takes ownership of the job allocated in run_on_window_thread, runs it once and deletes it;
// G_SOURCE_REMOVE keeps the source from running again.
gboolean run_job(gpointer data) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  (*job)();
  return G_SOURCE_REMOVE;
}

// The shell's own commands act on the one window; the window's thread is
// GTK's main loop (the default main context).
class GtkShellHost : public ShellHost {
 public:
  // Set in run_app right after the window is made; set_title needs it.
  GtkWidget* window = nullptr;
  // The page's language, which on_script_dialog passes to the dialog.
  std::string language;
  void set_title(const std::string& title) override { gtk_window_set_title(GTK_WINDOW(window), title.c_str()); }
  void set_language(const std::string& page_language) override { language = page_language; }
  Result<void> open_url(const std::string& url) override { return open_in_default_browser(url); }
  void run_on_window_thread(std::function<void()> job) override {
    // A null context means the default main context. GLib runs the job at once when called on that
    // thread and otherwise queues it for the loop.
    g_main_context_invoke(nullptr, run_job, new std::function<void()>(std::move(job)));
  }
};

// The shell state that every handler receives as its user data.
struct App {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkShellHost host;
  // Set by the first finished load. After that, load failures are ignored and a web process that
  // ends is reloaded rather than ending the start.
  bool page_loaded = false;
};

// ---- the page assets under tessary://localhost/ ----

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The answer is put on the heap so its body can go to GBytes without a copy; a missing path, or
  // a missing address, gives empty text.
  auto* answer = new PageResponse(answer_page_request(uri && path ? uri : "", path ? path : ""));
  GBytes* bytes = g_bytes_new_with_free_func(
      answer->body.data(), answer->body.size(), [](gpointer p) { delete static_cast<PageResponse*>(p); }, answer);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                     static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status),
                                        std::string(answer->reason).c_str());
  webkit_uri_scheme_response_set_content_type(response, std::string(answer->content_type).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only this function's references; the answer is freed once nothing else refers to the
  // bytes.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- the bridge ----

// A page message's reply: WebKit's, with the script context its value is
// made in, both held until the answer has gone (on the main thread).
class ScriptMessageReply : public PageReply {
 public:
  // Takes a reference to both the reply and the context so the answer can be sent after the signal
  // handler has returned; the destructor drops them.
  ScriptMessageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptMessageReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ScriptMessageReply(const ScriptMessageReply&) = delete;
  ScriptMessageReply& operator=(const ScriptMessageReply&) = delete;

  void send(const std::string& envelope) override {
    // The envelope goes back as one JavaScript string made in the message's own context.
    JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_page_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  App& app = *static_cast<App*>(data);
  // The view's current address goes to the router with the message, as empty text when there is
  // none.
  const char* uri = webkit_web_view_get_uri(app.view);
  std::optional<std::string> text;
  // A message that is not a string reaches the router as no text at all.
  if (jsc_value_is_string(message)) {
    char* value = jsc_value_to_string(message);
    text.emplace(value);
    g_free(value);
  }
  // The reply is shared, so the router may answer later; returning TRUE tells WebKit that the
  // reply will be used.
  receive_page_message(uri ? uri : "", text,
                       std::make_shared<ScriptMessageReply>(reply, jsc_value_get_context(message)), app.host);
  return TRUE;
}

// ---- where the view may go ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's own handling
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string address = uri ? uri : "";

  // Every branch below ends in ignore, except a Load made in the view itself.
  switch (navigation_choice(address)) {
    case NavigationChoice::Load:
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      break;  // no second window, not even of the app's own page
    case NavigationChoice::OpenInBrowser:
      // Only what the user clicked reaches the browser; a script or a
      // redirect that tries to leave the page is just stopped.
      if (webkit_navigation_action_is_user_gesture(action) ||
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        auto opened = open_in_default_browser(address);
        // A failure to open the browser is only logged, and the view stays where it is.
        if (!opened) std::fprintf(stderr, "tessary-tool: %s\n", opened.error().c_str());
      }
      break;
    case NavigationChoice::Refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  App& app = *static_cast<App*>(data);
  return present_script_dialog(GTK_WINDOW(app.window), dialog, app.host.language);
}

// ---- start failures and the end ----

void on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  App& app = *static_cast<App*>(data);
  // Once the page has loaded, or when a load was cancelled or interrupted by a policy change,
  // nothing here ends the process.
  if (app.page_loaded || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return;
  // Only a failure of the page's own address is fatal; other addresses that fail before then are
  // ignored.
  if (failing_uri && std::strcmp(failing_uri, kPageAddress) == 0)
    fail_start(std::string("the page could not load: ") + (error ? error->message : "unknown error"));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Any finished load sets the flag, and nothing clears it.
  if (event == WEBKIT_LOAD_FINISHED) static_cast<App*>(data)->page_loaded = true;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory" : "it crashed";
  // fail_start does not return, so the log line and the reload happen only after the page has
  // loaded once.
  if (!app.page_loaded) fail_start(std::string("the page's web process ended: ") + why);
  std::fprintf(stderr, "tessary-tool: the page's web process ended (%s); reloading\n", why);
  webkit_web_view_load_uri(view, kPageAddress);
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  close_when_settings_free(
      static_cast<App*>(data)->host, [window] { gtk_widget_hide(window); }, [] { gtk_main_quit(); });
  return TRUE;  // the window stays until the program ends
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // Every automation session drives the one existing view, and no new view is made.
  return static_cast<App*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  // Gives the WebDriver session the product's name and its three-part version.
  webkit_application_info_set_version(info, kVersionParts[0], kVersionParts[1], kVersionParts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// ---- building the window ----

void set_preferred_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  // Converts the locale names GLib reports into the page's preferred languages; an empty result
  // leaves WebKit's defaults in place.
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) names.emplace_back(*name);
  auto languages = preferred_languages(names);
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  for (const auto& l : languages) list.push_back(l.c_str());
  // WebKit expects a null-terminated list, and its pointers stay valid because languages lives
  // until the call returns.
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

WebKitUserContentManager* build_content_manager(App& app) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The marker runs in the page's own world and the bridge in kBridgeWorld, both only in the top
  // frame and before any page script.
  WebKitUserScript* marker = webkit_user_script_new(kShellMarkerScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(content, marker);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(marker);
  webkit_user_script_unref(bridge);
  // Only the bridge's world can post to kBridgeHandler.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
  // The signal's detail is the handler name, so only that handler's messages reach
  // on_page_message, with app as its data.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(on_page_message), &app);
  return content;
}

void paint_window_background(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  // The same colour as kBackground, so the window behind the view matches the view.
  std::string rule = std::string("window { background-color: ") + kWindowBackground + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Reached for any argument other than a lone --automation; it ends the process with status 2.
[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: tessary-tool [--automation | --version]\n");
  end_process(2);
}

}  // namespace

void run_app(int argc, char** argv) {
  // The version record, also where there is no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    // Handled before GTK starts, so --version works without a display.
    std::printf("%s %s\n", kProductName, kVersion);
    end_process(0);
  }
  // The program name decides where WebKit keeps the page's local storage.
  g_set_prgname(kAppId);
  g_set_application_name(kProductName);
  // gtk_init_check may remove GTK's own options from argc and argv, so the argument loop below
  // sees only what is left.
  if (!gtk_init_check(&argc, &argv)) fail_start("no display could be opened (is DISPLAY set?)");
  choose_input_method();
  // The window's class is the app id as well (GTK's default capitalises it):
  // desktops match the window to the desktop entry of that name.
  gdk_set_program_class(kAppId);
  set_default_window_icon();

  // Only a test run lets WebDriver drive the page.
  bool automation = false;
  // --version together with another argument, or any unknown argument, ends in usage.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0)
      automation = true;
    else
      usage();
  }

  // Static, so the pointers the handlers receive stay valid for the whole main loop.
  static App app;
  WebKitWebContext* context = webkit_web_context_get_default();
  // The page's scheme is answered by serve_asset and registered as secure and CORS-enabled.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  set_preferred_languages(context);
  if (automation) {
    // Automation is allowed only with --automation, and only then is the view below marked as
    // controlled by automation.
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }

  WebKitUserContentManager* content = build_content_manager(app);
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "is-controlled-by-automation", automation, nullptr));
  // The view now holds the content manager, so this reference can go.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(app.view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Scripts cannot open windows on their own, and on_decide_policy also refuses any new window.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A form needs no GPU compositing, and where GL is software (no driver,
  // a VM, a remote desktop) its first frame waits seconds on compiling shaders.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_set_background_color(app.view, &kBackground);
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(app.view, "load-failed", G_CALLBACK(on_load_failed), &app);
  g_signal_connect(app.view, "load-changed", G_CALLBACK(on_load_changed), &app);
  g_signal_connect(app.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);
  g_signal_connect(app.view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
  trim_context_menus(app.view);

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The host needs the window for set_title.
  app.host.window = app.window;
  gtk_window_set_title(GTK_WINDOW(app.window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(app.window), kWidth, kHeight);
  gtk_window_set_position(GTK_WINDOW(app.window), GTK_WIN_POS_CENTER);
  GdkGeometry minimum{};
  minimum.min_width = kMinWidth;
  minimum.min_height = kMinHeight;
  // Only a minimum size is hinted, so the window may grow without limit.
  gtk_window_set_geometry_hints(GTK_WINDOW(app.window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  paint_window_background(app.window);
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  g_signal_connect(app.window, "delete-event", G_CALLBACK(on_delete), &app);

  // The load starts before the window is shown; a failure of this address before the first
  // finished load ends the start in on_load_failed.
  webkit_web_view_load_uri(app.view, kPageAddress);
  gtk_widget_show_all(app.window);
  gtk_main();
  // Reached once gtk_main returns, which is after on_delete's quit has run.
  end_process(0);
}

}  // namespace tessary
