/*
 * Checks the two steps of reading a form upload: taking the boundary out of the Content-Type
 * header, then splitting the body at that boundary into named parts. Both steps return an
 * optional, where nullopt means the input is refused as a whole and no partial result is given. An
 * empty list of parts is a valid result and differs from a refusal.
 */
#include "backend/http/multipart.h"

#include <gtest/gtest.h>

namespace calvora::http {
namespace {

TEST(MultipartBoundary, ReadsQuotedAndBareBoundaries) {
  struct Case {
    std::string content_type;
    std::optional<std::string> boundary;
  };
  // The media type is matched without regard to case, other parameters may come first, and a
  // quoted boundary may hold a space.
  const Case cases[] = {
      {"multipart/form-data; boundary=----abc", "----abc"},
      {"Multipart/Form-Data; charset=utf-8; boundary=\"a b\"", "a b"},
      {"multipart/form-data; boundary=" + std::string(70, 'x'), std::string(70, 'x')},
      {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},  // longer than RFC 2046 allows
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"application/json; boundary=x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multipart_boundary(c.content_type), c.boundary) << c.content_type;
  }
}

TEST(MultipartParse, ReadsFieldsAndFilesWithBinaryData) {
  // The length 23 counts the 22 written bytes and the literal's closing zero, so the data starts
  // and ends with a zero byte. It also holds a line break and two dashes, which must stay data
  // because the boundary does not follow them.
  const std::string binary("\x00\r\n--not-the-boundary\xff", 23);
  const std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"r\\\"e.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n" +
      binary +
      "\r\n--XyZ--\r\n";
  const auto parts = parse_multipart(body, "XyZ");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "note");
  EXPECT_EQ((*parts)[0].data, "hello");
  // Without a filename the part is a plain field, and without its own Content-Type it is read as
  // text/plain.
  EXPECT_FALSE((*parts)[0].file_name);
  EXPECT_EQ((*parts)[0].content_type, "text/plain");
  EXPECT_EQ((*parts)[1].name, "file");
  // The backslash before the quote is an escape and is removed from the name.
  EXPECT_EQ((*parts)[1].file_name, "r\"e.pdf");
  EXPECT_EQ((*parts)[1].content_type, "application/pdf");
  EXPECT_EQ((*parts)[1].data, binary);
}

TEST(MultipartParse, RejectsBrokenBodies) {
  const char* bodies[] = {
      "",
      "no boundary here",
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated",
      "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--",          // no disposition
      "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--",    // no name
      "--XyZgarbage",
  };
  for (const char* body : bodies) {
    EXPECT_FALSE(parse_multipart(body, "XyZ")) << body;
  }
}

TEST(MultipartParse, AcceptsAnEmptyForm) {
  // The closing delimiter comes first, so there are no parts.
  const auto parts = parse_multipart("--XyZ--\r\n", "XyZ");
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->empty());
}

}  // namespace
}  // namespace calvora::http
