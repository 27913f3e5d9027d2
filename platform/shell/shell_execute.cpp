// ShellExecuteA "open": programs are started with posix_spawn and links
// handed to xdg-open the same way; no shell sees any of it. A program that
// another user could have planted or changed is not started.
#include "platform/shell.h"

#include "kernel/clean_start.h"
#include "kernel/paths.h"
#include "kernel/trusted_path.h"
#include "shell/command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

HINSTANCE Result(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

constexpr intptr_t kStarted = 42; // any value above 32 means success

bool StartsWithNoCase(const char *text, const char *prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool IsLink(const char *file)
{
    return StartsWithNoCase(file, "mailto:") || StartsWithNoCase(file, "http://") ||
           StartsWithNoCase(file, "https://");
}

bool EndsWithExe(const std::string &path)
{
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".exe") == 0;
}

std::string DirectoryOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameDirectory(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsProgram(const std::string &path)
{
    return vx::kernel::IsRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

// Where a program named by `path` is looked for: the path itself, without
// its ".exe"; and for one in the Windows directory, then beside the
// running program, under the same two names.
std::vector<std::string> Candidates(const std::string &path)
{
    std::vector<std::string> found;
    auto both = [&](const std::string &p) {
        found.push_back(p);
        if (EndsWithExe(p))
            found.push_back(p.substr(0, p.size() - 4));
    };
    both(path);
    if (SameDirectory(DirectoryOf(path), vx::kernel::WindowsDirectory()))
        both(vx::kernel::ProgramDirectory() + "/" + NameOf(path));
    return found;
}

intptr_t SpawnError(int error)
{
    switch (error) {
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
        return SE_ERR_OOM;
    default:
        return SE_ERR_NOASSOC;
    }
}

// Starts the program without waiting for it; a thread of its own reaps it
// when it ends, so it never lingers as a zombie.
intptr_t Spawn(const std::string &program, const std::vector<std::string> &args, const std::string &directory,
               bool search_path)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // The child inherits no open file of ours (the pack stays ours alone),
    // nor our signal mask or ignored signals.
    vx::kernel::CleanStart start;
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(start.Actions(), directory.c_str());
    pid_t pid = 0;
    const int error = start.Spawn(&pid, program.c_str(), argv.data(), environ, search_path);
    if (error != 0)
        return SpawnError(error);
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT)
{
    if (verb && *verb && strcasecmp(verb, "open") != 0)
        return Result(SE_ERR_NOASSOC);
    if (!file || !*file)
        return Result(SE_ERR_FNF);

    std::string work_dir;
    if (directory && *directory) {
        work_dir = vx::kernel::NativePath(directory);
        if (!vx::kernel::IsDirectory(work_dir))
            return Result(SE_ERR_PNF);
    }

    if (IsLink(file))
        return Result(Spawn("xdg-open", {"xdg-open", file}, work_dir, true));

    const std::string path = vx::kernel::NativePath(file);
    bool exists = false;
    for (const std::string &candidate : Candidates(path)) {
        if (!IsProgram(candidate)) {
            exists = exists || vx::kernel::IsRegularFile(candidate);
            continue;
        }
        // Another user could have put it there or changed it.
        if (std::string why; !vx::kernel::OnlyOursToChange(candidate, &why, "copy it into a directory of your own")) {
            fprintf(stderr, "%s: not starting %s: %s\n", program_invocation_short_name, candidate.c_str(),
                    why.c_str());
            return Result(SE_ERR_ACCESSDENIED);
        }
        std::vector<std::string> args{candidate};
        for (std::string &a : vx::shell::SplitCommandLine(parameters))
            args.push_back(std::move(a));
        return Result(Spawn(candidate, args, work_dir, false));
    }
    if (exists)
        return Result(SE_ERR_NOASSOC); // a file, but not one that runs
    return Result(vx::kernel::IsDirectory(DirectoryOf(path)) ? SE_ERR_FNF : SE_ERR_PNF);
}
