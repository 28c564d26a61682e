/*
 * Turns a content type into reply headers by looking it up in a fixed table, with an opaque
 * download as the answer for whatever is not listed.
 */
#include "backend/storage/inert_object.h"

#include <array>

namespace calvora::storage {

namespace {

constexpr std::string_view kOpaqueType = "application/octet-stream";

struct ServedType {
  std::string_view type;
  bool shown_inline;  // images and PDFs open in the browser (sandboxed); the rest downloads
};

// The opaque type must stay last, because served_type falls back to back(). Matches are exact,
// parameters included: "text/plain" without its charset is served as application/octet-stream.
constexpr std::array<ServedType, 11> kServedTypes{{
    {"image/png", true},
    {"image/jpeg", true},
    {"image/webp", true},
    {"application/pdf", true},
    {"application/json", false},
    {"text/plain; charset=utf-8", false},
    {"text/csv; charset=utf-8", false},
    {"application/zip", false},
    {"application/vnd.microsoft.portable-executable", false},
    {"application/x-msi", false},
    {kOpaqueType, false},
}};

const ServedType& served_type(std::string_view content_type) {
  for (const auto& served : kServedTypes) {
    if (served.type == content_type) return served;
  }
  return kServedTypes.back();
}

}  // namespace

// The view refers to a literal in the table, not to the argument, so it stays valid after the
// argument is gone.
std::string_view stored_object_type(std::string_view content_type) { return served_type(content_type).type; }

void label_stored_object(http::Response& response, std::string_view content_type) {
  const auto& served = served_type(content_type);
  response.headers.set("content-type", std::string(served.type));
  response.headers.set("x-content-type-options", "nosniff");
  response.headers.set("content-security-policy", "sandbox");
  // serve_object sets a named download before calling label_stored_object, so that its file name
  // is kept here.
  if (!served.shown_inline && !response.headers.find("content-disposition")) {
    response.headers.set("content-disposition", "attachment");
  }
}

}  // namespace calvora::storage
