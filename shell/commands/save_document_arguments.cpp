#include "shell/commands/save_document_arguments.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace calvora::commands {

namespace {

constexpr unsigned kMaxByteValue = 255;
constexpr std::size_t kMinCharactersPerByte = 2;

using Json = nlohmann::json;

// Follows the parse one event at a time. depth_ counts open containers: 1 is
// inside the arguments object, 2 inside the value of one of its keys.
class ArgumentsReader final : public nlohmann::json_sax<Json> {
 public:
  SaveDocumentArguments arguments;
  std::optional<std::string> failure;

  Result<SaveDocumentArguments> finish(bool parsed) && {
    if (failure) return fail(*failure);
    if (!parsed) return fail("save_document arguments are not valid JSON");
    if (!name_read_) return fail(std::string(kNameError));
    if (!bytes_read_) return fail(std::string(kBytesError));
    return std::move(arguments);
  }

  bool null() override { return scalar(std::nullopt); }
  bool boolean(bool) override { return scalar(std::nullopt); }
  bool number_integer(number_integer_t value) override {
    return scalar(value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt);
  }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(std::nullopt); }
  bool binary(binary_t&) override { return scalar(std::nullopt); }

  bool string(string_t& value) override {
    if (depth_ == 1 && slot_ == Slot::name) {
      arguments.name = std::move(value);
      name_read_ = true;
      return true;
    }
    return scalar(std::nullopt);
  }

  bool start_object(std::size_t) override { return open_container(false); }
  bool start_array(std::size_t) override { return open_container(true); }
  bool end_object() override { return close_container(); }
  bool end_array() override { return close_container(); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    if (key == "name") return claim(Slot::name, name_key_seen_, "name");
    if (key == "bytes") return claim(Slot::bytes, bytes_key_seen_, "bytes");
    slot_ = Slot::other;  // unknown arguments are ignored, like any extra field
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (!failure) failure = "save_document arguments are not valid JSON";
    return false;
  }

 private:
  enum class Slot { none, name, bytes, other };
  static constexpr std::string_view kNameError = "save_document needs \"name\": the file name as text";
  static constexpr std::string_view kBytesError =
      "save_document needs \"bytes\": an array of integers from 0 to 255";

  bool refuse(std::string text) {
    failure = std::move(text);
    return false;
  }

  bool claim(Slot slot, bool& seen, std::string_view key) {
    if (seen) return refuse("save_document got \"" + std::string(key) + "\" twice");
    seen = true;
    slot_ = slot;
    return true;
  }

  // A scalar value; `byte` holds it when it is a non-negative integer.
  bool scalar(std::optional<std::uint64_t> byte) {
    if (depth_ == 0) return refuse("save_document arguments must be a JSON object");
    if (in_bytes_) return append_byte(byte);
    if (depth_ == 1 && slot_ == Slot::name) return refuse(std::string(kNameError));
    if (depth_ == 1 && slot_ == Slot::bytes) return refuse(std::string(kBytesError));
    return true;
  }

  bool append_byte(std::optional<std::uint64_t> byte) {
    if (!byte || *byte > kMaxByteValue) {
      return refuse("save_document: bytes[" + std::to_string(arguments.bytes.size()) +
                    "] is not an integer from 0 to 255");
    }
    if (arguments.bytes.size() == kMaxDocumentSize) return refuse(std::string(kDocumentTooLarge));
    arguments.bytes.push_back(static_cast<std::uint8_t>(*byte));
    return true;
  }

  bool open_container(bool is_array) {
    if (depth_ == 0) {
      if (is_array) return refuse("save_document arguments must be a JSON object");
      depth_ = 1;
      return true;
    }
    if (in_bytes_) return append_byte(std::nullopt);
    if (depth_ == 1 && slot_ == Slot::name) return refuse(std::string(kNameError));
    if (depth_ == 1 && slot_ == Slot::bytes) {
      if (!is_array) return refuse(std::string(kBytesError));
      in_bytes_ = true;
    }
    ++depth_;
    return true;
  }

  bool close_container() {
    --depth_;
    if (in_bytes_ && depth_ == 1) {
      in_bytes_ = false;
      bytes_read_ = true;
    }
    return true;
  }

