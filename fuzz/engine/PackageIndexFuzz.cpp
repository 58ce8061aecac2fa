// Feeds arbitrary bytes to the package index reader as a whole package file
// and walks what it accepted.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/resources/PackageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackageReader reader(std::span<const uint8_t>(data, size), size);
  if (!reader.IsOpen()) return 0;
  size_t inFile = 0;
  for (const PackageEntry& entry : reader.GetEntries()) inFile += reader.EntryInFile(entry);
  reader.Rewind();
  while (reader.NextEntry(0)) (void)reader.GetEntry();
  reader.Rewind();
  (void)reader.NextEntry(reader.GetEntry().extensionHash | 1);
  return inFile > reader.GetEntryCount() ? 1 : 0;
}
