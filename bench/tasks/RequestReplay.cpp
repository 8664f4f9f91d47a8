/*
 * Sends a recorded series of requests again, in order and over one libcurl handle, and compares
 * the outcome with the record. The constructor works out once which revisions in a request came
 * from which earlier answer and which requests contain texts to rename. Run() then puts in the new
 * names and the revisions that the server has given during this run, because recorded revisions
 * would conflict with fresh documents. A run stops at the first transfer error or differing status
 * class and returns a message; an empty result means success.
 */
#include "bench/tasks/RequestReplay.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace vel::bench {

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text,
// such as "a" to "aa", doesn't loop. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Every "rev" and "_rev" text of an answer, with its JSON pointer.
void CollectRevisions(const nlohmann::json& value, const std::string& pointer,
                      std::vector<std::pair<std::string, std::string>>& found) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::string key = it.key();
      // JSON pointers write "~" as "~0" and "/" as "~1". The tilde has to go first: "a/b~c"
      // becomes "a~1b~0c", whereas the other order would damage the "~1" just written.
      ReplaceAll(key, "~", "~0");
      ReplaceAll(key, "/", "~1");
      const std::string at = pointer + "/" + key;
      // A "rev" member that isn't a string is searched like any other value, since revisions may
      // lie deeper inside it.
      if ((it.key() == "rev" || it.key() == "_rev") && it->is_string())
        found.emplace_back(at, it->get<std::string>());
      else
        CollectRevisions(*it, at, found);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) CollectRevisions(value[i], pointer + "/" + std::to_string(i), found);
  }
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

TRequestReplay::TRequestReplay(std::vector<TExchange> exchanges, std::string root, std::string user,
                               std::string password, std::vector<std::string> renamed)
    : exchanges_(std::move(exchanges)),
      renamed_(std::move(renamed)),
      root_(std::move(root)),
      user_(std::move(user)),
      password_(std::move(password)) {
  // Recorded targets start with "/", so the root must not end with one.
  if (!root_.empty() && root_.back() == '/') root_.pop_back();
  curl_ = curl_easy_init();
  // Which revisions of which answers the later requests send.
  std::vector<std::vector<std::pair<std::string, std::string>>> revisions(exchanges_.size());
  for (std::size_t i = 0; i < exchanges_.size(); ++i) {
    // Parsing without exceptions lets answers that are not JSON pass; they simply contribute no
    // revisions.
    const nlohmann::json answer = nlohmann::json::parse(exchanges_[i].answer, nullptr, false);
    if (!answer.is_discarded()) CollectRevisions(answer, "", revisions[i]);
  }
  renames_.resize(exchanges_.size());
  // Notes for each request the indices of the texts it contains, so that Run() can send the other
  // requests without copying them.
  for (std::size_t i = 0; i < exchanges_.size(); ++i)
    for (std::size_t k = 0; k < renamed_.size(); ++k)
      if (exchanges_[i].body.find(renamed_[k]) != std::string::npos ||
          exchanges_[i].target.find(renamed_[k]) != std::string::npos)
        renames_[i].push_back(k);
  uses_.resize(exchanges_.size());
  sourcePointers_.resize(exchanges_.size());
  for (std::size_t i = 0; i < exchanges_.size(); ++i) {
    const TExchange& request = exchanges_[i];
    // Walks back from the nearest earlier answer, so the latest source of a revision wins. If
    // answers 3 and 5 both hold "2-b" and request 7 sends it, answer 5 is used. The test with the
    // decrement inside also ends properly for an unsigned index and does nothing for request 0.
    for (std::size_t j = i; j-- > 0;) {
      for (const auto& [pointer, rev] : revisions[j]) {
        const bool sent = request.body.find(rev) != std::string::npos || request.target.find(rev) != std::string::npos;
        // A revision already traced to a nearer answer is skipped, so a request has one source per
        // revision text.
        const bool known =
            std::any_of(uses_[i].begin(), uses_[i].end(), [&](const auto& u) { return u.recorded == rev; });
        if (!sent || known) continue;
        uses_[i].push_back({rev, j, pointer});
        // A pointer is listed once per answer even if several requests need it. Its position in
        // this list is also the position of its value in the fresh revisions of Run().
        if (std::find(sourcePointers_[j].begin(), sourcePointers_[j].end(), pointer) == sourcePointers_[j].end())
          sourcePointers_[j].push_back(pointer);
      }
    }
  }
}

