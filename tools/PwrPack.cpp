// pwr-pack OUTPUT.pwr FILE...: packs files into a resource package. Members
// are named by their file names, converted from the disk's UTF-8 to GBK so
// that they meet the names the program's code uses.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/Files.h"
#include "platform/fs/Paths.h"
#include "tools/PackageWriter.h"

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pwr-pack OUTPUT.pwr FILE...\n");
    return 2;
  }
  std::vector<PackageMember> members;
  for (int i = 2; i < argc; ++i) {
    std::string path, name;
    if (!plat::FromDiskName(argv[i], path) || !plat::FromDiskName(BaseName(argv[i]), name)) {
      std::fprintf(stderr, "pwr-pack: %s has no GBK name\n", argv[i]);
      return 1;
    }
    PackageMember member{name, {}};
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) {
      std::fprintf(stderr, "pwr-pack: cannot read %s\n", argv[i]);
      return 1;
    }
    member.bytes.assign(bytes.begin(), bytes.end());
    members.push_back(std::move(member));
  }
  std::string output;
  if (!plat::FromDiskName(argv[1], output) || !WritePackage(output, members)) {
    std::fprintf(stderr, "pwr-pack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
