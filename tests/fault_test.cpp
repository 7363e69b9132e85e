// Faults from outside and inputs at the edges: a full device, a directory
// where no temporary file can be made, a BIOS file that cannot be opened for
// writing, the process killed in the middle of its write-back, and very large
// or odd files. Whatever happens, the run ends with its error code and the
// BIOS binary file is either what it was or the whole new image.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "image_builder.h"
#include "support/files.h"

namespace kesta {
namespace {

using build::GroupRecord;
using build::ImageBuilder;
using build::ItemEntry;
using test::FakePlatform;
using test::readBytes;
using test::readFile;
using test::runKesta;
using test::TempDir;
using test::writeBytes;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

// The program as a process: its exit status, or -1 when a signal ended it.
// Standard output and error go to `console`.
pid_t startKesta(const std::vector<std::string>& args, const std::string& console) {
    std::vector<std::string> storage {KESTA_PROGRAM};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProcess(const std::vector<std::string>& args, const std::string& console) {
    return waitStatus(startKesta(args, console));
}

// Sets or clears the immutable attribute, which stops even root from
// creating files in a directory or opening a file for writing. False where
// the file system or the process cannot set it.
bool setImmutable(const std::string& path, bool on) {
#if defined(__linux__) && defined(FS_IOC_SETFLAGS)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
#else
    (void)path;
    (void)on;
    return false;
#endif
}

// Takes a file or directory out of reach of writes for its lifetime: the
// immutable attribute as root (whom permission bits do not stop), the
// permission bits otherwise.
class WriteProtected {
public:
    WriteProtected(std::string path, bool directory) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            immutable_ = setImmutable(path_, true);
            protected_ = immutable_;
        } else {
            protected_ = ::chmod(path_.c_str(), directory ? 0555 : 0444) == 0;
            mode_ = directory ? 0755 : 0644;
        }
    }
    ~WriteProtected() {
        if (immutable_) (void)setImmutable(path_, false);
        else if (protected_) (void)::chmod(path_.c_str(), mode_);
    }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;
    [[nodiscard]] bool active() const { return protected_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool protected_ = false;
    mode_t mode_ = 0;
};

std::string exportOf(const std::string& bios, const std::string& option, const TempDir& dir) {
    const std::string data = dir.file("export.txt");
    FakePlatform platform;
    EXPECT_EQ(runKesta(platform, {option, data, bios}), err::ok) << platform.console;
    std::string text = readFile(data);
    std::filesystem::remove(data);
    return text;
}

// A string literal with the NUL bytes it holds.
template <std::size_t N>
std::string literal(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// The data file without its line that names the BIOS file it came from.
std::string withoutSource(const std::string& text) {
    const std::size_t at = text.find("REM\tOUTPUT DATA FROM");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// What `sh -c command` writes on its standard output.
std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

// A tmpfs of `size` bytes mounted on a new directory for the object's lifetime, where the
// process may mount one (root on Linux).
class SmallDisk {
public:
    SmallDisk(const std::string& path, std::size_t size) : path_(path) {
        std::filesystem::create_directory(path_);
#ifdef __linux__
        const std::string options = "size=" + std::to_string(size);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
#else
        (void)size;
#endif
    }
    ~SmallDisk() {
#ifdef __linux__
        if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    [[nodiscard]] bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

class Faults : public testing::Test {
protected:
    void SetUp() override {
        sample = readBytes(kSample);
        ASSERT_FALSE(sample.empty()) << kSample;
        bios = dir.file("vgabios.bin");
        data = dir.file("vgabios.txt");
        console = dir.file("console.txt");
        writeBytes(bios, sample);
        // The sample's OEM data with one value and the sign-on message changed.
        edited = replaced(replaced(exportOf(bios, "-bo", dir), "USER_OPTION_1=[0a]", "USER_OPTION_1=[5c]"),
                          "Example Computer", "Edited Computer");
    }

    // The BIOS file that an import of `text` makes of `image`.
    Bytes imported(const Bytes& image, const std::string& text) {
        TempDir other;
        writeBytes(other.file("b.bin"), image);
        writeFile(other.file("d.txt"), text);
        FakePlatform platform;
        EXPECT_EQ(runKesta(platform, {"-i", other.file("d.txt"), other.file("b.bin")}), err::ok) << platform.console;
        return readBytes(other.file("b.bin"));
    }

    TempDir dir;
    Bytes sample;
    std::string bios, data, console, edited;
};

TEST_F(Faults, DataFileOnAFullDevice) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(runProcess({"-ba", "/dev/full", bios}, console), codeNumber(err::writeError));
    const std::string out = readFile(console);
    EXPECT_NE(out.find("Error: File write error."), std::string::npos) << out;
    EXPECT_EQ(out.find("successfully"), std::string::npos) << out;
    EXPECT_EQ(readBytes(bios), sample);
}

TEST_F(Faults, TheStatusOfCode256DoesNotReadAsSuccess) {
    // The first register table's sub-heading misspelt: "Invalid input data: table subheading."
    writeFile(data, replaced(exportOf(bios, "-ba", dir), "PANEL_CONFIG_TABLE:", "PANEL_CONFIG_TABLES:"));
    const std::string run = shellWord(KESTA_PROGRAM) + " -i " + shellWord(data) + " " + shellWord(bios);
    EXPECT_EQ(shell(run + " >/dev/null; echo $?"), "255\n");
    EXPECT_EQ(shell("if " + run + " >/dev/null; then echo imported; else echo failed; fi"), "failed\n");
    EXPECT_EQ(readBytes(bios), sample);
}

TEST_F(Faults, FreeSpaceOfTheDataFilesFileSystem) {
    // The sample's data file (196 KB) does not fit on a disk of 128 KB, which is too small for
    // the 330,000 bytes an export of everything asks for; the temporary directory has room.
    SmallDisk small(dir.file("small"), 128 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string program = shellWord(KESTA_PROGRAM);
    auto status = [&](const std::string& folder, const std::string& args) {
        return shell("cd " + shellWord(folder) + " && " + program + " " + args + " >/dev/null; echo $?");
    };
    // From the small disk onto the large one: the current folder's disk does not matter.
    EXPECT_EQ(status(dir.file("small"), "-ba " + shellWord(data) + " " + shellWord(bios)), "0\n");
    EXPECT_TRUE(test::exists(data));
    // From the large disk onto the small one: refused before a byte is written.
    EXPECT_EQ(status(dir.path().string(), "-ba small/new.txt vgabios.bin"), "22\n");
    // Through a symbolic link on the large disk to a file on the small one.
    writeFile(dir.file("small/old.txt"), "older contents\r\n");
    std::filesystem::create_symlink(dir.file("small/old.txt"), dir.file("link.txt"));
    EXPECT_EQ(status(dir.path().string(), "-ba link.txt vgabios.bin"), "22\n");
    EXPECT_EQ(readFile(dir.file("small/old.txt")), "older contents\r\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("small")))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string> {"old.txt"});
    // A pipe on the small disk takes the data without filling the disk. The shell holds the
    // pipe open (descriptor 3) until the export has ended, so that the export finds a reader
    // however late wc opens it, and wc its end once the export is done.
    ASSERT_EQ(::mkfifo(dir.file("small/pipe").c_str(), 0644), 0);
    EXPECT_EQ(shell("cd " + shellWord(dir.path().string()) +
                    " && { exec 3<>small/pipe; timeout 20 wc -c <small/pipe >received 3>&- & " + program +
                    " -ba small/pipe vgabios.bin >/dev/null 3>&-; echo $?; exec 3>&-; wait; }"),
              "0\n");
    EXPECT_GT(std::stoul("0" + readFile(dir.file("received"))), 128u * 1024u);
}

TEST_F(Faults, NoTemporaryFileBesideTheTarget) {
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    const std::string lockedBios = locked + "/vgabios.bin";
    writeBytes(lockedBios, sample);
    writeFile(data, edited);
    WriteProtected guard(locked, true);
    if (!guard.active()) GTEST_SKIP() << "cannot make a directory where no file can be created";
    // The import cannot make a temporary file there, so it writes the file in place:
    // the same bytes as the rename would have given.
    const Bytes expected = imported(sample, edited);
    FakePlatform platform;
    EXPECT_EQ(runKesta(platform, {"-i", data, lockedBios}), err::ok) << platform.console;
    EXPECT_EQ(readBytes(lockedBios), expected);
    // The export cannot make a new data file there.
    EXPECT_EQ(runKesta(platform, {"-ba", locked + "/new.txt", bios}), err::dataFileOpen);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(locked)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string> {"vgabios.bin"});
}

TEST_F(Faults, ReadOnlyBiosFileIsNotImported) {
    writeFile(data, edited);
    WriteProtected guard(bios, false);
    if (!guard.active()) GTEST_SKIP() << "cannot make a file that cannot be opened for writing";
    FakePlatform platform;
    EXPECT_EQ(runKesta(platform, {"-i", data, bios}), err::biosFileOpen) << platform.console;
    EXPECT_EQ(readBytes(bios), sample);
    // An export only reads it.
    EXPECT_EQ(runKesta(platform, {"-bo", dir.file("out.txt"), bios}), err::ok) << platform.console;
}

// The program is killed after a random delay, many times; the BIOS file is then
// always the old or the new image, whole. A temporary file may be left behind,
// but never under the BIOS file's name.
TEST_F(Faults, KilledDuringTheImportLeavesTheOldOrTheNewFile) {
    const Bytes expected = imported(sample, edited);
    ASSERT_NE(expected, sample);
    writeFile(data, edited);

    // How long a whole run takes here, so that the delays cover all of it.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProcess({"-i", data, bios}, console), 0) << readFile(console);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(readBytes(bios), expected);

    std::mt19937 random(20240601);
    std::uniform_int_distribution<long> delay(0, whole + whole / 5);
    int old = 0, fresh = 0, leftovers = 0;
    for (int run = 0; run < 200; ++run) {
        writeBytes(bios, sample);
        const pid_t pid = startKesta({"-i", data, bios}, console);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        (void)waitStatus(pid);

        const Bytes now = readBytes(bios);
        ASSERT_TRUE(now == sample || now == expected) << "run " << run << ": a torn BIOS file of " << now.size() << " bytes";
        ++(now == sample ? old : fresh);
        for (const std::string& name : dir.entries()) {
            if (name == "vgabios.bin" || name == "vgabios.txt" || name == "console.txt") continue;
            ASSERT_TRUE(name.starts_with(".kesta-")) << "run " << run << " left " << name;
            std::filesystem::remove(dir.file(name));
            ++leftovers;
        }
    }
    std::printf("[ killed runs: %d old file, %d new file, %d temporary files left ]\n", old, fresh, leftovers);
}

// ------------------------------------------------------- large and odd inputs

TEST_F(Faults, SixteenMegabyteBiosFile) {
    Bytes big = sample;
    big.resize(16u << 20);
    for (std::size_t i = sample.size(); i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    TempDir other;
    const std::string bigBios = other.file("vgabios.bin");
    writeBytes(bigBios, big);
    // The export reads the first 64 KB, where the image is.
    EXPECT_EQ(withoutSource(exportOf(bigBios, "-ba", other)), withoutSource(exportOf(bios, "-ba", dir)));

    writeFile(data, edited);
    FakePlatform platform;
    ASSERT_EQ(runKesta(platform, {"-i", data, bigBios}), err::ok) << platform.console;
    const Bytes after = readBytes(bigBios);
    ASSERT_EQ(after.size(), big.size());
    const Bytes small = imported(sample, edited);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), after.begin()));
    EXPECT_TRUE(std::equal(big.begin() + static_cast<std::ptrdiff_t>(sample.size()), big.end(),
                           after.begin() + static_cast<std::ptrdiff_t>(sample.size())));
}

struct OddDataFile {
    const char* what;
    std::function<std::string(const std::string& edited)> make;
    ErrorCode code;
    std::string reported;  // the line report's start, for the codes that have one
};

TEST_F(Faults, OddDataFiles) {
    const Bytes expected = imported(sample, edited);
    const std::string longRun(1u << 20, 'x');
    const OddDataFile cases[] = {
        {"a million comment lines before the sections",
         [](const std::string& text) {
             std::string lines;
             for (int i = 0; i < 1000000; ++i) lines += i % 2 ? "REM\r\n" : "\r\n";
             return lines + text;
         },
         err::ok, ""},
        {"a 1 MB line of blanks", [](const std::string& text) { return std::string(1u << 20, ' ') + "\r\n" + text; },
         err::ok, ""},
        // Read as pieces of 199 characters: the comment's first piece, then text that is no heading.
        {"a 1 MB comment line", [&](const std::string& text) { return "REM " + longRun + "\r\n" + text; },
         err::invalidInput, "Line #2: " + std::string(199, 'x')},
        {"NUL bytes in a comment",
         [](const std::string& text) { return replaced(text, "REM\tBIOS user option", literal("REM\t\0\0BIOS")); },
         err::ok, ""},
        {"a NUL byte in a value",
         [](const std::string& text) { return replaced(text, "USER_OPTION_1=[5c]", literal("USER_OPTION_1=[5\0c]")); },
         err::badHex, "Line #"},
        {"1Ah before the end line",
         [](const std::string& text) { return replaced(text, "%%%\tEND_OEM_DATA", "\x1A%%%\tEND_OEM_DATA"); },
         err::noEndOfData, "Line #"},
        {"1Ah and anything after the end line",
         [](const std::string& text) { return text + literal("\x1A\0\xFF garbage\r\n%%%\tPARM\r\n"); }, err::ok, ""},
    };
    for (const OddDataFile& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(bios, sample);
        writeFile(data, c.make(edited));
        FakePlatform platform;
        ASSERT_EQ(runKesta(platform, {"-i", data, bios}), c.code) << platform.console.substr(0, 2000);
        EXPECT_EQ(readBytes(bios), c.code == err::ok ? expected : sample);
        if (!c.reported.empty()) {
            EXPECT_NE(platform.console.find(c.reported), std::string::npos);
        }
    }
}

// Every table of an otherwise sound directory points at FFFEh: the reads there
// find zeros past the loaded bytes, and an import has nowhere to store them
// (146), unless the file is 64 KB long and the offsets are loaded bytes.
TEST_F(Faults, TablesAtFffeh) {
    constexpr std::uint16_t kAt = 0xFFFE;
    for (std::size_t size : {std::size_t {32768}, std::size_t {65536}}) {
        SCOPED_TRACE(size);
        ImageBuilder b(size);
        if (size == 65536) b.sizeByte(0x80);
        b.itemTable({{build::item::BIN_BYTE, kAt, 2}, {build::item::BIN_WORD, kAt, 2},
                     {build::item::DEC_BYTE, kAt, 7}, {build::item::DEC_WORD, kAt, 2},
                     {build::item::HEX_BYTE, kAt, 7}, {build::item::HEX_WORD, kAt, 2},
                     {build::item::Y_OR_N, kAt, 3}, {build::item::STRING, kAt, 40},
                     {build::item::STRING, kAt, 8}});
        b.groupTable({{.name = "XMODE", .flags = build::kLayoutCountInRecord | build::kExported,
                       .headerBytes = 15, .entryCount = 1, .listOrCount = 2, .valueTable = kAt},
                      {.name = "PANEL", .flags = 0x10 | build::kExported | 0x40, .headerBytes = 10,
                       .entryCount = 2, .listOrCount = kAt, .valueTable = kAt}});
        b.fontOffsets({kAt, kAt, kAt, kAt, kAt, kAt, kAt, kAt, kAt});
        b.parameterBlock(kAt, kAt, 1);
        const std::string biosAt = dir.file("fffe.bin");
        const Bytes image = b.build();
        writeBytes(biosAt, image);
        const std::string text = exportOf(biosAt, "-ba", dir);
        ASSERT_FALSE(text.empty());
        writeFile(data, text);
        FakePlatform platform;
        const ErrorCode rc = runKesta(platform, {"-i", data, biosAt});
        if (size == 32768) {
            EXPECT_EQ(rc, err::invalidDataFormat) << platform.console;
            EXPECT_EQ(readBytes(biosAt), image);
        } else {
            EXPECT_EQ(rc, err::ok) << platform.console;
        }
    }
    // The header chain itself at FFFEh: nothing of it is loaded, and the BIOS is refused.
    ImageBuilder b(32768);
    b.word(4, kAt).word(21, kAt);
    writeBytes(bios, b.build());
    FakePlatform platform;
    EXPECT_EQ(runKesta(platform, {"-ba", data, bios}), err::badOemData) << platform.console;
    writeFile(data, edited);
    EXPECT_EQ(runKesta(platform, {"-i", data, bios}), err::badOemData) << platform.console;
}

}  // namespace
}  // namespace kesta
