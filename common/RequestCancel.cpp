/*
 * Keeps one process-wide cancel flag and combines it with a transfer's own stop token; libcurl
 * polls both through CurlProgress.
 */
#include "common/RequestCancel.h"

#include <atomic>

namespace vel {

namespace {
std::atomic<bool> gAllCancelled{false};
}  // namespace

void TRequestCancel::CancelAll() { gAllCancelled.store(true); }

void TRequestCancel::Resume() { gAllCancelled.store(false); }

bool TRequestCancel::AllCancelled() { return gAllCancelled.load(); }

bool TRequestCancel::ShouldStop(const std::stop_token* token) {
  return gAllCancelled.load() || (token && token->stop_requested());
}

int TRequestCancel::CurlProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Any non-zero answer makes libcurl abort the transfer; a null data pointer leaves just the
  // process-wide flag.
  return ShouldStop(static_cast<const std::stop_token*>(data)) ? 1 : 0;
}

}  // namespace vel
