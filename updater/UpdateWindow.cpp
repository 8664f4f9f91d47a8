/*
 * Shows the updater's progress in a fixed-size GTK window and reports its end through one
 * callback. Close and the user's own closing both lead to the "destroy" signal, where OnDestroy
 * clears the widget pointers and calls onClose_. The closed_ flag keeps that call from happening
 * twice, and the other methods test the pointers, so they may still be called after the window has
 * gone.
 */
#include "updater/UpdateWindow.h"

#include <algorithm>
#include <gtk/gtk.h>

namespace vel {

namespace {

constexpr const char* kStyle =
    "#updateHome { background-color: #ffffff; font-family: Tahoma, sans-serif; font-size: 11px; }"
    "#lblMain { font-size: 13px; }";

}  // namespace

TUpdateWindow::TUpdateWindow(std::function<void()> onClose) : onClose_(std::move(onClose)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, "updateHome");
  gtk_window_set_title(GTK_WINDOW(window_), "Velmora Update");
  gtk_window_set_default_size(GTK_WINDOW(window_), 535, 166);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so this one can be given up.
  g_object_unref(css);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, 535, 166);
  lblMain_ = gtk_label_new("Initializing...");
  gtk_widget_set_name(lblMain_, "lblMain");
  gtk_label_set_justify(GTK_LABEL(lblMain_), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(lblMain_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(lblMain_), 1);  // wrap at the label's width, not the text's
  gtk_widget_set_size_request(lblMain_, 488, 41);
  gtk_fixed_put(GTK_FIXED(fixed), lblMain_, 24, 56);

  progressMain_ = gtk_progress_bar_new();
  gtk_widget_set_size_request(progressMain_, 488, 25);
  gtk_fixed_put(GTK_FIXED(fixed), progressMain_, 24, 122);

  gtk_container_add(GTK_CONTAINER(window_), fixed);
  g_signal_connect(window_, "destroy", G_CALLBACK(&TUpdateWindow::OnDestroy), this);
}

TUpdateWindow::~TUpdateWindow() {
  if (window_) {
    // Disconnected first, so that destroying the window here calls neither OnDestroy nor onClose_.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void TUpdateWindow::Show() { gtk_widget_show_all(window_); }

void TUpdateWindow::SetCaption(const std::string& text) {
  if (lblMain_) gtk_label_set_text(GTK_LABEL(lblMain_), text.c_str());
}

void TUpdateWindow::SetProgress(int position) {
  // Clamped before the division, as GTK takes a fraction from 0 to 1: 10 becomes 0.1 and 150
  // becomes 1.0.
  if (progressMain_)
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressMain_), std::clamp(position, 0, 100) / 100.0);
}

void TUpdateWindow::ShowInformation(const std::string& text) {
  // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velmora Update");
  // Runs a nested main loop until answered, so timers already armed can fire meanwhile.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void TUpdateWindow::Close() {
  if (window_) gtk_widget_destroy(window_);  // OnDestroy does the rest
  else if (!closed_) {
    closed_ = true;
    if (onClose_) onClose_();
  }
}

void TUpdateWindow::OnDestroy(GtkWidget*, void* self) {
  auto* window = static_cast<TUpdateWindow*>(self);
  // Cleared before the callback, so that code called from it finds no pointer to a destroyed
  // widget.
  window->window_ = nullptr;
  window->lblMain_ = nullptr;
  window->progressMain_ = nullptr;
  if (window->closed_) return;
  window->closed_ = true;
  if (window->onClose_) window->onClose_();
}

}  // namespace vel
