// 1 MB documents saved and read against the development database server, by
// the program's client and by plain libcurl with a string body on the same
// server. The counter client_cpu_us is this process's CPU per document; the
// ratio of the client's to libcurl's is the client's own overhead (the
// client's read also parses the document into a JSON value, which a caller
// of GetDocument always gets; the ClientReceive read is the client's HTTP
// layer alone, the same request without the parse).
//
// The reads run on two documents: argument 0 is the 1 MB document the saves
// write, argument 1 the stored measurement of the 600-patch sample sheet,
// the shape the program reads most (patches of some sixty members).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <ctime>
#include <string>

#include "bench/couch/LargeDocument.h"
#include "common/Json.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CustomIndy.h"
#include "tests/support/TestDbServer.h"

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

vel::test::TestDbServer& Server() {
  static vel::test::TestDbServer server;
  static bool configured = [] {
    vel::SystemSettings settings;
    settings.databaseUrl = server.Url();
    settings.databasePassword = server.Password();
    vel::TSettings::Set(settings);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)configured;
  return server;
}

const std::string& Body() {
  static const std::string text = vel::bench::LargeDocText("template");
  return text;
}

std::string NewDatabase(const char* prefix) {
  static int counter = 0;
  vel::TCouchDBIndy client(Server().Url());
  std::string name = std::string(prefix) + std::to_string(++counter);
  client.CreateDatabase(name);
  return name;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The request the client makes, with libcurl alone: POST of a JSON body to
// the database, or GET of a document into a string.
void CurlRequest(CURL* curl, const std::string& url, const std::string* body, std::string& answer) {
  answer.clear();
  curl_easy_reset(curl);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, Server().User().c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, Server().Password().c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK || status >= 300) throw std::runtime_error("curl request failed: " + answer);
}

void Report(benchmark::State& state, double cpuSeconds) {
  state.counters["client_cpu_us"] = cpuSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["MB_per_s_cpu"] =
      static_cast<double>(Body().size()) * static_cast<double>(state.iterations()) / cpuSeconds / 1e6;
}

void BM_Save1MB_Client(benchmark::State& state) {
  vel::TCouchDBIndy client(Server().Url());
  const std::string db = NewDatabase("large_client");
  int n = 0;
  double cpu = 0;
  for (auto _ : state) {
    const std::string id = "doc" + std::to_string(++n);
    state.PauseTiming();
    std::string text = Body();
    text.replace(text.find("template"), 8, id);
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    benchmark::DoNotOptimize(client.SaveDocumentText(db, id, text));
    cpu += ProcessCpuSeconds() - start;
  }
  Report(state, cpu);
}
BENCHMARK(BM_Save1MB_Client)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Save1MB_Curl(benchmark::State& state) {
  const std::string db = NewDatabase("large_curl");
  CURL* curl = curl_easy_init();
  std::string answer;
  int n = 0;
  double cpu = 0;
  for (auto _ : state) {
    const std::string id = "doc" + std::to_string(++n);
    state.PauseTiming();
    std::string text = Body();
    text.replace(text.find("template"), 8, id);
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    CurlRequest(curl, Server().Url() + db, &text, answer);
    cpu += ProcessCpuSeconds() - start;
  }
  curl_easy_cleanup(curl);
  Report(state, cpu);
}
BENCHMARK(BM_Save1MB_Curl)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The database with the two large documents to read back.
std::string ReadDatabase() {
  static const std::string db = [] {
    const std::string name = NewDatabase("large_read");
    vel::TCouchDBIndy client(Server().Url());
    std::string text = Body();
    text.replace(text.find("template"), 8, "doc");
    client.SaveDocumentText(name, "doc", text);
    client.SaveDocumentText(name, "measurement_7", vel::bench::StoredMeasurementText());
    return name;
  }();
  return db;
}

const char* ReadId(const benchmark::State& state) { return state.range(0) == 0 ? "doc" : "measurement_7"; }

// The size of the server's answer for the document.
size_t ReadBytes(const benchmark::State& state) {
  static size_t bytes[2] = {0, 0};
  size_t& size = bytes[state.range(0) == 0 ? 0 : 1];
  if (size == 0) {
    vel::TCustomIndy http(Server().User(), Server().Password());
    vel::THttpRequest request;
    request.url = Server().Url() + ReadDatabase() + "/" + ReadId(state);
    size = http.Request(request).body.size();
  }
  return size;
}

// The counters per byte of the document read.
void ReportRead(benchmark::State& state, double cpuSeconds, size_t bytes) {
  state.SetLabel(state.range(0) == 0 ? "1MB_doc" : "stored_measurement");
  state.counters["client_cpu_us"] = cpuSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["MB_per_s_cpu"] =
      static_cast<double>(bytes) * static_cast<double>(state.iterations()) / cpuSeconds / 1e6;
}

void BM_ReadLarge_Client(benchmark::State& state) {
  const std::string db = ReadDatabase();
  vel::TCouchDBIndy client(Server().Url());
  double cpu = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    benchmark::DoNotOptimize(client.GetDocument(db, ReadId(state)));
    cpu += ProcessCpuSeconds() - start;
  }
  ReportRead(state, cpu, ReadBytes(state));
}
BENCHMARK(BM_ReadLarge_Client)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's HTTP layer alone: the request GetDocument makes, the body kept
// as text.
void BM_ReadLarge_ClientReceive(benchmark::State& state) {
  const std::string db = ReadDatabase();
  vel::TCustomIndy http(Server().User(), Server().Password());
  vel::THttpRequest request;
  request.url = Server().Url() + db + "/" + ReadId(state);
  request.contentType = "application/json";
  vel::TCustomIndy::CheckStatus(http.Request(request));
  double cpu = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    benchmark::DoNotOptimize(http.Request(request));
    cpu += ProcessCpuSeconds() - start;
  }
  ReportRead(state, cpu, ReadBytes(state));
}
BENCHMARK(BM_ReadLarge_ClientReceive)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLarge_Curl(benchmark::State& state) {
  const std::string db = ReadDatabase();
  CURL* curl = curl_easy_init();
  std::string answer;
  double cpu = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    CurlRequest(curl, Server().Url() + db + "/" + ReadId(state), nullptr, answer);
    cpu += ProcessCpuSeconds() - start;
    benchmark::DoNotOptimize(answer);
  }
  curl_easy_cleanup(curl);
  ReportRead(state, cpu, ReadBytes(state));
}
BENCHMARK(BM_ReadLarge_Curl)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
