// The export's writer of the data file. It passes text straight to its sink
// and remembers the first failure: after it nothing more is written, and the
// export asks failed() where a failure must stop it (before each progress
// step and at the end), not after every line.
#pragma once

#include <initializer_list>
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
    // The pieces of one or more lines, written one after another.
    void put(std::initializer_list<std::string_view> pieces) {
        for (std::string_view piece : pieces) write(piece);
    }
    // The whole text is written: the sink completes it (a file takes its name).
    void finish() {
        if (!failed_ && !sink_.finish()) failed_ = true;
    }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    TextSink& sink_;
    bool failed_ = false;
};

}  // namespace kesta
