#include "text_chunks.h"

#include <algorithm>
#include <unordered_map>

#include "datafile/grammar.h"
#include "bios/catalogue.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "reported_values.h"
#include "tool_files.h"

namespace kesta::tools {

namespace {

// Whether a line is one that the reader passes over: empty, or a comment.
bool passedOver(std::string_view line) {
    const std::vector<std::string_view> words = lineWords(line, 1);
    return words.empty() || upperCase(words[0]) == grammar::kComment;
}

// The end of a chunk without the comment and empty lines that close it (the
// comments of the next font belong to the next chunk, as far as anything does).
std::size_t trimmedEnd(std::string_view text, std::size_t start, std::size_t end) {
    while (end > start) {
        std::size_t lineStart = text.rfind('\n', end >= 2 ? end - 2 : 0);
        lineStart = lineStart == std::string_view::npos || lineStart < start ? start : lineStart + 1;
        if (lineStart >= end || !passedOver(text.substr(lineStart, end - lineStart))) break;
        end = lineStart;
    }
    return end;
}

bool isFontKeyword(const std::string& word) {
    for (const FontInfo& font : FontInfoTable)
        if (word == font.fontKeyword) return true;
    return false;
}

}  // namespace

std::vector<TextChunk> splitChunks(std::string_view text) {
    std::vector<TextChunk> chunks;
    std::unordered_map<std::string, int> seen;
    bool inFonts = false;
    std::size_t start = 0;  // of the chunk being gathered, when there is one
    auto close = [&](std::size_t end) {
        if (!chunks.empty() && chunks.back().text.data() == nullptr)
            chunks.back().text = text.substr(start, trimmedEnd(text, start, end) - start);
    };
    // Only a heading mark, or in the FONT section a font's keyword, can open a chunk: the
    // text is searched for those, and each is taken where it is the first word of its line.
    auto nextCandidate = [&](std::size_t from) {
        std::size_t p = text.find(grammar::kHeadingMarker, from);
        if (inFonts) p = std::min({p, text.find(grammar::kFontKeywordLead, from), text.find("font_", from)});
        return p;
    };
    for (std::size_t p = nextCandidate(0); p != std::string_view::npos;) {
        const std::size_t newline = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
        const std::size_t at = newline == std::string_view::npos ? 0 : newline + 1;
        bool first = true;
        for (std::size_t k = at; k < p && first; ++k) first = grammar::isSeparator(text[k]);
        if (!first) {
            p = nextCandidate(p + 1);
            continue;
        }
        std::size_t end = text.find('\n', p);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::vector<std::string_view> words = lineWords(text.substr(at, end - at), 2);
        const std::string_view firstWord = words.empty() ? std::string_view {} : words[0];
        const std::string_view secondWord = words.size() > 1 ? words[1] : std::string_view {};
        if (firstWord == grammar::kHeadingMarker) {
            close(at);
            const std::string keyword = upperCase(secondWord);
            if (keyword == grammar::kEndOfData) return chunks;
            const int n = ++seen[keyword];
            inFonts = keyword == grammar::kFontSection;
            chunks.push_back({keyword + "#" + std::to_string(n), keyword, n, false, {}});
            start = at;
        } else if (inFonts && !chunks.empty()) {
            const std::string word = upperCase(firstWord);
            if (secondWord.empty() && isFontKeyword(word)) {
                close(at);
                const int n = seen[std::string(grammar::kFontSection)];
                chunks.push_back({std::string(grammar::kFontSection) + "#" + std::to_string(n) + "/" + word,
                                  std::string(grammar::kFontSection), n, true, {}});
                start = at;
            }
        }
        p = nextCandidate(end);
    }
    close(text.size());
    return chunks;
}


}  // namespace kesta::tools
