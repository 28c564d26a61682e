#include "shell/commands/save_document_arguments.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace calvora::commands {

namespace {

constexpr unsigned kMaxByteValue = 255;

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

}  // namespace

Result<SaveDocumentArguments> read_save_document_arguments(std::span<const std::uint8_t> body) {
  ArgumentsReader reader;
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &reader);
  return std::move(reader).finish(parsed);
}

}  // namespace calvora::commands
