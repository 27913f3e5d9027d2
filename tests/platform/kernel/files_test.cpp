/*
 * Exercises the kernel layer's Win32-style file calls against real POSIX files. Each test gets a
 * fresh temporary directory from the fixture, builds what it needs there with POSIX calls or the
 * layer itself, and then checks the handles, sizes and contents that come back, together with
 * GetLastError or errno. Covers reading, writing and seeking, creation dispositions, and what
 * attributes report. Also covers the refusal of FIFOs, sockets, devices, directories and dangling
 * or foreign links, as well as share modes, temporary paths, file mappings and where the Windows
 * directory is found. The refusal tests go through both CreateFileA and crt_fopen.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "kernel/paths.h"
#include "platform/kernel.h"
#include "support/watchdog.h"

namespace {

// A fresh directory for each test, removed afterwards.
class KernelFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx_kernel_XXXXXX";
        // mkdtemp replaces the XXXXXX in place. dir_ then holds an absolute path with no trailing
        // slash, which Path() joins to names with a '/'.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // TearDown runs even after a failed ASSERT in the test body, and rm -rf removes whatever the
    // test left, links and FIFOs included.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const char *name) const { return dir_ + "/" + name; }

    // Reads the whole file in binary. A missing file leaves the stream failed, and the result is
    // then an empty string.
    static std::string ReadAll(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

TEST_F(KernelFiles, WritesReadsSeeksAndTruncates)
{
    // In a fresh directory, OPEN_ALWAYS creates the file.
    HANDLE f = CreateFileA(Path("a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(GetFileSize(f, nullptr), 11u);

    // SetFilePointer returns the new position: byte 6 is the 'w' of "world".
    EXPECT_EQ(SetFilePointer(f, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    // Sixteen bytes are asked for and only the last five exist.
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 5u); // a short read at the end is no failure
    EXPECT_STREQ(buf, "world");

    // 11 - 6 = 5. SetEndOfFile then cuts the file at that pointer, which leaves "hello".
    EXPECT_EQ(SetFilePointer(f, -6, nullptr, FILE_END), 5u);
    ASSERT_TRUE(SetEndOfFile(f));
    EXPECT_EQ(GetFileSize(f, nullptr), 5u);
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_EQ(ReadAll(Path("a.bin")), "hello");
    EXPECT_FALSE(CloseHandle(f)); // closed handles are no longer valid
}

TEST_F(KernelFiles, BackslashesWorkAsSlashes)
{
    // The layer treats the backslash as a separator, so this names the same file as Path("b.txt").
    std::string windows_style = dir_ + "\\b.txt";
    HANDLE f = CreateFileA(windows_style.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    WriteFile(f, "x", 1, nullptr, nullptr);
    CloseHandle(f);
    EXPECT_EQ(ReadAll(Path("b.txt")), "x");
    EXPECT_TRUE(DeleteFileA(windows_style.c_str()));
    // access failing confirms that the delete through the backslash path removed the real file.
    EXPECT_NE(access(Path("b.txt").c_str(), F_OK), 0);
}

TEST_F(KernelFiles, DispositionsFollowThePlatform)
{
    const std::string p = Path("d.txt");
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HANDLE f = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    WriteFile(f, "abc", 3, nullptr, nullptr);
    CloseHandle(f);
    // The second CREATE_NEW fails because the first one made the file.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);

    f = CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS on an existing file succeeds and still sets ERROR_ALREADY_EXISTS. A caller can
    // use this to tell opening from creating.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(f, nullptr), 3u); // OPEN_ALWAYS keeps the contents
    CloseHandle(f);

    f = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 0u); // CREATE_ALWAYS truncates
    CloseHandle(f);
}

// What stands at a path, for saying why it does not open; a loop of links
// is told apart from a missing file, by the open too.
TEST_F(KernelFiles, AttributesTellWhatStandsAtAPath)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    std::ofstream(Path("plain")) << "plain";
    // Each link points at the other, so resolving either one never ends.
    ASSERT_EQ(symlink(Path("loop_b").c_str(), Path("loop_a").c_str()), 0);
    ASSERT_EQ(symlink(Path("loop_a").c_str(), Path("loop_b").c_str()), 0);
    EXPECT_EQ(GetFileAttributesA(Path("plain").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(Path("dir").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A FIFO reports the device attribute, just as /dev/zero does.
    EXPECT_EQ(GetFileAttributesA(Path("fifo").c_str()), FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(GetFileAttributesA("/dev/zero"), FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(GetFileAttributesA(Path("gone").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A link loop gets its own error, distinct from ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA(Path("loop_a").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    // OPEN_ALWAYS would create the file if it were missing, and it must fail with the same loop
    // error.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(CreateFileA(Path("loop_a").c_str(), GENERIC_READ, 0, nullptr, disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    }
}

// A FIFO is no file: every way of opening it fails at once as a missing
// file would (a blocking open or read would hang its caller), through a
// link too, while a link to a regular file opens. The run-time's fopen of
// the layer answers the same.
TEST_F(KernelFiles, AFifoOpensInNoWayAndALinkToAFileDoes)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(Path("fifo").c_str(), Path("to_fifo").c_str()), 0);
    std::ofstream(Path("plain")) << "plain";
    ASSERT_EQ(symlink(Path("plain").c_str(), Path("to_plain").c_str()), 0);
    Watchdog watchdog(60);
    for (const char *name : {"fifo", "to_fifo"}) {
        // That is 4 dispositions times 3 access modes, 12 opens for the FIFO and 12 more through
        // the link to it. The creating and truncating dispositions are included.
        for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
            for (DWORD access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
                SCOPED_TRACE(::testing::Message() << name << " disposition " << disposition << " access " << access);
                // The error is reset before each open, so a value left over from an earlier
                // iteration cannot satisfy the check.
                SetLastError(ERROR_SUCCESS);
                HANDLE f = CreateFileA(Path(name).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
                EXPECT_EQ(f, INVALID_HANDLE_VALUE);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
                // The handle is closed only if the open wrongly succeeded, so that a failure does
                // not leak into the next iteration.
                if (f != INVALID_HANDLE_VALUE)
                    CloseHandle(f);
            }
        }
        for (const char *mode : {"rb", "wb", "ab", "r+b"}) {
            SCOPED_TRACE(mode);
            // errno is cleared for the same reason, so ENOENT must come from this very call.
            errno = 0;
            FILE *f = crt_fopen(Path(name).c_str(), mode);
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, ENOENT);
            if (f)
                fclose(f);
        }
    }
    struct stat st;
    // The FIFO is still a FIFO: no CREATE_ALWAYS, TRUNCATE_EXISTING or "wb" open replaced it with
    // a file.
    ASSERT_EQ(stat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    HANDLE f = CreateFileA(Path("to_plain").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // crt_fopen follows the link to a regular file and also accepts the backslash separator.
    FILE *plain = crt_fopen((dir_ + "\\to_plain").c_str(), "rb");
    ASSERT_NE(plain, nullptr);
    char text[8] = {};
    EXPECT_EQ(fread(text, 1, sizeof text, plain), 5u);
    EXPECT_STREQ(text, "plain");
    fclose(plain);
    // "wb" creates "new" and "ab" appends "er", so the file must read "newer".
    FILE *fresh = crt_fopen(Path("new.bin").c_str(), "wb");
    ASSERT_NE(fresh, nullptr);
    EXPECT_GE(fputs("new", fresh), 0);
    fclose(fresh);
    FILE *more = crt_fopen(Path("new.bin").c_str(), "ab");
    ASSERT_NE(more, nullptr);
    EXPECT_GE(fputs("er", more), 0);
    fclose(more);
    EXPECT_EQ(ReadAll(Path("new.bin")), "newer");
}

// What is no file is refused by the open every file of the layer goes
// through, at once and in every mode, whatever looked at the path before:
// a FIFO, a socket and a device as missing, a directory as one.
TEST_F(KernelFiles, TheOpenOfEveryFileRefusesWhatIsNoFile)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    // The link leads to a device, so the check cannot be passed by looking only at the name given.
    ASSERT_EQ(symlink("/dev/zero", Path("to_zero").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Path("socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    std::ofstream(Path("plain")) << "plain";
    Watchdog watchdog(60);
    // Each path comes with the errno expected for it. 0 means the path must open as a regular
    // file.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {Path("fifo"), ENOENT}, {Path("socket"), ENOENT}, {"/dev/zero", ENOENT},
        {Path("to_zero"), ENOENT}, {Path("dir"), EISDIR}, {Path("plain"), 0},
    };
    for (const auto &c : cases) {
        // There are six flag sets, including ones that would create, truncate or append.
        for (int flags : {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT, O_RDWR | O_APPEND}) {
            SCOPED_TRACE(::testing::Message() << c.path << " flags " << flags);
            struct stat st;
            errno = 0;
            // On success st describes the opened file. The test requires it to be a regular file.
            const int fd = vx::kernel::OpenRegularFile(c.path, flags, &st);
            if (c.error == 0) {
                EXPECT_GE(fd, 0) << strerror(errno);
                EXPECT_TRUE(S_ISREG(st.st_mode));
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, c.error) << strerror(errno);
            }
            if (fd >= 0)
                close(fd);
        }
    }
    close(sock);
    struct stat st;
    // Neither O_CREAT nor O_TRUNC replaced the FIFO.
    ASSERT_EQ(stat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A link that leads nowhere makes nothing where it points, whichever way a
// file would be made through it; the link stays as it was.
TEST_F(KernelFiles, NothingIsMadeThroughALinkToNothing)
{
    ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0755), 0);
    const std::string target = Path("elsewhere/new.bin"), link_path = Path("link");
    // The target directory exists but the file in it does not, so the link dangles.
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    const struct {
        DWORD disposition;
        DWORD error;
    } opens[] = {
        {OPEN_ALWAYS, ERROR_STOPPED_ON_SYMLINK},
        {CREATE_ALWAYS, ERROR_STOPPED_ON_SYMLINK},
        {CREATE_NEW, ERROR_FILE_EXISTS},
        {OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
    };
    for (const auto &o : opens) {
        SCOPED_TRACE(o.disposition);
        HANDLE f = CreateFileA(link_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, o.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(f, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), o.error);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
    // Each fopen mode that could create a file fails with ELOOP.
    for (const char *mode : {"wb", "ab", "w+b"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        FILE *f = crt_fopen(link_path.c_str(), mode);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(errno, ELOOP);
        if (f)
            fclose(f);
    }
    struct stat st;
    // lstat of the target failing shows that no file was created behind the link.
    EXPECT_NE(lstat(target.c_str(), &st), 0) << "nothing where the link points";
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Another user's file reached through a link (hard or symbolic) opens for
// reading and never for writing, however its mode lets others write it: a
// write open neither truncates nor appends. Reached by its one own name, or
// the player's own file through a link, it opens for writing as ever.
TEST_F(KernelFiles, AnotherUsersFileThroughALinkOpensOnlyForReading)
{
    const std::string theirs = Path("theirs"), alone = Path("theirs_alone"), mine = Path("mine");
    for (const std::string &file : {theirs, alone, mine}) {
        std::ofstream(file) << "abcd";
        // Mode 0666 lets anyone write, so only the link rule can refuse the write opens.
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    }
    // Giving a file away needs privilege. The test is skipped without it, and also when it already
    // runs as the uid the files would go to, since they would then be its own.
    if (geteuid() == 65534 || chown(theirs.c_str(), 65534, 65534) != 0 || chown(alone.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    // The hard link gives theirs a second name. theirs_alone keeps one name, and my_hard is the
    // test's own file under two names.
    ASSERT_EQ(link(theirs.c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(symlink(theirs.c_str(), Path("soft").c_str()), 0);
    ASSERT_EQ(link(mine.c_str(), Path("my_hard").c_str()), 0);
    const struct {
        const char *name;
        std::string file;
        bool writable;
    } cases[] = {
        {"hard", theirs, false}, {"soft", theirs, false}, {"theirs_alone", alone, true}, {"my_hard", mine, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The content is restored before each case, because for a writable case CREATE_ALWAYS and
        // TRUNCATE_EXISTING empty the file.
        std::ofstream(c.file) << "abcd";
        HANDLE r = CreateFileA(Path(c.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(r, INVALID_HANDLE_VALUE);
        CloseHandle(r);
        for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
            SCOPED_TRACE(disposition);
            HANDLE w = CreateFileA(Path(c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0,
                                   nullptr);
            // A writable case must open for every disposition. The others must be refused with
            // ERROR_ACCESS_DENIED.
            EXPECT_EQ(w != INVALID_HANDLE_VALUE, c.writable);
            if (w == INVALID_HANDLE_VALUE) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
            }
            CloseHandle(w);
            if (!c.writable) {
                // A refused write open must leave the file exactly as it was, neither truncated
                // nor appended to.
                EXPECT_EQ(ReadAll(c.file), "abcd");
            }
        }
        errno = 0;
        // crt_fopen follows the same rule, refusing "ab" with EACCES.
        FILE *f = crt_fopen(Path(c.name).c_str(), "ab");
        EXPECT_EQ(f != nullptr, c.writable);
        if (f) {
            fclose(f);
        } else {
            EXPECT_EQ(errno, EACCES);
        }
    }
}

// A new file gets what the umask leaves of 0666, as fopen gives it, from
// both ways of creating one.
TEST_F(KernelFiles, NewFilesTakeTheirModeFromTheUmask)
{
    // Setting the umask returns the previous one, which is restored at the end.
    const mode_t saved = umask(0);
    int n = 0;
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(027), mode_t(077)}) {
        umask(mask);
        const std::string c_file = Path(("c" + std::to_string(n)).c_str());
        const std::string win_file = Path(("w" + std::to_string(n++)).c_str());
        // "ab" under 027 covers fopen's appending way of creating a file, next to "wb".
        FILE *f = crt_fopen(c_file.c_str(), mask == 027 ? "ab" : "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
        HANDLE h = CreateFileA(win_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        for (const std::string &file : {c_file, win_file}) {
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            // For example, a mask of 027 gives 0666 & ~027 = 0640.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << file << " under umask " << std::oct << mask;
        }
    }
    umask(saved);
}

TEST_F(KernelFiles, ShareModeZeroLocksOthersOut)
{
    const std::string p = Path("pack.dat");
    // Share mode 0 lets no other open in while this handle lives.
    HANDLE owner = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(owner, INVALID_HANDLE_VALUE);
    WriteFile(owner, "data", 4, nullptr, nullptr);

    // Full sharing on the second open does not help, because the owner shares nothing.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A refused CREATE_ALWAYS must not have truncated the owner's file.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(owner, nullptr), 4u);
    // The delete is refused while the unshared handle is open.
    EXPECT_FALSE(DeleteFileA(p.c_str()));
    CloseHandle(owner);

    // Once the owner closes, the file opens again.
    HANDLE again = CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(KernelFiles, ReadSharingAllowsReadersOnly)
{
    const std::string p = Path("shared.txt");
    HANDLE first = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // The second reader asks for read access and shares reads, which fits the first handle.
    HANDLE reader = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The second reader itself refuses to share with a writer.
    CloseHandle(first);
    // After the first handle closes, the second one still shares only reads, so a read-write open
    // is refused even though it offers full sharing.
    EXPECT_EQ(CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    CloseHandle(reader);
}

// A temporary directory that is missing, not a directory or (for a user
// the file modes bind) not writable gives way to /tmp.
TEST_F(KernelFiles, AnUnusableTempDirectoryGivesWayToTmp)
{
    const std::string read_only = Path("sealed"), plain = Path("plain");
    ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
    std::ofstream(plain) << "x";
    // When the user can write the 0555 directory anyway, modes do not bind, and that case is
    // skipped.
    const bool modes_bind = access(read_only.c_str(), W_OK) != 0;
    for (const std::string &dir : {Path("missing"), plain, read_only}) {
        if (dir == read_only && !modes_bind)
            continue;
        setenv("TMPDIR", dir.c_str(), 1);
        char temp_dir[MAX_PATH] = {};
        const DWORD len = GetTempPathA(sizeof temp_dir, temp_dir);
        unsetenv("TMPDIR");
        // "/tmp/" is 5 characters. The returned length does not count the terminator.
        EXPECT_EQ(len, 5u) << dir;
        EXPECT_STREQ(temp_dir, "/tmp/") << dir;
    }
    chmod(read_only.c_str(), 0755);
}

TEST_F(KernelFiles, TempNamesAreNewEmptyFilesWithThePrefix)
{
    char temp_dir[MAX_PATH];
    setenv("TMPDIR", dir_.c_str(), 1);
    DWORD len = GetTempPathA(sizeof temp_dir, temp_dir);
    unsetenv("TMPDIR");
    ASSERT_GT(len, 0u);
    // The temporary path always ends in a slash, even though TMPDIR had none.
    EXPECT_EQ(temp_dir[len - 1], '/');
    EXPECT_EQ(std::string(temp_dir), dir_ + "/");

    char a[MAX_PATH], b[MAX_PATH];
    // A unique value of 0 makes the call pick a name and create the file. Two calls must therefore
    // give different names.
    ASSERT_NE(GetTempFileNameA(temp_dir, "ru", 0, a), 0u);
    ASSERT_NE(GetTempFileNameA(temp_dir, "ru", 0, b), 0u);
    EXPECT_STRNE(a, b);
    std::string name_a = std::string(a).substr(dir_.size() + 1);
    // rfind with position 0 finds the prefix only at the very start of the name.
    EXPECT_EQ(name_a.rfind("ru", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(a, &st), 0);
    EXPECT_EQ(st.st_size, 0);

    char small[4];
    // When the buffer is too small, the call returns the size it would need instead of a length.
    EXPECT_GT(GetTempPathA(sizeof small, small), sizeof small); // size needed, nothing written
}

TEST_F(KernelFiles, MappedViewOutlivesItsHandles)
{
    const std::string p = Path("wave.bin");
    {
        std::ofstream out(p, std::ios::binary);
        out << "RIFF1234";
    }
    HANDLE f = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A size of 0, 0 maps the whole file.
    HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    auto *view = static_cast<const char *>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Both handles are closed before the view is read. The view must keep the mapping alive by
    // itself.
    CloseHandle(m);
    CloseHandle(f);
    EXPECT_EQ(std::string(view, 8), "RIFF1234");
    EXPECT_TRUE(UnmapViewOfFile(view));
    // Unmapping a view a second time fails.
    EXPECT_FALSE(UnmapViewOfFile(view));
}

TEST_F(KernelFiles, EmptyFileCannotBeMapped)
{
    const std::string p = Path("empty.bin");
    HANDLE f = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A zero-length file with a requested size of 0, 0 leaves nothing to map, so the call fails.
    EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    CloseHandle(f);
}

TEST_F(KernelFiles, WindowsDirectoryComesFromTheEnvironment)
{
    const std::string windir = dir_ + "/win/dir";
    // VEXMOOR_WINDIR names the directory as is, and it is created if missing.
    setenv("VEXMOOR_WINDIR", windir.c_str(), 1);
    char buf[MAX_PATH];
    UINT len = GetWindowsDirectoryA(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), windir);
    EXPECT_EQ(len, windir.size());
    struct stat st;
    EXPECT_EQ(stat(windir.c_str(), &st), 0) << "created when missing";

    char tiny[5];
    memset(tiny, 'z', sizeof tiny);
    // Success returns the length without the terminator. A buffer that is too small gets back the
    // size it would need, terminator included, and is not written.
    EXPECT_EQ(GetWindowsDirectoryA(tiny, sizeof tiny), windir.size() + 1);
    EXPECT_EQ(tiny[0], 'z') << "nothing written to a buffer that is too small";

    unsetenv("VEXMOOR_WINDIR");
    // Without VEXMOOR_WINDIR, the directory is "vexmoor" under XDG_DATA_HOME.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    GetWindowsDirectoryA(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), dir_ + "/vexmoor");
    unsetenv("XDG_DATA_HOME");
}

} // namespace
