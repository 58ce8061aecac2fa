// The engine's store of raw resource bytes (module 1001): skin images,
// sounds, scripts and other files, each filed under the ResourceKey of its
// name (title + category, see ResourceCategory.h). Resources come from loose
// files, whole folders of them, resource packages and buffers handed over in
// memory; the bytes are read from the file on first use and then kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/image/NameHash.h"
#include "engine/core/kernel/ModuleBase.h"

// ResourceEntry::flags.
inline constexpr uint32_t RESF_PRESENT = 0x1;
inline constexpr uint32_t RESF_OWN_FILE = 0x10;                            // a loose file or memory entry
inline constexpr uint32_t RESF_IN_PACKAGE = 0x20;                          // a package member
inline constexpr uint32_t RESF_LOOSE = RESF_PRESENT | RESF_OWN_FILE;       // 0x11
inline constexpr uint32_t RESF_PACKAGED = RESF_PRESENT | RESF_IN_PACKAGE;  // 0x21

struct ResourceEntry {
  ResourceKey key;
  uint32_t extensionHash = 0;
  uint32_t categoryHash = 0;
  std::FILE* file = nullptr;  // where the bytes come from; null for memory entries and after Shutdown
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;  // 0 for a loose file not read yet: the whole file
  // The bytes once loaded, followed by one zero byte; empty until then.
  std::vector<uint8_t> data;

  bool IsLoaded() const { return !data.empty(); }
};

class ResourceModule : public ModuleBase {
 public:
  // Offers itself to the other modules as the ResourceModule service.
  ResourceModule() { OfferService<ResourceModule>(this); }
  ~ResourceModule() override;

  bool Init() override { return true; }
  // Closes every open file. The table stays; entries whose bytes were never
  // read can no longer be read.
  void Shutdown() override;
  void Update() override {}
  int32_t GetID() const override { return MODULE_ID_RESOURCE; }
  const char* GetName() const override { return "ResourceModule"; }
  // EM_ADD_FILE (param: path) answers MODULE_MESSAGE_NO_RESULT, which the
  // sender sees as not handled; EM_ADD_DIRECTORY and EM_LOAD_PACKAGE (param:
  // path) the number of files or entries; other codes answer
  // VANTREL_RETURN_OK.
  int32_t OnMessage(int32_t code, intptr_t param, intptr_t sender) override;

  // Adds a loose file under `name` (or its title) plus its category; a file
  // already filed under that key is replaced. The zero key when the file
  // cannot be opened.
  virtual ResourceKey AddFile(const char* path, const char* name = nullptr);
  // Adds bytes held in memory, named after the path's title and category.
  virtual ResourceKey AddMemory(const char* path, std::vector<uint8_t> data);
  // AddFile of every plain file directly in the folder; returns how many.
  virtual int32_t AddDirectory(const char* folder);
  // Adds every member of a package that is not filed yet. Returns the number
  // of index entries walked (ignored duplicates and refused members
  // included), 0 when the package cannot be read.
  virtual int32_t LoadPackage(const char* path);
  virtual bool Exists(const ResourceKey& key) const;
  // The entry's bytes followed by a zero byte, read on first use; null when
  // the key is absent or the entry has neither data nor file.
  virtual const uint8_t* GetBytes(const ResourceKey& key);
  // The entry with its bytes loaded, or null as GetBytes.
  virtual ResourceEntry* GetEntry(const ResourceKey& key);
  virtual void UnloadByPath(const char* path);
  virtual void Unload(const ResourceKey& key);

  size_t GetOpenFileCount() const { return openFiles_.size(); }
  size_t GetEntryCount() const { return table_.size(); }

 private:
  ResourceEntry* FindEntry(const ResourceKey& key);
  ResourceKey ReplaceEntry(ResourceEntry entry);
  bool LoadBytes(ResourceEntry& entry);
  void CloseFile(std::FILE* file);
  void ReportPackageFailure(const char* path);

  std::map<ResourceKey, ResourceEntry, ResourceKeyLess> table_;
  std::vector<std::FILE*> openFiles_;
};
