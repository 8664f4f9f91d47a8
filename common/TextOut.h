#pragma once
// Text written piece by piece onto the end of a string through a cursor:
// room is made in large steps, so a piece costs no check of the string's
// capacity and no copy through a temporary.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vel {

class TTextOut {
 public:
  // Writes after the text's current end, with room for `expected` bytes
  // before the first growth. The text is cut to what was written when the
  // writer goes (also when an exception leaves it half written).
  explicit TTextOut(std::string& text, std::size_t expected = 0) : text_(text) {
    const std::size_t start = text.size();
    text.resize(start + (expected > kMinRoom ? expected : kMinRoom));
    cursor_ = text.data() + start;
    end_ = text.data() + text.size();
  }
  ~TTextOut() { text_.resize(static_cast<std::size_t>(cursor_ - text_.data())); }
  TTextOut(const TTextOut&) = delete;
  TTextOut& operator=(const TTextOut&) = delete;

  // The place of the next `n` bytes; Advance() then says how far they went.
  [[gnu::always_inline]] char* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cursor_) < n) Grow(n);
    return cursor_;
  }
  [[gnu::always_inline]] void Advance(char* to) { cursor_ = to; }

  [[gnu::always_inline]] void Put(char c) {
    Room(1)[0] = c;
    ++cursor_;
  }
  [[gnu::always_inline]] void Put(std::string_view piece) {
    char* to = Room(piece.size());
    std::memcpy(to, piece.data(), piece.size());
    cursor_ = to + piece.size();
  }

 private:
  static constexpr std::size_t kMinRoom = 256;

  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(cursor_ - text_.data());
    std::size_t size = text_.size() * 2;
    if (size < used + n) size = used + n;
    text_.resize(size);
    cursor_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }

  std::string& text_;
  char* cursor_;
  char* end_;
};

}  // namespace vel
