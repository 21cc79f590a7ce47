// Errors as values: a text, an optional kind that callers can test for, and an
// optional wrapped cause, so a failure keeps its chain ("request timed out: ..."
// still answers is(kTimeout)).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace talvane {

// A class of failure. Kinds are compared by address: declare each one once,
// as an `inline const ErrorKind` in a header.
struct ErrorKind {
  std::string_view name;
};

// A network operation ran out of time (a deadline passed).
inline const ErrorKind kTimeout{"timeout"};

class Error {
 public:
  explicit Error(std::string text, const ErrorKind* kind = nullptr)
      : text_(std::move(text)), kind_(kind) {}

  // prefix + cause's text + suffix, keeping `cause` as the cause (Go's %w).
  static Error wrap(std::string_view prefix, Error cause, std::string_view suffix = {},
                    const ErrorKind* kind = nullptr) {
    Error e(std::string(prefix) + cause.text() + std::string(suffix), kind);
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  const std::string& text() const noexcept { return text_; }
  const ErrorKind* kind() const noexcept { return kind_; }
  const Error* cause() const noexcept { return cause_.get(); }

  // The first error in the chain (this one included) of the given kind.
  const Error* find(const ErrorKind& kind) const noexcept {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (e->kind_ == &kind) return e;
    }
    return nullptr;
  }
  bool is(const ErrorKind& kind) const noexcept { return find(kind) != nullptr; }

 private:
  std::string text_;
  const ErrorKind* kind_;
  std::shared_ptr<const Error> cause_;
};

// A value or the error that kept it from being made. [[nodiscard]]: the build
// treats an ignored result as an error; discard one on purpose with (void).
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text, const ErrorKind* kind = nullptr) {
  return std::unexpected(Error(std::move(text), kind));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace talvane
