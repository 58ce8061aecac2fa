#include "engine/core/resources/ResourceModule.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/core/kernel/EngineLog.h"
#include "engine/core/kernel/GameCore.h"
#include "engine/core/kernel/PathPieces.h"
#include "engine/core/resources/PackageReader.h"
#include "engine/core/resources/ResourceCategory.h"
#include "platform/fs/Files.h"
#include "platform/text/Gbk.h"

namespace {

uint32_t ExtensionHashOf(std::string_view path) {
  return HashExtension(GetLowerExtension(path).c_str());
}

// The length of an open file, or -1 when it cannot be measured.
long MeasureFile(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// An entry of a loose file or memory buffer, filed under `name` (or the
// path's title) and the path's category.
ResourceEntry NewLooseEntry(std::string_view path, const char* name) {
  ResourceEntry entry;
  entry.key = MakeResourceKey(MakeResourceName(path, name).c_str());
  entry.extensionHash = ExtensionHashOf(path);
  entry.categoryHash = GetCategoryHash(entry.extensionHash);
  entry.flags = RESF_LOOSE;
  return entry;
}

// A '\\' that is the second byte of a two-byte character is no separator.
bool EndsInSeparator(std::string_view path) {
  if (path.empty() || plat::GbkPrevCharStart(path, path.size()) != path.size() - 1) return false;
  return path.back() == '\\' || path.back() == '/';
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !EndsInSeparator(path)) path += '\\';
  return path += name;
}

}  // namespace

ResourceModule::~ResourceModule() {
  Shutdown();
}

void ResourceModule::Shutdown() {
  for (std::FILE* file : openFiles_) std::fclose(file);
  openFiles_.clear();
  // No entry may keep a closed stream: a later read would use freed memory.
  for (auto& [key, entry] : table_) entry.file = nullptr;
}

int32_t ResourceModule::OnMessage(int32_t code, intptr_t param, intptr_t /*sender*/) {
  const char* path = reinterpret_cast<const char*>(param);
  switch (code) {
    case EM_ADD_FILE:
      if (path) AddFile(path);
      return MODULE_MESSAGE_NO_RESULT;
    case EM_ADD_DIRECTORY:  // the number of files added
      return path ? AddDirectory(path) : 0;
    case EM_LOAD_PACKAGE:  // the number of index entries walked
      return path ? LoadPackage(path) : 0;
    default:
      return VANTREL_RETURN_OK;
  }
}

ResourceKey ResourceModule::AddFile(const char* path, const char* name) {
  // A folder opens for reading here but holds no bytes to serve.
  if (plat::GetPathKind(path) != plat::PathKind::File) return {};
  std::FILE* file = plat::OpenFile(path, "rb");
  if (!file) return {};
  openFiles_.push_back(file);
  ResourceEntry entry = NewLooseEntry(path, name);
  entry.file = file;
  return ReplaceEntry(std::move(entry));
}

ResourceKey ResourceModule::AddMemory(const char* path, std::vector<uint8_t> data) {
  ResourceEntry entry = NewLooseEntry(path, nullptr);
  entry.size = static_cast<uint32_t>(std::min<size_t>(data.size(), std::numeric_limits<uint32_t>::max() - 1));
  data.resize(entry.size);
  data.push_back(0);
  entry.data = std::move(data);
  return ReplaceEntry(std::move(entry));
}

int32_t ResourceModule::AddDirectory(const char* folder) {
  int32_t added = 0;
  for (const plat::FoundFile& found : plat::FindFiles(JoinFolder(folder, "*"))) {
    if (found.isFolder) continue;
    if (AddFile(JoinFolder(folder, found.name).c_str()) != ResourceKey{}) ++added;
  }
  return added;
}

