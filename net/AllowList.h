// The allow-list file of the web view: 64-byte records, each the AES-128-ECB
// encryption of one entry, a domain as text ended by a zero byte within the
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kAllowListRecordSize = 64;
inline constexpr size_t kAllowListKeySize = 16;
// A larger file is taken for damaged rather than read (16384 entries).
inline constexpr size_t kAllowListMaxBytes = 1u << 20;

enum class AllowListStatus {
  Ok,
  Damaged,  // see DecodeAllowList; the list is then empty
};

// Decodes the bytes of an allow-list file with a 16-byte key into its
// lower-cased entries. The file is damaged, and the list empty, when its size
// is not a whole number of records or exceeds kAllowListMaxBytes, or when a
// record does not decrypt to an entry: a non-empty text ended by a zero byte
// within the record, of bytes that a host name or "host:port" can hold (no
// control character, blank or DEL). A wrong key makes nearly every record
// fail that test, so it is caught as damage too. `why` (optional) says what
// was wrong, for the log.
AllowListStatus DecodeAllowList(std::span<const uint8_t> file,
                                std::span<const uint8_t, kAllowListKeySize> key,
                                std::vector<std::string>& list, std::string* why = nullptr);

// ASCII lower case that leaves two-byte GBK characters as they are.
void LowerCaseGbk(std::string& text);
