#pragma once
// Sends a short test mail with the mail settings the user is editing, so
// that the settings page can show what the mail server answered.
//
// Parameters: "Settings" (JSON text: "smtp_host", "smtp_port",
// "smtp_use_authentication", "smtp_user", "smtp_from", "to" (addresses
// separated by "," or ";")), "Password" (the log-in's password; a secret
// that is never logged nor reported).
// Status: "done" with "answer" (the server's acceptance), or the error
// "Error sending with smtp: " + reason (the server's refusal included, or
// that it did not answer within the time limit).
#include <chrono>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelSendTestMail : public TParallelBase {
 public:
  static constexpr const char* kSubject = "QDReport: test mail";
  static constexpr const char* kBody = "This is a test mail of QDReport. The mail settings work.";

  // The longest a test mail may take, 30 s unless set: the user waits for
  // its answer. Tests shorten it.
  static std::chrono::milliseconds TimeLimit();
  static void SetTimeLimit(std::chrono::milliseconds limit);

  void Start() override;
};

}  // namespace vel
