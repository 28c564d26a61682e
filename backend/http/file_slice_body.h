// A Beast body that streams one byte range of a file, so that large objects
// and range requests never sit in memory whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "backend/http/limits.h"

namespace calvora::http {

// Beast takes the content length from size(), calls init() once, then get() until it returns none
// or a false "more" flag. The caller opens the file and sets offset and length to a range that
// lies inside it.
struct FileSliceBody {
  struct value_type {
    boost::beast::file file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    // The body is taken non-const because seeking and reading change the file, so the message must
    // be passed to the write non-const too.
    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) {
      body_.file.seek(body_.offset, ec);
      remaining_ = body_.length;
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      // With 64 KiB chunks, a 150000-byte slice goes out as 65536, 65536 and 18928 bytes.
      const auto amount = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      const auto read = body_.file.read(buffer_.data(), amount, ec);
      if (ec) return boost::none;
      if (read == 0) {  // the file shrank under us
        // The content length has already been promised, so the write must fail rather than end
        // early.
        ec = boost::beast::http::error::short_read;
        return boost::none;
      }
      remaining_ -= read;
      // The returned buffer points into buffer_ and is overwritten by the next get().
      return std::make_pair(const_buffers_type(buffer_.data(), read), remaining_ > 0);
    }

   private:
    value_type& body_;
    std::uint64_t remaining_ = 0;
    std::array<char, kFileChunkBytes> buffer_{};
  };
};

}  // namespace calvora::http
