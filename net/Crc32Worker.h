// The table-driven CRC-32 (the same standard CRC as the frames carry) and a
// background worker that computes it over a copy of the data while it moves a
// progress bar, then tells the bar's parent window the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/msg/Message.h"

// Progress-bar messages the worker posts to its window.
inline constexpr plat::UINT PBM_SETRANGE32 = plat::WM_USER + 6;  // wParam low, lParam high
inline constexpr plat::UINT PBM_SETPOS = plat::WM_USER + 2;      // wParam position
// Posted to the progress window's parent: wParam the worker's id (the value
// Crc32Compute returned), lParam the CRC.
inline constexpr plat::UINT UM_CRC_RESULT = 0xADB1;

inline constexpr size_t kCrc32TableSize = 256;

// The low `bits` bits of value in reverse order.
uint32_t Crc32Reflect(uint32_t value, int bits);
// The 256 entries of the reflected CRC-32 (polynomial 0x04C11DB7).
void Crc32BuildTable(uint32_t* table);
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] for every byte. Start with
// 0xFFFFFFFF and invert the end result for the standard CRC-32.
uint32_t Crc32Update(const uint32_t* table, uint32_t crc, const uint8_t* data, size_t length);

// 0 for a null table or data, or a length of 0. When `window` is not an
// existing window, the CRC-32 of the data. Otherwise starts a worker on a
// private copy of the table and data, stores its thread in *worker (which
// must not hold a running thread; the caller joins it) and returns the worker's thread id of the message
// layer, nonzero and never reused, which also comes with UM_CRC_RESULT; 0 when no thread could be started.
// The worker posts PBM_SETPOS 0 and PBM_SETRANGE32 0..100 to the window, then after each block of 102400
// bytes PBM_SETPOS with the share of the data before that block, and finally UM_CRC_RESULT to the window's
// parent; it posts nothing once the window is gone.
uint32_t Crc32Compute(const uint32_t* table, const uint8_t* data, size_t length, plat::HWND window,
                      std::thread* worker);
