/*
 * Turns an encrypted allow-list file into lower-cased entries, or into an empty list and a reason.
 * DecodeAllowList checks the file size, then decrypts, tests and lowers one record at a time; the
 * first bad record discards the entries gathered before it.
 */
#include "net/AllowList.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "net/CipherStage.h"
#include "platform/base/Bytes.h"
#include "platform/text/Gbk.h"

namespace {

// The cipher stage's flags for decrypting one record.
constexpr uint32_t kDecryptFlags = CODEC_CIPHER_AES | CODEC_STAGE_DECODE;

// Bytes from 0x80 up pass, so GBK text is accepted.
bool IsEntryByte(uint8_t b) {
  return b > 0x20 && b != 0x7F;
}

}  // namespace

void LowerCaseGbk(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = plat::GbkCharLength(text, i);
    // The second byte of a GBK pair can lie in 'A' to 'Z' (0x41 to 0x5A); stepping by whole
    // characters keeps it unchanged.
    if (n == 1 && text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    i += n;
  }
}

AllowListStatus DecodeAllowList(std::span<const uint8_t> file,
                                std::span<const uint8_t, kAllowListKeySize> key,
                                std::vector<std::string>& list, std::string* why) {
  list.clear();
  auto damaged = [&](const char* what) {
    list.clear();
    if (why) *why = what;
    return AllowListStatus::Damaged;
  };
  // An empty file passes both size checks and gives Ok with an empty list.
  if (file.size() > kAllowListMaxBytes) return damaged("larger than any allow list");
  if (file.size() % kAllowListRecordSize != 0) return damaged("a cut record at its end");
  plat::ByteReader reader(file);
  while (reader.remaining() >= kAllowListRecordSize) {
    std::span<const uint8_t> record = reader.View(kAllowListRecordSize);
    uint8_t plain[kAllowListRecordSize] = {};
    size_t outLength = sizeof plain;
    if (!CCipherStage::Transform(key.data(), 128, record.data(), record.size(), plain, &outLength,
                                 kDecryptFlags) ||
        outLength != sizeof plain) {
      OPENSSL_cleanse(plain, sizeof plain);
      return damaged("a record that does not decrypt");
    }
    plat::ByteReader text(plain, sizeof plain);
    std::string entry = text.FixedText(sizeof plain);
    // Wiped before the tests below, which can return early.
    OPENSSL_cleanse(plain, sizeof plain);
    // A text that fills all 64 bytes had no zero in it, so an entry has at most 63 characters.
    if (entry.size() == sizeof plain) return damaged("a record without its ending zero");
    if (entry.empty()) return damaged("an empty record");
    if (!std::all_of(entry.begin(), entry.end(), [](char c) { return IsEntryByte(static_cast<uint8_t>(c)); }))
      return damaged("a record that is not a host name (a wrong key?)");
    LowerCaseGbk(entry);
    list.push_back(std::move(entry));
  }
  return AllowListStatus::Ok;
}
