// The files kesta-fonts writes (sheets, fonts) go through the replacement
// that kesta's exports use: a temporary file without a name, read back and
// then given the file's name, so that no file is ever half written, no link
// planted beside it is followed, and a failure leaves an older file as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kesta {
class CauseSink;
}

namespace kesta::fonts {

// Whether two names name the same existing file (through links, hard links too).
[[nodiscard]] bool sameExistingFile(const std::string& a, const std::string& b);

// Writes `bytes` as the file `path`; false, with the reason given to
// `causes`, when it could not be written whole. A path that names one of
// `inputs` is refused (and left as it is) before anything is written.
[[nodiscard]] bool writeOutputFile(const std::string& path, std::string_view bytes,
                                   std::span<const std::string> inputs, CauseSink& causes);

}  // namespace kesta::fonts
