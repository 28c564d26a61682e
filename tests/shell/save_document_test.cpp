#include "shell/commands/save_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/commands/save_document_arguments.h"
#include "tests/shell/fakes.h"
#include "tests/shell/temporary_folder.h"

namespace calvora::commands {
namespace {

using testing::FakeSaveDialog;
using testing::TemporaryFolder;

bridge::CommandCall call_with(std::string_view json) {
  bridge::CommandCall call;
  call.body.assign(json.begin(), json.end());
  return call;
}

// {"name":"doc.bin","bytes":[0,0,...]}: zeros keep the JSON small (2 bytes each).
bridge::CommandCall call_with_zeros(std::size_t count) {
  std::string json = R"({"name":"doc.bin","bytes":[)";
  json.reserve(json.size() + count * 2 + 2);
  for (std::size_t i = 0; i < count; ++i) json += i == 0 ? "0" : ",0";
  json += "]}";
  return call_with(json);
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SaveDocumentTest, ExactlyTheLimitOpensTheDialog) {
  FakeSaveDialog dialog;  // cancels
  const auto result = save_document(call_with_zeros(kMaxDocumentSize), dialog);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), false);
  EXPECT_EQ(dialog.suggested_names, std::vector<std::string>{"doc.bin"});
}

TEST(SaveDocumentTest, OneByteOverTheLimitFailsWithoutDialog) {
  FakeSaveDialog dialog;
  const auto result = save_document(call_with_zeros(kMaxDocumentSize + 1), dialog);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Document too large");
  EXPECT_TRUE(dialog.suggested_names.empty());
}

TEST(SaveDocumentTest, CancelReturnsFalseAndWritesNothing) {
  TemporaryFolder folder;
  FakeSaveDialog dialog;
  const auto result = save_document(call_with(R"({"name":"Facture n° 12/2024.pdf","bytes":[37,80,68,70]})"), dialog);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), false);
  EXPECT_EQ(dialog.suggested_names, std::vector<std::string>{"Facturen122024.pdf"});
  EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveDocumentTest, WritesTheBytesToTheChosenPath) {
  TemporaryFolder folder;
  const auto target = folder.path() / "statement.csv";
  FakeSaveDialog dialog(target.string());
  const auto result = save_document(call_with(R"({"name":"x","bytes":[0,1,127,128,255,10]})"), dialog);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), true);
  EXPECT_EQ(read_all(target), std::string("\x00\x01\x7f\x80\xff\n", 6));
  EXPECT_EQ(folder.entries(), std::set<std::string>{"statement.csv"});  // no temporary file left
}

TEST(SaveDocumentTest, ReplacesAnExistingFileWhole) {
  TemporaryFolder folder;
  const auto target = folder.path() / "brand.svg";
  std::ofstream(target) << "a much longer previous content that must not survive";
  FakeSaveDialog dialog(target.string());
  const auto result = save_document(call_with(R"({"name":"brand.svg","bytes":[79,75]})"), dialog);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_all(target), "OK");
}

TEST(SaveDocumentTest, EmptyDocumentIsWritten) {
  TemporaryFolder folder;
  const auto target = folder.path() / "empty.txt";
  FakeSaveDialog dialog(target.string());
  const auto result = save_document(call_with(R"({"name":"empty.txt","bytes":[]})"), dialog);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(read_all(target), "");
}

struct UnwritableCase {
  std::string label;
  std::string target;  // relative to the test folder
  std::string prepare_directory;
  std::string error;
};

class SaveDocumentUnwritableTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(SaveDocumentUnwritableTest, FailsWithTheSystemTextAndLeavesNoFile) {
  TemporaryFolder folder;
  const auto& param = GetParam();
  if (!param.prepare_directory.empty()) std::filesystem::create_directory(folder.path() / param.prepare_directory);
  const auto before = folder.entries();
  FakeSaveDialog dialog((folder.path() / param.target).string());
  const auto result = save_document(call_with(R"({"name":"a","bytes":[1,2,3]})"), dialog);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), param.error);
  EXPECT_EQ(folder.entries(), before);
}

// Running as root defeats permission bits, so the failures come from the
// shape of the path instead.
INSTANTIATE_TEST_SUITE_P(
    Paths, SaveDocumentUnwritableTest,
    ::testing::Values(UnwritableCase{"missing_folder", "no-such-folder/a.pdf", "", "No such file or directory"},
                      UnwritableCase{"target_is_a_folder", "taken", "taken", "Is a directory"}),
    [](const auto& info) { return info.param.label; });