int32_t ResourceModule::LoadPackage(const char* path) {
  PackageReader reader(path);
  std::FILE* file = reader.IsOpen() ? plat::OpenFile(path, "rb") : nullptr;
  if (!file) {
    ReportPackageFailure(path);
    return 0;
  }
  openFiles_.push_back(file);
  if (reader.IsIndexCut())
    WriteDailyLog("resource package %s: index of %u entries cut to the %u the file holds", path,
                  reader.GetDeclaredCount(), reader.GetEntryCount());
  for (const PackageEntry& member : reader.GetEntries()) {
    if (!reader.EntryInFile(member)) {
      WriteDailyLog("resource package %s: member at %u of %u bytes runs past the end, refused", path,
                    member.offset, member.size);
      continue;
    }
    // An earlier resource of the same key stays; the member is ignored.
    if (Exists(member.key)) continue;
    ResourceEntry entry;
    entry.key = member.key;
    entry.extensionHash = member.extensionHash;
    entry.categoryHash = GetCategoryHash(member.extensionHash);
    entry.file = file;
    entry.flags = RESF_PACKAGED;
    entry.offset = member.offset;
    entry.size = member.size;
    table_.emplace(member.key, std::move(entry));
  }
  return static_cast<int32_t>(reader.GetEntryCount());
}

bool ResourceModule::Exists(const ResourceKey& key) const {
  return table_.contains(key);
}

const uint8_t* ResourceModule::GetBytes(const ResourceKey& key) {
  ResourceEntry* entry = GetEntry(key);
  return entry ? entry->data.data() : nullptr;
}

ResourceEntry* ResourceModule::GetEntry(const ResourceKey& key) {
  ResourceEntry* entry = FindEntry(key);
  if (!entry || !LoadBytes(*entry)) return nullptr;
  return entry;
}

void ResourceModule::UnloadByPath(const char* path) {
  Unload(MakeResourceKey(MakeResourceName(path).c_str()));
}

void ResourceModule::Unload(const ResourceKey& key) {
  auto found = table_.find(key);
  if (found == table_.end()) return;
  const ResourceEntry& entry = found->second;
  // A package's file is shared by its members and stays open until Shutdown.
  if ((entry.flags & RESF_PRESENT) && (entry.flags & RESF_OWN_FILE) && entry.file) CloseFile(entry.file);
  table_.erase(found);
}

ResourceEntry* ResourceModule::FindEntry(const ResourceKey& key) {
  auto found = table_.find(key);
  return found == table_.end() ? nullptr : &found->second;
}

ResourceKey ResourceModule::ReplaceEntry(ResourceEntry entry) {
  const ResourceKey key = entry.key;
  // The newer resource replaces the older one, whose own file is closed.
  Unload(key);
  table_.emplace(key, std::move(entry));
  return key;
}

bool ResourceModule::LoadBytes(ResourceEntry& entry) {
  if (entry.IsLoaded()) return true;
  if (!entry.file) return false;
  // Only a loose file is measured; a package member of size 0 is empty.
  if (entry.size == 0 && (entry.flags & RESF_OWN_FILE)) {
    long length = MeasureFile(entry.file);
    if (length < 0 || static_cast<unsigned long>(length) >= std::numeric_limits<uint32_t>::max()) {
      WriteDailyLog("resource file of %ld bytes cannot be read", length);
      return false;
    }
    entry.size = static_cast<uint32_t>(length);
  }
  // Bytes the file no longer holds stay zero.
  entry.data.assign(size_t{entry.size} + 1, 0);
  if (std::fseek(entry.file, static_cast<long>(entry.offset), SEEK_SET) == 0)
    (void)std::fread(entry.data.data(), 1, entry.size, entry.file);
  return true;
}

void ResourceModule::CloseFile(std::FILE* file) {
  auto found = std::find(openFiles_.begin(), openFiles_.end(), file);
  if (found == openFiles_.end()) return;
  openFiles_.erase(found);
  std::fclose(file);
}

void ResourceModule::ReportPackageFailure(const char* path) {
  const std::string text = std::string("资源包") + path + "加载失败!";
  WriteDailyLog("%s", text.c_str());
  // The report carries its own copy of the text, freed with the message
  // when no error module takes it.
  auto report = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(report.get(), text.c_str(), text.size() + 1);
  PostMessageWithRecord(MODULE_ID_ERROR, EM_ERROR, report);
}
