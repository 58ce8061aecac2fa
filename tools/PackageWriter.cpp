#include "tools/PackageWriter.h"

#include "engine/core/EngineUtils.h"
#include "engine/core/PackageReader.h"
#include "engine/core/ResourceCategory.h"
#include "platform/base/Bytes.h"
#include "platform/fs/Files.h"

std::vector<uint8_t> BuildPackage(const std::vector<PackageMember>& members) {
  const size_t indexEnd = PACKAGE_HEADER_SIZE + members.size() * PACKAGE_ENTRY_SIZE;
  std::vector<uint8_t> package(indexEnd, 0);
  plat::PutU32(package.data(), PACKAGE_COUNT_OFFSET, static_cast<uint32_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    const PackageMember& member = members[i];
    PackageEntry entry;
    entry.key = MakeResourceKey(MakeResourceName(member.name).c_str());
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
  return plat::WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
}
