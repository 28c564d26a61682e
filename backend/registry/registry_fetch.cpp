/*
 * Makes one blocking HTTP call with libcurl and hands back the status with the parsed body. Each
 * call owns its handle, header list and buffer, so calls on different threads share only the
 * one-time library start. An HTTP error status is returned like any other answer, for the caller
 * to judge; exceptions are kept for calls that brought no complete answer.
 */
#include "backend/registry/registry_fetch.h"

#include <cctype>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "backend/http/json_reader.h"

namespace calvora::registry {

namespace {

constexpr const char* kUserAgent = "calvora-backend company lookup";

// call_once makes concurrent first calls wait until curl's global state is ready.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string bytes;
  std::size_t limit = 0;
  bool overflow = false;
};

// Curl's write callback, called once per chunk. With a limit of 10 and 8 bytes held, a chunk of 2
// still fits, while one of 3 is dropped whole and ends the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const auto length = size * count;
  if (sink.bytes.size() + length > sink.limit) {
    sink.overflow = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink.bytes.append(data, length);
  return length;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9" and a space "%20". The unsigned char
// keeps c >> 4 within 0 to 15, the bounds of kHex.
std::string url_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

OutsideAnswer fetch_registry(const OutsideRequest& request) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) throw RegistryUnreachable("cannot start an outside call");

  Sink sink;
  sink.limit = request.max_answer_bytes;
  curl_slist* raw_headers = curl_slist_append(nullptr, "Accept: application/json");
  if (!request.json_body.empty()) raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
  std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed: its 3xx status comes back as the answer.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // timeouts without signals: we run on pool threads
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count() * 1000));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count() * 1000));
  // Stops early when the announced length is too large; collect enforces the same limit on the
  // bytes that really arrive.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_answer_bytes));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  if (!request.json_body.empty()) {
    // Setting the fields turns the call into a POST. Curl keeps only the pointer, so the request
    // must outlive the transfer.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.json_body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
  }

  const auto code = curl_easy_perform(handle);
  // Tested before the general failure, because curl reports an overflow in collect merely as a
  // write error.
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) throw RegistryUnreachable("registry answer over the size cap");
  if (code != CURLE_OK) throw RegistryUnreachable(curl_easy_strerror(code));

  OutsideAnswer answer;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = http::read_json(sink.bytes);
  return answer;
}

}  // namespace calvora::registry
