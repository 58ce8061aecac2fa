// The message road of the connection, encode + frame + cut + reassemble +
// decode, for 1 KB, 4 KB (game-sized), 64 KB and 1 MB messages with AES on
// and off, side by side with what the same bytes cost through bare OpenSSL
// AES-ECB and zlib's crc32. The ratios printed at the end divide the median
// of each side's repetitions (five, interleaved at random, unless the
// command line says otherwise), beside the goal for each size.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "net/FrameWriter.h"
#include "net/NetMessage.h"
#include "net/PacketReceiver.h"

namespace {

// A benchmark key, nothing more.
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const int64_t kSizes[] = {1024, 4 * 1024, 64 * 1024, 1024 * 1024};

std::vector<uint8_t> Payload(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 7;
  for (auto& byte : data) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

// Decodes every delivered message, as the socket thread does.
class DecodingDelivery : public PacketDelivery {
 public:
  explicit DecodingDelivery(uint32_t cipherFlags) : codec_(kKey, 128, cipherFlags, 0) {}
  int DeliverMessage(const uint8_t* buffer, size_t length) override {
    std::unique_ptr<NetMessageInfo> info;
    NetMessagePtr message;
    int ok = DecodeNetMessage(buffer, length, info, message, codec_, 4000);
    decoded += ok;
    return ok;
  }
  int DeliverResponse(const uint8_t*, size_t) override { return 0; }
  int64_t decoded = 0;

 private:
  CodecParams codec_;
};

void BM_Codec(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  uint32_t cipherFlags = state.range(1) ? 0x100 : 0;
  auto data = Payload(size);
  NetMessage message;
  message.header.code = 201001;
  message.length = static_cast<int32_t>(size);
  message.data = data.data();
  CFrameWriter writer;
  CPacketReceiver receiver;
  DecodingDelivery delivery(cipherFlags);
  CByteStream records;
  // Each frame's two pieces arrive in the receive buffer as the socket
  // would put them there.
  auto sink = [&](const uint8_t* head, size_t headSize, const uint8_t* chunk, size_t chunkSize) {
    receiver.Append(head, headSize);
    receiver.Append(chunk, chunkSize);
    return receiver.ProcessFrames({}, delivery) == 1;
  };
  const CodecParams codec(kKey, 128, cipherFlags, 0);
  for (auto _ : state) {
    EncodeNetMessage(message, codec, 4000, records);
    writer.SendFragmentPieces(records.GetData(), records.GetSize(), writer.NextMessageId(), 0, true, sink);
  }
  if (delivery.decoded != static_cast<int64_t>(state.iterations())) state.SkipWithError("a message was lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The irreducible work of the same round trip: encrypt and decrypt the bytes
// once each (when AES is on) and take the CRC once on each side.
void BM_Bare(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  bool aes = state.range(1) != 0;
  size_t padded = size - size % 16 + 16;
  auto data = Payload(padded);
  std::vector<uint8_t> sealed(padded), opened(padded);
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(enc, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  EVP_DecryptInit_ex(dec, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(enc, 0);
  EVP_CIPHER_CTX_set_padding(dec, 0);
  for (auto _ : state) {
    int n = 0;
    const uint8_t* wire = data.data();
    if (aes) {
      EVP_EncryptUpdate(enc, sealed.data(), &n, data.data(), static_cast<int>(padded));
      wire = sealed.data();
    }
    benchmark::DoNotOptimize(crc32(0, wire, static_cast<uInt>(padded)));
    benchmark::DoNotOptimize(crc32(0, wire, static_cast<uInt>(padded)));
    if (aes) EVP_DecryptUpdate(dec, opened.data(), &n, sealed.data(), static_cast<int>(padded));
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Cutting a read's worth of small frames: 1000 frames of 100 chunk bytes.
void BM_CutSmallFrames(benchmark::State& state) {
  CFrameWriter writer;
  std::vector<uint8_t> stream;
  auto chunk = Payload(100);
  std::vector<uint8_t> records(4);
  records[0] = 100;
  records.insert(records.end(), chunk.begin(), chunk.end());
  for (int i = 0; i < 1000; ++i) {
    writer.SendFragments(records.data(), records.size(), writer.NextMessageId(), 0, true,
                         [&](const CByteStream& f) {
                           stream.insert(stream.end(), f.GetData(), f.GetData() + f.GetSize());
                           return true;
                         });
  }
  struct Counting : PacketDelivery {
    int DeliverMessage(const uint8_t*, size_t) override { return 1; }
    int DeliverResponse(const uint8_t*, size_t) override { return 0; }
  } delivery;
  CPacketReceiver receiver;
  for (auto _ : state) {
    receiver.Append(stream.data(), stream.size());
    receiver.ProcessFrames({}, delivery);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["frames/s"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Codec)->ArgsProduct({{std::begin(kSizes), std::end(kSizes)}, {0, 1}});
BENCHMARK(BM_Bare)->ArgsProduct({{std::begin(kSizes), std::end(kSizes)}, {0, 1}});
BENCHMARK(BM_CutSmallFrames);

// The ratio each size should stay under with AES on (0: none set).
double GoalFor(int64_t size) {
  if (size <= 4096) return 2.0;
  if (size <= 64 * 1024) return 1.3;
  return 0;
}

void PrintRatios(const bench::MedianReporter& reporter) {
  std::printf("\ncodec round trip / bare AES-ECB + crc32 of the same bytes (medians)\n");
  std::printf("  %-7s %8s %12s %12s %8s %6s\n", "AES", "bytes", "codec ns", "bare ns", "ratio", "goal");
  for (int aes = 0; aes <= 1; ++aes) {
    for (int64_t size : kSizes) {
      std::string args = "/" + std::to_string(size) + "/" + std::to_string(aes);
      double codec = reporter.MedianTime("BM_Codec" + args);
      double bare = reporter.MedianTime("BM_Bare" + args);
      if (codec <= 0 || bare <= 0) continue;
      double goal = aes ? GoalFor(size) : 0;
      std::printf("  %-7s %8lld %12.0f %12.0f %7.2fx", aes ? "on" : "off", static_cast<long long>(size),
                  codec, bare, codec / bare);
      if (goal > 0)
        std::printf(" %5.1fx %s\n", goal, codec / bare <= goal ? "met" : "MISSED");
      else
        std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::InitializeWithDefaults(
          argc, argv, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"}))
    return 1;
  return bench::RunWithMedians(PrintRatios);
}
