/*
 * Completes a scheme request with an in-memory response or with a load error. Ownership of a
 * response's data passes along a chain, from string to bytes to stream to response, and each local
 * reference is dropped once the next object holds its own. A request is to be finished once, by
 * one of the two functions.
 */
#include "shell/platform/linux/scheme_reply.h"

#include <libsoup/soup.h>

namespace calvora::platform::linux_gtk {

namespace {

// Runs when the last reference to the bytes goes, which can be after finish_with_body has
// returned.
void delete_body(gpointer body) { delete static_cast<std::string*>(body); }

}  // namespace

void finish_with_body(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                      const HeaderList& headers, std::string body) {
  // The bytes are handed to WebKit without a copy: the stream owns the string.
  auto* owned = new std::string(std::move(body));
  // The bytes point into the string's own buffer, so it must not be modified from here on.
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), delete_body, owned);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  if (!headers.empty()) {
    SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeated names as separate fields, where replacing would leave only the
    // last.
    for (const auto& [name, value] : headers) soup_message_headers_append(fields, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, fields);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_error(WebKitURISchemeRequest* request, std::string_view message) {
  // Passed through "%s" so that a percent sign in the message is not read as a format directive.
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", std::string(message).c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace calvora::platform::linux_gtk
