// What one realtime connection may ask the server to hold, beyond the
// WebSocket limits shared with the HTTP layer (http/limits.h).
#pragma once

#include <chrono>
#include <cstddef>

namespace calvora::realtime {

constexpr std::size_t kMaxChannelsPerConnection = 100;
constexpr std::size_t kMaxBindingsPerChannel = 32;
constexpr std::chrono::seconds kWebSocketHandshakeTimeout{15};
// A read buffer grown by one large message is given back when it is this big.
constexpr std::size_t kKeptReadBufferBytes = 4096;

}  // namespace calvora::realtime
