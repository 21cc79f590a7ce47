/*
 * Sends an HTTP request through libcurl and returns the final response or an error; it also parses
 * addresses, encodes paths and forms and names status codes. Client::send borrows an easy handle,
 * runs one transfer per redirect hop under a single deadline, and lets onHeader and onBody fill a
 * Transfer. A failure before the final headers end is an error result; a later one is stored as
 * bodyError in a response that keeps its status and headers. Calls share the client's idle
 * handles, guarded by a mutex, and the process-wide trusted roots, which are loaded once.
 */
#include "idpsdk/http/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/files.hpp"
#include "platform/trust_store.hpp"

namespace talvane::http {
namespace {

// curl_global_init is not thread-safe; every entry point goes through here.
void initCurlOnce() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep negative char values away from tolower, where they are undefined.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns a view into the caller's text. Line ends are cut only at the back, where curl's header
// lines carry them.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// "Post" for "POST": the operation word in front of a transport failure.
std::string operationWord(std::string_view method) {
  std::string word(method);
  for (std::size_t i = 1; i < word.size(); ++i) {
    word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  return word;
}

// Owns a curl URL handle. The handle is null when it could not be allocated, so users test it
// first; a copy would free it twice.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  // A part that is absent and a part that cannot be read both give an empty string. curl allocates
  // the text, so it is copied and freed here.
  std::string part(CURLUPart which) const {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string out(text);
    curl_free(text);
    return out;
  }
};

// Owns a header list. curl keeps only the pointer to it, so the object must live until the
// transfer is over.
struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    // On failure curl_slist_append returns null and leaves the list alone; the old pointer is kept
    // so that the list can still be freed.
    if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
  }
};

// What the callbacks collect while one transfer runs.
struct Transfer {
  // Lets onHeader ask for the status code of the block it is reading.
  CURL* easy = nullptr;
  Response response;
  std::size_t maxBody = 0;
  // Tells onBody's own abort from other write errors, as curl reports both with the same code.
  bool bodyTooLong = false;
  // The final response's header block ended: from here on a failure is a
  // failure to read the body.
  bool headersDone = false;
  bool sawLocation = false;
};

// libcurl calls this for each complete header line, including the status line and the blank line
// that ends a block. A return value other than the length would abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response (after a 1xx or a redirect): forget the previous one.
    t.response.headers.clear();
    t.headersDone = false;
    t.sawLocation = false;
    t.response.statusLine = std::string(trim(line));
    std::string_view rest = t.response.statusLine;
    // The reason follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found", while
    // "HTTP/1.1 200" has no second space and gives an empty reason.
    const auto first = rest.find(' ');
    const auto second = first == rest.npos ? rest.npos : rest.find(' ', first + 1);
    t.response.reason = second == rest.npos ? std::string() : std::string(rest.substr(second + 1));
    return length;
  }
  // The blank line ends a block, but not always the final one: after a 100 another block follows,
  // and a 302 with a Location leads to the next hop. Both leave headersDone false; a 302 without a
  // Location sets it.
  if (trim(line).empty()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    const bool followed = code >= 300 && code < 400 && t.sawLocation;
    t.headersDone = code >= 200 && !followed;
    return length;
  }
  const auto colon = line.find(':');
  // A line without a colon is no header; it is skipped without ending the transfer.
  if (colon == line.npos) return length;
  Header header{std::string(trim(line.substr(0, colon))),
                std::string(trim(line.substr(colon + 1)))};
  if (equalsIgnoreCase(header.name, "Location")) t.sawLocation = true;
  t.response.headers.push_back(std::move(header));
  return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Checked before appending, so the stored body never exceeds the limit. With maxBody 10 and 8
  // bytes stored, 2 more fit, while a piece of 3 is dropped whole.
  if (t.response.body.size() + length > t.maxBody) {
    t.bodyTooLong = true;
    return 0;  // CURLE_WRITE_ERROR ends the transfer
  }
  t.response.body.append(data, length);
  return length;
}

}  // namespace

// The first match wins when a name occurs more than once.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalsIgnoreCase(header.name, name)) return header.value;
  }
  return std::nullopt;
}

