// The bridge server's checks and its answers, with plain HTTP requests from
// another thread while the test's main loop serves them.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  curl_off_t chunkedSize = -1;  // a chunked body of up to this many zero bytes instead
};

// A chunked body: zeros until the size is reached; counts what was sent.
struct Stream {
  curl_off_t left = 0;
  curl_off_t sent = 0;
};
size_t StreamZeros(char* buffer, size_t size, size_t count, void* data) {
  auto* stream = static_cast<Stream*>(data);
  const size_t n = static_cast<size_t>(std::min<curl_off_t>(stream->left, static_cast<curl_off_t>(size * count)));
  std::memset(buffer, 0, n);
  stream->left -= static_cast<curl_off_t>(n);
  stream->sent += static_cast<curl_off_t>(n);
  return n;
}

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
  Reply Send(const Request& request, curl_off_t* chunkedSent = nullptr) {
    auto done = std::async(std::launch::async, [&] {
      Stream stream{request.chunkedSize, 0};
      Reply reply;
      CURL* curl = curl_easy_init();
      const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + request.path;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        if (request.chunkedSize >= 0) {
          curl_easy_setopt(curl, CURLOPT_READFUNCTION, StreamZeros);
          curl_easy_setopt(curl, CURLOPT_READDATA, &stream);
        } else if (request.declaredSize >= 0) {
          curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, request.declaredSize);
          curl_easy_setopt(curl, CURLOPT_READFUNCTION, Zeros);
        } else {
          curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
          curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        }
      }
      curl_slist* list = curl_slist_append(nullptr, "Expect:");
      if (request.chunkedSize >= 0) list = curl_slist_append(list, "Transfer-Encoding: chunked");
      for (const auto& h : request.headers) list = curl_slist_append(list, h.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
      curl_easy_perform(curl);
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
      curl_slist_free_all(list);
      curl_easy_cleanup(curl);
      if (chunkedSent) *chunkedSent = stream.sent;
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
    // A body announced over the limit is not read: the connection is dropped.
    EXPECT_EQ(reply.status, c.what == "body over 64 MB" ? 0 : 403);
    EXPECT_EQ(reply.body, "");
  }
  EXPECT_EQ(handlerRuns, 0);
  EXPECT_THAT(ids, ::testing::IsEmpty());
}

// A chunked body announces no length: a request refused by its headers is not
// read on, and one with the right headers is cut off at the limit instead of
// being held in memory whole.
TEST_F(BridgeServerTest, AChunkedBodyIsNotReadPastTheHeadersOrTheLimit) {
  const curl_off_t huge = static_cast<curl_off_t>(TBridgeServer::kMaxBody) * 4;
  const curl_off_t slack = curl_off_t{16} << 20;  // socket buffers on both sides
  auto headers = GoodHeaders();
  auto wrongToken = headers;
  wrongToken[0] = "X-Bridge-Token: " + std::string(server->Token().size(), 'a');
  auto foreignOrigin = headers;
  foreignOrigin[2] = "Origin: http://attacker.example";
  struct Case {
    std::string what;
    std::vector<std::string> headers;
    curl_off_t readAtMost;
  };
  const std::vector<Case> cases = {
      {"wrong token", wrongToken, slack},
      {"foreign Origin", foreignOrigin, slack},
      {"our page, past the limit", headers, static_cast<curl_off_t>(TBridgeServer::kMaxBody) + slack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Request request{"POST", "/call/Count", c.headers, ""};
    request.chunkedSize = huge;
    curl_off_t sent = 0;
    const Reply reply = Send(request, &sent);
    EXPECT_NE(reply.status, 200);
    EXPECT_LT(sent, c.readAtMost);
  }
  EXPECT_EQ(handlerRuns, 0);
  // Still serving.
  EXPECT_EQ(Send({"POST", "/call/Count", GoodHeaders("c2"), R"(["y"])"}).body, R"({"r":"y!"})");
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

// A page numbers its calls and makes one at a time: its next call shows that
// it has the earlier answers, which are freed; the newest stays, as the page
// may ask for it again, and so do other pages' answers.
TEST_F(BridgeServerTest, APagesNextCallFreesTheAnswersItHasHad) {
  const auto call = [&](const std::string& id, const std::string& argument) {
    return Send({"POST", "/call/Count", GoodHeaders(id), "[\"" + argument + "\"]"}).body;
  };
  const auto wait = [&](const std::string& id) { return Send({"POST", "/wait/" + id, GoodHeaders(id), ""}).body; };
  EXPECT_EQ(call("other-1", "o"), R"({"r":"o!"})");
  EXPECT_EQ(call("pg-9", "a"), R"({"r":"a!"})");
  EXPECT_EQ(wait("pg-9"), R"({"r":"a!"})") << "the page's newest answer is kept";
  EXPECT_EQ(call("pg-10", "b"), R"({"r":"b!"})");
  const struct {
    const char* id;
    const char* answer;
  } cases[] = {
      {"pg-9", "{}"},                 // freed by call 10 (numbers, not text, are compared)
      {"pg-10", R"({"r":"b!"})"},     // the newest
      {"other-1", R"({"r":"o!"})"},   // another page's
  };
  for (const auto& c : cases) EXPECT_EQ(wait(c.id), c.answer) << c.id;
  // A freed call asked for again under its id does not run again.
  EXPECT_EQ(call("pg-9", "again"), "{}");
  EXPECT_EQ(handlerRuns, 3);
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
  EXPECT_EQ(errors.GetLastError(), R"({"title":"Error calling host function","content":"Park","reason":"it went wrong"})");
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
