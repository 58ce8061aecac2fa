// Writes resource packages (".pwr") in the layout PackageReader reads: a
// 176-byte header with the member count at +104 (the other header bytes and
// the two spare words of each entry are zero), the 32-byte index, then the
// members' bytes in the order given. Used by the pwr-pack tool, the tests and
// the skin generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PackageMember {
  std::string name;  // GBK file name with its extension, "牌正面50x68.png"
  std::vector<uint8_t> bytes;
};

// The package bytes; each member is filed under the key of its title plus
// category, with the hash of its lower-cased extension. Empty when the
// package would pass 4 GiB, which its 32-bit offsets cannot describe.
std::vector<uint8_t> BuildPackage(const std::vector<PackageMember>& members);

// BuildPackage written to a program path; false when the package cannot be
// built or the file cannot be written.
bool WritePackage(std::string_view path, const std::vector<PackageMember>& members);