TEST(SaveDocumentTest, ParentIsAFileLeavesTheFileAlone) {
  TemporaryFolder folder;
  std::ofstream(folder.path() / "file.txt") << "keep";
  FakeSaveDialog dialog((folder.path() / "file.txt" / "a.pdf").string());
  const auto result = save_document(call_with(R"({"name":"a","bytes":[1]})"), dialog);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory");
  EXPECT_EQ(read_all(folder.path() / "file.txt"), "keep");
  EXPECT_EQ(folder.entries(), std::set<std::string>{"file.txt"});
}

struct BadArgumentsCase {
  std::string label;
  std::string json;
  std::string error_part;  // the failure text contains this
};

class SaveDocumentBadArgumentsTest : public ::testing::TestWithParam<BadArgumentsCase> {};

TEST_P(SaveDocumentBadArgumentsTest, RefusedBeforeTheDialog) {
  FakeSaveDialog dialog("/tmp/never-written");
  const auto result = save_document(call_with(GetParam().json), dialog);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find(GetParam().error_part), std::string::npos) << result.error();
  EXPECT_TRUE(dialog.suggested_names.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SaveDocumentBadArgumentsTest,
    ::testing::Values(
        BadArgumentsCase{"missing_bytes", R"({"name":"a.pdf"})", "\"bytes\""},
        BadArgumentsCase{"missing_name", R"({"bytes":[1]})", "\"name\""},
        BadArgumentsCase{"byte_256", R"({"name":"a","bytes":[1,256]})", "bytes[1] is not an integer from 0 to 255"},
        BadArgumentsCase{"byte_minus_1", R"({"name":"a","bytes":[-1]})", "bytes[0] is not an integer"},
        BadArgumentsCase{"byte_fraction", R"({"name":"a","bytes":[1.5]})", "bytes[0] is not an integer"},
        BadArgumentsCase{"byte_float_form_of_integer", R"({"name":"a","bytes":[1.0]})", "bytes[0] is not an integer"},
        BadArgumentsCase{"byte_text", R"({"name":"a","bytes":["a"]})", "bytes[0] is not an integer"},
        BadArgumentsCase{"byte_null", R"({"name":"a","bytes":[0,null]})", "bytes[1] is not an integer"},
        BadArgumentsCase{"byte_nested_array", R"({"name":"a","bytes":[[1]]})", "bytes[0] is not an integer"},
        BadArgumentsCase{"byte_huge", R"({"name":"a","bytes":[18446744073709551616]})", "bytes[0]"},
        BadArgumentsCase{"bytes_as_text", R"({"name":"a","bytes":"AQID"})", "\"bytes\""},
        BadArgumentsCase{"bytes_as_object", R"({"name":"a","bytes":{"0":1}})", "\"bytes\""},
        BadArgumentsCase{"name_as_number", R"({"name":5,"bytes":[1]})", "\"name\""},
        BadArgumentsCase{"name_as_array", R"({"name":["a"],"bytes":[1]})", "\"name\""},
        BadArgumentsCase{"bytes_twice", R"({"name":"a","bytes":[1],"bytes":[2]})", "twice"},
        BadArgumentsCase{"top_level_array", R"([{"name":"a","bytes":[1]}])", "JSON object"},
        BadArgumentsCase{"top_level_text", R"("a")", "JSON object"},
        BadArgumentsCase{"not_json", R"({"name":"a","bytes":[1,2)", "not valid JSON"},
        BadArgumentsCase{"trailing_content", R"({"name":"a","bytes":[1]} x)", "not valid JSON"},
        BadArgumentsCase{"empty_body", "", "not valid JSON"}),
    [](const auto& info) { return info.param.label; });

