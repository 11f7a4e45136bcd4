#include "core/json.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/size_text.hpp"

namespace zv {

namespace {

// Thrown from inside the library's serializer to stop it at a limit.
struct LimitReached {};

// Collects the serializer's output and stops it once the output passes the limit.
class BoundedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  BoundedOutput(std::string& out, uint64_t max_bytes) : out_(out), max_bytes_(max_bytes) {}
  void write_character(char c) override { write_characters(&c, 1); }
  void write_characters(const char* s, std::size_t length) override {
    if (out_.size() + length > max_bytes_) throw LimitReached{};
    out_.append(s, length);
  }

 private:
  std::string& out_;
  uint64_t max_bytes_;
};

}  // namespace

// Builds the value as the parser reads, checking nesting and keys on the way. A repeated key
// keeps its first place and takes the last value (or is an error with `unique_keys`). The
// library's own builder searches an ordered object's member list for every key, so an object
// of n keys cost n^2; here members are found through a hash of their keys.
template <class J>
class BoundedBuilder : public nlohmann::json_sax<J> {
 public:
  using string_t = typename J::string_t;
  using object_t = typename J::object_t;
  BoundedBuilder(J& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(typename J::number_integer_t v) override { return put(v); }
  bool number_unsigned(typename J::number_unsigned_t v) override { return put(v); }
  bool number_float(typename J::number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(typename J::binary_t& v) override { return put(std::move(v)); }
  bool start_object(std::size_t) override { return open(J::value_t::object); }
  bool key(string_t& key) override {
    Open& top = open_.back();
    const string_t* repeated = nullptr;
    slot_ = top.members.place(object_of(top), std::move(key), repeated);
    if (repeated && limits_.unique_keys && duplicate.empty()) duplicate = *repeated;
    return true;
  }
  bool end_object() override {
    open_.back().members.close(object_of(open_.back()));
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(J::value_t::array); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }

  bool too_deep = false;
  std::string error;
  std::string duplicate;

 private:
  // An ordered object is a list of members whose keys cannot move (growing it would copy every
  // value in it), a sorted one a tree.
  static constexpr bool kOrdered = requires(object_t & o, string_t k) { o.emplace_back(k, J()); };

  // The members of one open object. An ordered object's are gathered in a list of their own,
  // indexed by a hash of their keys once it is large, and moved into the object at its end.
  class Members {
   public:
    // The value slot for `key`: a new member at the end, or the one already named so (then
    // `repeated` points to its key).
    J* place(object_t& object, string_t&& key, const string_t*& repeated) {
      if constexpr (kOrdered) {
        pending_.emplace_back(std::move(key), J());
        const size_t added = pending_.size() - 1;
        std::optional<size_t> earlier;
        if (!index_) {
          for (size_t i = 0; i < added && !earlier; ++i) {
            if (pending_[i].first == pending_.back().first) earlier = i;
          }
          // Small objects (most of them) are searched; a large one gets its index.
          if (!earlier && pending_.size() > kSearched) {
            index_.emplace(pending_.size() * 2, KeyHash{&pending_}, KeyEqual{&pending_});
            for (size_t i = 0; i < pending_.size(); ++i) index_->insert(i);
          }
        } else if (auto [at, fresh] = index_->insert(added); !fresh) {
          earlier = *at;
        }
        if (!earlier) return &pending_.back().second;
        pending_.pop_back();
        repeated = &pending_[*earlier].first;
        return &pending_[*earlier].second;
      } else {
        auto [at, fresh] = object.emplace(std::move(key), J());
        if (!fresh) repeated = &at->first;
        return &at->second;
      }
    }

    void close(object_t& object) {
      if constexpr (kOrdered) {
        object.reserve(pending_.size());
        for (auto& [key, value] : pending_) object.emplace_back(std::move(key), std::move(value));
      }
    }

   private:
    using List = std::vector<std::pair<string_t, J>>;
    static constexpr size_t kSearched = 16;
    struct KeyHash {
      const List* list;
      size_t operator()(size_t i) const { return std::hash<string_t>{}((*list)[i].first); }
    };
    struct KeyEqual {
      const List* list;
      bool operator()(size_t a, size_t b) const { return (*list)[a].first == (*list)[b].first; }
    };
    List pending_;
    std::optional<std::unordered_set<size_t, KeyHash, KeyEqual>> index_;
  };

  struct Open {
    J* value;  // stays put: its container does not change while it is open
    Members members;
  };

  static object_t& object_of(Open& open) { return *open.value->template get_ptr<object_t*>(); }

  template <class V>
  J* add(V&& v) {
    if (open_.empty()) {
      root_ = J(std::forward<V>(v));
      return &root_;
    }
    J& top = *open_.back().value;
    if (top.is_array()) {
      auto& items = *top.template get_ptr<typename J::array_t*>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *slot_ = J(std::forward<V>(v));
    return slot_;
  }

  template <class V>
  bool put(V&& v) {
    add(std::forward<V>(v));
    return true;
  }

  bool open(typename J::value_t kind) {
    if (open_.size() >= limits_.max_depth) {
      too_deep = true;
      return false;
    }
    open_.push_back({add(kind), {}});
    return true;
  }

  J& root_;
  const JsonLimits& limits_;
  // A deque: an open object's index refers to its member list, which must not move.
  std::deque<Open> open_;
  J* slot_ = nullptr;
};

template <class J>
Result<J> parse_json_as(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail("JSON text too large (more than " + size_text(limits.max_bytes) + ")");
  }
  J value;
  BoundedBuilder<J> builder(value, limits);
  bool valid = J::sax_parse(text.begin(), text.end(), &builder);
  if (builder.too_deep) {
    return fail("JSON nested too deeply (more than " + std::to_string(limits.max_depth) +
                " levels)");
  }
  if (!valid) return fail(builder.error);
  if (!builder.duplicate.empty()) return fail("duplicate field `" + builder.duplicate + "`");
  return value;
}

template <class J>
Result<std::string> to_pretty(const J& value, uint64_t max_bytes) {
  std::string out;
  try {
    nlohmann::detail::serializer<J> serializer(std::make_shared<BoundedOutput>(out, max_bytes),
                                               ' ');
    serializer.dump(value, true, false, 2);
  } catch (const LimitReached&) {
    return fail("the file would be larger than " + size_text(max_bytes));
  } catch (const typename J::exception& e) {
    return fail(e.what());
  }
  return out;
}

template Result<Json> parse_json_as<Json>(std::string_view, const JsonLimits&);
template Result<nlohmann::json> parse_json_as<nlohmann::json>(std::string_view, const JsonLimits&);
template Result<std::string> to_pretty<Json>(const Json&, uint64_t);
template Result<std::string> to_pretty<nlohmann::json>(const nlohmann::json&, uint64_t);

}  // namespace zv
