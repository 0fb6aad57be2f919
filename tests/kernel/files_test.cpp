/*
 * Tests the file calls the database loader relies on: DosOpen with the loader's own flags and
 * deny-write read mode, then DosQueryFileInfo, DosRead and DosClose. Each test works in a fresh
 * temporary directory that TearDown removes. Failures must come back as OS/2 error codes of
 * matching meaning, and a failed open must leave the caller's handle alone. The sharing tests hold
 * a writer open, either in a forked child kept alive by pipes or in this process, to show that a
 * deny-write open is refused only while some writer exists. The last test checks the errno
 * translation table directly.
 */
#include "platform/doscalls.h"
#include "platform/kernel/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How the database loader opens its file.
constexpr ULONG kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
// Read-only access that denies writers, so the file cannot change while the loader reads it.
constexpr ULONG kOpenMode = OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so on success the array holds the directory's
        // name.
        char pattern[] = "/tmp/tirvosa-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    std::string writeFile(const std::string& name, const std::string& content) const
    {
        const std::string p = path(name);
        const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        return p;
    }

    static APIRET openForLoading(const std::string& p, HFILE* hf, ULONG mode = kOpenMode)
    {
        ULONG action = 0;
        return DosOpen(p.c_str(), hf, &action, 0, FILE_NORMAL, kOpenFlags, mode, nullptr);
    }

    std::string m_dir;
};

TEST_F(Files, openFailuresGiveTheCodeOfTheirMeaning)
{
    writeFile("plain", "x");
    mkdir(path("dir").c_str(), 0755);
    struct Case {
        std::string path;
        APIRET expected;
    };
    // A missing leaf gives ERROR_FILE_NOT_FOUND, but a missing or non-directory parent gives
    // ERROR_PATH_NOT_FOUND, although the table below maps ENOENT alone to file-not-found. A
    // directory is refused as access denied, and a 300-character component exceeds the name limit.
    const Case cases[] = {
        {path("missing"), ERROR_FILE_NOT_FOUND},
        {path("nodir/missing"), ERROR_PATH_NOT_FOUND},
        {path("nodir/deeper/missing"), ERROR_PATH_NOT_FOUND},
        {path("plain/missing"), ERROR_PATH_NOT_FOUND},
        {path("dir"), ERROR_ACCESS_DENIED},
        {path(std::string(300, 'n')), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        // The handle is seeded with a recognisable value so that any write to it on failure is
        // seen.
        HFILE hf = 0x5A5A5A5A;
        EXPECT_EQ(openForLoading(c.path, &hf), c.expected) << c.path;
        EXPECT_EQ(hf, 0x5A5A5A5Au) << "no handle on failure: " << c.path;
    }
}

TEST_F(Files, unreadableFileIsAccessDenied)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not deny root";
    const std::string p = writeFile("secret", "x");
    chmod(p.c_str(), 0);
    HFILE hf = NULLHANDLE;
    EXPECT_EQ(openForLoading(p, &hf), ERROR_ACCESS_DENIED);
}

TEST_F(Files, sizeQueryAndReadDeliverTheWholeFile)
{
    // The sizes are empty, a single byte, and a file larger than 200 KiB; the i*7+3 pattern makes
    // a byte at a wrong offset show up in the comparison.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{200 * 1024 + 7}}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 7 + 3);
        const std::string p = writeFile("data", content);

        HFILE hf = NULLHANDLE;
        ASSERT_EQ(openForLoading(p, &hf), NO_ERROR) << size;
        FILESTATUS3 info{};
        ASSERT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &info, sizeof info), NO_ERROR);
        EXPECT_EQ(info.cbFile, size);

        // Room for more than the file holds: the read stops at its end.
        std::vector<char> buffer(size + 16, '#');
        ULONG got = 12345;
        ASSERT_EQ(DosRead(hf, buffer.data(), static_cast<ULONG>(buffer.size()), &got), NO_ERROR);
        EXPECT_EQ(got, size);
        EXPECT_EQ(std::string(buffer.data(), got), content);
        // Once at the end of the file, a read succeeds with 0 bytes rather than returning an
        // error.
        EXPECT_EQ(DosRead(hf, buffer.data(), 1, &got), NO_ERROR);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(DosClose(hf), NO_ERROR);
    }
}

TEST_F(Files, closedOrMadeUpHandlesAreRefused)
{
    HFILE hf = NULLHANDLE;
    ASSERT_EQ(openForLoading(writeFile("f", "abc"), &hf), NO_ERROR);
    ASSERT_EQ(DosClose(hf), NO_ERROR);
    // Tries the just-closed handle, the null handle, and two values that were never returned by an
    // open.
    for (HFILE h : {hf, HFILE{NULLHANDLE}, HFILE{0xC0000FFFu}, HFILE{0x12345u}}) {
        char c = 0;
        ULONG got = 0;
        FILESTATUS3 info{};
        EXPECT_EQ(DosRead(h, &c, 1, &got), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &info, sizeof info), ERROR_INVALID_HANDLE) << h;
        EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE) << h;
    }
}