  std::size_t depth_ = 0;
  Slot slot_ = Slot::none;
  bool in_bytes_ = false;
  bool name_key_seen_ = false;
  bool bytes_key_seen_ = false;
  bool name_read_ = false;
  bool bytes_read_ = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the JSON string starting at text[start] (its closing quote), or npos.
std::size_t string_end(std::string_view text, std::size_t start) {
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return std::string_view::npos;
}

// The output grows by this much at a time, so that the bytes are written through
// a plain pointer into room the vector already holds (left unzeroed by its allocator).
constexpr std::size_t kOutputStep = std::size_t{1} << 16;
// The quick loop reads one element and the comma after it: at most four characters.
constexpr std::size_t kWidestElement = 4;

// Elements followed by a comma, read without a branch on their length (the
// lengths of a document's bytes follow no pattern, so a branch on them is
// mispredicted about every other element). Stops before the first element that
// is anything else, the last one included, and after `room` elements; returns
// how many it wrote to `out`.
std::size_t read_comma_terminated(const char*& at, const char* end, std::uint8_t* out, std::size_t room) {
  static constexpr unsigned kScale[] = {0, 1, 10, 100};
  const char* p = at;
  std::size_t count = 0;
  while (count < room && static_cast<std::size_t>(end - p) >= kWidestElement) {
    const unsigned c0 = static_cast<unsigned char>(p[0]) - unsigned{'0'};
    const unsigned c1 = static_cast<unsigned char>(p[1]) - unsigned{'0'};
    const unsigned c2 = static_cast<unsigned char>(p[2]) - unsigned{'0'};
    const unsigned second = c1 < 10;
    const unsigned third = second & (c2 < 10);
    const unsigned length = 1 + second + third;
    const unsigned value = c0 * kScale[length] + ((c1 * (1 + 9 * third)) & (0u - second)) + (c2 & (0u - third));
    // JSON allows no leading zero; the comma check also refuses a fourth digit.
    const bool sound = (c0 < 10) & (p[length] == ',') & (value <= kMaxByteValue) & ((c0 != 0) | (length == 1));
    if (!sound) break;
    out[count++] = static_cast<std::uint8_t>(value);
    p += length + 1;
  }
  at = p;
  return count;
}

// The arguments exactly as the page's bridge writes them, {"name":"…","bytes":[n,…]}
// without spaces, read straight from the text: the general reader takes ten
// times as long over a large document. nullopt for anything else, including
// every refusal, which the general reader then words.
std::optional<SaveDocumentArguments> read_bridge_form(std::string_view text) {
  constexpr std::string_view kHead = R"({"name":)";
  constexpr std::string_view kMiddle = R"(,"bytes":[)";
  constexpr std::string_view kTail = "]}";
  if (!text.starts_with(kHead) || text.size() <= kHead.size() || text[kHead.size()] != '"') return std::nullopt;
  const auto name_end = string_end(text, kHead.size());
  if (name_end == std::string_view::npos) return std::nullopt;
  auto name = Json::parse(text.substr(kHead.size(), name_end + 1 - kHead.size()), nullptr, false);
  if (!name.is_string()) return std::nullopt;
  std::size_t i = name_end + 1;
  if (text.substr(i, kMiddle.size()) != kMiddle) return std::nullopt;
  i += kMiddle.size();

  SaveDocumentArguments arguments;
  arguments.name = name.get<std::string>();
  auto& bytes = arguments.bytes;
  const std::size_t most = std::min((text.size() - i) / kMinCharactersPerByte + 1, kMaxDocumentSize);
  bytes.reserve(most);
  std::size_t used = 0;
  const char* p = text.data() + i;
  const char* const end = text.data() + text.size();
  if (p < end && *p != ']') {
    while (true) {
      if (used == bytes.size()) {
        if (used == kMaxDocumentSize) return std::nullopt;
        bytes.resize(std::min(used + kOutputStep, std::max(most, used + 1)));
      }
      used += read_comma_terminated(p, end, bytes.data() + used, bytes.size() - used);
      if (used == bytes.size()) continue;
      // One element the quick loop left: the last, one near the end of the text, or a fault.
      if (p >= end || !is_digit(*p)) return std::nullopt;
      unsigned value = static_cast<unsigned>(*p++ - '0');
      if (value != 0) {
        for (int more = 0; more < 2 && p < end && is_digit(*p); ++more) value = value * 10 + (*p++ - '0');
      }
      if ((p < end && is_digit(*p)) || value > kMaxByteValue) return std::nullopt;
      bytes[used++] = static_cast<std::uint8_t>(value);
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      break;
    }
  }
  bytes.resize(used);
  if (std::string_view(p, static_cast<std::size_t>(end - p)) != kTail) return std::nullopt;
  return arguments;
}

}  // namespace

Result<SaveDocumentArguments> read_save_document_arguments(std::span<const std::uint8_t> body) {
  const std::string_view whole(reinterpret_cast<const char*>(body.data()), body.size());
  if (auto arguments = read_bridge_form(whole)) return std::move(*arguments);
  ArgumentsReader reader;
  // Every element takes at least two characters ("0,"): room for them all, at most the size limit.
  reader.arguments.bytes.reserve(std::min(body.size() / kMinCharactersPerByte, kMaxDocumentSize));
  // As characters: nlohmann reads a contiguous character range faster than an iterator pair.
  const auto* text = reinterpret_cast<const char*>(body.data());
  const bool parsed = Json::sax_parse(text, text + body.size(), &reader);
  return std::move(reader).finish(parsed);
}

}  // namespace calvora::commands
