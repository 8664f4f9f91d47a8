// The bridge server's checks and its answers, with plain HTTP requests from
// another thread while the test's main loop serves them.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <optional>
#include <thread>

#include "shell/commands/ErrorChannel.h"
#include "shell/host/BridgeServer.h"
#include "tests/shell/LoopWait.h"

namespace vel::test {
namespace {

int handlerRuns = 0;
std::optional<TNativeAnswer> parked;  // an answer given later by the test

TNativeResult Count(TNativeCall& call) {
  ++handlerRuns;
  return call.Text(0) + "!";
}
TNativeResult Park(TNativeCall& call) {
  ++handlerRuns;
  parked = call.Defer();
  return std::nullopt;
}

const TNativeRow kRows[] = {
    {"Count", "s", "s", TResultKind::Text, Count},
    {"Park", "", "", TResultKind::Integer, Park},
};

struct Reply {
  long status = 0;
  std::string body;
};

struct Request {
  std::string method = "POST";
  std::string path;
  std::vector<std::string> headers;
  std::string body;
  curl_off_t declaredSize = -1;  // a body of this many zero bytes instead
  long timeoutMs = 30000;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}
size_t Zeros(char* buffer, size_t size, size_t count, void*) {
  std::memset(buffer, 0, size * count);
  return size * count;
}

class BridgeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handlerRuns = 0;
    parked.reset();
    services.errors = &errors;
    server = std::make_unique<TBridgeServer>(kRows, services);
  }
  void TearDown() override {
    parked.reset();
    server.reset();
  }

  std::vector<std::string> GoodHeaders(const std::string& callId = "c1") const {
    return {"X-Bridge-Token: " + server->Token(), "Host: 127.0.0.1:" + std::to_string(server->Port()),
            "Origin: file://", "X-Bridge-Call: " + callId};
  }

  // Sends the request from a thread of its own and serves it meanwhile.
  Reply Send(const Request& request) {
    auto done = std::async(std::launch::async, [&] {
      Reply reply;
      CURL* curl = curl_easy_init();
      const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + request.path;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (request.declaredSize >= 0) {
          curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, request.declaredSize);
          curl_easy_setopt(curl, CURLOPT_READFUNCTION, Zeros);
        } else {
          curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
          curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        }
      }
      curl_slist* list = curl_slist_append(nullptr, "Expect:");
      for (const auto& h : request.headers) list = curl_slist_append(list, h.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
      curl_easy_perform(curl);
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
      curl_slist_free_all(list);
      curl_easy_cleanup(curl);
      return reply;
    });
    EXPECT_TRUE(RunLoopUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                             std::chrono::seconds(40)));
    return done.get();
  }

  std::vector<std::string> ids;
  TErrorChannel errors{[this](const std::string& id) { ids.push_back(id); }};
  TNativeServices services;
  std::unique_ptr<TBridgeServer> server;
};

TEST_F(BridgeServerTest, AnswersACallOfOurPage) {
  EXPECT_EQ(server->Token().size(), 64u);
  const Reply reply = Send({"POST", "/call/Count", GoodHeaders(), R"(["x"])"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"r":"x!"})");
  EXPECT_EQ(handlerRuns, 1);
}