Result<SaveDocumentArguments> read(std::string_view json) {
  return read_save_document_arguments({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
}

// The bridge's own form is read by a quick path: it must agree with the general
// reading of the same arguments written with spaces.
TEST(SaveDocumentArgumentsTest, TheBridgeFormReadsAsAnyOtherForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("doc.bin")", ""},
      {R"("a\"b\\c\u00e9\/.pdf")", "0,9,10,99,100,199,200,249,250,255"},
      {R"("Facture n° 12.pdf")", "7"},
  };
  for (const auto& [name, bytes] : cases) {
    const auto quick = read(R"({"name":)" + name + R"(,"bytes":[)" + bytes + "]}");
    const auto general = read(R"({ "name" : )" + name + R"( , "bytes" : [ )" + bytes + " ] }");
    ASSERT_TRUE(quick.ok()) << quick.error();
    ASSERT_TRUE(general.ok()) << general.error();
    EXPECT_EQ(quick.value().name, general.value().name);
    EXPECT_EQ(quick.value().bytes, general.value().bytes);
  }
  EXPECT_EQ(read(R"({"name":"a\u00e9","bytes":[1]})").value().name, "a\xC3\xA9");
}

// Text in the bridge's form that is not sound arguments gets the general reader's refusal.
TEST(SaveDocumentArgumentsTest, TheBridgeFormIsRefusedAsAnyOtherForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"name":"a","bytes":[01]})", "not valid JSON"},
      {R"({"name":"a","bytes":[1,]})", "not valid JSON"},
      {R"({"name":"a","bytes":[1]}x)", "not valid JSON"},
      {R"({"name":"a","bytes":[2550]})", "bytes[0] is not an integer from 0 to 255"},
      {R"({"name":"a","bytes":[7,256]})", "bytes[1] is not an integer from 0 to 255"},
      {R"({"name":"a\x","bytes":[1]})", "not valid JSON"},
      {"{\"name\":\"a\nb\",\"bytes\":[1]}", "not valid JSON"},
      {R"({"name":"a","bytes":[1],"bytes":[2]})", "twice"},
  };
  for (const auto& [json, error_part] : cases) {
    const auto result = read(json);
    ASSERT_FALSE(result.ok()) << json;
    EXPECT_NE(result.error().find(error_part), std::string::npos) << json << ": " << result.error();
  }
}

// Long arrays are read in steps of many elements: every value, near each step's
// edge and at the very end of the text, reads as written, and a fault anywhere
// (first, early, in the middle, far in, last) is found where it is.
TEST(SaveDocumentArgumentsTest, LongArraysReadEveryElementAndFindFaultsDeepIn) {
  constexpr std::size_t kElements = 200'003;  // a few steps of output and an uneven tail
  std::vector<std::uint8_t> expected(kElements);
  std::vector<std::size_t> offsets(kElements);
  std::string list;
  for (std::size_t i = 0; i < kElements; ++i) {
    expected[i] = static_cast<std::uint8_t>((i * 37 + i / 256) % 256);
    if (i) list += ',';
    offsets[i] = list.size();
    list += std::to_string(expected[i]);
  }
  const auto whole = read(R"({"name":"a","bytes":[)" + list + "]}");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_TRUE(std::ranges::equal(whole.value().bytes, expected));

  const std::vector<std::pair<std::string, std::string>> elements = {
      {"256", "is not an integer from 0 to 255"},
      {"1000", "is not an integer from 0 to 255"},
      {"07", "not valid JSON"},
      {"", "not valid JSON"},
      {"-1", "is not an integer from 0 to 255"},
      {"1.5", "is not an integer from 0 to 255"},
      {"1x", "not valid JSON"},
      {"2 ", ""},  // a space is valid JSON: read by the general reader instead
  };
  // The element whose text holds the list's middle character, and those around it.
  const auto middle = static_cast<std::size_t>(
      std::ranges::upper_bound(offsets, list.size() / 2) - offsets.begin() - 1);
  std::vector<std::size_t> positions = {0, 1'000, 150'000, kElements - 1};
  for (std::size_t i = middle - 3; i <= middle + 3; ++i) positions.push_back(i);
  for (const auto position : positions) {
    for (const auto& [element, error_part] : elements) {
      const auto length = (position + 1 < kElements ? offsets[position + 1] - 1 : list.size()) - offsets[position];
      std::string broken = list;
      broken.replace(offsets[position], length, element);
      const auto result = read(R"({"name":"a","bytes":[)" + broken + "]}");
      if (error_part.empty()) {
        ASSERT_TRUE(result.ok()) << position << ": " << result.error();
        EXPECT_EQ(result.value().bytes[position], 2);
        continue;
      }
      ASSERT_FALSE(result.ok()) << position << " " << element;
      const auto where = error_part.starts_with("is not") ? "bytes[" + std::to_string(position) + "] " : "";
      EXPECT_NE(result.error().find(where + error_part), std::string::npos)
          << position << " " << element << ": " << result.error();
    }
  }
}

TEST(SaveDocumentArgumentsTest, IgnoresUnknownArgumentsOfAnyShape) {
  const std::string json = R"({"extra":{"bytes":"x","name":[1,{"a":[]}]},"name":"a.txt","more":[[1.5]],"bytes":[7,8]})";
  const auto arguments =
      read_save_document_arguments({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  ASSERT_TRUE(arguments.ok()) << arguments.error();
  EXPECT_EQ(arguments.value().name, "a.txt");
  EXPECT_TRUE(std::ranges::equal(arguments.value().bytes, std::vector<std::uint8_t>{7, 8}));
}

}  // namespace
}  // namespace calvora::commands
