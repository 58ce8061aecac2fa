/*
 * Checks the table-driven CRC-32 both as a plain calculation and as a background job that reports
 * to windows. The plain cases call Crc32Compute without a usable window and compare its return
 * value with known CRCs. For the background case, ProgressWindows runs a progress bar and its
 * parent on a thread of their own, because posted messages are handled only where a message loop
 * runs. Crc32Compute then returns a job id, and the CRC itself reaches the parent in
 * UM_CRC_RESULT, which also ends that loop.
 */
#include "net/Crc32Worker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/NetPacket.h"

namespace {

using plat::HWND;
using plat::LPARAM;
using plat::LRESULT;
using plat::UINT;
using plat::WPARAM;

std::vector<uint8_t> Noise(size_t n) {
  std::vector<uint8_t> data(n);
  uint32_t x = 12345;
  for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return data;
}

struct Table {
  Table() { Crc32BuildTable(entries); }
  uint32_t entries[kCrc32TableSize];
};

TEST(Crc32Table, GivesTheStandardCrc) {
  EXPECT_EQ(Crc32Reflect(0x1, 8), 0x80u);
  EXPECT_EQ(Crc32Reflect(0x04C11DB7, 32), 0xEDB88320u);
  Table table;
  EXPECT_EQ(table.entries[1], 0x77073096u);
  const std::string check = "123456789";
  auto bytes = reinterpret_cast<const uint8_t*>(check.data());
  // Crc32Update takes and returns the raw register, so the starting 0xFFFFFFFF and the final
  // inversion are the caller's part; Crc32Compute does both itself.
  EXPECT_EQ(~Crc32Update(table.entries, 0xFFFFFFFFu, bytes, check.size()), 0xCBF43926u);

  // Without a window the CRC comes back at once, the same as a frame's.
  auto data = Noise(300000);
  EXPECT_EQ(Crc32Compute(table.entries, data.data(), data.size(), nullptr, nullptr),
            ComputeCrc32(data.data(), data.size()));
  // A destroyed window counts as no window: the CRC is the return value and no thread starts.
  HWND gone = plat::CreateWindowWithProc(plat::DefWindowProc);
  plat::DestroyWindow(gone);
  std::thread unused;
  EXPECT_EQ(Crc32Compute(table.entries, bytes, check.size(), gone, &unused), 0xCBF43926u);
  EXPECT_FALSE(unused.joinable());
  EXPECT_EQ(Crc32Compute(table.entries, nullptr, 5, nullptr, nullptr), 0u);
  EXPECT_EQ(Crc32Compute(table.entries, bytes, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(Crc32Compute(nullptr, bytes, check.size(), nullptr, nullptr), 0u);
}

struct Posted {
  bool toParent;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

// A progress bar and its parent owned by a thread of their own, which records
// what reaches them and ends with the result.
class ProgressWindows {
 public:
  ProgressWindows() {
    std::promise<HWND> ready;
    auto bar = ready.get_future();
    // The thread starts in the constructor body, after mutex_ and posted_ have been built, and
    // hands over the bar's handle through the promise; get() below holds the constructor until
    // both windows exist.
    thread_ = std::thread([&] {
      HWND parent = plat::CreateWindowWithProc([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        Record({true, msg, w, l});
        if (msg == UM_CRC_RESULT) plat::PostQuitMessage(0);
        return 0;
      });
      HWND child = plat::CreateWindowWithProc(
          [this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            Record({false, msg, w, l});
            return 0;
          },
          parent);
      ready.set_value(child);
      plat::MSG m;
      while (plat::GetMessage(&m)) plat::DispatchMessage(&m);
    });
    bar_ = bar.get();
  }
  HWND bar() const { return bar_; }
  // Call it once per object: join returns after UM_CRC_RESULT has ended the loop, and from then on
  // posted_ can be read without the lock.
  std::vector<Posted> WaitForResult() {
    thread_.join();
    return posted_;
  }

 private:
  void Record(const Posted& p) {
    if (p.msg == plat::WM_CREATE || p.msg == plat::WM_DESTROY) return;
    std::lock_guard lock(mutex_);
    posted_.push_back(p);
  }

  std::thread thread_;
  HWND bar_ = nullptr;
  std::mutex mutex_;
  std::vector<Posted> posted_;
};

TEST(Crc32Worker, MovesTheBarAndTellsTheParentTheCrc) {
  Table table;
  // Four blocks: 0, 102400, 204800 and 307200 bytes lie before them.
  auto data = Noise(350000);
  uint32_t expected = ComputeCrc32(data.data(), data.size());
  ProgressWindows windows;
  std::thread worker;
  uint32_t id = Crc32Compute(table.entries, data.data(), data.size(), windows.bar(), &worker);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(worker.joinable());
  // The worker has its own copy: the caller's bytes may change at once.
  std::fill(data.begin(), data.end(), 0);
  worker.join();

  // Positions are whole percentages of the bytes before each block, rounded down: 102400 * 100 /
  // 350000 = 29.25 gives 29.
  const std::vector<Posted> want = {
      {false, PBM_SETPOS, 0, 0},
      {false, PBM_SETRANGE32, 0, 100},
      {false, PBM_SETPOS, 0, 0},
      {false, PBM_SETPOS, 29, 0},
      {false, PBM_SETPOS, 58, 0},
      {false, PBM_SETPOS, 87, 0},
      {true, UM_CRC_RESULT, id, static_cast<LPARAM>(expected)},
  };
  EXPECT_EQ(windows.WaitForResult(), want);

  // Each worker has an id of its own.
  ProgressWindows again;
  std::thread second;
  uint32_t secondId = Crc32Compute(table.entries, data.data(), 10, again.bar(), &second);
  second.join();
  EXPECT_NE(secondId, id);
  EXPECT_EQ(again.WaitForResult().back().wParam, secondId);
}

}  // namespace
