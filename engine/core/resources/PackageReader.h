// Resource packages (".pwr"): one file holding an index of resource keys and
// the bytes of many members. Layout, all numbers little-endian:
//   +0    176-byte header; only the entry count N at +104 is read
//   +176  N index entries of 32 bytes (PackageEntry)
//   any   member data at the offsets the entries give
// Names are not stored: a member is found by the key of its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/image/NameHash.h"
#include "platform/base/Bytes.h"

inline constexpr size_t PACKAGE_HEADER_SIZE = 176;
inline constexpr size_t PACKAGE_COUNT_OFFSET = 104;
inline constexpr size_t PACKAGE_ENTRY_SIZE = 32;

// One index entry; the two words after the extension hash are not read.
struct PackageEntry {
  ResourceKey key;             // +0: RsHash, JsHash, Hash31 of title + category
  uint32_t offset = 0;         // +12: from the start of the file
  uint32_t size = 0;           // +16
  uint32_t extensionHash = 0;  // +20: HashExtension of the lower-cased extension
  uint32_t reserved[2] = {};   // +24

  bool operator==(const PackageEntry&) const = default;
};
static_assert(sizeof(PackageEntry) == PACKAGE_ENTRY_SIZE);
static_assert(offsetof(PackageEntry, offset) == 12 && offsetof(PackageEntry, size) == 16 &&
              offsetof(PackageEntry, extensionHash) == 20 && offsetof(PackageEntry, reserved) == 24);

// One entry at the reader's position; the reader fails (and the entry is
// partly zero) when fewer than 32 bytes remain.
PackageEntry ReadPackageEntry(plat::ByteReader& in);
// N, the uint32 at +104 of a header; 0 from a header cut before it.
uint32_t ReadPackageCount(std::span<const uint8_t> header);
void WritePackageEntry(uint8_t* out, const PackageEntry& entry);

// Reads the header and index of a package and keeps them; the file is closed
// again at once. The index is checked against the file: entries that the file
// is too short to hold are not read (IsIndexCut()), and EntryInFile() tells
// whether a member's bytes lie inside the file.
class PackageReader {
 public:
  PackageReader() = default;
  // Opens a program path ('/' or '\'); not open when the file cannot be read
  // or is shorter than the header.
  explicit PackageReader(std::string_view path);
  // The same over bytes in memory: the first bytes of a package whose length
  // is `fileSize` (the whole package when it is bytes.size()).
  PackageReader(std::span<const uint8_t> bytes, uint64_t fileSize);

  bool IsOpen() const { return open_; }
  const std::string& GetPath() const { return path_; }
  const uint8_t* GetHeader() const { return header_; }
  // N as the header gives it.
  uint32_t GetDeclaredCount() const { return declaredCount_; }
  // The entries read: N, or fewer when the file ends inside the index.
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  bool IsIndexCut() const { return entries_.size() < declaredCount_; }
  uint64_t GetFileSize() const { return fileSize_; }
  const std::vector<PackageEntry>& GetEntries() const { return entries_; }
  // True when offset + size does not pass the end of the file.
  bool EntryInFile(const PackageEntry& entry) const;

  // The cursor walk: Rewind() to the first entry, GetEntry() copies the
  // entry at the cursor (all zero for an empty index), NextEntry(h) moves on
  // to the next entry (h 0) or the next one of extension hash h and is false
  // when the last entry is passed.
  void Rewind() { cursor_ = 0; }
  PackageEntry GetEntry() const;
  bool NextEntry(uint32_t extensionHash);
  // Frees the index and zeroes the header.
  void Close();

 private:
  void ParseIndex(std::span<const uint8_t> bytes, uint64_t fileSize);

  std::string path_;
  bool open_ = false;
  uint8_t header_[PACKAGE_HEADER_SIZE] = {};
  uint32_t declaredCount_ = 0;
  uint64_t fileSize_ = 0;
  std::vector<PackageEntry> entries_;
  size_t cursor_ = 0;
};
