/*
 * Gathers helpers for logging, message boxes, paths, files, text values and zlib data, many of
 * them thin layers over the plat functions. Failures surface through the first two: a file that
 * cannot be read is noted in the daily log, a folder that cannot be made brings up a message box.
 * The box handler and its mutex are the only state held here. Path and case code steps over
 * two-byte GBK characters whole, because their second byte can equal an ASCII letter or a
 * backslash.
 */
#include "engine/core/kernel/EngineUtils.h"

#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/fs/Files.h"
#include "platform/fs/NameMatch.h"
#include "platform/fs/Paths.h"
#include "platform/log/DailyLog.h"
#include "platform/text/Gbk.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Offset just past the last separator of `path` (0 when it has none).
size_t FileNameStart(std::string_view path) {
  size_t start = 0;
  // Stepping byte by byte could take the second byte of a GBK character, which may be 0x5C, for a
  // backslash and start the name inside that character.
  for (size_t i = 0; i < path.size(); i += plat::GbkCharLength(path, i))
    if (IsSeparator(path[i])) start = i + 1;
  return start;
}

// The file name of `path` split at its last dot into title and extension.
std::pair<std::string, std::string> SplitFileName(std::string_view path) {
  std::string_view name = path.substr(FileNameStart(path));
  // A GBK second byte is at least 0x40, so a plain byte search cannot hit a dot inside a
  // character. "a.tar.gz" splits into "a.tar" and ".gz"; ".cfg" has an empty title.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), std::string()};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::mutex g_boxMutex;
MessageBoxHandler g_boxHandler;

// Walks the comma-separated fields of `text`, calling `add` for each.
template <typename Add>
void ForEachCommaField(std::string_view text, Add add) {
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
    add(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (start < text.size()) add(text.substr(start));
}

}  // namespace

void WriteDailyLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = plat::FormatLogText(format, args, kEngineLogTextMax);
  va_end(args);
  // The same time value picks the file and stamps the line, so an entry written at midnight stays
  // in the file of its own date.
  plat::LocalTime now = plat::GetLocalTime();
  plat::AppendLogLine(plat::DailyLogPath("Game", now), "a+",
                      plat::FormatLogLine(now, "     ", "      ", text));
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_boxMutex);
  g_boxHandler = std::move(handler);
}

void ShowMessageBox(const std::string& text, const std::string& caption, bool error) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_boxMutex);
    // The handler is copied under the lock and called after its release, so a handler that shows
    // another box or installs a new handler does not deadlock on this non-recursive mutex.
    handler = g_boxHandler;
  }
  if (handler) {
    handler(text, caption, error);
    return;
  }
  std::cerr << plat::GbkToUtf8Lossy(caption) << ": " << plat::GbkToUtf8Lossy(text) << '\n';
}

void ShowLastErrorBox(std::string_view what) {
  // Read errno before building any text, since later library calls may overwrite it; callers
  // likewise have to call this straight after the failure.
  const char* reason = std::strerror(errno);
  std::string text(what);
  text.append(" 由于以下错误而失败: ").append(reason);
  ShowMessageBox(text, "错误", true);
}

const std::string& GetProgramDir() {
  return plat::GetProgramDir();
}

std::string GetProgramFilePath(std::string_view name) {
  return plat::GetProgramDir() + plat::ToForwardSlashes(name);
}

bool FileExists(std::string_view path) {
  return plat::PathExists(path);
}

bool ProgramFileExists(std::string_view name) {
  return FileExists(GetProgramFilePath(name));
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  // An empty path returns early and leaves no entry in the log.
  if (path.empty()) return std::nullopt;
  std::string contents;
  if (plat::ReadWholeFile(path, contents)) return contents;
  WriteDailyLog("文件%s 打开失败!", std::string(path).c_str());
  return std::nullopt;
}

int WriteWholeFile(std::string_view path, const void* data, size_t length) {
  std::string_view bytes(static_cast<const char*>(data), length);
  // The write stands before the length test so that an empty buffer still creates or truncates the
  // file.
  return plat::WriteWholeFile(path, bytes) && length > 0 ? 1 : 0;
}

