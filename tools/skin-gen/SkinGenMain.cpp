// skin-gen --inventory FILE --out DIR [--probe] [--sheet FILE.png] [--jobs N]
// Draws the skin of the inventory into DIR; see SkinGen.h for the layout.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/skin-gen/SkinGen.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig, Pango and GLib keep caches for the life of the process; the
// leak checker should judge only the generator's own memory.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\n"
         "leak:libcairo\nleak:libpixman\nleak:libfreetype\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
  skin::SkinOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string jobs;
    if (arg == "--probe") {
      options.probe = true;
    } else if ((arg == "--inventory" && value(options.inventory)) ||
               (arg == "--out" && value(options.outDir)) || (arg == "--sheet" && value(options.sheet))) {
    } else if (arg == "--jobs" && value(jobs)) {
      options.jobs = std::atoi(jobs.c_str());
      if (options.jobs < 1 || options.jobs > 64) {
        std::fprintf(stderr, "skin-gen: --jobs takes 1 to 64\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: skin-gen --inventory FILE --out DIR [--probe] [--sheet FILE.png] [--jobs N]\n");
      return 2;
    }
  }
  if (options.inventory.empty() || options.outDir.empty()) {
    std::fprintf(stderr,
                 "usage: skin-gen --inventory FILE --out DIR [--probe] [--sheet FILE.png] [--jobs N]\n");
    return 2;
  }
  skin::SkinReport report;
  std::string error;
  if (!skin::GenerateSkin(options, report, error)) {
    std::fprintf(stderr, "skin-gen: %s\n", error.c_str());
    return 1;
  }
  std::printf("skin-gen: %s skin, %d pictures (%d frames), %d sounds, %d files in %.2f s\n",
              options.probe ? "probe" : "drawn", report.images, report.frames, report.sounds, report.files,
              report.seconds);
  return 0;
}
