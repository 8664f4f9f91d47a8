#include "common/JsonReader.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace vel {

namespace {

// The handler of the library's event parser that builds the tree. Values of
// the open arrays and objects wait on one stack, the member names of the open
// objects on another; an array or object takes its values from the stacks
// when it ends. The stacks keep their room from one object to the next, so a
// document costs one allocation per array, object and long text.
class TTreeBuilder {
 public:
  using number_integer_t = TJson::number_integer_t;
  using number_unsigned_t = TJson::number_unsigned_t;
  using number_float_t = TJson::number_float_t;
  using string_t = TJson::string_t;
  using binary_t = TJson::binary_t;

  explicit TTreeBuilder(TJson& root) : root_(root) {}

  bool null() { return Add(TJson(nullptr)); }
  bool boolean(bool value) { return Add(TJson(value)); }
  bool number_integer(number_integer_t value) { return Add(TJson(value)); }
  bool number_unsigned(number_unsigned_t value) { return Add(TJson(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return Add(TJson(value)); }
  // The parser reuses the text's buffer for the next token: copied, not moved.
  bool string(string_t& value) { return Add(TJson(value)); }
  bool binary(binary_t& value) { return Add(TJson(std::move(value))); }

  bool start_object(std::size_t /*count*/) {
    open_.push_back({values_.size(), names_.size()});
    return true;
  }
  bool key(string_t& name) {
    names_.push_back(name);
    return true;
  }
  bool end_object() {
    const TOpen open = open_.back();
    open_.pop_back();
    TJson object(TJson::value_t::object);
    auto& members = object.get_ref<TJson::object_t&>();
    members.reserve(values_.size() - open.firstValue);
    for (std::size_t v = open.firstValue, n = open.firstName; v < values_.size(); ++v, ++n) {
      auto same = std::find_if(members.begin(), members.end(),
                               [&](const auto& member) { return member.first == names_[n]; });
      if (same != members.end())
        same->second = std::move(values_[v]);
      else
        members.emplace_back(std::move(names_[n]), std::move(values_[v]));
    }
    values_.resize(open.firstValue);
    names_.resize(open.firstName);
    return Add(std::move(object));
  }

  bool start_array(std::size_t /*count*/) {
    open_.push_back({values_.size(), names_.size()});
    return true;
  }
  bool end_array() {
    const TOpen open = open_.back();
    open_.pop_back();
    TJson array(TJson::value_t::array);
    auto& elements = array.get_ref<TJson::array_t&>();
    elements.reserve(values_.size() - open.firstValue);
    std::move(values_.begin() + static_cast<std::ptrdiff_t>(open.firstValue), values_.end(),
              std::back_inserter(elements));
    values_.resize(open.firstValue);
    return Add(std::move(array));
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

 private:
  // Where the values (and member names) of an open array or object start.
  struct TOpen {
    std::size_t firstValue;
    std::size_t firstName;
  };

  bool Add(TJson&& value) {
    if (open_.empty())
      root_ = std::move(value);
    else
      values_.push_back(std::move(value));
    return true;
  }

  TJson& root_;
  std::vector<TOpen> open_;
  std::vector<TJson> values_;
  std::vector<string_t> names_;
};

}  // namespace

TJson ReadJson(std::string_view text) {
  TJson root;
  TTreeBuilder builder(root);
  TJson::sax_parse(text, &builder);
  return root;
}

}  // namespace vel
