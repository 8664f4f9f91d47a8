#pragma once
// Writes a text into a std::string piece by piece without the per-piece cost
// of std::string::append: the string is kept longer than the text, and cut to
// the text's length by Finish (or at the end of the builder's life).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vel::qdc {

class TextBuilder {
 public:
  // Continues after the text the target holds.
  explicit TextBuilder(std::string& target) : target_(target), length_(target.size()) {}
  ~TextBuilder() { Finish(); }
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  // At least n writable bytes after the text; Commit counts what was written.
  char* Room(std::size_t n) {
    if (target_.size() - length_ < n) Grow(n);
    return target_.data() + length_;
  }
  void Commit(std::size_t n) { length_ += n; }

  void Append(std::string_view s) {
    char* p = Room(s.size());
    if (s.size() <= 16) {  // the usual short piece: no call
      for (char c : s) *p++ = c;
    } else {
      std::memcpy(p, s.data(), s.size());
    }
    length_ += s.size();
  }
  void Append(char c) {
    *Room(1) = c;
    ++length_;
  }
  std::size_t size() const { return length_; }
  // The target holds exactly the text written.
  void Finish() { target_.resize(length_); }

 private:
  void Grow(std::size_t n) {
    // Doubles the length within the capacity the string has (so that a
    // generous reservation is not filled at once), or goes beyond it, where
    // the string grows by its own doubling.
    target_.resize(std::max(length_ + n, std::min(target_.capacity(), 2 * length_ + 4096)));
  }

  std::string& target_;
  std::size_t length_;
};

}  // namespace vel::qdc
