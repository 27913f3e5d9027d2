// ShellExecuteA "open": where programs are found, how arguments reach
// them (never through a shell), links through xdg-open, and the results.
#include "platform/shell.h"

#include <gtest/gtest.h>

#include "support/as_player.h"
#include "support/started_with.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string ProgramDirectory()
{
    char buffer[4096];
    // readlink writes no terminating null, so the count it returns bounds the string; on failure
    // it returns -1, the path is empty, and the result of the next line is empty too.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string exe(buffer, n > 0 ? (size_t)n : 0);
    // Keeps everything before the last '/': "/build/tests/shell_test" gives "/build/tests", where
    // the probe is built beside the tests.
    return exe.substr(0, exe.find_last_of('/'));
}

std::string Probe() { return ProgramDirectory() + "/shell_probe"; }

// Copies a program byte for byte and marks it 0755 so ShellExecuteA can start the copy; false if
// either stream failed or chmod did.
bool Copy(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closing before the check flushes the copy, so a failed write shows in out's state.
    out.close();
    return in && out && chmod(to.c_str(), 0755) == 0;
}

class ShellTest : public ::testing::Test {
protected:
    // Each test gets its own directory; VEXMOOR_WINDIR names its "windows" subdirectory, and
    // VX_SHELL_PROBE_OUT, inherited by every started probe, says where the probe writes.
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_shell_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        windir = dir + "/windows";
        ASSERT_EQ(mkdir(windir.c_str(), 0755), 0);
        setenv("VEXMOOR_WINDIR", windir.c_str(), 1);
        out = dir + "/args.txt";
        setenv("VX_SHELL_PROBE_OUT", out.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The arguments the probe received, once it has written them.
    std::vector<std::string> Arguments()
    {
        // ShellExecuteA returns without waiting for the program, so this polls up to 500 times 10
        // ms apart, about five seconds. The probe renames a finished file into place, so a file
        // that opens is whole; if none appears the list is empty.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(out);
            if (in) {
                int count = 0;
                in >> count;
                // Skips the newline after the count, so the first getline reads argv[0] and not
                // the empty rest of the count's line.
                in.ignore(1);
                std::vector<std::string> args;
                std::string line;
                // Reads no more than count lines, leaving what WriteStartedWith wrote after the
                // arguments unread.
                while (count-- > 0 && std::getline(in, line))
                    args.push_back(line);
                return args;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // Gives a path in the game's form: "/tmp/a b" becomes "\tmp\a b".
    static std::string Backslashes(std::string path)
    {
        for (char &c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    std::string dir, windir, out;
};

// A result above 32 means the program started; 32 or below is one of the SE_ERR_ codes the tests
// compare against.
intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

TEST_F(ShellTest, ArgumentsNeverPassThroughAShell)
{
    // A space and a ';' in both directory and program name would split the path or start a second
    // command if a shell ever saw it.
    const std::string odd_dir = dir + "/with space; and semicolon";
    ASSERT_EQ(mkdir(odd_dir.c_str(), 0755), 0);
    const std::string program = odd_dir + "/probe; touch pwned.exe";
    ASSERT_TRUE(Copy(Probe(), program));
    const std::string marker = dir + "/pwned";

    // Windows command-line rules apply: the quoted "a b; c" stays one argument, "$(touch" and the
    // marker with ")" split at the space, and three backslashes before a quote give one backslash
    // and a literal quote, so the last one arrives as a\"b.
    const std::string parameters = "\"a b; c\" plain $(touch " + marker + ") `id` a\\\\\\\"b";
    HINSTANCE r = ShellExecuteA(nullptr, "open", Backslashes(program).c_str(), parameters.c_str(), nullptr, 5);
    ASSERT_GT(Code(r), 32);
    std::vector<std::string> args = Arguments();
    // Seven: the program path plus six parameters.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], program) << "the path with spaces and ';' is one argument";
    EXPECT_EQ(args[1], "a b; c");
    EXPECT_EQ(args[2], "plain");
    EXPECT_EQ(args[3], "$(touch");
    EXPECT_EQ(args[4], marker + ")");
    EXPECT_EQ(args[5], "`id`");
    EXPECT_EQ(args[6], "a\\\"b");
    // The marker would exist only if a shell had run the $(touch ...) substitution.
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "no shell ran";
}

TEST_F(ShellTest, AProgramInTheWindowsDirectoryIsFoundWithOrWithoutExe)
{
    ASSERT_TRUE(Copy(Probe(), windir + "/tool"));
    // The game names its tool with ".exe", after a backslash.
    const std::string path = windir + "\\tool.exe";
    // The name arrives with a backslash and ".exe", yet the copy named "tool" in the Windows
    // directory is what starts, as args[0] shows.
    ASSERT_GT(Code(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, 5)), 32);
    std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], windir + "/tool");
}

TEST_F(ShellTest, AProgramMissingFromTheWindowsDirectoryIsTakenFromBesideTheRunningProgram)
{
    const std::string path = windir + "\\shell_probe.exe";
    // No shell_probe is in the Windows directory, so the one beside the test binary starts and its
    // own path is argv[0].
    ASSERT_GT(Code(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, 5)), 32);
    std::vector<std::string> args = Arguments();
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], Probe());

    // Elsewhere than the Windows directory, nothing is looked for beside
    // the program.
    const std::string other = dir + "/shell_probe.exe";
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", other.c_str(), nullptr, nullptr, 5)), SE_ERR_FNF);
}

