/*
 * Builds a mail server and a fixed message from the settings text, sends it on the task's thread
 * and reports the server's answer. Failures while reading the settings or sending both arrive in
 * the one handler and end the task with an error.
 */
#include "tasks/ParallelSendTestMail.h"

#include <atomic>

#include "common/JsonMembers.h"
#include "common/MailSender.h"

namespace vel {

namespace {
// Atomic because the limit may be set on one thread while a task reads it on another.
std::atomic<long long> gTimeLimitMs{30'000};
}  // namespace

std::chrono::milliseconds TParallelSendTestMail::TimeLimit() { return std::chrono::milliseconds(gTimeLimitMs.load()); }

void TParallelSendTestMail::SetTimeLimit(std::chrono::milliseconds limit) { gTimeLimitMs = limit.count(); }

void TParallelSendTestMail::Start() {
  const TTaskParameters& params = Parameters();
  try {
    const TJson settings = TJson::parse(params["Settings"].AsString());
    TMailServer server;
    server.host = jsonmember::Text(settings, "smtp_host");
    server.port = static_cast<int>(jsonmember::Number(settings, "smtp_port", 0));
    const auto auth = settings.find("smtp_use_authentication");
    // A missing or non-boolean value counts as off; the text "true" does not switch authentication
    // on.
    server.useAuthentication = auth != settings.end() && auth->is_boolean() && auth->get<bool>();
    server.user = jsonmember::Text(settings, "smtp_user");
    server.password = params["Password"].AsString();
    TMailSender sender(server);
    sender.SetAbortCheck([this] { return IsTerminating(); });
    sender.SetTimeLimit(TimeLimit());
    TMailMessage message;
    message.from = jsonmember::Text(settings, "smtp_from");
    message.to = SplitMailAddresses(jsonmember::Text(settings, "to"));
    message.subject = kSubject;
    message.body = kBody;
    currentStatus["answer"] = sender.Send(message);
  } catch (const std::exception& e) {
    SetError(std::string("Error sending with smtp: ") + e.what());
    return;
  }
  SetStatus("done");
}

}  // namespace vel
