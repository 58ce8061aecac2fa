// The text of a private-profile (ini) file as lines that can be looked up and
// edited, written back byte for byte except where an edit changed it.
//
// A line "[name]" starts a section; "name=value" is a key of the section
// above it; every other line (comments starting with ';', blank lines, lines
// without '=') is kept as it stands and never matches. Names are compared
// without ASCII case and with blanks around them trimmed; several sections of
// the same name act as one. Values are trimmed of blanks, and a value in
// matching double or single quotes loses them. Lines end in LF or CRLF; each
// line keeps its own ending, and added lines take the ending of the file's
// first line (LF in an empty file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class IniDocument {
 public:
  explicit IniDocument(std::string_view text);

  // The value of the first `key` in `section`; none when either is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The section names, and the key names of one section, in file order, each
  // name once (the first spelling).
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets the first `key` of `section`, keeping what its line has before the
  // value (a value that starts with blanks brings its own instead of the
  // line's blanks after '=', so writing it again changes nothing); else adds
  // "key=value" after the section's last key; else adds the section at the
  // end of the file.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Remove every line of the key, or every section of the name with all its
  // lines; false when there was nothing to remove.
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);

  std::string Text() const;

 private:
  struct Line {
    std::string text;  // without its ending
    std::string eol;   // "\n", "\r\n", or "" for a last line without one
  };
  enum class Kind { Other, Section, Key };
  struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;  // trimmed, quotes not yet removed
    size_t equals = 0;       // offset of the '=' in the line
    size_t valueStart = 0;   // offset in the line where the value part begins (after '=' and blanks)
  };
  static Parsed ParseLine(std::string_view line);
  // Calls f(index, parsed) for each key line of the sections named `section`;
  // f returns false to stop.
  template <typename F>
  void ForEachKeyIn(std::string_view section, F&& f) const;
  void InsertLine(size_t at, std::string text);

  std::vector<Line> lines_;
  std::string eol_;
};

}  // namespace plat