TEST_F(ShellTest, TheWorkingDirectoryIsTheOneGiven)
{
    const std::string work = dir + "/work dir";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    // A relative output name makes the probe write into its working directory, so the file shows
    // up in work only if the program started there.
    setenv("VX_SHELL_PROBE_OUT", "relative.txt", 1);
    ASSERT_GT(Code(ShellExecuteA(nullptr, "open", Probe().c_str(), nullptr, Backslashes(work).c_str(), 5)), 32);
    out = work + "/relative.txt";
    EXPECT_EQ(Arguments().size(), 1u);
}

TEST_F(ShellTest, LinksGoToXdgOpenAsOneArgument)
{
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // The probe, named xdg-open and put first on PATH, records how each link is handed over.
    ASSERT_TRUE(Copy(Probe(), bin + "/xdg-open"));
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);

    const char *links[] = {"mailto:someone@example.org?subject=a b;c", "https://example.org/x?a=1&b=2",
                           "HTTP://example.org/"};
    for (const char *link : links) {
        SCOPED_TRACE(link);
        // Removes the last link's file so Arguments cannot read a stale one.
        unlink(out.c_str());
        ASSERT_GT(Code(ShellExecuteA(nullptr, "open", link, nullptr, nullptr, 5)), 32);
        std::vector<std::string> args = Arguments();
        ASSERT_EQ(args.size(), 2u);
        // argv[0] is the bare name, found on PATH; the link, with its spaces, ';', '&' or capital
        // scheme, arrives unchanged as one argument.
        EXPECT_EQ(args[0], "xdg-open");
        EXPECT_EQ(args[1], link);
    }
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(ShellTest, FailuresComeBackAtOrBelow32)
{
    // An ordinary text file, created without the execute bit.
    const std::string document = windir + "/readme.txt";
    std::ofstream(document) << "not a program";
    struct {
        const char *what;
        const char *verb;
        std::string file;
        const char *directory;
        intptr_t expected;
    } cases[] = {
        {"missing program", "open", windir + "\\nothing.exe", nullptr, SE_ERR_FNF},
        {"missing directory", "open", dir + "/no/such/dir/tool.exe", nullptr, SE_ERR_PNF},
        {"a file that does not run", "open", document, nullptr, SE_ERR_NOASSOC},
        {"another verb", "print", Probe(), nullptr, SE_ERR_NOASSOC},
        {"empty file", "open", "", nullptr, SE_ERR_FNF},
        {"missing working directory", "open", Probe(), "/no/such/dir", SE_ERR_PNF},
        {"not a link scheme", "open", "file:///bin/sh", nullptr, SE_ERR_PNF},
    };
    // Each failure has its own code: a missing program or empty name gives SE_ERR_FNF; a missing
    // directory, missing working directory or a scheme other than a link gives SE_ERR_PNF; a file
    // that does not run or a verb other than "open" gives SE_ERR_NOASSOC.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, c.directory, 5)), c.expected);
    }
    // A null verb is "open".
    EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, Probe().c_str(), nullptr, nullptr, 5)), 32);
    // The null-verb call above started the probe, which received only its own path.
    EXPECT_EQ(Arguments().size(), 1u);
}

