/*
 * Asks the file manager over the session bus to select a file, with opening the parent folder as
 * the fallback. RevealFile starts the call and gives a heap copy of the path to OnShowItems, which
 * deletes it after the reply or the error. A missing bus or a path without a file URL takes the
 * fallback straight away.
 */
#include "shell/commands/RevealFile.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <filesystem>

namespace vel {

namespace {

// Returns an empty string when no URL can be made, for example from a relative path; both callers
// test for that.
std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

void OpenFolderOf(const std::string& path) {
  const std::string folder = FileUri(std::filesystem::path(path).parent_path().string());
  GError* error = nullptr;
  if (folder.empty() || !g_app_info_launch_default_for_uri(folder.c_str(), nullptr, &error)) {
    spdlog::warn("Cannot open the folder of {}: {}", path, error ? error->message : "no file URL");
    if (error) g_error_free(error);
  }
}

void OnShowItems(GObject* source, GAsyncResult* result, gpointer data) {
  auto* path = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    spdlog::info("No file manager shows {} ({}); opening its folder", *path, error ? error->message : "?");
    if (error) g_error_free(error);
    OpenFolderOf(*path);
  }
  delete path;
}

}  // namespace

void RevealFile(const std::string& path) {
  const std::string uri = FileUri(path);
  GError* error = nullptr;
  GDBusConnection* bus = uri.empty() ? nullptr : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    OpenFolderOf(path);
    return;
  }
  // The ^as format reads the array up to the null entry, so the terminator must stay.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // After 5000 ms without a reply the call fails, and OnShowItems opens the folder instead.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, OnShowItems, new std::string(path));
  // The pending call holds its own reference to the connection, so this one can go now.
  g_object_unref(bus);
}

}  // namespace vel
