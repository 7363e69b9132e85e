// Temporary directories and whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/fake_platform.h"

namespace kesta {
// Test failures name a code by its number.
inline void PrintTo(ErrorCode code, std::ostream* os) { *os << codeNumber(code); }
}  // namespace kesta

namespace kesta::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kesta-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        path_ = ::mkdtemp(name.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // The names of the files in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::string s = readFile(path);
    return {s.begin(), s.end()};
}
inline void writeFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}
inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}
inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs the program as `kesta args...` on the given platform.
inline ErrorCode runKesta(Platform& platform, std::initializer_list<std::string> args) {
    std::vector<std::string> storage {"kesta"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& s : storage) argv.push_back(s.c_str());
    return runProgram(platform, static_cast<int>(argv.size()), argv.data());
}

// Turns the data file's CR LF line ends into LF, for readable comparisons.
inline std::string unixText(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}
// The other way round, for writing data files in tests.
inline std::string dosText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace kesta::test