// A program that another user could have put in place, or could change,
// is not started: the directory it lies in (or one above it, unless
// sticky), the file itself, or where a link to it leads.
TEST_F(ShellTest, AProgramAnotherUserCouldChangeIsNotStarted)
{
    // Only root can give files and directories to another owner, so some cases depend on it.
    const bool root = geteuid() == 0;
    // mkdir's mode is cut by the umask, so chmod afterwards sets the exact mode, such as 01777 for
    // the sticky directory.
    auto make_dir = [&](const std::string &name, mode_t mode) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    };
    const std::string open = make_dir("open", 0777);
    const std::string sticky = make_dir("sticky", 01777);
    const std::string group = make_dir("group", 0770);
    const std::string mine = make_dir("sticky/mine", 0700);
    // planted lies in the world-writable open, so a refusal names open, not planted.
    const std::string planted = make_dir("open/planted", 0700);
    ASSERT_TRUE(Copy(Probe(), open + "/tool"));
    ASSERT_TRUE(Copy(Probe(), group + "/tool"));
    ASSERT_TRUE(Copy(Probe(), planted + "/tool"));
    ASSERT_TRUE(Copy(Probe(), mine + "/tool"));
    ASSERT_TRUE(Copy(Probe(), windir + "/writable-tool"));
    ASSERT_EQ(chmod((windir + "/writable-tool").c_str(), 0777), 0);
    ASSERT_TRUE(Copy(Probe(), windir + "/their-tool"));
    // The link itself lies in the Windows directory; what counts is where it leads, into open.
    ASSERT_EQ(symlink((open + "/tool").c_str(), (windir + "/linked-tool").c_str()), 0);
    const std::string own_group = make_dir("own-group", 0770);
    ASSERT_TRUE(Copy(Probe(), own_group + "/tool"));
    if (root) {
        ASSERT_EQ(chown((windir + "/their-tool").c_str(), 65534, 65534), 0);
        ASSERT_NE(AnotherUsersGroup(), 0u) << "the user database names no user but root";
        ASSERT_EQ(chown(group.c_str(), 0, AnotherUsersGroup()), 0);
    }
    // Refused, the error output names the file or directory that fails.
    struct Case {
        const char *what;
        std::string program;
        // The path the refusal message must name.
        std::string fails; // empty when started
    };
    // Without root "their-tool" stays this user's own and starts, so its expected failure is
    // empty.
    std::vector<Case> cases = {
        {"in a directory everyone can write", open + "/tool", open},
        {"below a directory everyone can write", planted + "/tool", open},
        {"writable by everyone", windir + "/writable-tool", windir + "/writable-tool"},
        {"another user's", windir + "/their-tool", root ? windir + "/their-tool" : ""},
        {"a link to one in a directory everyone can write", windir + "/linked-tool", open},
        {"this user's own below a sticky directory", mine + "/tool", ""},
    };
    // Without root the group is this user's own, which may or may not be
    // his alone; root's group is root's alone.
    if (root) {
        cases.push_back({"in a directory a group of other users can write", group + "/tool", group});
        cases.push_back({"in a directory only root's own group can write", own_group + "/tool", ""});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(out.c_str());
        ::testing::internal::CaptureStderr();
        const intptr_t code = Code(ShellExecuteA(nullptr, "open", c.program.c_str(), nullptr, nullptr, 5));
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.fails.empty()) {
            EXPECT_GT(code, 32);
            EXPECT_EQ(Arguments().size(), 1u);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(code, SE_ERR_ACCESSDENIED);
            // A refusal is SE_ERR_ACCESSDENIED and says ": not starting <program>: <path that
            // fails> ".
            EXPECT_NE(said.find(": not starting " + c.program + ": " + c.fails + " "), std::string::npos) << said;
        }
    }
}

