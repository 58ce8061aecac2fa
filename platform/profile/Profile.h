// The Windows private-profile calls on ini files. Every call reads the file
// anew; a missing file reads as an empty one. Section and key names match
// without ASCII case (a two-byte GBK character is compared as its bytes) and
// are trimmed of blanks; bytes are kept as they are. The file format is
// described in IniDocument.h. The path is a program path (GBK, '\' or '/'),
// found on disk as ToDiskPath() finds it.
#pragma once

#include <cstdint>

namespace plat {

// Copies into `out` (`size` bytes with the terminating NUL) the value of
// `key` in `section`, or `defaultValue` (null meaning "", trailing blanks
// removed) when the file, the section or the key is missing. A value that
// does not fit is cut to size - 1 bytes, never inside a two-byte character.
// Returns the bytes copied, without the NUL.
//
// With a null `section` the section names are copied, with a null `key` the
// key names of `section`: each name followed by a NUL, the list by one more;
// when the list does not fit it is cut, ends in two NULs and size - 2 is
// returned. Nothing is written when `out` is null or `size` is 0.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* path);

// The value of `key` in `section` read as an integer: optional blanks, an
// optional sign, then decimal digits or "0x" and hexadecimal digits, up to
// the first other character (arithmetic wraps at 32 bits); 0 when no digit
// comes. `defaultValue` when the file, the section or the key is missing and
// when the value is empty ("key=", blanks or "" only), as the Windows call
// reads an empty value as no value. Negative values come back as their 32-bit
// two's complement, as the unsigned Windows result does.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// Sets `key` of `section` to `value`, creating the file or the section when
// missing and keeping every other line as it was. A null `value` deletes the
// key, a null `key` the whole section. False when the file cannot be read or
// written (its folder must exist), and for names or values that the file
// could not hold: a line break anywhere, '=' in a key, a key that starts with
// '[' or ';' (its line would read as a section or a comment), ']' in a
// section name; the file is then left untouched. All three null is a no-op that succeeds.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

}  // namespace plat
