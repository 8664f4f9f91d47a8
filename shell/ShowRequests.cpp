/*
 * Hooks a listening socket into the GLib main loop and runs a callback when the message read from
 * it is the show message.
 */
#include "shell/ShowRequests.h"

#include <glib-unix.h>
#include <spdlog/spdlog.h>

#include <exception>

#include "common/SingleInstance.h"

namespace vel {

TShowRequests::TShowRequests(int listenFd, std::function<void()> onShow) : FOnShow(std::move(onShow)) {
  FSource = g_unix_fd_add(listenFd, G_IO_IN, &TShowRequests::OnReadable, this);
}

TShowRequests::~TShowRequests() {
  // The source holds a plain pointer to this object, so it must go first.
  if (FSource) g_source_remove(FSource);
}

gboolean TShowRequests::OnReadable(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<TShowRequests*>(data);
  const std::string message = TSingleInstance::ReadMessage(fd);
  if (message == TSingleInstance::kShowMessage) {
    spdlog::info("Another instance asked to \"show\" the main window");
    // An exception must not travel through GLib's C code.
    try {
      if (self->FOnShow) self->FOnShow();
    } catch (const std::exception& e) {
      spdlog::error("Showing the main window failed: {}", e.what());
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace vel
