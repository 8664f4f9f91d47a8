// Saving and reading 10,000 small documents against the development database
// server: one by one, in bulk batches of 500, and back by _all_docs. Reports
// documents per second and the client's own CPU time per request (the rest of
// the wall time is the server's and the loopback's).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "tests/support/TestDbServer.h"

namespace {

// Measures how fast the client stores and fetches the same set of small documents, by single
// saves, by bulk saves and by one full listing. Server() supplies the shared server, NewDatabase()
// gives each run an empty database, and Report() turns the summed CPU seconds into counters. Wall
// time comes from the benchmark loop, CPU time from readings taken right around the client calls.
constexpr int kDocs = 10000;
// Must divide kDocs evenly (here 20 batches): the integer division would drop a remainder, and the
// read check would then fail.
constexpr int kBatch = 500;

// Counts the CPU time of all threads in this process; time spent blocked on the network adds
// nothing.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

vel::test::TestDbServer& Server() {
  static vel::test::TestDbServer server;
  // Runs once, after the server exists. As callers pass Server().Url() to the client's
  // constructor, the password is set before any client here is built.
  static bool configured = [] {
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    vel::TSettings::Set(settings);
    return true;
  }();
  (void)configured;
  return server;
}

vel::TJson SmallDoc(int i) {
  // The offset keeps the ids equally long, doc100000 to doc109999, so their text order is their
  // number order.
  return vel::TJson{{"_id", "doc" + std::to_string(100000 + i)},
                    {"type", "measurement"},
                    {"sheet", i % 40},
                    {"density", 1.4 + (i % 7) * 0.01},
                    {"ink", "cyan"}};
}

std::string NewDatabase(vel::ICouchDB& client) {
  // Shared by all benchmarks, so no name repeats within a process and saved ids meet no earlier
  // copies.
  static int counter = 0;
  std::string name = "bench" + std::to_string(++counter);
  client.CreateDatabase(name);
  return name;
}

// docs and requests are per iteration, cpuSeconds is the sum over all of them. Bulk saving makes
// 20 requests in each of 3 iterations, so 0.6 s of CPU gives 10,000 us per request.
void Report(benchmark::State& state, int docs, int requests, double cpuSeconds) {
  state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(docs) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
  state.counters["client_cpu_us_per_request"] = cpuSeconds * 1e6 / (static_cast<double>(requests) * state.iterations());
}

void BM_SaveOneByOne(benchmark::State& state) {
  vel::TCouchDBIndy client(Server().Url());
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = NewDatabase(client);
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < kDocs; ++i) {
      // Built inside the measured stretch, so its cost counts here, unlike in the bulk run.
      vel::TJson doc = SmallDoc(i);
      benchmark::DoNotOptimize(client.SaveDocument(db, doc));
    }
    cpu += ProcessCpuSeconds() - start;
  }
  Report(state, kDocs, kDocs, cpu);
}
BENCHMARK(BM_SaveOneByOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveBulk500(benchmark::State& state) {
  vel::TCouchDBIndy client(Server().Url());
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = NewDatabase(client);
    std::vector<vel::TJson> batches;
    for (int b = 0; b < kDocs / kBatch; ++b) {
      vel::TJson batch = vel::TJson::array();
      // Ids run on across batches: batch 1 starts at doc100500.
      for (int i = 0; i < kBatch; ++i) batch.push_back(SmallDoc(b * kBatch + i));
      batches.push_back(std::move(batch));
    }
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    for (const auto& batch : batches) client.SaveBulk(db, batch);
    cpu += ProcessCpuSeconds() - start;
  }
  Report(state, kDocs, kDocs / kBatch, cpu);
}
// UseRealTime bases the rate on wall time, which includes waiting for the server.
BENCHMARK(BM_SaveBulk500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAllDocs(benchmark::State& state) {
  vel::TCouchDBIndy client(Server().Url());
  // Filled once before the loop; the iterations only read.
  const std::string db = NewDatabase(client);
  for (int b = 0; b < kDocs / kBatch; ++b) {
    vel::TJson batch = vel::TJson::array();
    for (int i = 0; i < kBatch; ++i) batch.push_back(SmallDoc(b * kBatch + i));
    client.SaveBulk(db, batch);
  }
  double cpu = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    // Without this the rows would carry ids and revisions but no bodies, and the row count below
    // would still match.
    client.AddQueryParam("include_docs", "true");
    const vel::TJson rows = client.GetAllDocs(db);
    cpu += ProcessCpuSeconds() - start;
    if (rows.size() != static_cast<size_t>(kDocs)) state.SkipWithError("not all documents were read back");
  }
  Report(state, kDocs, 1, cpu);
}
BENCHMARK(BM_ReadAllDocs)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
