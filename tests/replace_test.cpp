// Replacing the BIOS file and the data file when the system fails: every call
// of the file system can be made to fail (a full disk, a failed rename, a
// folder that cannot be flushed, a read-back that fails, an owner that cannot
// be given). The run ends with its usual code, the reason goes to standard
// error, and the file is the old one or the new one, whole. Also what a
// replacement keeps: mode, owner and group, other names, links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/files.h"

namespace kesta {
namespace {

using test::FakePlatform;
using test::readBytes;
using test::readFile;
using test::runKesta;
using test::TempDir;
using test::writeBytes;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

// The tests only read this file; SetUp() copies its bytes into the test folder, where they may be
// changed.
const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

// The calls that a Fault can hit. FaultyFiles hands the other ones straight to the real file
// system.
enum class Call { createTemporary, copyAttributes, writeAt, readAt, flush, install, syncFolder };
// Which descriptor a fault applies to: temporary means one that createTemporary() gave and that is
// neither installed nor discarded yet, original means any other open descriptor. Calls that are
// checked with -1 in place of a descriptor match only any.
enum class Which { temporary, original, any };

// One rule for failing calls. With from 1 and to 3 the first three matching calls fail and the
// fourth goes through; the defaults make every matching call fail with EIO.
struct Fault {
    Call call;
    Which which = Which::any;
    SystemError error = EIO;
    int from = 1;  // the calls (counted from 1) that fail
    int to = 1 << 30;
    bool tear = false;  // a failing write writes half of its bytes first
};

// The system's file system with chosen calls failing.
class FaultyFiles final : public FileSystem {
public:
    // The object puts itself in use here and takes itself out in the destructor, so its scope is
    // the span in which faults happen. The registered pointer is this very object, which is why
    // copying is ruled out.
    explicit FaultyFiles(std::vector<Fault> faults) : faults_(std::move(faults)) { useFileSystem(this); }
    ~FaultyFiles() override { useFileSystem(nullptr); }
    FaultyFiles(const FaultyFiles&) = delete;
    FaultyFiles& operator=(const FaultyFiles&) = delete;

    // Called with the descriptor of a temporary file just before each flush of it, while the file
    // has not yet taken its final name. Left empty, it is skipped.
    std::function<void(int fd)> onTemporaryFlush;

