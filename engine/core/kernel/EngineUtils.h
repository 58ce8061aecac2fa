// Free helpers the engine, the object layer and the game frame share: the
// daily diagnostic log, message boxes, program paths, whole files, path
// pieces, folder trees, comma lists, text values and zlib buffers.
//
// Paths are the program's own: GBK bytes, '\' or '/' as separators. Relative
// paths are relative to the program folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Logs and boxes -------------------------------------------------------

// The longest text of an engine log entry (daily log and run log); longer
// texts are cut on a character boundary.
inline constexpr size_t kEngineLogTextMax = 1023;

// Appends "yyyy/mm/dd     hh:mm:ss      <text>\r\n" to the daily log
// "Game<yyyymmdd>.log" in the program folder, the file the network library's
// log writes too. The text is cut at 1023 bytes; an unopenable file loses the
// line. Outside texts (paths, names) go in as arguments, never as the format.
void WriteDailyLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a message box. An empty caption stands for the application's title.
// The host window installs the handler that puts the box on screen (owned by
// the main window unless `error` asks for the system error box); until then
// boxes go to standard error.
using MessageBoxHandler =
    std::function<void(const std::string& text, const std::string& caption, bool error)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(const std::string& text, const std::string& caption, bool error);

// "<what> 由于以下错误而失败: <system text of errno>" in an error box captioned
// "错误".
void ShowLastErrorBox(std::string_view what);

// ---- Paths and files ------------------------------------------------------

// The program folder, with its trailing separator.
const std::string& GetProgramDir();
// The program folder followed by `name`, as a path of this machine.
std::string GetProgramFilePath(std::string_view name);
// True when the path names an existing file or folder.
bool FileExists(std::string_view path);
bool ProgramFileExists(std::string_view name);

// The whole file; the string's size is the file's and its terminating zero
// follows the data. Nothing for an empty path or a file that cannot be read,
// in which case "文件<path> 打开失败!" goes to the daily log.
std::optional<std::string> ReadWholeFile(std::string_view path);
// Creates or truncates the file and writes the data; 1 when all of it was
// written, else 0 (also for an empty buffer, which leaves an empty file).
int WriteWholeFile(std::string_view path, const void* data, size_t length);

// Turns 'A'-'Z' into 'a'-'z' and leaves two-byte characters alone.
void LowerCaseAscii(std::string& text);
void LowerCaseAscii(char* text);
// The extension with its dot, lower-cased; "" when the name has none.
std::string GetLowerExtension(std::string_view path);
// The file name without folder and extension.
std::string GetFileTitle(std::string_view path);
// The file title followed by the lower-cased extension.
std::string GetFileNameLowerExt(std::string_view path);

// 1 when every folder of `path` exists afterwards, else 0. Relative paths
// are the program folder's, so their first part is a folder like any other;
// the root of an absolute path is never tested ("/" alone gives 1). Doubled
// separators count as one and a trailing one adds no part. With `create` missing folders are made one by one;
// the first that cannot be made shows "Build   Directory<folder>   Fail!" and gives 0.
int CreateDirectoryTree(std::string_view path, bool create);

// ---- Texts and values -----------------------------------------------------

// atoi of the text, clamped to the int32 range.
int32_t ParseInt(const char* text);
// What lies strictly between the first and the last double quote; the text
// itself when it holds fewer than two.
std::string GetQuotedText(std::string_view text);

// The type of the values SplitTextValues makes.
inline constexpr uint8_t kTextValueTypeText = 5;

struct TextValue {
  std::string text;
  uint8_t type = 0;
  uint8_t flag = 0;

  std::string GetText() const { return text; }
  int32_t ToInt() const { return ParseInt(text.c_str()); }
  // "TRUE" gives 1, "FALSE" 0 (exact case), any other text its atoi.
  int32_t ToBool() const;
  void SetType(uint8_t newType, uint8_t newFlag) {
    type = newType;
    flag = newFlag;
  }
};

// Appends the comma-separated fields of `text` to `list` and returns the
// list's new size. Every comma ends a field, so empty fields are kept; the
// text after the last comma is a field only when it is not empty. Fields are
// not trimmed.
size_t SplitCommaList(std::string_view text, std::vector<std::string>& list);
// The same, appending text values of type kTextValueTypeText and flag 0.
size_t SplitTextValues(std::string_view text, std::vector<TextValue>& list);

// ---- Compression ----------------------------------------------------------

// A complete zlib stream (default level) of `length` bytes at `data`; its size
// is the compressed length. Empty when `length` is 0 or zlib fails.
std::vector<uint8_t> CompressData(const void* data, size_t length);

// Inflates a zlib stream into a zero-filled buffer of `length` bytes, the size
// the caller already knows. On return `length` holds the inflated byte count,
// or 0 when the stream is damaged or inflates to more than the buffer holds.
std::vector<uint8_t> UncompressData(size_t& length, const void* data, size_t dataLength);
