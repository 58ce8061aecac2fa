/*
 * Lays a resource package out in memory and writes it to disk in one piece. BuildPackage reserves
 * the header and index first, then appends each member's bytes and fills its index entry on the
 * way. WritePackage takes an empty result as refusal and touches no file.
 */
#include "tools/PackageWriter.h"

#include "engine/core/kernel/PathPieces.h"
#include "engine/core/kernel/WholeFiles.h"
#include "engine/core/resources/PackageReader.h"
#include "engine/core/resources/ResourceCategory.h"
#include "platform/base/Bytes.h"
#include "platform/fs/Files.h"

std::vector<uint8_t> BuildPackage(const std::vector<PackageMember>& members) {
  const size_t indexEnd = PACKAGE_HEADER_SIZE + members.size() * PACKAGE_ENTRY_SIZE;
  // Offsets and sizes are 32-bit words: a package they cannot describe is
  // refused rather than written with wrapped offsets.
  uint64_t total = indexEnd;
  for (const PackageMember& member : members) total += member.bytes.size();
  if (total > UINT32_MAX) return {};
  std::vector<uint8_t> package(indexEnd, 0);
  plat::PutU32(package.data(), PACKAGE_COUNT_OFFSET, static_cast<uint32_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    const PackageMember& member = members[i];
    PackageEntry entry;
    entry.key = MakeResourceKey(MakeResourceName(member.name).c_str());
    // The offset is the buffer's length before this member is appended, so it must be read before
    // the insert. With two members the index ends at 176 + 2 * 32 = 240; if the first holds 10
    // bytes, the second starts at 250.
    entry.offset = static_cast<uint32_t>(package.size());
    entry.size = static_cast<uint32_t>(member.bytes.size());
    entry.extensionHash = HashExtension(GetLowerExtension(member.name).c_str());
    WritePackageEntry(package.data() + PACKAGE_HEADER_SIZE + i * PACKAGE_ENTRY_SIZE, entry);
    package.insert(package.end(), member.bytes.begin(), member.bytes.end());
  }
  return package;
}

bool WritePackage(std::string_view path, const std::vector<PackageMember>& members) {
  std::vector<uint8_t> package = BuildPackage(members);
  // Empty can only mean refusal, since a package of no members still has its header.
  if (package.empty()) return false;
  return plat::WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
}
