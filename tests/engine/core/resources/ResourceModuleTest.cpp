/*
 * Checks how resource names are made and how the resource module registers, reads and drops
 * entries. A path is reduced to a title plus a category ending, and that name makes the key under
 * which loose files, memory blocks and package members are all found. The fixture's helpers write
 * real files below the program folder; the module is then given the same path relative to that
 * folder, and the tests read the result back through GetEntry or GetBytes. Entry and open-file
 * counts show when a file is held or closed. Two tests load the module into a GameCore instead, to
 * cover error reports and messages.
 */
#include "engine/core/resources/ResourceModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/PathPieces.h"
#include "engine/core/resources/ResourceCategory.h"
#include "platform/base/Bytes.h"
#include "tests/engine/core/EngineTestHome.h"
#include "tests/engine/core/StandInModule.h"
#include "tests/support/Utf8Literal.h"
#include "tools/PackageWriter.h"

namespace {

// The terminating zero is left out: "[a]" gives 3 bytes. A zero byte found behind an entry's data
// was therefore added by the module.
std::vector<uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ResourceCategoryTest, NamesAndStoredCategoryHashes) {
  struct Case {
    const char* path;
    const char* name;
    int known;
    const char* hashedAs;  // the category hash stored for the extension
  };
  // Name and stored hash need not agree: .txt and .doc both become .text but keep hashes of their
  // own, and .xyi is named .ini yet hashed as .xyi. Where known is 0 the extension stays as it
  // was.
  const Case cases[] = {
      {"skin\\Card.PNG", "Card.imge", 1, ".imge"},
      {"a.pps", "a.imge", 1, ".imge"},
      {"a.jpeg", "a.imge", 1, ".imge"},
      {"song.MID", "song.sound", 1, ".sound"},
      {"notes.txt", "notes.text", 1, ".txt"},
      {"notes.doc", "notes.text", 1, ".doc"},
      {"skin.ini", "skin.ini", 1, ".ini"},
      {"a.xyi", "a.ini", 1, ".xyi"},
      {"a.sound", "a.sound", 1, ".sound"},
      {"run.lua", "run.script", 1, ".script"},
      {"clip.rmvb", "clip.vedio", 1, ".vedio"},
      {"f.flv", "f.flash", 1, ".flash"},
      {"page.aspx", "page.http", 1, ".http"},
      {"song.midi", "song.midi", 0, ".midi"},
      {"data.bin", "data.bin", 0, ".bin"},
      {"README", "README", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string name = GetFileTitle(c.path);
    // The call changes name in place, so it has to run before name is compared. The extension goes
    // in lower case: Card.PNG is looked up as .png, while the title keeps its capital C.
    EXPECT_EQ(AppendResourceCategory(name, GetLowerExtension(c.path)), c.known);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(MakeResourceName(c.path), c.name);
    EXPECT_EQ(GetCategoryHash(HashExtension(GetLowerExtension(c.path).c_str())), HashExtension(c.hashedAs));
  }
  // A title given as second argument replaces the file's own, and an empty one counts as not
  // given, so b stays. The category comes from the path either way.
  EXPECT_EQ(MakeResourceName("a\\b.png", "Other"), "Other.imge");
  EXPECT_EQ(MakeResourceName("a\\b.png", ""), "b.imge");
}

class ResourceModuleTest : public EngineTestHome {
 protected:
  ResourceKey Key(const char* name) const { return MakeResourceKey(name); }
  std::string Text(const ResourceKey& key) {
    ResourceEntry* entry = module_.GetEntry(key);
    return entry ? std::string(reinterpret_cast<const char*>(entry->data.data()), entry->size) : "<none>";
  }
  void PutFile(const std::string& rel, const std::string& content) {
    std::filesystem::path path = home_ + rel;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the module opens the file.
    std::ofstream(path, std::ios::binary) << content;
  }
  void PutPackage(const std::string& rel, const std::vector<uint8_t>& bytes) {
    PutFile(rel, std::string(bytes.begin(), bytes.end()));
  }

  ResourceModule module_;
};

TEST_F(ResourceModuleTest, LooseFileKeepsItsTitleCaseAndIsReadWholeWithAZeroByte) {
  // The length 5 is needed because the literal has a zero in its middle; without it the string
  // would stop after "ab".
  PutFile("skin/Card.PNG", std::string("ab\0cd", 5));
  ResourceKey key = module_.AddFile("skin\\Card.PNG");
  EXPECT_EQ(key, Key("Card.imge"));
  EXPECT_FALSE(module_.Exists(Key("card.imge")));
  ResourceEntry* entry = module_.GetEntry(key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags, 0x11u);
  EXPECT_EQ(entry->extensionHash, HashExtension(".png"));
  EXPECT_EQ(entry->categoryHash, HashExtension(".imge"));
  ASSERT_EQ(entry->size, 5u);
  // One byte more than size: the module appends a zero so that text can be used as a C string, and
  // size does not count it.
  ASSERT_EQ(entry->data.size(), 6u);
  EXPECT_EQ(std::memcmp(module_.GetBytes(key), "ab\0cd\0", 6), 0);
  EXPECT_EQ(module_.AddFile("skin\\Missing.png"), ResourceKey{});
  EXPECT_EQ(module_.GetBytes(Key("Missing.imge")), nullptr);
}

TEST_F(ResourceModuleTest, TextFilesAreNamedTextButHashedAsTxt) {
  PutFile("readme.txt", "hello");
  ResourceEntry* entry = module_.GetEntry(module_.AddFile("readme.txt"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->key, Key("readme.text"));
  EXPECT_EQ(entry->categoryHash, HashExtension(".txt"));
}

// A loose file replaces an entry of the same key, unlike a package member, which gives way to the
// one already there.
TEST_F(ResourceModuleTest, ASecondFileOfTheSameNameReplacesTheFirstAndClosesIt) {
  PutFile("one/x.png", "first");
  PutFile("two/x.png", "second");
  module_.AddFile("one\\x.png");
  EXPECT_EQ(module_.AddFile("two\\x.png"), Key("x.imge"));
  EXPECT_EQ(module_.GetOpenFileCount(), 1u);
  EXPECT_EQ(module_.GetEntryCount(), 1u);
  EXPECT_EQ(Text(Key("x.imge")), "second");
  // No file was added from this folder. The entry still goes, because the path only serves to make
  // the name x.imge.
  module_.UnloadByPath("elsewhere\\x.png");
  EXPECT_FALSE(module_.Exists(Key("x.imge")));
  EXPECT_EQ(module_.GetOpenFileCount(), 0u);
}

// Some systems let a directory be opened for reading, so a successful open alone does not prove
// that the path is a file.
TEST_F(ResourceModuleTest, AFolderIsNoLooseFile) {
  std::filesystem::create_directories(home_ + "skin.png");
  EXPECT_EQ(module_.AddFile("skin.png"), ResourceKey{});
  EXPECT_EQ(module_.GetEntryCount(), 0u);
  EXPECT_EQ(module_.GetOpenFileCount(), 0u);
  EXPECT_EQ(module_.OnMessage(EM_ADD_FILE, reinterpret_cast<intptr_t>("skin.png"), 0), 0);
  EXPECT_FALSE(module_.Exists(Key("skin.imge")));
}

TEST_F(ResourceModuleTest, AGbkTitleComesFromAUtf8FileName) {
  PutFile(Utf8(u8"skin/牌正面50x68.png"), "card");
  PutFile("skin/sub/deep.png", "not listed");
  // The result counts the files added. The one in skin/sub is left out, since subfolders are not
  // entered.
  EXPECT_EQ(module_.AddDirectory("skin"), 1);
  EXPECT_EQ(Text(MakeResourceKey("牌正面50x68.imge")), "card");
  EXPECT_FALSE(module_.Exists(Key("deep.imge")));
  // A folder given with its separator, and one whose last character ends in
  // the byte of '\\' ("乗" is 0x81 0x5C).
  module_.Unload(MakeResourceKey("牌正面50x68.imge"));
  EXPECT_EQ(module_.AddDirectory("skin\\"), 1);
  PutFile(Utf8(u8"乗/x.png"), "x");
  EXPECT_EQ(module_.AddDirectory("乗"), 1);
  EXPECT_EQ(Text(Key("x.imge")), "x");
  module_.Unload(MakeResourceKey("牌正面50x68.imge"));
  // The second argument supplies the title only; .imge is still derived from the .png of the path.
  EXPECT_EQ(module_.AddFile("skin\\牌正面50x68.png", "牌背"), MakeResourceKey("牌背.imge"));
}

TEST_F(ResourceModuleTest, MemoryEntriesAreServedWithAZeroByte) {
  ResourceKey key = module_.AddMemory("gen\\dice.ini", BytesOf("[a]"));
  EXPECT_EQ(key, Key("dice.ini"));
  ResourceEntry* entry = module_.GetEntry(key);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->file, nullptr);
  EXPECT_EQ(entry->size, 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(entry->data.data()), "[a]");
}

TEST_F(ResourceModuleTest, PackageMembersAreReadOnDemandAndDuplicatesIgnoredButCounted) {
  PutFile("loose/a.png", "loose");
  module_.AddFile("loose\\a.png");
  PutPackage("skin.pwr", BuildPackage({{"a.png", BytesOf("packed")},
                                       {"b.wav", BytesOf("sound")},
                                       {"b.wav", BytesOf("again")},
                                       {"empty.txt", {}}}));
  // All 4 members are counted, though only two get new entries: a.imge exists as a loose file, and
  // the second b.wav meets the first.
  EXPECT_EQ(module_.LoadPackage("skin.pwr"), 4);
  EXPECT_EQ(Text(Key("a.imge")), "loose");
  EXPECT_EQ(Text(Key("b.sound")), "sound");
  ResourceEntry* entry = module_.GetEntry(Key("b.sound"));
  EXPECT_EQ(entry->flags, 0x21u);
  EXPECT_EQ(entry->categoryHash, HashExtension(".sound"));
  // A member of size 0 is empty, not the rest of the package.
  entry = module_.GetEntry(Key("empty.text"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, 0u);
  EXPECT_EQ(entry->data.size(), 1u);
  // Unloading a member keeps the package's shared file open.
  module_.Unload(Key("b.sound"));
  // The two files are the loose a.png and the package, which a.imge does not use but empty.text
  // still does.
  EXPECT_EQ(module_.GetOpenFileCount(), 2u);
}

TEST_F(ResourceModuleTest, BadPackageIndexIsRefusedEntryByEntryAndLogged) {
  std::vector<uint8_t> bytes =
      BuildPackage({{"a.png", BytesOf("aa")}, {"b.png", BytesOf("bb")}, {"c.png", BytesOf("cc")}});
  // Index records start at byte 176 and take 32 bytes each, so the second is at 208 and the third
  // at 240. Within a record the offset is at +12 and the size at +16.
  const size_t second = 176 + 32, third = 176 + 64;
  plat::PutU32(bytes.data(), second + 12, 0xfffffff0u);  // offset past the end
  plat::PutU32(bytes.data(), third + 16, 0x7fffffffu);   // size past the end
  plat::PutU32(bytes.data(), 104, 40);                   // more entries than the file holds
  PutPackage("bad.pwr", bytes);
  // Refused members count too: the claimed 40 is cut to 3, and the result stays 3 although only
  // a.imge can be read.
  EXPECT_EQ(module_.LoadPackage("bad.pwr"), 3);
  EXPECT_EQ(Text(Key("a.imge")), "aa");
  EXPECT_FALSE(module_.Exists(Key("b.imge")));
  EXPECT_FALSE(module_.Exists(Key("c.imge")));
  const std::string log = DailyLog();
  EXPECT_NE(log.find("index of 40 entries cut to the 3"), std::string::npos) << log;
  EXPECT_NE(log.find("member at 4294967280 of 2 bytes runs past the end"), std::string::npos) << log;
  EXPECT_NE(log.find("of 2147483647 bytes runs past the end"), std::string::npos) << log;
}

TEST_F(ResourceModuleTest, UnreadablePackagesFailWithTheLogLineAndAnErrorReport) {
  GameCore core;
  ASSERT_EQ(core.LoadModule(std::make_unique<ResourceModule>(), true, false), VANTREL_RETURN_OK);
  auto* module = core.FindService<ResourceModule>();
  ASSERT_NE(module, nullptr);
  PutFile("short.pwr", std::string(100, '\0'));
  struct Case {
    const char* path;
  };
  // The %s in the first name has to reach the log unchanged, which shows that the path is inserted
  // as text and not used as a format.
  for (const Case& c : {Case{"missing%s.pwr"}, Case{"short.pwr"}}) {
    SCOPED_TRACE(c.path);
    const size_t pending = core.GetPendingCount();
    EXPECT_EQ(module->LoadPackage(c.path), 0);
    // The report is queued, not sent at once, so it waits in the core until the next Tick.
    EXPECT_EQ(core.GetPendingCount(), pending + 1);
    EXPECT_NE(DailyLog().find(std::string("资源包") + c.path + "加载失败!"), std::string::npos);
  }
  EXPECT_EQ(module->GetOpenFileCount(), 0u);
  core.Tick();  // the reports find no error module and are dropped
  EXPECT_EQ(core.GetPendingCount(), 0u);

  // An error module, when one is loaded, reads the text the report carries.
  struct ErrorSink : StandInModule {
    ErrorSink() : StandInModule(MODULE_ID_ERROR, "Errors") {}
    int32_t OnMessage(int32_t code, intptr_t param, intptr_t) override {
      // Copies the text during the call, because the report's memory need not outlive the
      // handling.
      if (code == EM_ERROR) texts.emplace_back(reinterpret_cast<const char*>(param));
      return VANTREL_RETURN_OK;
    }
    std::vector<std::string> texts;
  };
  auto sink = std::make_unique<ErrorSink>();
  // Ownership moves to the core below, so this plain pointer is kept for reading the texts
  // afterwards.
  ErrorSink* errors = sink.get();
  ASSERT_EQ(core.LoadModule(std::move(sink), true, false), VANTREL_RETURN_OK);
  EXPECT_EQ(module->LoadPackage("short.pwr"), 0);
  clock_.Advance(11);
  core.Tick();
  // Exactly one text: the two earlier reports were dropped by the first Tick and are not delivered
  // late.
  EXPECT_EQ(errors->texts, (std::vector<std::string>{"资源包short.pwr加载失败!"}));
}

TEST_F(ResourceModuleTest, ShutdownLeavesNoEntryWithAClosedFile) {
  PutFile("a.png", "read before");
  PutFile("b.png", "never read");
  PutPackage("p.pwr", BuildPackage({{"c.png", BytesOf("member")}}));
  module_.AddFile("a.png");
  module_.AddFile("b.png");
  module_.LoadPackage("p.pwr");
  // Reading a.imge now brings its bytes into memory, which is why it alone still has data after
  // Shutdown has closed the files.
  ASSERT_NE(module_.GetBytes(Key("a.imge")), nullptr);
  module_.Shutdown();
  EXPECT_EQ(module_.GetOpenFileCount(), 0u);
  EXPECT_EQ(Text(Key("a.imge")), "read before");
  EXPECT_EQ(module_.GetBytes(Key("b.imge")), nullptr);
  EXPECT_EQ(module_.GetBytes(Key("c.imge")), nullptr);
  EXPECT_TRUE(module_.Exists(Key("c.imge")));
  module_.Unload(Key("b.imge"));  // its file is gone already; nothing is closed twice
  EXPECT_FALSE(module_.Exists(Key("b.imge")));
}

TEST_F(ResourceModuleTest, MessagesAddFilesFoldersAndPackages) {
  GameCore core;
  ASSERT_EQ(core.LoadModule(std::make_unique<ResourceModule>(), true, false), VANTREL_RETURN_OK);
  auto* module = core.FindService<ResourceModule>();
  ASSERT_NE(module, nullptr);
  PutFile("x.png", "x");
  PutFile("dir/y.png", "y");
  PutFile("dir/z.wav", "z");
  PutPackage("p.pwr", BuildPackage({{"m.png", BytesOf("m")}}));
  // Messages carry a path as an integer holding its address. The literals passed here live for the
  // whole program, so the address stays valid during the call.
  const auto path = [](const char* text) { return reinterpret_cast<intptr_t>(text); };
  // The module answers 0, which the kernel reports as not handled.
  EXPECT_FALSE(core.SendMessage(MODULE_ID_RESOURCE, EM_ADD_FILE, path("x.png")));
  EXPECT_TRUE(module->Exists(Key("x.imge")));
  EXPECT_EQ(module->OnMessage(EM_ADD_DIRECTORY, path("dir"), 0), 2);
  EXPECT_EQ(module->OnMessage(EM_LOAD_PACKAGE, path("p.pwr"), 0), 1);
  EXPECT_EQ(module->OnMessage(EM_ERROR, 0, 0), VANTREL_RETURN_OK);
  // Comparing as a C string relies on the zero byte added after the member's single byte.
  EXPECT_STREQ(reinterpret_cast<const char*>(module->GetBytes(Key("m.imge"))), "m");
}

}  // namespace
