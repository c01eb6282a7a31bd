/*
 * Turns WebKit's alert, confirm and prompt requests into modal GTK message dialogs over the window
 * and reports the user's choice back to WebKit. present_script_dialog builds the box and takes a
 * reference on the WebKit dialog. It packs that reference, with the prompt's entry, into a heap
 * OpenDialog that rides on the box's response signal. on_response answers WebKit by dialog type,
 * closes and releases the WebKit dialog, frees the OpenDialog and destroys the box, so the WebKit
 * dialog lives from presentation until the user responds.
 */
#include "shell/gtk/script_dialog.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/script_dialog.hpp"

namespace tessary {

namespace {

// What WebKit waits for while the box is open.
struct OpenDialog {
  // Holds the reference taken with webkit_script_dialog_ref at presentation; on_response drops it.
  WebKitScriptDialog* dialog;
  GtkWidget* entry;  // the prompt's text field, else null
};

// Runs once per box, since it destroys the box it belongs to; any response but OK, such as Escape
// or closing the box, counts as a refusal, and an alert needs no answer beyond the close.
void on_response(GtkDialog* box, int response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // No text set is the prompt's null: cancelled.
      if (accepted) webkit_script_dialog_prompt_set_text(open->dialog, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    default:
      break;
  }
  // Close before unref: closing answers WebKit while this reference still keeps the dialog alive,
  // and the OpenDialog is freed only after its last use.
  webkit_script_dialog_close(open->dialog);
  webkit_script_dialog_unref(open->dialog);
  delete open;
  gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace

// Any other type returns false before anything is built or referenced, leaving the dialog to the
// caller.
bool present_script_dialog(GtkWindow* window, WebKitScriptDialog* dialog, std::string_view page_language) {
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM && type != WEBKIT_SCRIPT_DIALOG_PROMPT)
    return false;
  // The labels follow page_language, so the same dialog reads in Korean or English depending on
  // the document's lang.
  auto labels = script_dialog_labels(page_language);
  const char* message = webkit_script_dialog_get_message(dialog);
  // The message is the page's plain text, never markup.
  GtkWidget* box = gtk_message_dialog_new(
      window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(window));
  // Alerts get only the accept button; confirm and prompt get cancel first, then accept.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(GTK_DIALOG(box), std::string(labels.cancel).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), std::string(labels.accept).c_str(), GTK_RESPONSE_OK);
  // OK as default response lets Enter activate the accept button.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  // The reference keeps the WebKit dialog alive after this call returns, while the box waits for
  // the user.
  auto* open = new OpenDialog{webkit_script_dialog_ref(dialog), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(open->entry), initial ? initial : "");
    // Enter in the prompt's field activates the default response, so it accepts with the typed
    // text.
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), open->entry);
  }
  // From here on_response owns `open` and is the only place that frees it.
  g_signal_connect(box, "response", G_CALLBACK(on_response), open);
  gtk_widget_show_all(box);
  // As in a browser: Enter accepts (the prompt's field, else the accept
  // button, has the focus), Escape cancels.
  gtk_widget_grab_focus(open->entry ? open->entry
                                    : gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK));
  return true;
}

}  // namespace tessary
