// Helpers shared by the CIAM session client's models and core: the model
// interface, presence tests, and the JSON writer every model goes through.
//
// JSON written here follows one set of rules, so that answers and request
// bodies read the same everywhere: object keys in ascending byte order at
// every level, "<", ">" and "&" (and U+2028, U+2029) inside texts escaped as
// \u003c, \u003e, \u0026, invalid UTF-8 replaced by \ufffd, integers in
// decimal and floating-point numbers in the shortest form that reads back as
// the same double (1.0 is written as 1, 1e21 as 1e+21, 1e-7 as 1e-7).
#pragma once

#include <any>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace talvane::ciam {

using Json = nlohmann::json;  // objects keep their keys sorted (std::map)

// Member map of a model: JSON key -> value, holding only the members that are set.
using MemberMap = std::map<std::string, Json>;

// Map from text to (map from text to any JSON value), as the attribute maps of
// a session answer hold them.
using AttributeMap = std::map<std::string, std::map<std::string, Json>>;

// The interface of every model.
class MappedNullable {
 public:
  virtual ~MappedNullable() = default;
  virtual MemberMap ToMap() const = 0;
  // Error models may carry a title and a detail text; formatErrorMessage shows them.
  virtual std::optional<std::string> ErrorTitle() const { return std::nullopt; }
  virtual std::optional<std::string> ErrorDetail() const { return std::nullopt; }
  // No members of its own: lets the models' defaulted == compare their members.
  bool operator==(const MappedNullable&) const = default;
};

// True when `value` is absent: a null pointer, an empty optional, function or
// any, a JSON null, or an array whose elements are all zero.
template <class T>
bool IsNil(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return true;
  } else if constexpr (std::is_pointer_v<T>) {
    return value == nullptr;
  } else if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (requires { value.is_null(); }) {
    return value.is_null();
  } else if constexpr (requires { value == nullptr; }) {
    return value == nullptr;  // smart pointers, std::function
  } else if constexpr (requires {
                         std::tuple_size<T>::value;
                         value.begin();
                       }) {
    for (const auto& element : value) {
      if (!(element == std::remove_cvref_t<decltype(element)>{})) return false;
    }
    return true;
  } else {
    return false;
  }
}

// The shortest text of a double that reads back as the same value, in the
// fixed form for 1e-6 <= |v| < 1e21 and the exponent form outside it.
std::string formatJsonNumber(double value);

// The shortest text of `value` at single precision in the general form
// (exponent form when the exponent is below -4 or at least 6), as query and
// header parameters write floating-point values.
std::string formatFloat32(float value);

// Serialized JSON; indent < 0 is compact, else that many spaces per level
// (no final line feed).
std::string encodeJson(const Json& value, int indent = -1);

// Every number inside `value` (at any depth) held as a double, as generic
// JSON values are read.
void numbersAsDoubles(Json& value);

// The error of a strict read for a key that matches no member.
Error unknownFieldError(std::string_view key);

// Model members as JSON values, for ToMap.
inline Json memberValue(const std::string& v) { return v; }
inline Json memberValue(bool v) { return v; }
inline Json memberValue(int64_t v) { return v; }
inline Json memberValue(const Json& v) { return v; }
template <class T>
requires std::is_base_of_v<MappedNullable, T> Json memberValue(const T& model) {
  return Json(model.ToMap());
}
template <class T>
Json memberValue(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& item : list) out.push_back(memberValue(item));
  return out;
}
template <class T>
Json memberValue(const std::map<std::string, T>& map) {
  Json out = Json::object();
  for (const auto& [key, item] : map) out[key] = memberValue(item);
  return out;
}

// Collects the set members of a model (its `describe` visitor) into a MemberMap.
struct MemberCollector {
  MemberMap out;
  template <class T>
  void operator()(std::string_view key, const std::optional<T>& member) {
    if (member) out[std::string(key)] = memberValue(*member);
  }
  template <class T>
  void operator()(std::string_view key, const T& required) {
    out[std::string(key)] = memberValue(required);
  }
};

template <class Model>
MemberMap collectMembers(const Model& model) {
  MemberCollector collector;
  describe(const_cast<Model&>(model), collector);  // the collector only reads
  return std::move(collector.out);
}

// Lenient read of a model: unknown keys are ignored, absent or null keys leave
// the member absent, a value of the wrong JSON kind fails.
template <class Model>
Status readModel(const Json& in, Model& out) {
  return json::fromJson(in, out);
}

// Records the keys a model's `describe` names.
struct KeyCollector {
  std::vector<std::string_view> keys;
  template <class T>
  void operator()(std::string_view key, const T&) {
    keys.push_back(key);
  }
};

// Checks a strict read: `in` is an object (null counts as an empty one), each
// required key is present as spelled (a null value counts), and every key
// names a member. The value to read on success is left in `in`.
Status checkStrict(Json& in, std::initializer_list<std::string_view> required,
                   const std::vector<std::string_view>& known);

// Strict read of a request model: only on success is `out` replaced.
template <class Model>
Status readStrict(std::string_view data, std::initializer_list<std::string_view> required,
                  Model& out) {
  auto parsed = json::parse(data);
  if (!parsed) return fail(parsed.error());
  KeyCollector keys;
  describe(out, keys);
  if (auto s = checkStrict(*parsed, required, keys.keys); !s) return s;
  Model read;
  if (auto s = readModel(*parsed, read); !s) return s;
  out = std::move(read);
  return {};
}

}  // namespace talvane::ciam

// Attribute maps hold their numbers as doubles.
template <>
struct talvane::json::Codec<talvane::ciam::AttributeMap> {
  using Map = talvane::ciam::AttributeMap;
  static Ordered encode(const Map& v) { return Ordered::parse(talvane::ciam::encodeJson(v)); }
  static bool isEmpty(const Map& v) { return v.empty(); }
  static Status decode(const Json& in, Map& out, std::string_view path) {
    if (!in.is_object()) return fail(typeError(in, "object", path));
    for (const auto& [key, item] : in.items()) {
      std::map<std::string, Json> inner;
      if (!item.is_null()) {
        auto s =
            Codec<std::map<std::string, Json>>::decode(item, inner, detail::childPath(path, key));
        if (!s) return s;
      }
      for (auto& [name, value] : inner) talvane::ciam::numbersAsDoubles(value);
      out[key] = std::move(inner);
    }
    return {};
  }
};

// Generates the four accessors of an optional member `Name` of type `Type`:
// Get (the value or the type's empty value), GetOk (the value, or nothing),
// Has and Set (makes the member present with a copy).
#define TALVANE_CIAM_OPTIONAL(Type, Name)                        \
 public:                                                         \
  Type Get##Name() const { return Name##_ ? *Name##_ : Type{}; } \
  std::optional<Type> Get##Name##Ok() const { return Name##_; }  \
  bool Has##Name() const { return Name##_.has_value(); }         \
  void Set##Name(Type value) { Name##_ = std::move(value); }     \
                                                                 \
 private:                                                        \
  std::optional<Type> Name##_;

// The accessors of a required member: Get, GetOk (always the value) and Set.
#define TALVANE_CIAM_REQUIRED(Type, Name)                       \
 public:                                                        \
  const Type& Get##Name() const { return Name##_; }             \
  std::optional<Type> Get##Name##Ok() const { return Name##_; } \
  void Set##Name(Type value) { Name##_ = std::move(value); }    \
                                                                \
 private:                                                       \
  Type Name##_{};
