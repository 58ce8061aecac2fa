// The pwr-pack program as a person runs it: files of a folder with a UTF-8
// name go in, and the resource module finds every member by its GBK name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources/ResourceModule.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Utf8Literal.h"

namespace {

// Runs pwr-pack with `args` and returns its exit code, -1 when it did not
// exit normally.
int RunPwrPack(std::vector<std::string> args) {
  args.insert(args.begin(), PWR_PACK);
  return support::RunProgram(std::move(args));
}

class PwrPackTest : public EngineTestHome {
 protected:
  // A file under the program folder, named on disk in UTF-8.
  std::string PutFile(const std::string& diskRel, const std::string& content) {
    std::string path = home_ + diskRel;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Text(const char* name) {
    ResourceEntry* entry = module_.GetEntry(MakeResourceKey(name));
    return entry ? std::string(reinterpret_cast<const char*>(entry->data.data()), entry->size) : "<none>";
  }

  ResourceModule module_;
};

TEST_F(PwrPackTest, PacksAFolderWithAUtf8NameThatTheResourceModuleReadsBack) {
  std::filesystem::create_directory(home_ + Utf8(u8"皮肤"));
  const std::vector<std::string> files = {
      PutFile(Utf8(u8"皮肤/牌正面50x68.png"), "card face"),
      PutFile(Utf8(u8"皮肤/Readme.TXT"), std::string("a\0b", 3)),
      PutFile(Utf8(u8"皮肤/出牌.wav"), ""),
  };
  std::vector<std::string> args = {home_ + Utf8(u8"皮肤/皮肤.pwr")};
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(RunPwrPack(args), 0);

  // The program's own (GBK) path of the package, relative to its folder.
  ASSERT_EQ(module_.LoadPackage("皮肤\\皮肤.pwr"), 3);
  EXPECT_EQ(Text("牌正面50x68.imge"), "card face");
  EXPECT_EQ(Text("Readme.text"), std::string("a\0b", 3));
  EXPECT_FALSE(module_.Exists(MakeResourceKey("readme.text")));
  EXPECT_EQ(Text("出牌.sound"), "");
  ResourceEntry* readme = module_.GetEntry(MakeResourceKey("Readme.text"));
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(readme->extensionHash, HashExtension(".txt"));
  EXPECT_EQ(readme->categoryHash, HashExtension(".txt"));
  EXPECT_EQ(readme->flags, 0x21u);
}

TEST_F(PwrPackTest, BadCommandLinesFailWithoutAPackage) {
  const std::string output = home_ + "out.pwr";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {"no files", {output}, 2},
      {"a missing file", {output, home_ + "missing.png"}, 1},
      {"an unwritable package", {home_ + "no/such/folder/out.pwr", PutFile("a.png", "a")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunPwrPack(c.args), c.exitCode);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