    SystemError finalName(const std::string& n, std::string& out) override { return real_.finalName(n, out); }
    SystemError open(const std::string& n, OpenMode m, int& fd) override { return real_.open(n, m, fd); }
    SystemError status(int fd, FileStatus& s) override { return real_.status(fd, s); }
    SystemError status(const std::string& n, FileStatus& s) override { return real_.status(n, s); }
    SystemError lock(int fd) override { return real_.lock(fd); }
    SystemError tryLock(int fd, bool& busy) override { return real_.tryLock(fd, busy); }
    SystemError readAt(int fd, std::int64_t at, std::span<std::uint8_t> out, std::size_t& got) override {
        // A failing call returns before the real one is made, so nothing is read and neither out
        // nor got is set.
        if (const Fault* f = failing(Call::readAt, fd)) return f->error;
        return real_.readAt(fd, at, out, got);
    }
    SystemError writeAt(int fd, std::int64_t at, std::span<const std::uint8_t> data) override {
        if (const Fault* f = failing(Call::writeAt, fd)) {
            // A torn write leaves the file mixed: of 100 bytes the first 50 are new, the rest is
            // what stood there before. The result of this half write is dropped, since the
            // injected error is returned either way.
            if (f->tear) (void)real_.writeAt(fd, at, data.first(data.size() / 2));
            return f->error;
        }
        return real_.writeAt(fd, at, data);
    }
    SystemError readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) override {
        return real_.readNext(fd, out, got);
    }
    SystemError writeNext(int fd, std::span<const std::uint8_t> data) override {
        return real_.writeNext(fd, data);
    }
    SystemError resize(int fd, std::int64_t size) override { return real_.resize(fd, size); }
    SystemError flush(int fd) override {
        // The hook comes before the fault check, so it sees the file even when the flush is then
        // made to fail.
        if (temporaries_.count(fd) != 0 && onTemporaryFlush) onTemporaryFlush(fd);
        if (const Fault* f = failing(Call::flush, fd)) return f->error;
        return real_.flush(fd);
    }
    SystemError close(int fd) override { return real_.close(fd); }
    SystemError createTemporary(const std::string& target, const FileStatus* like, Temporary& out) override {
        // No temporary file exists yet, so there is no descriptor to judge and a fault for this
        // call has to use Which::any.
        if (const Fault* f = failing(Call::createTemporary, -1)) return f->error;
        SystemError error = real_.createTemporary(target, like, out);
        if (error == 0) temporaries_.insert(out.fd);
        return error;
    }
    SystemError copyAttributes(int from, int to) override {
        if (const Fault* f = failing(Call::copyAttributes, -1)) return f->error;
        return real_.copyAttributes(from, to);
    }
    std::string temporaryPath(const Temporary& t) override { return real_.temporaryPath(t); }
    SystemError install(Temporary& t, const std::string& target, int& original) override {
        if (const Fault* f = failing(Call::install, t.fd)) return f->error;
        // From here on the descriptor belongs to the installed file and counts as original. An
        // injected failure returns earlier and leaves it listed, because the file is then still a
        // temporary one.
        temporaries_.erase(t.fd);
        return real_.install(t, target, original);
    }
    void discard(Temporary& t) override {
        // The system hands out closed descriptor numbers again. A number left in the set would
        // make a later, unrelated file look temporary.
        temporaries_.erase(t.fd);
        real_.discard(t);
    }
    SystemError syncFolder(const std::string& target) override {
        if (const Fault* f = failing(Call::syncFolder, -1)) return f->error;
        return real_.syncFolder(target);
    }
    std::string spareFolder() override { return real_.spareFolder(); }
    std::string reason(SystemError e) override { return real_.reason(e); }
    bool noRoom(SystemError e) override { return real_.noRoom(e); }
    bool notAllowed(SystemError e) override { return real_.notAllowed(e); }
    void holdSignals(bool hold) override { real_.holdSignals(hold); }

private:
    // Looks for the first fault that covers this call, and counts the call for each fault it
    // matches on the way. With from and to both 3, the first two matching calls raise the count to
    // 1 and 2 and pass, the third fails, the fourth passes again. Faults after the one returned
    // are not counted for this call.
    const Fault* failing(Call call, int fd) {
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            const Fault& f = faults_[i];
            if (f.call != call) continue;
            const bool temporary = temporaries_.count(fd) != 0;
            if (f.which == Which::temporary && !temporary) continue;
            // A negative descriptor stands for a call on no particular file, so it is not taken
            // for the original either.
            if (f.which == Which::original && (temporary || fd < 0)) continue;
            ++counts_[i];
            if (counts_[i] >= f.from && counts_[i] <= f.to) return &f;
        }
        return nullptr;
    }

    // The system's own object, not the one in use: asking for the latter would lead back here once
    // the constructor has registered this object.
    FileSystem& real_ = systemFileSystem();
    std::vector<Fault> faults_;
    // Members are built in the order they are declared, so faults_ must stay above counts_, whose
    // length is taken from it.
    std::vector<int> counts_ = std::vector<int>(faults_.size(), 0);
    std::set<int> temporaries_;
};

// Changes the first occurrence only. If the text lacks it, the test is marked as failed and the
// text comes back unchanged, so a changed export format shows up here and not as a puzzling result
// later.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Gives each test a fresh folder with the untouched BIOS file and an edited data file, along with
// the bytes that a run without faults makes of them. Tests compare whole files against sample or
// expected, so a half-written file matches neither.
class Replace : public testing::Test {
protected:
    void SetUp() override {
        sample = readBytes(kSample);
        ASSERT_FALSE(sample.empty()) << kSample;
        bios = dir.file("vgabios.bin");
        data = dir.file("vgabios.txt");
        writeBytes(bios, sample);
        FakePlatform platform;
        ASSERT_EQ(runKesta(platform, {"-bo", data, bios}), err::ok) << platform.console;
        exported = readFile(data);
        // One value is changed, from 0a to 5c, so that the import has something to write.
        edited = replaced(exported, "USER_OPTION_1=[0a]", "USER_OPTION_1=[5c]");
        writeFile(data, edited);
        ASSERT_EQ(runKesta(platform, {"-i", data, bios}), err::ok) << platform.console;
        expected = readBytes(bios);
        // If the import changed nothing, old and new contents would be equal and the tests could
        // not tell them apart.
        ASSERT_NE(expected, sample);
        // Only the BIOS file is put back; the data file stays in its edited form, ready for the
        // import of a test.
        writeBytes(bios, sample);
    }

