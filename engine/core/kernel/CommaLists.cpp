/*
 * Cuts a text at its commas with one shared walker; the two public functions differ only in the
 * element they append.
 */
#include "engine/core/kernel/CommaLists.h"

namespace {

// Walks the comma-separated fields of `text`, calling `add` for each.
template <typename Add>
void ForEachCommaField(std::string_view text, Add add) {
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
    add(text.substr(start, comma - start));
    start = comma + 1;
  }
  // After "a,,b," start equals the text's size, so the list gains "a", "" and "b" but no fourth
  // field.
  if (start < text.size()) add(text.substr(start));
}

}  // namespace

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
