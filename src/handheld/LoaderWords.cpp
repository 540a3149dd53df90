/*
 * Splits a line in a single pass, toggling a quoted state at double quotes and leaving the quotes
 * out of the words.
 */
#include "handheld/LoaderWords.h"

namespace vemlo {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::vector<std::string> SplitLoaderWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        // Quotes may open inside a word, so a" "b is one word; an empty pair gives an empty word.
        for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else {
                word += line[i];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace vemlo
