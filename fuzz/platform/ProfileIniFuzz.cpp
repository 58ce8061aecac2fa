// Ini files are read from disk as they come: any bytes must parse, come back
// unchanged when written without an edit, and take edits of the names found
// in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/IniDocument.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  plat::IniDocument doc(text);
  Check(doc.Text() == text);

  for (const std::string& section : doc.SectionNames()) {
    for (const std::string& key : doc.KeyNames(section)) {
      Check(doc.Find(section, key).has_value());
    }
  }
  std::string section = doc.SectionNames().empty() ? "s" : doc.SectionNames().front();
  std::vector<std::string> keys = doc.KeyNames(section);
  std::string key = keys.empty() ? "k" : keys.back();

  doc.Set(section, key, "v");
  Check(doc.Find(section, key) == "v");
  plat::IniDocument reread(doc.Text());
  Check(reread.Find(section, key) == "v");
  doc.RemoveKey(section, key);
  Check(!doc.Find(section, key));
  doc.Set(section, key, "w");
  doc.RemoveSection(section);
  Check(!doc.Find(section, key));
  return 0;
}
