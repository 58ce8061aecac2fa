/*
 * Computes a CRC-32 either directly on the caller's thread or, when a progress window exists, on a
 * worker thread. Crc32Compute copies the table and data into a Crc32Params that the worker owns,
 * so the caller may free its own at once. Both ways run the same Crc32Update, starting from all
 * ones and inverting the end result.
 */
#include "net/Crc32Worker.h"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kCrc32Polynomial = 0x04C11DB7;
constexpr size_t kCrc32Block = 102400;

// What the worker owns: copies of the table and the data, and its window.
struct Crc32Params {
  std::array<uint32_t, kCrc32TableSize> table;
  std::vector<uint8_t> data;
  plat::HWND window;
};

void PostToLiveWindow(plat::HWND window, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // The window can be destroyed while the worker runs, so it is tested before each post.
  if (plat::IsWindow(window)) plat::PostMessage(window, msg, wParam, lParam);
}

void Crc32ThreadProc(const Crc32Params& params, plat::DWORD id) {
  PostToLiveWindow(params.window, PBM_SETPOS, 0, 0);
  PostToLiveWindow(params.window, PBM_SETRANGE32, 0, 100);
  const size_t length = params.data.size();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t at = 0; at < length; at += kCrc32Block) {
    crc = Crc32Update(params.table.data(), crc, params.data.data() + at, std::min(kCrc32Block, length - at));
    // The share before this block, so the bar never quite reaches the end.
    auto percent = static_cast<plat::WPARAM>(static_cast<uint64_t>(at) * 100 / length);
    // 250000 bytes make three blocks, which post 0, 40 and 81.
    PostToLiveWindow(params.window, PBM_SETPOS, percent, 0);
  }
  crc = ~crc;
  if (plat::IsWindow(params.window)) {
    if (plat::HWND parent = plat::GetParent(params.window))
      plat::PostMessage(parent, UM_CRC_RESULT, id, static_cast<plat::LPARAM>(crc));
  }
}

}  // namespace

uint32_t Crc32Reflect(uint32_t value, int bits) {
  uint32_t reflected = 0;
  // The lowest bit moves out first and ends highest: 1 over 8 bits becomes 0x80.
  for (int i = 0; i < bits; ++i, value >>= 1) reflected = (reflected << 1) | (value & 1);
  return reflected;
}

void Crc32BuildTable(uint32_t* table) {
  for (uint32_t i = 0; i < kCrc32TableSize; ++i) {
    // The polynomial is in its unreflected form, so the index is reflected into the top byte,
    // shifted left, and the result reflected back.
    uint32_t crc = Crc32Reflect(i, 8) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x80000000u) ? kCrc32Polynomial : 0);
    table[i] = Crc32Reflect(crc, 32);
  }
}

uint32_t Crc32Update(const uint32_t* table, uint32_t crc, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return crc;
}

uint32_t Crc32Compute(const uint32_t* table, const uint8_t* data, size_t length, plat::HWND window,
                      std::thread* worker) {
  if (!table || !data || length == 0) return 0;
  if (!plat::IsWindow(window)) return ~Crc32Update(table, 0xFFFFFFFFu, data, length);
  // Assigning to a std::thread that is still joinable would end the program.
  if (!worker || worker->joinable()) return 0;
  auto params = std::make_unique<Crc32Params>();
  std::copy(table, table + kCrc32TableSize, params->table.begin());
  params->data.assign(data, data + length);
  params->window = window;
  // The worker's id is its thread id in the message layer, known only once
  // it runs; it is handed back before any work starts.
  std::promise<plat::DWORD> started;
  // Taken before the promise moves into the worker's lambda.
  std::future<plat::DWORD> id = started.get_future();
  try {
    *worker = std::thread([params = std::move(params), started = std::move(started)]() mutable {
      plat::DWORD self = plat::GetCurrentThreadId();
      started.set_value(self);
      Crc32ThreadProc(*params, self);
    });
  } catch (const std::system_error&) {
    return 0;
  }
  // Waits until the worker has published its id; progress messages may already be posted by then.
  return id.get();
}