// With the Windows directory writable by everyone there is none, so a
// program planted there is neither taken from it nor looked for beside
// the running program in its stead.
TEST_F(ShellTest, NothingStartsFromAWindowsDirectoryEveryoneCanWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting another user's program takes root";
    // World-writable with the sticky bit, the Windows directory counts as none at all.
    ASSERT_EQ(chmod(windir.c_str(), 01777), 0);
    ASSERT_TRUE(Copy(Probe(), windir + "/shell_probe"));
    ASSERT_EQ(chown((windir + "/shell_probe").c_str(), 65534, 65534), 0);
    const std::string path = windir + "\\shell_probe.exe";
    // The real probe still lies beside the test binary, so a result of 32 or below shows no
    // fallback was tried either.
    EXPECT_LE(Code(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, 5)), 32);
    // Gives a wrongly started probe time to write its file before its absence is taken as proof.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a program was started";
}

// A program started gets nothing of the starter's: no descriptor past the
// standard three (the game's pack and sockets stay its own), no signal
// blocked and none ignored, whatever a launcher left the game with.
TEST_F(ShellTest, AProgramGetsNoDescriptorNorSignalOfTheStarters)
{
    // Opened without close-on-exec, so only an explicit close at the start keeps it from the
    // child.
    const int kept = open("/dev/null", O_RDONLY); // inherited but for the clean start
    ASSERT_GT(kept, 2);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // The old mask is saved so the test's own thread gets it back at once after the start.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    struct sigaction ignore {}, was {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &was);
    const intptr_t code = Code(ShellExecuteA(nullptr, "open", Probe().c_str(), nullptr, nullptr, 5));
    // The child's mask and handlers were fixed when it started, so restoring them now does not
    // hide anything.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGUSR2, &was, nullptr);
    close(kept);
    ASSERT_GT(code, 32);
    ASSERT_EQ(Arguments().size(), 1u);
    std::ifstream in(out);
    const StartedWith started = ReadStartedWith(in);
    // A non-empty list shows the probe's record was read at all.
    ASSERT_FALSE(started.fds.empty());
    for (int fd : started.fds)
        EXPECT_LE(fd, 2) << "descriptor " << fd << " of the starter's";
    // Signal n is bit n-1 of the masks the probe records.
    EXPECT_EQ(started.blocked >> (SIGUSR1 - 1) & 1, 0u) << std::hex << started.blocked;
    EXPECT_EQ(started.ignored >> (SIGUSR2 - 1) & 1, 0u) << std::hex << started.ignored;
}

// Children of this process that have ended but were never reaped.
int Zombies()
{
    // Counts entries of /proc whose stat shows state 'Z' and this process as parent.
    int zombies = 0;
    DIR *proc = opendir("/proc");
    while (dirent *entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name is in parentheses and may itself hold spaces or ')', so the last ')'
        // marks its end; the state follows two characters later and the parent pid four.
        size_t close = line.rfind(')');
        // At least ") X " must follow the name, or the line is skipped.
        if (close == std::string::npos || close + 4 > line.size())
            continue;
        char state = line[close + 2];
        long parent = std::atol(line.c_str() + close + 4);
        if (parent == getpid() && state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

TEST_F(ShellTest, FinishedChildrenAreReaped)
{
    // Three probes, each waited for through its file, so all have ended before the count starts.
    for (int i = 0; i < 3; ++i) {
        unlink(out.c_str());
        ASSERT_GT(Code(ShellExecuteA(nullptr, "open", Probe().c_str(), nullptr, nullptr, 5)), 32);
        ASSERT_EQ(Arguments().size(), 1u);
    }
    int zombies = -1;
    // Starting at -1 forces one count; up to 200 counts 10 ms apart give about two seconds for
    // reaping to catch up.
    for (int i = 0; i < 200 && zombies != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = Zombies();
    }
    EXPECT_EQ(zombies, 0);
}

} // namespace
