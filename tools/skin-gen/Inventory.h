// The skin's inventory: every image, sound, music and text file the program
// asks for by name, read from inventory.tsv. The generator draws from it and
// the skin's tests check the packages against it, so both read one list.
#pragma once

#include <map>
#include <string>
#include <vector>

// Where a skin file goes, relative to the skin's output folder.
inline constexpr const char* kSkinPackageFolder = "skins/";
inline constexpr const char* kSkinCharacterFolder = "hall/Share/Image/Character/";
inline constexpr const char* kSkinHallCommonFolder = "hall/Share/Image/common/";
inline constexpr const char* kSkinWaveFolder = "res/sound/";

// One line of the inventory. Texts are UTF-8 as the file holds them; the
// program's own name of the resource is `titleGbk`.
struct SkinItem {
  int line = 0;  // line number in the inventory, for messages
  std::string title;
  std::string titleGbk;
  // Package file names ("聊天框资源包.pwr"), or one of the folder places
  // "skins", "character", "hall-common", "wave".
  std::vector<std::string> packages;
  std::string kind;  // image, sound, music, text, ini, bitmap, portrait, icon
  int frames = 1;
  int width = 0;
  int height = 0;
  std::string recipe;
  std::string text;  // "\n" in the file is a line break here
  std::map<std::string, std::string> args;
  std::string shows;
  std::string use;

  bool IsImage() const { return kind == "image" || kind == "portrait" || kind == "bitmap" || kind == "icon"; }
  bool InPackage() const;
  // The file extension with its dot. Images of more than one frame, and
  // three-slice images that carry their caps as a hotspot ("cap"), are pps
  // files; other single-frame images are PNG.
  std::string Extension() const;
  // title + extension, UTF-8 and GBK.
  std::string FileName() const { return title + Extension(); }
  std::string FileNameGbk() const { return titleGbk + Extension(); }
  int IntArg(const std::string& key, int fallback) const;
  std::string TextArg(const std::string& key, const std::string& fallback = "") const;
  // The text cut at ',' (names of the frames of badges and stamps).
  std::vector<std::string> TextList() const;
  // How many characters a portrait row stands for (character folders 0..n-1).
  int CharacterCount() const { return IntArg("count", 1); }
};

// Reads the inventory; false with a message naming the line on the first
// fault (a missing column, a bad number, a title with no GBK form, a title
// listed twice for the same package).
bool LoadInventory(const std::string& path, std::vector<SkinItem>& items, std::string& error);

// The package names that occur in the inventory, in first-seen order.
std::vector<std::string> InventoryPackages(const std::vector<SkinItem>& items);
