// One error taxonomy for every service. Handlers throw ApiError; each service
// renders it in its own wire shape (auth, storage and functions differ), but
// the mapping from kind to HTTP status lives only here. The client message is
// what the caller sees; the log detail goes to the server log only and never
// carries secrets.
#pragma once

#include <stdexcept>
#include <string>

namespace calvora::http {

enum class ErrorKind {
  bad_request,
  unauthorized,
  forbidden,
  not_found,
  method_not_allowed,
  conflict,
  payload_too_large,
  range_not_satisfiable,
  unprocessable,
  too_many_requests,
  unavailable,
  internal,
};

int status_of(ErrorKind kind);

class ApiError : public std::runtime_error {
 public:
  // code: a machine-readable code where the protocol has one ("invalid_credentials").
  ApiError(ErrorKind kind, std::string client_message, std::string code = {},
           std::string log_detail = {});

  ErrorKind kind() const { return kind_; }
  int status() const { return status_of(kind_); }
  const std::string& client_message() const { return client_message_; }
  const std::string& code() const { return code_; }
  const std::string& log_detail() const { return log_detail_; }

 private:
  ErrorKind kind_;
  std::string client_message_;
  std::string code_;
  std::string log_detail_;
};

}  // namespace calvora::http
