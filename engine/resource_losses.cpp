/*
 * Keeps one lazily built list of lost pack names, each name once regardless of case and with its
 * first reason, and passes each newly kept loss to the sink if one is set; the other helpers turn
 * file attributes and Win32 open errors into the reasons given.
 */
#include "engine/resource_losses.h"

#include <strings.h>

#include "platform/kernel.h"

namespace {

std::vector<LostResource> &Losses()
{
    static std::vector<LostResource> losses;
    return losses;
}

void (*loss_sink)(const LostResource &) = nullptr;

} // namespace

void NoteLostResource(const char *name, const std::string &why)
{
    if (!name)
        return;
    for (const LostResource &loss : Losses())
        if (strcasecmp(loss.name.c_str(), name) == 0)
            return;
    // The sink gets a reference into the list, which stays valid only until the list next grows.
    Losses().push_back({name, why});
    if (loss_sink)
        loss_sink(Losses().back());
}

const std::vector<LostResource> &LostResources() { return Losses(); }

void SetLostResourceSink(void (*sink)(const LostResource &loss)) { loss_sink = sink; }

void ForgetLostResources()
{
    Losses().clear();
    loss_sink = nullptr;
}

std::string NotAFileAt(const char *path)
{
    // A null or empty path is never queried and reads as nothing there.
    const DWORD attributes = path && *path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return "a device, FIFO or socket";
    return "";
}

std::string OpenErrorWords(DWORD error)
{
    const char *words = "cannot be opened";
    switch (error) {
    case ERROR_FILE_NOT_FOUND: words = "no such file"; break;
    case ERROR_PATH_NOT_FOUND: words = "no such directory"; break;
    case ERROR_ACCESS_DENIED: words = "permission denied"; break;
    case ERROR_SHARING_VIOLATION: words = "in use by another program"; break;
    case ERROR_CANT_RESOLVE_FILENAME: words = "its path is a loop of symbolic links"; break;
    case ERROR_STOPPED_ON_SYMLINK: words = "a link to a file that is not there"; break;
    default: break;
    }
    // Codes outside the switch keep the general words: error 5 reads "permission denied (error
    // 5)", while an unlisted 1234 reads "cannot be opened (error 1234)".
    return std::string(words) + " (error " + std::to_string(error) + ")";
}

std::string PackLostWords(const char *path, DWORD error)
{
    // What stands at the path outranks the error code, so a directory there reads as a replacement
    // whatever the open failed with.
    const std::string what = NotAFileAt(path);
    if (!what.empty())
        return "the pack was replaced by " + what + " while the game ran";
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return "the pack was removed while the game ran";
    return "the pack no longer opens: " + OpenErrorWords(error);
}