// Prefers the server's own reason: a 404 without one gives "404 Not Found", and a code missing
// from the table, such as 599, gives just "599".
std::string Response::statusText() const {
  const std::string_view phrase = reason.empty() ? reasonPhrase(status) : std::string_view(reason);
  return phrase.empty() ? std::to_string(status) : fmt::format("{} {}", status, phrase);
}

// Idle easy handles: each keeps its own connection cache and TLS sessions, so
// the connections of this client are reused by this client alone.
struct Client::Shared {
  // Guards `idle` only. A handle that was taken out belongs to one send until it is given back,
  // because curl forbids using an easy handle in two threads at once.
  std::mutex mu;
  std::vector<CURL*> idle;

  // Takes the handle returned last, or makes a new one outside the lock; null when curl cannot
  // create one.
  CURL* take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }
  // The reset must come before the handle is back in the list: it also drops the pointers to the
  // finished send's local buffers, which the next user must not inherit.
  void give(CURL* easy) {
    curl_easy_reset(easy);  // keeps live connections and the session cache
    std::lock_guard lock(mu);
    idle.push_back(easy);
  }
  // Frees only handles that were given back, so the client has to outlive its running sends.
  ~Shared() {
    for (CURL* easy : idle) curl_easy_cleanup(easy);
  }
};

Client::Client() : shared_(std::make_unique<Shared>()) { initCurlOnce(); }
// Defined here because the unique_ptr needs the complete type of Shared to delete it.
Client::~Client() = default;

namespace {

struct StoreDeleter {
  // Stores are reference counted: this gives up one reference, and a TLS context that still holds
  // another keeps the store alive.
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

// The system's trusted roots as curl would load them (its built-in bundle
// file and folder; on Windows, where curl has none, the system's store as
// CURLSSLOPT_NATIVE_CA would import it), read once per process: parsing the whole bundle for each
// connection cost most of a loopback call. A changed bundle is read at the
// next start. Null when there is none; verification then fails as curl's does.
X509_STORE* systemRoots() {
  // Initialisation of a function-local static is thread-safe, so parallel first calls load the
  // roots once. The store is kept until the process ends.
  static X509_STORE* const roots = [] {
    // A handle that sends nothing; it is only asked for the paths built into curl.
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return static_cast<X509_STORE*>(nullptr);
    X509_STORE* store = X509_STORE_new();
    char* file = nullptr;
    char* folder = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file) {
      X509_STORE_load_file(store, file);
    }
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder) == CURLE_OK && folder) {
      X509_STORE_load_path(store, folder);
    }
    for (const std::string& der : platform::systemRootCertificates()) {
      const auto* data = reinterpret_cast<const unsigned char*>(der.data());
      // d2i_X509 moves the pointer it is given, hence the separate `data`. Entries that do not
      // decode are skipped.
      if (X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()))) {
        X509_STORE_add_cert(store, cert);
        // X509_STORE_add_cert took a reference of its own, so this one is released.
        X509_free(cert);
      }
    }
    // Failed loads leave entries in this thread's OpenSSL error queue, where a later TLS call
    // could mistake them for its own.
    ERR_clear_error();
    curl_easy_cleanup(probe);
    return store;
  }();
  return roots;
}

// The system's roots and the certificates of a PEM file besides them.
Result<Store> rootsWith(const std::string& caFile) {
  const auto refuse = [&caFile](std::string why) {
    return fail(fmt::format("CA certificate file \"{}\": {}", caFile, why));
  };
  Result<platform::FileStream> opened = platform::openRegularFile(caFile);
  if (!opened) return refuse(opened.error().text());
  std::FILE* file = opened->get();
  Store store(X509_STORE_new());
  if (X509_STORE* system = systemRoots()) {
    // Shares the parsed certificates; nothing is read again.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(system);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      // Null for entries that are not certificates, such as revocation lists. The "get0" calls
      // only lend their result, so nothing is freed here.
      if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) {
        X509_STORE_add_cert(store.get(), cert);
      }
    }
  }
  int count = 0;
  // Reads one certificate after another until null, which means the end of the file, a read error
  // or a block that does not parse.
  while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store.get(), cert);
    X509_free(cert);
    ++count;
  }
  // Asked before the stream is closed by the reset below.
  const bool readFailed = std::ferror(file) != 0;
  opened->reset();
  ERR_clear_error();
  if (readFailed) return refuse("cannot be read");
  // A file without any certificate is refused, so a wrong path to some other file does not go
  // unnoticed.
  if (count == 0) return refuse("holds no PEM certificate");
  return store;
}