void LowerCaseAscii(char* text) {
  for (char* p = text; *p; ++p) {
    // A set high bit marks a lead byte. Its partner may lie in the range of 'A' to 'Z', and
    // lowering it would turn the character into another one.
    if (static_cast<uint8_t>(*p) & 0x80) {
      if (p[1] == '\0') break;  // a lone lead byte at the end has no partner to skip
      ++p;
    } else if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
}

void LowerCaseAscii(std::string& text) {
  // Relies on the zero that std::string keeps after its data; a zero byte inside the text ends the
  // lowering there.
  LowerCaseAscii(text.data());
}

std::string GetLowerExtension(std::string_view path) {
  std::string extension = SplitFileName(path).second;
  LowerCaseAscii(extension);
  return extension;
}

std::string GetFileTitle(std::string_view path) {
  return SplitFileName(path).first;
}

std::string GetFileNameLowerExt(std::string_view path) {
  auto [title, extension] = SplitFileName(path);
  LowerCaseAscii(extension);
  return title + extension;
}

int CreateDirectoryTree(std::string_view path, bool create) {
  std::string tree = plat::ToForwardSlashes(path);
  // Each pass removes one slash and searches again, so longer runs shrink too: "a///b" becomes
  // "a//b", then "a/b".
  for (size_t doubled; (doubled = tree.find("//")) != std::string::npos;) tree.erase(doubled, 1);
  // The folders to test: each prefix that ends before a separator, then the
  // whole path. The root of an absolute path is never tested.
  std::vector<std::string> folders;
  // Parents are listed before their children, as creation needs: "a/b/c" gives "a" and "a/b" here,
  // and the whole path is added last.
  for (size_t i = 0; i < tree.size(); i += plat::GbkCharLength(tree, i))
    if (tree[i] == '/' && i > 0) folders.push_back(tree.substr(0, i));
  if (!tree.empty() && tree.back() != '/') folders.push_back(tree);
  for (const std::string& folder : folders) {
    if (plat::GetPathKind(folder) == plat::PathKind::Folder) continue;
    if (!create) return 0;
    if (!plat::CreateFolder(folder)) {
      ShowMessageBox("Build   Directory" + folder + "   Fail!", "", false);
      return 0;
    }
  }
  return 1;
}

int32_t ParseInt(const char* text) {
  // Text without leading digits gives 0. Where long is wider than 32 bits the two tests below do
  // the clamping: "3000000000" gives 2147483647.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string GetQuotedText(std::string_view text) {
  size_t first = text.find('"');
  size_t last = text.rfind('"');
  // Equal positions mean a single quote. With more than two, the inner ones stay in the result,
  // because only the outermost pair is cut off.
  if (first == std::string_view::npos || first == last) return std::string(text);
  return std::string(text.substr(first + 1, last - first - 1));
}

int32_t TextValue::ToBool() const {
  // Lower-case "true" matches neither word and falls through to ToInt, which gives 0.
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  return ToInt();
}

size_t SplitCommaList(std::string_view text, std::vector<std::string>& list) {
  ForEachCommaField(text, [&](std::string_view field) { list.emplace_back(field); });
  return list.size();
}

size_t SplitTextValues(std::string_view text, std::vector<TextValue>& list) {
  ForEachCommaField(text, [&](std::string_view field) {
    list.push_back(TextValue{std::string(field), kTextValueTypeText, 0});
  });
  return list.size();
}

std::vector<uint8_t> CompressData(const void* data, size_t length) {
  std::vector<uint8_t> out;
  if (length == 0) return out;
  // Incompressible input comes out longer than it went in; grow by the input
  // length until zlib has room.
  size_t capacity = length;
  for (;;) {
    out.resize(capacity);
    // compress takes the room available in this variable and overwrites it with the size produced,
    // so it has to be set again on each try.
    uLongf produced = static_cast<uLongf>(capacity);
    int rc = compress(out.data(), &produced, static_cast<const Bytef*>(data), static_cast<uLong>(length));
    if (rc == Z_OK) {
      out.resize(produced);
      out.shrink_to_fit();
      return out;
    }
    // Only a lack of room is cured by a larger buffer; any other error would repeat forever.
    if (rc != Z_BUF_ERROR) return {};
    capacity += length;
  }
}

std::vector<uint8_t> UncompressData(size_t& length, const void* data, size_t dataLength) {
  std::vector<uint8_t> out(length, 0);
  if (length == 0) return out;
  uLongf produced = static_cast<uLongf>(length);
  int rc = uncompress(out.data(), &produced, static_cast<const Bytef*>(data), static_cast<uLong>(dataLength));
  // The returned vector keeps its requested size even on failure, so callers have to go by length,
  // not by the vector's size.
  length = rc == Z_OK ? produced : 0;
  return out;
}
