// Small helpers of the connection library that the rest of the program uses
// as well: paths, hex text, random ids and the system version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The number of halvings (arithmetic shift right) until n <= 1; 0 for n <= 1.
int FloorLog2(int n);
// 2 to the power n; 1 for n <= 0.
int PowerOfTwo(int n);

// Nothing when either pointer is null. max == -1 copies the whole string with
// its terminator; otherwise at most max characters as strncpy does (no
// terminator when the source is longer).
void CopyStringBounded(char* dest, const char* src, int max);

// Parts of a path chosen by SplitPath, joined in this order.
inline constexpr int SPLIT_DRIVE = 1;
inline constexpr int SPLIT_FOLDER = 2;
inline constexpr int SPLIT_NAME = 4;
inline constexpr int SPLIT_EXTENSION = 8;

// Joins the chosen parts of a path: the drive ("C:"), the folder with its
// trailing separator, the file name and the extension with its dot. Both '\'
// and '/' separate folders; the '\' trail byte of a two-byte character does
// not. 3 gives the folder of a file, 12 its name.
std::string SplitPath(std::string_view path, int parts);

// With wantFolder 0, true for an existing entry that is not a folder; with 1,
// true for an existing folder. The path is taken literally (no wildcards).
int PathExists(const char* path, int wantFolder);

// The program folder, ending in its separator. Returns 1.
int GetExeDir(std::string& out);

// Appends two lowercase hex digits per byte; nothing for count <= 0.
void BytesToHex(const void* bytes, int count, std::string& text);

// System version bits, as callers test them.
inline constexpr uint32_t OSVER_WIN32S = 0x1;
inline constexpr uint32_t OSVER_WIN95 = 0x2;
inline constexpr uint32_t OSVER_WIN98 = 0x4;
inline constexpr uint32_t OSVER_WINME = 0x8;
inline constexpr uint32_t OSVER_NT4 = 0x10;
inline constexpr uint32_t OSVER_NT50 = 0x20;
inline constexpr uint32_t OSVER_NT51 = 0x40;
inline constexpr uint32_t OSVER_NT60 = 0x80;
inline constexpr uint32_t OSVER_NT61 = 0x100;
inline constexpr uint32_t OSVER_NT62 = 0x200;
inline constexpr uint32_t OSVER_NT_ABOVE_6 = 0x10000000;
inline constexpr uint32_t OSVER_WORKSTATION = 0x20000;
inline constexpr uint32_t OSVER_SERVER = 0x40000;
inline constexpr uint32_t OSVER_DOMAIN_CONTROLLER = 0x80000;
inline constexpr uint32_t OSVER_REGISTRY_WINNT = 0x10000;

// This system always reports a current NT workstation (NT above 6), so
// callers take the modern paths. Returns 1.
int GetOsVersionFlags(uint32_t* flags);

// Fills n bytes from the system's random source; 0 when it refuses.
int GenerateRandomBytes(void* buffer, size_t n);

// Only when id is the empty string: writes 30 lowercase hex digits (taken
// from 32 random bytes) and a terminator, so the buffer needs 31 characters,
// and returns 1. A non-empty id is left alone and 0 returned; 0 as well, with
// the id still empty, when no random bytes could be had.
int MakeRandomId(char* id);
