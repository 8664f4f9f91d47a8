/*
 * Ties the database account to the configured server: the settings' URL and an authentication
 * challenge are both reduced to a bare lower-case host and a port, and the two pairs must match
 * exactly.
 */
#include "shell/host/CredentialPolicy.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "common/Settings.h"

namespace vel {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Unbracketed(std::string host) {
  // Turns "[::1]" into "::1", so an IPv6 host compares equal with or without its brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return Lower(host);
}

}  // namespace

bool TCredentialPolicy::HostAndPort(const std::string& url, std::string& host, int& port) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri) ? Lower(g_uri_get_scheme(uri)) : "";
  const char* h = g_uri_get_host(uri);
  bool ok = (scheme == "http" || scheme == "https") && h && *h;
  if (ok) {
    host = Unbracketed(h);
    port = g_uri_get_port(uri);
    if (port <= 0) port = scheme == "https" ? 443 : 80;
  }
  g_uri_unref(uri);
  return ok;
}

bool TCredentialPolicy::AnswersWithDatabaseAccount(const TAuthChallenge& challenge) {
  if (challenge.forProxy || challenge.isRetry) return false;
  std::string host;
  int port = 0;
  if (!HostAndPort(TSettings::Get()->databaseUrl, host, port)) return false;
  return Unbracketed(challenge.host) == host && challenge.port == port;
}

}  // namespace vel
