#include "text_chunks.h"

#include <unordered_map>

#include "bios/catalogue.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "tool_files.h"

namespace kesta::tools {

namespace {

constexpr std::string_view kSeparators = " \t=:[]\n";

// Whether a line is one that the reader passes over: empty, or a comment.
bool passedOver(std::string_view line) {
    const std::vector<std::string_view> words = lineWords(line, 1);
    return words.empty() || upperCase(words[0]) == "REM";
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
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        // Only lines that can open a chunk need a closer look.
        const std::size_t first = line.find_first_not_of(kSeparators);
        const char lead = first == std::string_view::npos ? '\0' : line[first];
        if (lead == '%' || (inFonts && (lead == 'F' || lead == 'f'))) {
            const std::vector<std::string_view> words = lineWords(line, 2);
            const std::string_view firstWord = words.empty() ? std::string_view {} : words[0];
            const std::string_view secondWord = words.size() > 1 ? words[1] : std::string_view {};
            if (firstWord == "%%%") {
                close(at);
                const std::string keyword = upperCase(secondWord);
                if (keyword == "END_OEM_DATA") return chunks;
                const int n = ++seen[keyword];
                inFonts = keyword == "FONT";
                chunks.push_back({keyword + "#" + std::to_string(n), keyword, n, false, {}});
                start = at;
            } else if (inFonts && !chunks.empty()) {
                const std::string word = upperCase(firstWord);
                if (secondWord.empty() && isFontKeyword(word)) {
                    close(at);
                    const int n = seen["FONT"];
                    chunks.push_back({"FONT#" + std::to_string(n) + "/" + word, "FONT", n, true, {}});
                    start = at;
                }
            }
        }
        at = end;
    }
    close(text.size());
    return chunks;
}

ErrorCode readChunkValues(const TextChunk& chunk, StringEnd rule, std::vector<NamedValue>& out) {
    ExportLineSource source(chunk.text);
    DataFileReader reader(source);
    return readPieceValues(reader, rule, {chunk.occurrence, chunk.fontBlock}, out);
}

}  // namespace kesta::tools
