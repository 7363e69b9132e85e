// The export's writer of the data file. It hands its sink one text per call,
// the pieces of a writeLine() joined first, and remembers the first failure: after
// it nothing more is written, and the export asks failed() where a failure
// must stop it (before each progress step and at the end), not after every
// line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text_sink.h"

namespace kesta {

class DataFileWriter {
public:
    explicit DataFileWriter(TextSink& sink) : sink_(sink) {}
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    void write(std::string_view text) {
        if (!failed_ && !sink_.write(text)) failed_ = true;
    }
    // The pieces of one or more lines, joined and written as one text.
    void writeLine(std::initializer_list<std::string_view> pieces) {
        if (failed_) return;
        joined_.clear();
        for (std::string_view piece : pieces) joined_.append(piece);
        write(joined_);
    }
    // The whole text is written: the sink completes it (a file takes its name).
    void finish() {
        if (!failed_ && !sink_.finish()) failed_ = true;
    }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    TextSink& sink_;
    std::string joined_;
    bool failed_ = false;
};

}  // namespace kesta
