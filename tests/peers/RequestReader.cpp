/*
 * Turns one client's byte stream into requests, however the bytes are split between calls. Feed()
 * gathers the greeting first, hands what remains to the frame reader, and decodes each message
 * that comes out whole. Faults are added to the Result as text and reading goes on; only the frame
 * reader declares the stream broken.
 */
#include "tests/peers/RequestReader.h"

#include <algorithm>
#include <cstring>

namespace peers {

RequestReader::RequestReader(std::vector<uint8_t> key, ReaderLimits limits)
    : key_(std::move(key)), limits_(limits), frames_(limits.maxMessageBytes) {}

void RequestReader::Feed(const uint8_t* data, size_t size, Result* result) {
  if (result->broken) return;
  if (!greeted_) {
    const std::span<const uint8_t> expected = GreetingBytes();
    // With 5 greeting bytes missing and 12 given, 5 are taken and 7 go on as frames.
    const size_t take = std::min(size, expected.size() - greeting_.size());
    greeting_.insert(greeting_.end(), data, data + take);
    data += take;
    size -= take;
    if (greeting_.size() < expected.size()) return;
    greeted_ = true;
    result->greeted = true;
    if (!std::equal(greeting_.begin(), greeting_.end(), expected.begin()))
      result->faults.push_back("bad greeting");
    result->greeting = std::move(greeting_);
    // A moved-from vector has unspecified contents; clearing it keeps BufferedBytes() right.
    greeting_.clear();
  }
  FrameReader::Result frames;
  frames_.Feed(data, size, &frames);
  result->faults.insert(result->faults.end(), frames.faults.begin(), frames.faults.end());
  result->broken = frames.broken;
  for (FrameReader::Message& m : frames.messages) {
    if (m.type != kFrameMessage) {
      result->faults.push_back("response frame from a client");
      continue;
    }
    DecodedMessage decoded;
    std::string fault;
    if (!DecodeMessage(key_, m.encoded, limits_.maxPlainBytes, &decoded, &fault)) {
      result->faults.push_back("undecodable message " + std::to_string(m.messageId) + ": " + fault);
      continue;
    }
    result->requests.push_back(
        ReceivedRequest{m.messageId, decoded.code, m.responseExpected, std::move(decoded.data), 0});
  }
}

}  // namespace peers