TEST_F(Files, queryRefusesOtherLevelsAndShortBuffers)
{
    HFILE hf = NULLHANDLE;
    ASSERT_EQ(openForLoading(writeFile("f", "abc"), &hf), NO_ERROR);
    FILESTATUS3 info{};
    // Level 2 is not FIL_STANDARD, a buffer one byte short of FILESTATUS3 overflows, and a null
    // buffer is a bad parameter. The three faults get three distinct codes.
    EXPECT_EQ(DosQueryFileInfo(hf, 2, &info, sizeof info), ERROR_INVALID_LEVEL);
    EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &info, sizeof info - 1), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, nullptr, sizeof info), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

// Another process holds the file open for writing while we open it denying
// writers; once it has closed the file, the open succeeds.
TEST_F(Files, denyWriteOpenFailsWhileAnotherProcessWrites)
{
    const std::string p = writeFile("db", "content");
    // The child reports on ready whether its write open worked. It then blocks reading release
    // until the parent closes the write end, which keeps its writer open exactly as long as the
    // parent needs.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(release[1]);
        close(ready[0]);
        const int fd = open(p.c_str(), O_WRONLY);
        char c = fd >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    // Each side closes the pipe ends it does not use, so the child's read on release sees
    // end-of-file once the parent closes release[1].
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    HFILE hf = NULLHANDLE;
    EXPECT_EQ(openForLoading(p, &hf), ERROR_SHARING_VIOLATION);
    // A reader that does not deny writers is let in.
    EXPECT_EQ(openForLoading(p, &hf, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY), NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);

    // Closing release lets the child exit. waitpid makes sure the writer is gone before the final
    // open expects success.
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    EXPECT_EQ(openForLoading(p, &hf), NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST_F(Files, denyWriteOpenFailsWhileThisProcessWrites)
{
    const std::string p = writeFile("db", "content");
    const int writer = open(p.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    HFILE hf = NULLHANDLE;
    EXPECT_EQ(openForLoading(p, &hf), ERROR_SHARING_VIOLATION);
    close(writer);
    // Other readers do not count.
    const int reader = open(p.c_str(), O_RDONLY);
    EXPECT_EQ(openForLoading(p, &hf), NO_ERROR);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
    close(reader);
}

// An installed database belongs to root; a user's read lease on it is
// refused with EACCES, and the open must go on without the check.
TEST_F(Files, denyWriteOpenOfAFileOwnedByAnotherUserSucceeds)
{
    struct stat st;
    ASSERT_EQ(stat("/etc/passwd", &st), 0);
    if (st.st_uid == geteuid())
        GTEST_SKIP() << "running as the owner of /etc/passwd: no foreign file at hand";
    HFILE hf = NULLHANDLE;
    ASSERT_EQ(openForLoading("/etc/passwd", &hf), NO_ERROR);
    FILESTATUS3 info{};
    EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &info, sizeof info), NO_ERROR);
    // The reported size must match stat's size for the same file.
    EXPECT_EQ(info.cbFile, static_cast<ULONG>(st.st_size));
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST_F(Files, onlyOpeningAnExistingFileIsProvided)
{
    const std::string p = writeFile("f", "abc");
    HFILE hf = NULLHANDLE;
    ULONG action = 0;
    // Create actions are refused, a mode without share bits is refused, an access value of 3 is an
    // invalid access rather than a bad parameter, and a null path is refused. Only the loader's
    // exact combination opens the file.
    EXPECT_EQ(DosOpen(p.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW, kOpenMode, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosOpen(p.c_str(), &hf, &action, 0, FILE_NORMAL, kOpenFlags, OPEN_ACCESS_READONLY, nullptr),
              ERROR_INVALID_PARAMETER)
        << "a share mode is required";
    EXPECT_EQ(DosOpen(p.c_str(), &hf, &action, 0, FILE_NORMAL, kOpenFlags, OPEN_SHARE_DENYNONE | 3, nullptr),
              ERROR_INVALID_ACCESS);
    EXPECT_EQ(DosOpen(nullptr, &hf, &action, 0, FILE_NORMAL, kOpenFlags, kOpenMode, nullptr),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(DosOpen(p.c_str(), &hf, &action, 0, FILE_NORMAL, kOpenFlags, kOpenMode, nullptr), NO_ERROR);
    // The open reports FILE_EXISTED, since opening an existing file is the only outcome these
    // flags allow.
    EXPECT_EQ(action, FILE_EXISTED);
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST(ErrnoMap, systemErrorsMapToCodesOfTheSameMeaning)
{
    // Several errno values share one code: EACCES, EPERM and EISDIR all give access denied, and
    // ETXTBSY and EAGAIN both give a sharing violation.
    const std::pair<int, APIRET> rows[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},       {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ETXTBSY, ERROR_SHARING_VIOLATION},  {EAGAIN, ERROR_SHARING_VIOLATION},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},   {EIO, ERROR_READ_FAULT},
        {EOPNOTSUPP, ERROR_GEN_FAILURE},
    };
    for (const auto& [err, code] : rows)
        EXPECT_EQ(kernel::apiretFromErrno(err), code) << std::strerror(err);
}

} // namespace
