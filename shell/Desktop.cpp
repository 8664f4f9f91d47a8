/*
 * Hands files and addresses to the desktop through GIO. RevealInFolder starts a chain of
 * asynchronous steps: OnSessionBus gets the D-Bus connection and calls the file manager, and
 * OnShowItemsDone receives the answer; a failed connection or call ends in OpenFolderOf.
 * OpenWithDefault instead launches within the call, so its failure can reach the caller as an
 * exception.
 */
#include "shell/Desktop.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include "common/Str.h"

namespace vel {

namespace {

// Opens the URI with its default program; false (logged) when that failed.
bool LaunchDefault(const std::string& uri, std::string* errorText) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  // Copied before the error is freed, because the message belongs to it.
  const std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  if (errorText) *errorText = text;
  return false;
}

// The folder of a file, opened when the file manager did not show the file.
void OpenFolderOf(const std::string& filePath) {
  std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
  if (folder.empty()) folder = "/";
  std::string error;
  if (!LaunchDefault(TDesktop::FileUri(folder.string()), &error))
    spdlog::warn("could not open the folder {}: {}", folder.string(), error);
}

// What the chain needs after RevealInFolder has returned. It is passed on as a raw pointer, and
// the last callback to run deletes it: OnSessionBus without a bus, otherwise OnShowItemsDone.
struct TRevealCall {
  std::string filePath;
};

void OnShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<TRevealCall*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Only the arrival of a reply counts, not its content; running past kRevealLimit also ends here,
  // with an error and no reply.
  if (reply) {
    g_variant_unref(reply);
  } else {
    spdlog::info("file manager did not show {} ({}); opening its folder", call->filePath,
                 error ? error->message : "no answer");
    if (error) g_error_free(error);
    OpenFolderOf(call->filePath);
  }
  delete call;
}

void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<TRevealCall*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    spdlog::info("no session bus ({}); opening the folder of {}", error ? error->message : "?", call->filePath);
    if (error) g_error_free(error);
    OpenFolderOf(call->filePath);
    delete call;
    return;
  }
  const std::string uri = TDesktop::FileUri(call->filePath);
  // The "^as" format reads up to the closing nullptr and copies the strings, so these locals may
  // go while the call is still running.
  const char* uris[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, static_cast<int>(TDesktop::kRevealLimit.count()), nullptr,
                         OnShowItemsDone, call);
  // Gives back the reference from g_bus_get_finish; the pending call holds its own.
  g_object_unref(bus);
}

}  // namespace

std::string TDesktop::FileUri(const std::string& filePath) {
  GError* error = nullptr;
  const std::string absolute = std::filesystem::absolute(filePath).string();
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!uri) {
    const std::string text = error ? error->message : "invalid file name";
    if (error) g_error_free(error);
    throw EGeneralError(text);
  }
  std::string result(uri);
  g_free(uri);
  return result;
}

void TDesktop::RevealInFolder(const std::string& filePath) const {
  if (FHeadless) {
    spdlog::info("reveal in folder (no desktop): {}", filePath);
    return;
  }
  // Needs a running main loop, since both callbacks are delivered there.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, OnSessionBus, new TRevealCall{filePath});
}

void TDesktop::OpenWithDefault(const std::string& pathOrUrl) const {
  if (FHeadless) {
    spdlog::info("open with the default program (no desktop): {}", pathOrUrl);
    return;
  }
  // The mark counts anywhere in the text; without it the text is taken as a path.
  const bool isUrl = pathOrUrl.find("://") != std::string::npos;
  const std::string uri = isUrl ? pathOrUrl : FileUri(pathOrUrl);
  std::string error;
  if (!LaunchDefault(uri, &error)) throw EGeneralError(error);
}

}  // namespace vel
