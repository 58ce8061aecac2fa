// Helpers of the proxy tests: byte strings written as hex, a message pump for
// the socket notifications of the test's thread, and the stream checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "net/AsyncSocket.h"
#include "platform/base/Clock.h"
#include "platform/msg/Message.h"

namespace proxytest {

// "05 01 00" → {5, 1, 0}.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Dispatches the thread's messages until `done` or about `ms` milliseconds.
template <typename Done>
bool PumpUntil(Done done, uint32_t ms = 5000) {
  uint64_t end = plat::GetTickCount64() + ms;
  while (!done()) {
    if (plat::GetTickCount64() > end) return false;
    plat::MsgWaitForMultipleObjects({}, 20);
    plat::MSG msg;
    while (plat::PeekMessage(&msg, plat::PM_REMOVE)) plat::DispatchMessage(&msg);
  }
  return true;
}

// Reads what the socket carries until `n` bytes are there (or time runs out).
inline std::string ReceiveText(CAsyncSocket& socket, size_t n) {
  std::string got;
  PumpUntil([&] {
    char buf[256];
    int r = socket.Receive(buf, sizeof buf);
    if (r > 0) got.append(buf, static_cast<size_t>(r));
    return got.size() >= n;
  });
  return got;
}

// Sends text through a connected socket and expects the echo back.
inline void ExpectEcho(CAsyncSocket& socket, const std::string& text) {
  ASSERT_EQ(socket.Send(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
  EXPECT_EQ(ReceiveText(socket, text.size()), text);
}

}  // namespace proxytest