CURLcode useStore(CURL*, void* sslContext, void* store) {
  // "set1" takes a reference of its own, so the same store can serve many connections while its
  // owner keeps it.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// OpenSSL's words when the server chose a version below the client's least
// (TLS 1.2), or refused every version the client offered.
bool isOutdatedTlsRefusal(std::string_view text) {
  return text.find("unsupported protocol") != text.npos ||
         text.find("alert protocol version") != text.npos;
}

// What changes from one hop of a redirect chain to the next.
struct Hop {
  std::string method;
  std::string url;
  bool sendsBody = true;  // false once a redirect turned the request into a GET
};

// "https://host:443": scheme, host in lower case and port (the scheme's
// default when none is written); empty when the address does not parse.
std::string originOf(const std::string& address) {
  CurlUrl url;
  // The flag accepts unknown schemes too, so that a redirect to one still gets an origin that can
  // be compared and refused.
  if (url.handle == nullptr || curl_url_set(url.handle, CURLUPART_URL, address.c_str(),
                                            CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  std::string host = url.part(CURLUPART_HOST);
  std::ranges::transform(host, host.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  char* port = nullptr;
  std::string portText;
  if (curl_url_get(url.handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
    portText = port;
    curl_free(port);
  }
  return fmt::format("{}://{}:{}", url.part(CURLUPART_SCHEME), host, portText);
}

// The request a redirect asks for, as curl's default policy makes it: 303
// turns any method but HEAD into a GET, 301 and 302 turn a POST into a GET;
// 307, 308 and the rest repeat the method and the body.
Hop nextHop(const Hop& hop, long status, std::string target) {
  // Starts from a copy, so a body that was dropped stays dropped: a POST turned into a GET by a
  // 302 remains a GET without body through a later 307.
  Hop next = hop;
  next.url = std::move(target);
  if ((status == 303 && hop.method != "HEAD") ||
      ((status == 301 || status == 302) && hop.method == "POST")) {
    next.method = "GET";
    next.sendsBody = false;
  }
  return next;
}

void setMethodAndBody(CURL* easy, const Hop& hop, const std::string& body) {
  if (hop.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    // Makes curl send HEAD and not wait for a body, whatever length the headers announce.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    const std::string_view sent = hop.sendsBody ? std::string_view(body) : std::string_view();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
    // curl does not copy this data, so the body must stay alive until the transfer ends. The
    // explicit size allows NUL bytes in it.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sent.data());
    // Replaces just the method word; a PUT is otherwise sent the way curl sends a POST.
    if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

void setHeaders(CURL* easy, CurlSlist& list, const Headers& headers, bool sendsBody) {
  bool hasAccept = false;
  bool hasContentType = false;
  for (const auto& header : headers) {
    // A body dropped by a redirect takes its length with it.
    if (!sendsBody && equalsIgnoreCase(header.name, "Content-Length")) continue;
    hasAccept = hasAccept || equalsIgnoreCase(header.name, "Accept");
    hasContentType = hasContentType || equalsIgnoreCase(header.name, "Content-Type");
    // "Name;" is curl's spelling of a header with an empty value.
    list.add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // "Name:" removes a header curl would add by itself.
  if (!hasAccept) list.add("Accept:");
  // curl would otherwise label a POST body as form data.
  if (!hasContentType) list.add("Content-Type:");
  // Keeps curl from announcing a larger body with "Expect: 100-continue" and waiting for the
  // server's consent.
  list.add("Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.list);
}

}  // namespace

// Each way out after the handle was taken returns it through `giveBack`. Only the final answer is
// returned as a response; a refused redirect, a failed connection and a timeout are errors that
// begin with the method and the first address.
Result<Response> Client::send(const Request& request) const {
  const std::string where = fmt::format("{} \"{}\": ", operationWord(request.method), request.url);
  auto url = parseUrl(request.url);
  if (!url) return fail(Error::wrap(where, url.error()));

  CURL* easy = shared_->take();
  if (easy == nullptr) return fail(where + "cannot create a transfer handle");
  struct Return {
    Shared& shared;
    CURL* easy;
    ~Return() { shared.give(easy); }
  } giveBack{*shared_, easy};

  const auto limit = request.timeout.count() > 0 ? request.timeout : kDefaultTimeout;
  // One deadline for the whole chain, so redirects cannot stretch the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto timedOut = [&where] {
    return fail(Error::wrap(
        where, Error("context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
                     &kTimeout)));
  };
  // Hops are compared with the origin of the first address, not with that of the previous hop.
  const std::string origin = originOf(request.url);
  Hop hop{request.method, request.url, true};
  // Declared outside the loop because curl gets only a raw pointer to the store, which must stay
  // valid for each hop.
  Store extraRoots;
  // Read once per send and before connecting, so an unusable CA file fails without any traffic.
  // The file is ignored when verification is off or the test roots replace it.
  if (request.verifyTls && request.caFileForTests.empty() && !request.caFile.empty()) {
    auto roots = rootsWith(request.caFile);
    if (!roots) return fail(Error::wrap(where, roots.error()));
    extraRoots = std::move(*roots);
  }

  // Redirects are followed here rather than by curl, so that each target is
  // checked before anything (a password, a client secret) is sent to it.
  for (int redirects = 0;; ++redirects) {
    // Rounded up because curl takes a timeout of 0 as no limit: 0.4 ms left becomes 1 ms.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return timedOut();

    Transfer t;
    t.easy = easy;
    t.maxBody = request.maxBodyBytes;
    // Starts empty, since curl does not fill it for every error; the check after the transfer then
    // falls back to the general text.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_reset(easy);  // keeps live connections and the session cache
    curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The "*" matches every host, so a proxy named in the environment is not used.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The path goes out as given: "." and ".." segments are not resolved (a
    // signature may cover them).
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    // Stated rather than left to the TLS library's configuration, so that an
    // outdated server is always refused in the same words.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, request.verifyTls ? 1L : 0L);
    // The value 2 demands that the certificate names the host; the peer check alone would accept a
    // valid certificate of another host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, request.verifyTls ? 2L : 0L);
    // Test roots replace the others. Otherwise a prepared store is used, with the extra roots if
    // there are some; without any store curl's own defaults stay in force.
    if (!request.caFileForTests.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFileForTests.c_str());
      // Cleared so that curl's default folder does not add the system's roots to the test roots.
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else if (X509_STORE* roots = extraRoots ? extraRoots.get() : systemRoots();
               request.verifyTls && roots != nullptr) {
      // Both paths are cleared so that curl does not parse its bundle for each connection;
      // useStore supplies the parsed roots.
      curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, useStore);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    setMethodAndBody(easy, hop, request.body);
    CurlSlist headers;
    setHeaders(easy, headers, request.headers, hop.sendsBody);

    const CURLcode code = curl_easy_perform(easy);

    // Stays 0 when no response line arrived.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    if (char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      t.response.effectiveUrl = effective;
    }
    if (code == CURLE_OK) {
      char* target = nullptr;
      // With following turned off, curl offers the absolute target here if the response is a
      // redirect with a Location. No target means that this is the final answer.
      if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) {
        return std::move(t.response);
      }
      // Counts the redirects already followed: ten are allowed, so a chain has at most eleven
      // requests.
      if (redirects == 10) return fail(where + "Maximum (10) redirects followed");
      // Copied because the text belongs to the handle, which is reset for the next hop.
      const std::string next = target;
      const std::string nextOrigin = originOf(next);
      // The origin check below would refuse this as well; testing it first gives the more precise
      // message.
      if (origin.starts_with("https:") && nextOrigin.starts_with("http:")) {
        return fail(fmt::format("{}redirect to \"{}\" refused: it leaves HTTPS", where, next));
      }
      if (nextOrigin != origin) {
        return fail(fmt::format("{}redirect to \"{}\" refused: another origin than {}", where, next,
                                origin));
      }
      hop = nextHop(hop, status, next);
      continue;
    }

    const std::string curlText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    // The final headers are in, so the caller gets them together with the part of the body that
    // arrived and the reason it ended.
    if (t.headersDone) {
      if (code == CURLE_OPERATION_TIMEDOUT) {
        t.response.bodyError = Error(
            "context deadline exceeded (Client.Timeout or context cancellation while reading "
            "body)",
            &kTimeout);
      } else if (t.bodyTooLong) {
        t.response.bodyError =
            Error(fmt::format("response body longer than {} bytes", request.maxBodyBytes));
      } else {
        t.response.bodyError = Error(curlText);
      }
      return std::move(t.response);
    }
    if (code == CURLE_OPERATION_TIMEDOUT) return timedOut();
    // Marked with kTlsVerify so that callers can recognise a refused certificate without comparing
    // texts.
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
      return fail(Error::wrap(where, Error(curlText, &kTlsVerify)));
    }
    if (code == CURLE_SSL_CONNECT_ERROR && isOutdatedTlsRefusal(curlText)) {
      return fail(where + std::string(kOutdatedTls));
    }
    return fail(Error::wrap(where, Error(curlText)));
  }
}

std::string_view reasonPhrase(int status) {
  // Must stay sorted by code, as the binary search below relies on it.
  static constexpr std::pair<int, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // Finds the first entry not below the status, which may be a different code: 306 lands on 307,
  // fails the comparison and gives an empty phrase.
  const auto* it = std::lower_bound(std::begin(kPhrases), std::end(kPhrases), status,
                                    [](const auto& entry, int code) { return entry.first < code; });
  return it != std::end(kPhrases) && it->first == status ? it->second : std::string_view();
}

Result<Url> parseUrl(std::string_view text) {
  initCurlOnce();
  CurlUrl url;
  if (url.handle == nullptr) return fail(fmt::format("parse \"{}\": out of memory", text));
  // Without flags curl demands a scheme that it supports. The copy into a string supplies the
  // terminating NUL that a view lacks.
  const CURLUcode code = curl_url_set(url.handle, CURLUPART_URL, std::string(text).c_str(), 0);
  if (code != CURLUE_OK) {
    return fail(fmt::format("parse \"{}\": {}", text, curl_url_strerror(code)));
  }
  Url out;
  out.scheme = url.part(CURLUPART_SCHEME);
  out.host = url.part(CURLUPART_HOST);
  // Empty when the address names no port; unlike originOf, no default is filled in.
  out.port = url.part(CURLUPART_PORT);
  out.path = url.part(CURLUPART_PATH);
  out.query = url.part(CURLUPART_QUERY);
  if (out.path.empty()) out.path = "/";
  return out;
}

namespace {

// Written out because std::isalnum depends on the locale and could let other bytes through
// unescaped.
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Keep>
std::string percentEncode(std::string_view text, Keep keep, bool blankAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 too: the
    // byte 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (isAsciiAlnum(c) || keep(c)) {
      out += ch;
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

// A slash is escaped, so the text stays one segment: "a/b c" becomes "a%2Fb%20c".
std::string escapePathSegment(std::string_view text) {
  return percentEncode(
      text,
      [](unsigned char c) {
        return std::string_view("-._~$&+:=@").find(c) != std::string_view::npos;
      },
      false);
}

// Stricter than the path rule, since & and = separate fields and + stands for a blank: "a b&c"
// becomes "a+b%26c".
std::string escapeQueryComponent(std::string_view text) {
  return percentEncode(
      text,
      [](unsigned char c) { return std::string_view("-._~").find(c) != std::string_view::npos; },
      true);
}

// The map is sorted by key, so equal values give equal text: b=[1] and a=[x y, z] become
// "a=x+y&a=z&b=1". A key with an empty list leaves no trace.
std::string encodeForm(const std::map<std::string, std::vector<std::string>>& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const auto& value : list) {
      if (!out.empty()) out += '&';
      out += escapeQueryComponent(key);
      out += '=';
      out += escapeQueryComponent(value);
    }
  }
  return out;
}

}  // namespace talvane::http
