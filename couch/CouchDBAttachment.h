/*
 * Carries the metadata of one attachment between JSON and a plain struct, through the to_json and
 * from_json pair that the JSON library finds by argument lookup. Writing puts out every member,
 * while reading takes what fits.
 */
#pragma once
// One entry of a document's "_attachments".
#include <cstdint>
#include <string>

#include "couch/Json.h"

namespace vel {

struct TCouchDBAttachment {
  std::string content_type;
  std::int64_t length = 0;
  int revpos = 0;
  std::string digest;
  bool stub = false;
};

inline void to_json(TJson& j, const TCouchDBAttachment& a) {
  j = TJson{{"content_type", a.content_type},
            {"length", a.length},
            {"revpos", a.revpos},
            {"digest", a.digest},
            {"stub", a.stub}};
}

// Members the JSON lacks, or of another type, stay empty.
inline void from_json(const TJson& j, TCouchDBAttachment& a) {
  // Clears what a reused struct held before, also when j is not an object.
  a = TCouchDBAttachment{};
  if (!j.is_object()) return;
  auto text = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
  };
  text("content_type", a.content_type);
  text("digest", a.digest);
  // A length of "12" or 12.5 is not an integer and leaves 0.
  if (auto it = j.find("length"); it != j.end() && it->is_number_integer()) a.length = it->get<std::int64_t>();
  if (auto it = j.find("revpos"); it != j.end() && it->is_number_integer()) a.revpos = it->get<int>();
  if (auto it = j.find("stub"); it != j.end() && it->is_boolean()) a.stub = it->get<bool>();
}

}  // namespace vel