TEST_F(BridgeServerTest, RefusesEveryOtherRequestBeforeAHandlerRuns) {
  const auto good = GoodHeaders();
  auto with = [&](size_t index, const std::string& header) {
    auto headers = good;
    headers[index] = header;
    return headers;
  };
  const std::string port = std::to_string(server->Port());
  const std::string otherToken(server->Token().size(), 'a');
  struct Case {
    std::string what;
    Request request;
  };
  const std::vector<Case> cases = {
      {"GET", {"GET", "/call/Count", good, ""}},
      {"PUT", {"PUT", "/call/Count", good, R"(["x"])"}},
      {"OPTIONS", {"OPTIONS", "/call/Count", good, ""}},
      {"wrong token", {"POST", "/call/Count", with(0, "X-Bridge-Token: " + otherToken), R"(["x"])"}},
      {"no token", {"POST", "/call/Count", with(0, "X-Bridge-Token:"), R"(["x"])"}},
      {"token prefix", {"POST", "/call/Count", with(0, "X-Bridge-Token: " + server->Token().substr(0, 10)), "[]"}},
      {"foreign Host", {"POST", "/call/Count", with(1, "Host: attacker.example:" + port), R"(["x"])"}},
      {"localhost Host", {"POST", "/call/Count", with(1, "Host: localhost:" + port), R"(["x"])"}},
      {"foreign Origin", {"POST", "/call/Count", with(2, "Origin: http://attacker.example"), R"(["x"])"}},
      {"null Origin", {"POST", "/call/Count", with(2, "Origin: null"), R"(["x"])"}},
      {"no Origin", {"POST", "/call/Count", with(2, "Origin:"), R"(["x"])"}},
      {"no call id", {"POST", "/call/Count", with(3, "X-Bridge-Call:"), R"(["x"])"}},
      {"other path", {"POST", "/Count", good, R"(["x"])"}},
      {"body over 64 MB", {"POST", "/call/Count", good, "", static_cast<curl_off_t>(TBridgeServer::kMaxBody) + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = Send(c.request);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, "");
  }
  EXPECT_EQ(handlerRuns, 0);
  EXPECT_THAT(ids, ::testing::IsEmpty());
}

TEST_F(BridgeServerTest, UnknownNamesAndCallIdsAnswerUndefined) {
  EXPECT_EQ(Send({"POST", "/call/NoSuchFunction", GoodHeaders("a"), "[]"}).body, "{}");
  EXPECT_EQ(Send({"POST", "/wait/never-asked", GoodHeaders("b"), ""}).body, "{}");
  // A body that is no JSON array reads as missing arguments.
  EXPECT_EQ(Send({"POST", "/call/Count", GoodHeaders("c"), "{oops"}).body, R"({"r":"!"})");
}

TEST_F(BridgeServerTest, AFinishedAnswerIsGivenAgainByItsCallId) {
  EXPECT_EQ(Send({"POST", "/call/Count", GoodHeaders("same"), R"(["1"])"}).body, R"({"r":"1!"})");
  EXPECT_EQ(Send({"POST", "/wait/same", GoodHeaders("same"), ""}).body, R"({"r":"1!"})");
  // Asked again under the same id: the handler does not run twice.
  EXPECT_EQ(Send({"POST", "/call/Count", GoodHeaders("same"), R"(["2"])"}).body, R"({"r":"1!"})");
  EXPECT_EQ(handlerRuns, 1);
}

TEST_F(BridgeServerTest, ALateAnswerReachesTheRequestWaitingForIt) {
  // The call's own request is held; the answer comes while it waits.
  g_timeout_add(300, +[](gpointer) -> gboolean {
    if (parked) parked->Value(TJson(7));
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_EQ(Send({"POST", "/call/Park", GoodHeaders("p"), "[]"}).body, R"({"r":7})");
  EXPECT_EQ(Send({"POST", "/wait/p", GoodHeaders("p"), ""}).body, R"({"r":7})");
  EXPECT_EQ(handlerRuns, 1);
}

TEST_F(BridgeServerTest, ACallStillRunningAfterTheHoldLimitIsPendingUntilAnswered) {
  EXPECT_EQ(Send({"POST", "/call/Park", GoodHeaders("slow"), "[]"}).body, R"({"pending":true})");
  EXPECT_EQ(Send({"POST", "/wait/slow", GoodHeaders("slow"), ""}).body, R"({"pending":true})");
  ASSERT_TRUE(parked);
  parked->Fail("it went wrong");
  EXPECT_EQ(Send({"POST", "/wait/slow", GoodHeaders("slow"), ""}).body, "{}");
  EXPECT_THAT(ids, ::testing::ElementsAre("error"));
  EXPECT_EQ(errors.GetLastError(), R"({"title":"Error calling host function","content":"Park"})");
}

TEST_F(BridgeServerTest, AnAnswerForAPageThatStoppedWaitingIsKeptForItsCallId) {
  Request gone{"POST", "/call/Park", GoodHeaders("gone"), "[]"};
  gone.timeoutMs = 300;  // the page went away while its call was held
  EXPECT_EQ(Send(gone).status, 0);
  RunLoopFor(std::chrono::milliseconds(200));
  ASSERT_TRUE(parked);
  parked->Value(TJson(5));
  EXPECT_EQ(Send({"POST", "/wait/gone", GoodHeaders("gone"), ""}).body, R"({"r":5})");
  EXPECT_EQ(Send({"POST", "/call/Count", GoodHeaders("after"), R"(["y"])"}).body, R"({"r":"y!"})");
}

}  // namespace
}  // namespace vel::test
