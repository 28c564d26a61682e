// A Beast body that streams one byte range of a ByteSource, a chunk at a
// time, so that an object kept in a database never sits in memory whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "backend/http/limits.h"
#include "backend/http/message.h"

namespace calvora::http {

struct SourceSliceBody {
  struct value_type {
    std::shared_ptr<ByteSource> source;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) {
      ec = {};
      position_ = body_.offset;
      remaining_ = body_.length;
      buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kSourceChunkBytes)));
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      const auto amount = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
      ec = {};
      if (amount == 0) return boost::none;
      std::size_t read = 0;
      try {
        read = body_.source->read(position_, buffer_.data(), amount);
      } catch (const std::exception&) {
        // The head is sent: all that is left is to end the reply short.
        ec = boost::beast::http::error::short_read;
        return boost::none;
      }
      if (read == 0) {  // the object shrank or went away under us
        ec = boost::beast::http::error::short_read;
        return boost::none;
      }
      position_ += read;
      remaining_ -= read;
      return std::make_pair(const_buffers_type(buffer_.data(), read), remaining_ > 0);
    }

   private:
    value_type& body_;
    std::uint64_t position_ = 0;
    std::uint64_t remaining_ = 0;
    std::vector<char> buffer_;
  };
};

}  // namespace calvora::http
