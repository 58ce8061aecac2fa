/*
 * Reads a package's header and index into memory and walks the entries with a cursor. Both
 * constructors end in ParseIndex, one with bytes read from a file and the other with bytes it is
 * given. The count in the header is never trusted alone: it is limited by the file size and by the
 * bytes at hand before entries are read or memory is sized.
 */
#include "engine/core/resources/PackageReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/base/Bytes.h"
#include "platform/fs/Files.h"

namespace {

// Lets FilePtr close the file on each early return of the constructor.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Entries a file of `fileSize` bytes can hold after its header.
uint64_t EntriesThatFit(uint64_t fileSize) {
  // The test keeps the unsigned subtraction from wrapping. A file of 240 bytes has room for (240 -
  // 176) / 32 = 2 entries; a partial one is not counted.
  return fileSize < PACKAGE_HEADER_SIZE ? 0 : (fileSize - PACKAGE_HEADER_SIZE) / PACKAGE_ENTRY_SIZE;
}

}  // namespace

// The reads advance the reader, so their order is the file layout and must match
// WritePackageEntry.
PackageEntry ReadPackageEntry(plat::ByteReader& in) {
  PackageEntry entry;
  entry.key.rs = in.U32();
  entry.key.js = in.U32();
  entry.key.h31 = in.U32();
  entry.offset = in.U32();
  entry.size = in.U32();
  entry.extensionHash = in.U32();
  entry.reserved[0] = in.U32();
  entry.reserved[1] = in.U32();
  return entry;
}

uint32_t ReadPackageCount(std::span<const uint8_t> header) {
  plat::ByteReader in(header);
  in.Seek(PACKAGE_COUNT_OFFSET);
  return in.U32();
}

// `out` must have room for 32 bytes.
void WritePackageEntry(uint8_t* out, const PackageEntry& entry) {
  plat::PutU32(out, 0, entry.key.rs);
  plat::PutU32(out, 4, entry.key.js);
  plat::PutU32(out, 8, entry.key.h31);
  plat::PutU32(out, 12, entry.offset);
  plat::PutU32(out, 16, entry.size);
  plat::PutU32(out, 20, entry.extensionHash);
  plat::PutU32(out, 24, entry.reserved[0]);
  plat::PutU32(out, 28, entry.reserved[1]);
}

PackageReader::PackageReader(std::string_view path) {
  FilePtr file(plat::OpenFile(path, "rb"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return;
  long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return;
  const uint64_t fileSize = static_cast<uint64_t>(length);
  std::vector<uint8_t> head(std::min<uint64_t>(fileSize, PACKAGE_HEADER_SIZE));
  // Leaving here keeps `open_` false, which is how a caller learns of the failure.
  if (std::fread(head.data(), 1, head.size(), file.get()) != head.size() || head.size() < PACKAGE_HEADER_SIZE)
    return;
  // Only as much index as the file holds is read, however large N claims to be.
  const uint64_t count = std::min<uint64_t>(ReadPackageCount(head), EntriesThatFit(fileSize));
  head.resize(PACKAGE_HEADER_SIZE + count * PACKAGE_ENTRY_SIZE);
  size_t got =
      std::fread(head.data() + PACKAGE_HEADER_SIZE, 1, head.size() - PACKAGE_HEADER_SIZE, file.get());
  // Cut to what was really read, so that zero bytes left by the resize are not parsed as entries.
  head.resize(PACKAGE_HEADER_SIZE + got);
  ParseIndex(head, fileSize);
  if (open_) path_ = std::string(path);
}

PackageReader::PackageReader(std::span<const uint8_t> bytes, uint64_t fileSize) {
  ParseIndex(bytes.subspan(0, std::min<uint64_t>(bytes.size(), fileSize)), fileSize);
}

void PackageReader::ParseIndex(std::span<const uint8_t> bytes, uint64_t fileSize) {
  plat::ByteReader in(bytes);
  if (!in.Bytes(header_, PACKAGE_HEADER_SIZE)) return;  // no whole header: not a package
  declaredCount_ = ReadPackageCount(header_);
  fileSize_ = fileSize;
  // The index ends where the bytes, the file or N end, whichever comes first;
  // an index that ends before N is cut (IsIndexCut), the one malformed case.
  const uint64_t count = std::min<uint64_t>(declaredCount_, EntriesThatFit(fileSize));
  // Reserves for the bytes present, not for the count claimed.
  entries_.reserve(std::min<uint64_t>(count, in.remaining() / PACKAGE_ENTRY_SIZE));
  for (uint64_t i = 0; i < count; ++i) {
    const PackageEntry entry = ReadPackageEntry(in);
    // The reader ran out inside this entry, so the partly filled entry is dropped.
    if (!in.ok()) break;
    entries_.push_back(entry);
  }
  cursor_ = 0;
  open_ = true;
}

bool PackageReader::EntryInFile(const PackageEntry& entry) const {
  // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and seem to
  // fit.
  return uint64_t{entry.offset} + entry.size <= fileSize_;
}

PackageEntry PackageReader::GetEntry() const {
  return cursor_ < entries_.size() ? entries_[cursor_] : PackageEntry{};
}

bool PackageReader::NextEntry(uint32_t extensionHash) {
  // Adding 1 to the cursor, not taking 1 from the size, keeps an empty index from wrapping. The
  // search starts after the current entry, so the first one must be checked through GetEntry; a
  // search without a match leaves the cursor on the last entry.
  while (cursor_ + 1 < entries_.size()) {
    ++cursor_;
    if (extensionHash == 0 || entries_[cursor_].extensionHash == extensionHash) return true;
  }
  return false;
}

void PackageReader::Close() {
  entries_.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  entries_.shrink_to_fit();
  std::memset(header_, 0, sizeof header_);
  declaredCount_ = 0;
  cursor_ = 0;
}
