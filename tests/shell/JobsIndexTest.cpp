// The jobs index against the development server: the list of the kept load,
// loads that fail or come late, deletions that reload the list, and freeing
// the index while a load waits on a server that never answers.
#include "shell/service/JobsIndex.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tasks/ManualMainLoop.h"
#include "tests/shell/PageRecorder.h"
#include "tests/tasks/TaskRun.h"
#include "tests/support/LoopbackListener.h"

namespace vel {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The ids of a job list text.
std::set<std::string> ListIds(const std::string& listText) {
  std::set<std::string> ids;
  for (const TJson& row : TJson::parse(listText)) ids.insert(row["id"].get<std::string>());
  return ids;
}

class JobsIndexTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    index = NewDatabase();
    MakeJob("Alpha", "job_index_alpha");
    MakeJob("Beta", "job_index_beta");
  }

  void MakeJob(const std::string& name, const std::string& db) {
    EnsureDatabase(db);
    Put(index, {{"_id", name}, {"db_name", db}, {"timestamp", "2024-05-21T14:07:32"}});
  }

  // Starts a load wired as the command service wires it.
  void Load(TJobsIndex& jobs) {
    jobs.LoadAllJobs([&jobs](TTaskControl& task, const TTaskMessage& msg) { jobs.CallbackLoadAllJobs(task, msg); });
  }

  // Runs the loop until the page got `count` messages `messageId` or an error.
  bool RunUntilBroadcast(const std::string& messageId, int count) {
    return loop->RunUntil([&] { return page.Count(messageId) >= count || !page.errors.empty(); }, 60s);
  }

  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  PageRecorder page;
  std::string index;
};

TEST_F(JobsIndexTest, LoadReplacesTheListAndTellsThePage) {
  TJobsIndex jobs(index, page, loop);
  EXPECT_EQ(jobs.DBName(), index);
  EXPECT_EQ(jobs.GetJobsList(), "[]");

  Load(jobs);
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 1));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(ListIds(jobs.GetJobsList()), (std::set<std::string>{"Alpha", "Beta"}));

  MakeJob("Gamma", "job_index_gamma");
  Load(jobs);
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 2));
  EXPECT_EQ(ListIds(jobs.GetJobsList()), (std::set<std::string>{"Alpha", "Beta", "Gamma"}));
}

// A failed load answers with its status object: the page keeps the last
// list and is told of the error instead of getting the status as its list.
TEST_F(JobsIndexTest, FailedLoadKeepsTheListAndRaises) {
  TJobsIndex jobs(index, page, loop);
  Load(jobs);
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 1));
  const std::string list = jobs.GetJobsList();

  client->DeleteDatabase(index);
  Load(jobs);
  ASSERT_TRUE(loop->RunUntil([&] { return !page.errors.empty(); }, 60s));
  EXPECT_EQ(page.errors[0].first, "Error loading jobs");
  EXPECT_FALSE(page.errors[0].second.empty());
  EXPECT_EQ(jobs.GetJobsList(), list);
  EXPECT_EQ(page.Count("loaded:jobs"), 1);
}

// Only the load started last sets the list: an earlier load that answers
// later must not bring back an older list.
TEST_F(JobsIndexTest, AnswerOfAnEarlierLoadIsDropped) {
  TJobsIndex jobs(index, page, loop);
  std::shared_ptr<TTaskControl> earlier, later;
  TTaskMessage earlierMsg, laterMsg;
  jobs.LoadAllJobs([&](TTaskControl& task, const TTaskMessage& msg) {
    earlier = task.shared_from_this();
    earlierMsg = msg;
  });
  jobs.LoadAllJobs([&](TTaskControl& task, const TTaskMessage& msg) {
    later = task.shared_from_this();
    laterMsg = msg;
  });
  ASSERT_TRUE(loop->RunUntil([&] { return earlier && later; }, 60s));

  jobs.CallbackLoadAllJobs(*later, laterMsg);
  ASSERT_EQ(ListIds(jobs.GetJobsList()), (std::set<std::string>{"Alpha", "Beta"}));
  jobs.CallbackLoadAllJobs(*earlier, TTaskMessage{MSG_TASK_STATUS, R"([{"id": "Stale", "d": "", "t": ""}])"});
  jobs.CallbackLoadAllJobs(*earlier, earlierMsg);
  EXPECT_EQ(ListIds(jobs.GetJobsList()), (std::set<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(page.Count("loaded:jobs"), 1);
  EXPECT_TRUE(page.errors.empty());
}

// Every message of a deletion reloads the jobs statistics; its end reloads
// the list, so that deleted jobs leave the page; a failure is raised.
TEST_F(JobsIndexTest, DeletionReloadsStatisticsAndList) {
  TJobsIndex jobs(index, page, loop);
  Load(jobs);
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 1));

  int statsReloads = 0;
  jobs.DeleteJobs(R"(["Alpha"])", index, [&statsReloads] { ++statsReloads; });
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 2));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(statsReloads, 1);
  EXPECT_EQ(ListIds(jobs.GetJobsList()), (std::set<std::string>{"Beta"}));
  EXPECT_FALSE(client->IsDatabaseAvailable("job_index_alpha"));

  jobs.DeleteJobs(R"(["Missing", "Beta"])", index, [&statsReloads] { ++statsReloads; });
  ASSERT_TRUE(loop->RunUntil([&] { return page.Count("loaded:jobs") == 3; }, 60s));
  EXPECT_EQ(statsReloads, 2);
  ASSERT_EQ(page.errors.size(), 1u);
  EXPECT_EQ(page.errors[0], (std::pair<std::string, std::string>{"Error deleting jobs", "Jobs not deleted: Missing"}));
  EXPECT_EQ(jobs.GetJobsList(), "[]");
}

// A loopback port that takes connections and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ListenOnLoopback(port_, 8);
  }
  ~SilentPort() {
    if (client_ >= 0) ::close(client_);
    ::close(fd_);
  }
  int Port() const { return port_; }
  // Takes the first connection; false when none came within a minute.
  bool WaitForConnection() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) return false;
    client_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }

 private:
  int fd_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// Freeing the index while its load waits on a server that never answers
// returns after the wait limit instead of waiting for the load, and the
// load's messages no longer reach anyone.
TEST_F(JobsIndexTest, FreeingDoesNotWaitForAHangingLoad) {
  auto silent = std::make_unique<SilentPort>();
  SystemSettings settings = *TSettings::Get();
  settings.databaseUrl = "http://127.0.0.1:" + std::to_string(silent->Port()) + "/";
  TSettings::Set(settings);

  int messages = 0;
  // Held by the load's handler until the load has ended.
  const auto handlerHeld = std::make_shared<int>(0);
  {
    TJobsIndex jobs(index, page, loop, 100ms);
    jobs.LoadAllJobs([&messages, handlerHeld](TTaskControl&, const TTaskMessage&) { ++messages; });
    ASSERT_TRUE(silent->WaitForConnection());
  }
  // The server goes away: the load fails now, and its failure must reach
  // nobody. It releases its handler on the loop when it has ended.
  silent.reset();
  ASSERT_TRUE(loop->RunUntil([&] { return handlerHeld.use_count() == 1; }, 60s));
  EXPECT_EQ(messages, 0);
  EXPECT_TRUE(page.broadcasts.empty());
  EXPECT_TRUE(page.errors.empty());
}

}  // namespace
}  // namespace vel
