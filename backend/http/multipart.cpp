/*
 * Reads form uploads in two steps: multipart_boundary takes the boundary out of the Content-Type
 * header, and parse_multipart cuts the body at that boundary into FormParts. Both lean on
 * header_parameter, which picks one parameter out of a header value. Parsing works on views into
 * the caller's body and copies bytes only into the finished parts. A malformed body gives nullopt
 * for the whole call, never a partial list.
 */
#include "backend/http/multipart.h"

#include "backend/http/message.h"

namespace calvora::http {

namespace {

constexpr std::size_t kMaxBoundaryLength = 70;  // RFC 2046

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Value of a parameter like name="x" in a header value; quoted or bare.
std::optional<std::string> header_parameter(std::string_view value, std::string_view parameter) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    const auto semi = value.find(';', pos);
    auto item = trim(value.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    pos = semi == std::string_view::npos ? value.size() : semi + 1;
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // The name found is lower-cased but the one asked for is not, so callers must pass parameter
    // in lower case.
    if (to_lower_ascii(trim(item.substr(0, eq))) != parameter) continue;
    auto raw = trim(item.substr(eq + 1));
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
      std::string unquoted;
      for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        // A backslash is dropped and the character after it kept, so "a\"b" gives a"b. The bound
        // leaves a backslash right before the closing quote as a plain character, so the quote is
        // never copied.
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        unquoted.push_back(raw[i]);
      }
      return unquoted;
    }
    return std::string(raw);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  const auto semi = content_type.find(';');
  if (to_lower_ascii(trim(content_type.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  // Without a semicolon there are no parameters, and semi + 1 below would wrap round to 0.
  if (semi == std::string_view::npos) return std::nullopt;
  auto boundary = header_parameter(content_type.substr(semi + 1), "boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundaryLength) return std::nullopt;
  return boundary;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<FormPart> parts;
  auto pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delimiter.size();
  // On each pass pos stands just behind a delimiter. The two bytes there decide: "--" ends the
  // form and whatever follows is ignored, a line break opens another part.
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const auto header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) return std::nullopt;
    FormPart part;
    part.content_type = "text/plain";
    bool has_disposition = false;
    auto headers = body.substr(pos, header_end - pos);
    while (!headers.empty()) {
      const auto eol = headers.find("\r\n");
      const auto line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto name = to_lower_ascii(trim(line.substr(0, colon)));
      const auto value = trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        const auto semi = value.find(';');
        if (to_lower_ascii(trim(value.substr(0, semi))) != "form-data" || semi == std::string_view::npos) {
          return std::nullopt;
        }
        auto field = header_parameter(value.substr(semi + 1), "name");
        if (!field) return std::nullopt;
        part.name = *field;
        // Stays nullopt for a plain field, while filename="" gives an empty string that still
        // marks a file field.
        part.file_name = header_parameter(value.substr(semi + 1), "filename");
        has_disposition = true;
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    if (!has_disposition) return std::nullopt;
    const auto data_start = header_end + 4;
    // The line break before a delimiter belongs to the delimiter, not to the data. With boundary
    // "B" and next at 40, the data ends at 40 and pos becomes 40 + 2 + 3 = 45.
    const auto next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace calvora::http