TRequestReplay::~TRequestReplay() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

// The names correspond by position to the renamed texts given to the constructor, so the counts
// must agree. Nothing is sent if they don't.
std::string TRequestReplay::Run(const std::vector<std::string>& names) {
  if (names.size() != renamed_.size()) return "a name for every renamed text is needed";
  CURL* curl = static_cast<CURL*>(curl_);
  // The revisions this run's answers gave, per answer in sourcePointers_ order.
  std::vector<std::vector<std::string>> fresh(exchanges_.size());
  std::string answer;
  for (std::size_t i = 0; i < exchanges_.size(); ++i) {
    const TExchange& request = exchanges_[i];
    std::string body, target;
    const std::string* sendBody = &request.body;
    const std::string* sendTarget = &request.target;
    // The recorded texts are sent as they are unless something must be replaced, which spares
    // unaffected requests the copy.
    if (!uses_[i].empty() || !renames_[i].empty()) {
      body = request.body;
      target = request.target;
      for (std::size_t k : renames_[i]) {
        ReplaceAll(body, renamed_[k], names[k]);
        ReplaceAll(target, renamed_[k], names[k]);
      }
      for (const TRevisionUse& use : uses_[i]) {
        const auto& pointers = sourcePointers_[use.answer];
        // The constructor entered this pointer in the list when it recorded the use, so the search
        // finds it. The source answer comes earlier in the series, so its fresh revisions have
        // been collected by now.
        const std::size_t k = std::find(pointers.begin(), pointers.end(), use.pointer) - pointers.begin();
        ReplaceAll(body, use.recorded, fresh[use.answer][k]);
        ReplaceAll(target, use.recorded, fresh[use.answer][k]);
      }
      sendBody = &body;
      sendTarget = &target;
    }

    answer.clear();
    // The reset drops the previous request's method and body options, which would otherwise leak
    // into this one, but keeps the connection open for reuse.
    curl_easy_reset(curl);
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    if (!request.contentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    const std::string url = root_ + *sendTarget;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An exchange keeps only the content type of the recorded headers, so the login is supplied
    // here from the constructor's arguments.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    if (request.method == "HEAD") {
      // The method is chosen as in the recording proxy, so that a request goes out in the form in
      // which it was recorded.
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && sendBody->empty()) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      if (!sendBody->empty() || request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sendBody->size()));
        // libcurl keeps only the pointer; the body it refers to lives until the end of this loop
        // pass, after the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sendBody->data());
      }
      if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) return fmt::format("{} {}: {}", request.method, request.target, curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Only the hundreds are compared: 201 against a recorded 202 passes, 409 against 201 ends the
    // run. The message quotes up to 200 characters of the answer.
    if (status / 100 != request.status / 100)
      return fmt::format("{} {}: status {}, recorded {}: {}", request.method, request.target, status, request.status,
                         answer.substr(0, 200));

    if (!sourcePointers_[i].empty()) {
      const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
      for (const std::string& pointer : sourcePointers_[i]) {
        const nlohmann::json::json_pointer at(pointer);
        // A missing or non-text revision still adds an entry, because skipping it would shift the
        // positions of those that follow.
        fresh[i].push_back(!parsed.is_discarded() && parsed.contains(at) && parsed.at(at).is_string()
                               ? parsed.at(at).get<std::string>()
                               : std::string());
      }
    }
  }
  return {};
}

}  // namespace vel::bench