    // Runs kesta in-process; its standard error goes to `errors`.
    ErrorCode run(std::initializer_list<std::string> args) {
        FakePlatform platform;
        const ErrorCode rc = runKesta(platform, args);
        errors = platform.errors;
        return rc;
    }

    // The names in the test directory other than the BIOS and data file.
    std::vector<std::string> leftovers() const {
        // The name old.txt is left out as well, since tests use it as an export target. Whatever
        // else is listed was left by a run, or by a test that did not remove its own files.
        std::vector<std::string> names;
        for (const std::string& name : dir.entries())
            if (name != "vgabios.bin" && name != "vgabios.txt" && name != "old.txt") names.push_back(name);
        return names;
    }

    TempDir dir;
    Bytes sample, expected;
    std::string bios, data, exported, edited, errors;
};

// One row of a failure table: the faults to inject and the outcome that the run and the file must
// show.
struct FaultCase {
    const char* what;
    std::vector<Fault> faults;
    ErrorCode rc;
    bool replacedAfterAll;  // the new contents are in place although the run failed
    const char* reason;     // on standard error; "" for none
};

TEST_F(Replace, ImportUnderInjectedFailures) {
    // The rows separate two kinds of failure. No room for the copy, a refused temporary file or
    // attributes that cannot be copied make the run write in place and succeed. EIO or EXDEV on
    // the copy ends the run with the old file kept. A failed folder flush comes after the rename,
    // so the new contents stand although the run reports an error. Faults limited to one call,
    // such as 1 to 1, let the later calls that put the old bytes back succeed.
    const FaultCase cases[] = {
        {"no room for the copy: written in place", {{Call::writeAt, Which::temporary, ENOSPC}}, err::ok, true, ""},
        {"no room for the copy, flushing: written in place", {{Call::flush, Which::temporary, EDQUOT}}, err::ok, true,
         ""},
        {"no room anywhere", {{Call::writeAt, Which::any, ENOSPC}}, err::writeFailed, false, "No space left on device"},
        {"the copy cannot be flushed", {{Call::flush, Which::temporary, EIO}}, err::writeFailed, false,
         "Input/output error"},
        {"the copy cannot be read back", {{Call::readAt, Which::temporary, EIO}}, err::writeFailed, false,
         "Input/output error"},
        {"the rename fails", {{Call::install, Which::any, EXDEV}}, err::writeFailed, false,
         "Invalid cross-device link"},
        {"the folder cannot be flushed", {{Call::syncFolder, Which::any, EIO}}, err::writeFailed, true,
         "Input/output error"},
        {"the folder refuses the copy: written in place", {{Call::createTemporary, Which::any, EACCES}}, err::ok, true,
         ""},
        {"the owner cannot be given: written in place", {{Call::createTemporary, Which::any, EPERM}}, err::ok, true,
         ""},
        {"the attributes cannot be carried over: written in place",
         {{Call::copyAttributes, Which::any, ENOTSUP}}, err::ok, true, ""},
        {"in place, the flush fails: the old bytes go back",
         {{Call::createTemporary, Which::any, EROFS}, {Call::flush, Which::original, EIO, 1, 1}},
         err::writeFailed, false, "Input/output error"},
        {"in place, the read-back fails: the old bytes go back",
         {{Call::createTemporary, Which::any, EROFS}, {Call::readAt, Which::original, EIO, 3, 3}}, err::writeFailed,
         false, "Input/output error"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier row may have left the new contents in place, so each row starts from the old
        // ones.
        writeBytes(bios, sample);
        {
            // The inner block ends the faults before the file is read and judged.
            FaultyFiles files(c.faults);
            EXPECT_EQ(run({"-i", data, bios}), c.rc);
        }
        EXPECT_EQ(readBytes(bios), c.replacedAfterAll ? expected : sample);
        if (*c.reason == '\0')
            EXPECT_EQ(errors, "");
        else
            EXPECT_NE(errors.find("kesta: " + bios + ": " + c.reason + "\n"), std::string::npos) << errors;
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }
}

TEST_F(Replace, InPlaceWriteThatCannotBeUndoneKeepsACopy) {
    // Every write through the file's name tears it; the old bytes are kept
    // beside it, or, when that folder takes no file either, in TMPDIR.
    const std::string spare = dir.file("spare");
    // The second case needs a folder that takes files when the one beside the BIOS file does not.
    std::filesystem::create_directory(spare);
    const char* tmpdir = std::getenv("TMPDIR");
    // Kept as a string because the pointer from getenv() may no longer hold once setenv() changes
    // the variable.
    const std::string saved = tmpdir != nullptr ? tmpdir : "";
    ::setenv("TMPDIR", spare.c_str(), 1);
    // With 1, the replacement is refused and the next temporary file, made for the copy, lands
    // beside the BIOS file. With 3, two attempts at the copy are refused as well and the fourth
    // call succeeds in TMPDIR.
    struct Case {
        int refused;  // temporary files refused: the replacement's, then those of the copy
        std::string copy;
    } cases[] = {{1, bios + ".kesta-original"}, {3, spare + "/vgabios.bin.kesta-original"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        writeBytes(bios, sample);
        // Writes to the original fail without end, including those meant to put the old bytes
        // back. Which::original leaves the rescue copy out of this, so it can be written whole. A
        // new object for each case starts the counts from zero.
        FaultyFiles files({{Call::createTemporary, Which::any, EACCES, 1, c.refused},
                           {Call::writeAt, Which::original, EIO, 1, 1 << 30, true}});
        EXPECT_EQ(run({"-i", data, bios}), err::writeFailed);
        EXPECT_NE(errors.find("kesta: " + bios + ": Input/output error\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("its old contents are in " + c.copy + "\n"), std::string::npos) << errors;
        EXPECT_EQ(readBytes(c.copy), sample);
        // Removed here because remove() on the spare folder at the end works only if that folder
        // is empty.
        std::filesystem::remove(c.copy);
    }
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set is unset again, not left empty.
    if (tmpdir != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::filesystem::remove(spare);
}

TEST_F(Replace, ExportUnderInjectedFailures) {
    // Much shorter than an export, so writing in place has to lengthen the file, and undoing that
    // has to bring back the old length too.
    const std::string old = "REM\told data file\r\n";
    // The faults are those of the import, but a failed export ends with writeError where the
    // import gives writeFailed. In the last row only the first write is torn, so the one that
    // restores the old text goes through.
    const FaultCase cases[] = {
        {"no room for the copy: written in place", {{Call::writeAt, Which::temporary, ENOSPC}}, err::ok, true, ""},
        {"the rename fails", {{Call::install, Which::any, EXDEV}}, err::writeError, false,
         "Invalid cross-device link"},
        {"the copy cannot be read back", {{Call::readAt, Which::temporary, EIO}}, err::writeError, false,
         "Input/output error"},
        {"the folder cannot be flushed", {{Call::syncFolder, Which::any, EIO}}, err::writeError, true,
         "Input/output error"},
        {"in place, no room for the longer file: the old one goes back",
         {{Call::createTemporary, Which::any, EACCES}, {Call::writeAt, Which::original, ENOSPC, 1, 1, true}},
         err::writeError, false, "No space left on device"},
    };
    const std::string out = dir.file("old.txt");
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(out, old);
        {
            FaultyFiles files(c.faults);
            EXPECT_EQ(run({"-bo", out, bios}), c.rc);
        }
        EXPECT_EQ(readFile(out), c.replacedAfterAll ? exported : old);
        if (*c.reason == '\0')
            EXPECT_EQ(errors, "");
        else
            EXPECT_NE(errors.find("kesta: " + out + ": " + c.reason + "\n"), std::string::npos) << errors;
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }
}

// Root imports into a file of another user, and exports over a private data
// file: the replacement has the original's owner, group and mode, and the
// temporary file never shows more while it is being flushed.
TEST_F(Replace, KeepsOwnerGroupAndModeFromTheFirstByte) {
    // Giving a file to another owner takes root. Without it the same rows run with the user's own
    // ids and still check the mode.
    const bool root = ::geteuid() == 0;
    struct Case {
        std::string file;
        mode_t mode;
        bool otherOwner;
    } cases[] = {{bios, 0640, root}, {bios, 0604, false}, {data, 0600, root}, {data, 0640, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.mode) + (c.otherOwner ? " other owner" : ""));
        writeBytes(bios, sample);
        writeFile(data, edited);
        const uid_t owner = c.otherOwner ? 65534 : ::geteuid();
        const gid_t group = c.otherOwner ? 65534 : ::getegid();
        ASSERT_EQ(::chown(c.file.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0);
        // No faults here: the object serves only for its hook on the flush.
        FaultyFiles files({});
        int flushes = 0;
        files.onTemporaryFlush = [&](int fd) {
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            // The mask drops the file type bits, which st_mode also holds, and keeps the
            // permission bits with set-id and sticky.
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(st.st_uid, owner);
            EXPECT_EQ(st.st_gid, group);
            ++flushes;
        };
        if (c.file == bios)
            EXPECT_EQ(run({"-i", data, bios}), err::ok) << errors;
        else
            EXPECT_EQ(run({"-bo", data, bios}), err::ok) << errors;
        // Exactly one flush shows that the hook ran. With none, the checks inside it would have
        // been passed over unnoticed, as when the file is written in place.
        EXPECT_EQ(flushes, 1);
        struct stat st {};
        ASSERT_EQ(::stat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        if (c.file == bios) {
            EXPECT_EQ(readBytes(bios), expected);
        } else {
            EXPECT_EQ(readFile(data), exported);
        }
    }
}

// A new data file gets the permissions any new file gets.
TEST_F(Replace, NewDataFileAsAnyNewFile) {
    // A new file usually asks for 0666, and the mask 027 takes away write for the group and
    // everything for others: 0666 becomes 0640. The mask is process-wide and is put back below.
    const mode_t mask = ::umask(027);
    const std::string out = dir.file("new.txt");
    EXPECT_EQ(run({"-bo", out, bios}), err::ok) << errors;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ::umask(mask);
    std::filesystem::remove(out);
}

// Where a rename cannot keep the file (other names, another user's file that
// root may not give away here), the file is written in place, with the very
// bytes the rename would have given.
TEST_F(Replace, HardLinksStayOneFile) {
    const std::string other = dir.file("other.bin");
    // A rename would give the new contents to one name and leave the other on the old file.
    ASSERT_EQ(::link(bios.c_str(), other.c_str()), 0);
    EXPECT_EQ(run({"-i", data, bios}), err::ok) << errors;
    EXPECT_EQ(readBytes(bios), expected);
    EXPECT_EQ(readBytes(other), expected);
    struct stat a {}, b {};
    ASSERT_EQ(::stat(bios.c_str(), &a), 0);
    ASSERT_EQ(::stat(other.c_str(), &b), 0);
    // Equal contents alone could come from two separate files; the same inode number shows that
    // both names still lead to one.
    EXPECT_EQ(a.st_ino, b.st_ino);

    const std::string text = dir.file("old.txt"), second = dir.file("second.txt");
    writeFile(text, "REM\told\r\n");
    ASSERT_EQ(::link(text.c_str(), second.c_str()), 0);
    EXPECT_EQ(run({"-bo", text, bios}), err::ok) << errors;
    EXPECT_EQ(readFile(second), readFile(text));
    EXPECT_TRUE(readFile(second).starts_with("REM\r\n"));
}

// Through symbolic links: one into another file system, and a dangling one,
// whose target the export makes.
TEST_F(Replace, LinksAreFollowedToTheirTargets) {
    struct stat here {}, shm {};
    // A rename cannot cross file systems, so the test has a point only if the link really leads to
    // another device.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no /dev/shm on a file system of its own";
    // mkdtemp() writes the chosen name over the X characters, so this must be an array that can be
    // changed.
    char pattern[] = "/dev/shm/kesta-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string far = pattern;
    writeBytes(far + "/far.bin", sample);
    writeFile(far + "/far.txt", "REM\told\r\n");
    std::filesystem::create_symlink(far + "/far.bin", dir.path() / "link.bin");
    std::filesystem::create_symlink(far + "/far.txt", dir.path() / "link.txt");
    // The link may be made before its folder exists, as its target is just stored text. The folder
    // has to be there by the time of the export.
    std::filesystem::create_symlink("made/by/export.txt", dir.path() / "dangling.txt");
    std::filesystem::create_directories(dir.path() / "made/by");

    EXPECT_EQ(run({"-i", data, dir.file("link.bin")}), err::ok) << errors;
    EXPECT_EQ(readBytes(far + "/far.bin"), expected);
    EXPECT_EQ(run({"-bo", dir.file("link.txt"), bios}), err::ok) << errors;
    EXPECT_EQ(readFile(far + "/far.txt"), exported);
    EXPECT_EQ(run({"-bo", dir.file("dangling.txt"), bios}), err::ok) << errors;
    EXPECT_EQ(readFile(dir.file("made/by/export.txt")), exported);
    for (const char* link : {"link.bin", "link.txt", "dangling.txt"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / link)) << link;
    // Two entries, far.bin and far.txt: no temporary file stays behind in the folder of the
    // targets.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(far), std::filesystem::directory_iterator()), 2);
    // This folder lies outside the TempDir, so it has to be removed by hand.
    std::filesystem::remove_all(far);
}

// Where a temporary file must have a name, a signal that ends the run
// removes it first, and the run then ends by that signal.
TEST_F(Replace, SignalsRemoveANamedTemporaryFile) {
    const std::string out = dir.file("old.txt");
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(signal);
        writeFile(out, "old");
        const pid_t pid = ::fork();
        // The child leaves by _exit(), so it runs no destructors on its copies of the parent's
        // objects; that of TempDir could touch the folder the parent still checks. Codes 3, 4 and
        // 5 tell whether the open failed, the temporary file was not seen, or the signal did not
        // end the process.
        if (pid == 0) {
            // After fork() the child has its own memory, so this choice of file system does not
            // reach the parent or later tests.
            useFileSystem(&systemFileSystemWithNamedTemporaries());
            std::unique_ptr<TextOutput> output;
            if (TextOutput::open(out, "", output, test::causes()) != TextOutput::OpenResult::ok) ::_exit(3);
            if (dir.entries().size() != 4) ::_exit(4);  // the named temporary file beside the three
            (void)output->write(std::string(3 * TextOutput::kBufferSize, 'x'));
            ::raise(signal);
            ::_exit(5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The status must show death by that very signal; an ordinary exit after the clean-up
        // would hide from a calling shell that the run was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(readFile(out), "old");
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }
}

// A FIFO, a socket or a folder where a file is wanted is refused at once.
TEST_F(Replace, NeverWaitsForAFifo) {
    const std::string fifo = dir.file("fifo");
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a run that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run({"-i", data, fifo}), err::biosFileOpen);
    EXPECT_EQ(errors, "kesta: " + fifo + ": Is a named pipe\n");
    EXPECT_EQ(run({"-bo", data, fifo}), err::biosFileOpen);
    // A data file that is a pipe nobody reads.
    EXPECT_EQ(run({"-bo", fifo, bios}), err::dataFileOpen);
    // This is the text for ENXIO, which a non-blocking open for writing gives on a FIFO without a
    // reader.
    EXPECT_EQ(errors, "kesta: " + fifo + ": No such device or address\n");
    EXPECT_EQ(run({"-i", data, dir.path().string()}), err::biosFileOpen);
    EXPECT_NE(errors.find("Is a directory"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kesta
