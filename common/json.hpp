// JSON conventions shared by the preset file, the bridge and the HTTP APIs:
//  - records are written in field order (ordered_json), maps in ascending byte
//    order of their keys (std::map);
//  - "<", ">" and "&" inside texts are written as \u003c, \u003e, \u0026, the
//    line and paragraph separators as \u2028, \u2029, and invalid UTF-8 as
//    \ufffd;
//  - reading ignores unknown keys, leaves missing or null members empty, and a
//    member of the wrong JSON kind is an error.
//
// A record opts in with a `describe` function found by argument-dependent lookup:
//
//   template <class Fields>
//   void describe(RadiusConfig& r, Fields& f) {
//     f("host", r.Host);
//     f("theme", r.Theme, json::Omit::IfEmpty);
//     f("secret", r.Secret, json::Secret);  // sealed at rest, never logged
//   }
//
// A visitor of members takes (key, member), (key, member, Omit) and
// (key, member, SecretMark); `Shape` reports a record's members and secrets.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/error.hpp"

namespace talvane::json {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

enum class Omit { Never, IfEmpty };

// Marks a text member that holds a secret: the preset store seals such members
// at rest, and a record's shape lists them.
struct SecretMark {};
inline constexpr SecretMark Secret{};

// Serialized text; indent < 0 is compact, else that many spaces per level and
// no final line feed.
std::string dump(const Ordered& value, int indent = -1);

// The text of a finite floating-point number.
using FloatFormat = std::string (*)(double);

// The same for a value with sorted keys, each finite floating-point number
// written as `formatFloat` gives it.
std::string dump(const Json& value, int indent, FloatFormat formatFloat);

// The deepest nesting of arrays and objects parse accepts. Deeper texts are
// refused before a value is built: building, copying and writing a value
// recurse once per level, and a text nested many thousand levels deep would
// overflow the stack.
inline constexpr size_t kMaxDepth = 512;

// Parses a whole text; the error names the reader's complaint. Every reader of
// JSON the program did not write itself goes through here.
Result<Json> parse(std::string_view text);

Error typeError(const Json& value, std::string_view type, std::string_view path);

template <class T>
struct Codec;

namespace detail {

inline std::string childPath(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return std::string(path) + "." + std::string(key);
}

struct Encoder {
  Ordered out = Ordered::object();
  template <class T>
  void operator()(std::string_view key, const T& member, Omit omit = Omit::Never) {
    if (omit == Omit::IfEmpty && Codec<T>::isEmpty(member)) return;
    out[std::string(key)] = Codec<T>::encode(member);
  }
  void operator()(std::string_view key, const std::string& member, SecretMark) {
    (*this)(key, member);
  }
};

struct Decoder {
  const Json& in;
  std::string_view path;
  Status status{};
  // The member's path, rebuilt in place for each member: one allocation per
  // record rather than one per member.
  std::string memberPath{};
  template <class T>
  void operator()(std::string_view key, T& member, Omit = Omit::Never) {
    if (!status) return;
    auto it = in.find(key);
    if (it == in.end() || it->is_null()) return;
    memberPath.assign(path);
    if (!path.empty()) memberPath += '.';
    memberPath += key;
    status = Codec<T>::decode(*it, member, memberPath);
  }
  void operator()(std::string_view key, std::string& member, SecretMark) { (*this)(key, member); }
};

// Collects the record's members and the keys of its secret members.
struct ShapeCollector {
  Ordered members = Ordered::object();
  Ordered secrets = Ordered::array();
  template <class T>
  void operator()(std::string_view key, const T&, Omit = Omit::Never) {
    members[std::string(key)] = Codec<T>::shape();
  }
  void operator()(std::string_view key, const std::string& member, SecretMark) {
    (*this)(key, member);
    secrets.push_back(std::string(key));
  }
};

}  // namespace detail

// The JSON shape of T, as the page's records describe theirs: "string",
// "integer", "number", "boolean", "any", {"optional"|"list"|"map": shape}, or
// {"record": {key: shape, ...}, "secrets": [key, ...]}.
template <class T>
Ordered shapeOf() {
  return Codec<T>::shape();
}

template <class T>
Ordered toJson(const T& value) {
  return Codec<T>::encode(value);
}

// Decodes into `out`, which the caller starts empty.
template <class T>
Status fromJson(const Json& value, T& out, std::string_view path = {}) {
  if (value.is_null()) return {};
  return Codec<T>::decode(value, out, path);
}

template <class T>
Result<T> parseAs(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return fail(parsed.error());
  T out{};
  if (auto status = fromJson(*parsed, out); !status) return fail(status.error());
  return out;
}

// --- codecs ---

template <>
struct Codec<std::string> {
  static Ordered shape() { return "string"; }
  static Ordered encode(const std::string& v) { return v; }
  static bool isEmpty(const std::string& v) { return v.empty(); }
  static Status decode(const Json& in, std::string& out, std::string_view path) {
    if (!in.is_string()) return fail(typeError(in, "string", path));
    out = in.get<std::string>();
    return {};
  }
};

template <>
struct Codec<bool> {
  static Ordered shape() { return "boolean"; }
  static Ordered encode(bool v) { return v; }
  static bool isEmpty(bool v) { return !v; }
  static Status decode(const Json& in, bool& out, std::string_view path) {
    if (!in.is_boolean()) return fail(typeError(in, "bool", path));
    out = in.get<bool>();
    return {};
  }
};

template <>
struct Codec<int64_t> {
  static Ordered shape() { return "integer"; }
  static Ordered encode(int64_t v) { return v; }
  static bool isEmpty(int64_t v) { return v == 0; }
  static Status decode(const Json& in, int64_t& out, std::string_view path) {
    if (in.is_number_integer()) {
      if (in.is_number_unsigned() && in.get<uint64_t>() > uint64_t(INT64_MAX)) {
        return fail(typeError(in, "int64", path));
      }
      out = in.get<int64_t>();
      return {};
    }
    return fail(typeError(in, "int64", path));
  }
};

// Fractional numbers (durations in milliseconds); shape "number".
template <>
struct Codec<double> {
  static Ordered shape() { return "number"; }
  static Ordered encode(double v) { return v; }
  static bool isEmpty(double v) { return v == 0; }
  static Status decode(const Json& in, double& out, std::string_view path) {
    if (!in.is_number()) return fail(typeError(in, "number", path));
    out = in.get<double>();
    return {};
  }
};

// Any JSON value, kept as it is.
template <>
struct Codec<Json> {
  static Ordered shape() { return "any"; }
  static Ordered encode(const Json& v) { return Ordered(v); }
  static bool isEmpty(const Json& v) { return v.is_null(); }
  static Status decode(const Json& in, Json& out, std::string_view) {
    out = in;
    return {};
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static Ordered shape() { return {{"optional", Codec<T>::shape()}}; }
  static Ordered encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Ordered(); }
  static bool isEmpty(const std::optional<T>& v) { return !v.has_value(); }
  static Status decode(const Json& in, std::optional<T>& out, std::string_view path) {
    if (in.is_null()) {
      out.reset();
      return {};
    }
    T value{};
    if (auto s = Codec<T>::decode(in, value, path); !s) return s;
    out = std::move(value);
    return {};
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static Ordered shape() { return {{"list", Codec<T>::shape()}}; }
  static Ordered encode(const std::vector<T>& v) {
    Ordered out = Ordered::array();
    for (const auto& item : v) out.push_back(Codec<T>::encode(item));
    return out;
  }
  static bool isEmpty(const std::vector<T>& v) { return v.empty(); }
  static Status decode(const Json& in, std::vector<T>& out, std::string_view path) {
    if (!in.is_array()) return fail(typeError(in, "array", path));
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
      T item{};
      if (!in[i].is_null()) {
        auto s = Codec<T>::decode(in[i], item, std::string(path) + "[" + std::to_string(i) + "]");
        if (!s) return s;
      }
      out.push_back(std::move(item));
    }
    return {};
  }
};

// Maps are written in ascending byte order of their keys.
template <class T>
struct Codec<std::map<std::string, T>> {
  static Ordered shape() { return {{"map", Codec<T>::shape()}}; }
  static Ordered encode(const std::map<std::string, T>& v) {
    Ordered out = Ordered::object();
    // The keys come sorted and unique: append them instead of letting the
    // ordered object search its keys for each one (quadratic in the size).
    auto& members = out.get_ref<Ordered::object_t&>();
    members.reserve(v.size());
    for (const auto& [key, item] : v) members.emplace_back(key, Codec<T>::encode(item));
    return out;
  }
  static bool isEmpty(const std::map<std::string, T>& v) { return v.empty(); }
  static Status decode(const Json& in, std::map<std::string, T>& out, std::string_view path) {
    if (!in.is_object()) return fail(typeError(in, "object", path));
    for (const auto& [key, item] : in.items()) {
      T value{};
      if (!item.is_null()) {
        if (auto s = Codec<T>::decode(item, value, detail::childPath(path, key)); !s) return s;
      }
      out[key] = std::move(value);
    }
    return {};
  }
};

// Records with a `describe` function.
template <class T>
requires std::is_class_v<T> && requires(T& r, detail::Encoder& e) { describe(r, e); }
struct Codec<T> {
  static Ordered shape() {
    T sample{};
    detail::ShapeCollector collector;
    describe(sample, collector);
    Ordered out = {{"record", std::move(collector.members)}};
    if (!collector.secrets.empty()) out["secrets"] = std::move(collector.secrets);
    return out;
  }
  static Ordered encode(const T& v) {
    detail::Encoder encoder;
    describe(const_cast<T&>(v), encoder);  // describe only reads through the encoder
    return std::move(encoder.out);
  }
  static bool isEmpty(const T& v) { return encode(v).empty(); }
  static Status decode(const Json& in, T& out, std::string_view path) {
    if (!in.is_object()) return fail(typeError(in, "object", path));
    detail::Decoder decoder{in, path};
    describe(out, decoder);
    return decoder.status;
  }
};

// Calls `visit(std::string&)` with every member marked Secret inside `value`,
// descending through records, maps, lists and optionals: the one list of
// secrets is where the records are described.
template <class T, class Visit>
void forEachSecret(T& value, Visit&& visit);

namespace detail {

template <class T>
struct Walk;

// Visits the members of a record for forEachSecret.
template <class Visit>
struct SecretMembers {
  Visit& visit;
  template <class M>
  void operator()(std::string_view, M& member, Omit = Omit::Never) {
    Walk<M>::secrets(member, visit);
  }
  void operator()(std::string_view, std::string& member, SecretMark) { visit(member); }
};

template <class T>
struct Walk {
  template <class Visit>
  static void secrets(T& value, Visit& visit) {
    if constexpr (requires(detail::Encoder & e) { describe(value, e); }) {
      SecretMembers<Visit> members{visit};
      describe(value, members);
    }
  }
};
template <class T>
struct Walk<std::optional<T>> {
  template <class Visit>
  static void secrets(std::optional<T>& value, Visit& visit) {
    if (value) Walk<T>::secrets(*value, visit);
  }
};
template <class T>
struct Walk<std::vector<T>> {
  template <class Visit>
  static void secrets(std::vector<T>& value, Visit& visit) {
    for (auto& item : value) Walk<T>::secrets(item, visit);
  }
};
template <class T>
struct Walk<std::map<std::string, T>> {
  template <class Visit>
  static void secrets(std::map<std::string, T>& value, Visit& visit) {
    for (auto& [key, item] : value) Walk<T>::secrets(item, visit);
  }
};

}  // namespace detail

template <class T, class Visit>
void forEachSecret(T& value, Visit&& visit) {
  detail::Walk<T>::secrets(value, visit);
}

}  // namespace talvane::json
