#include "setup/settings_files.h"

#include <cctype>
#include <cstdio>

#include "engine/windows_path.h"
#include "kernel/paths.h"
#include "platform/kernel.h"

const char kMinigameSettingsFile[] = "\\vx_mg_settings.dat";
const char kSaverSettingsFile[] = "\\vx_settings.dat";

namespace {

void Put(std::string &out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool Get(FILE *file, int32_t &value)
{
    unsigned char b[4];
    if (fread(b, 1, 4, file) != 4)
        return false;
    value = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

// Temporaries are named after the file they replace: "<name>.XXXXXXXX.tmp",
// eight upper-case hexadecimal digits.
std::string TemporaryName(const std::string &target, unsigned number)
{
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".%08X.tmp", number);
    return target + suffix;
}

bool IsTemporaryOf(const std::string &name, const std::string &file_name)
{
    const size_t digits = file_name.size() + 1;
    if (name.size() != digits + 8 + 4 || name.compare(0, digits, file_name + ".") != 0 ||
        name.compare(digits + 8, 4, ".tmp") != 0)
        return false;
    for (size_t i = digits; i < digits + 8; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F'))
            return false;
    return true;
}

// A save killed between making its new file and renaming it leaves that
// file: the next save beside it removes it. One that another tool is
// writing at the same moment goes too; that tool's rename then fails and
// the file holds this save's whole record.
void RemoveLeftTemporaries(const std::string &target)
{
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string file_name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (const std::string &name : vx::kernel::NamesIn(dir))
        if (IsTemporaryOf(name, file_name))
            DeleteFileA((dir + "/" + name).c_str());
}

// The record goes where fopen(path, "wb") would write it: through links to
// the file they lead to, and only into a file "wb" could open; anything
// else (a file the player made read-only, a directory, another user's
// file) is left as it is. It goes whole into a new file beside that one,
// with its access, which then takes its name in one step: a save cut short
// (a full disk, a kill) leaves the old settings as they were, and no file
// half written. Only where no new file can be made beside a file "wb"
// could open is the file written in place, as "wb" would.
bool Write(const char *path, const std::string &bytes)
{
    // No Windows directory: no path, and nothing beside it.
    if (!path || !*path)
        return false;
    const std::string target = vx::kernel::WriteTarget(vx::kernel::NativePath(path));
    if (target.empty())
        return false;
    const DWORD attributes = GetFileAttributesA(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    if (exists) {
        if (attributes != FILE_ATTRIBUTE_NORMAL)
            return false;
        HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(file);
    }
    RemoveLeftTemporaries(target);

    static unsigned next = 0;
    std::string temporary;
    bool made = false;
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
        temporary = TemporaryName(target, GetTickCount() * 2654435761u + next++);
        made = vx::kernel::MakeFileLike(temporary, target);
        if (made || GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (exists && GetLastError() == ERROR_ACCESS_DENIED) {
            FILE *in_place = crt_fopen(target.c_str(), "wb");
            if (!in_place)
                return false;
            const bool written = fwrite(bytes.data(), 1, bytes.size(), in_place) == bytes.size();
            return fclose(in_place) == 0 && written;
        }
        return false;
    }
    if (!made)
        return false;
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    DWORD written = 0;
    bool saved = file != INVALID_HANDLE_VALUE &&
                 WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size() && FlushFileBuffers(file);
    saved = file != INVALID_HANDLE_VALUE && CloseHandle(file) && saved;
    saved = saved && MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!saved)
        DeleteFileA(temporary.c_str());
    return saved;
}

bool ReadName(FILE *file, std::string &name)
{
    int32_t length = 0;
    if (!Get(file, length) || length > kMaxSettingsNameLength)
        return false;
    if (length <= 0) {
        name = "Player";
        return true;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (fread(&text[0], 1, text.size(), file) != text.size())
        return false;
    name = text;
    return true;
}

} // namespace

std::string MinigameSettingsPath() { return WindowsFilePath(kMinigameSettingsFile); }
std::string SaverSettingsPath() { return WindowsFilePath(kSaverSettingsFile); }

std::string EncodeSettings(const MinigameSettings &s)
{
    std::string out;
    for (int32_t v : {s.show_fps, s.sound_enabled, s.game_type, s.ship_count, s.player_side, s.show_names,
                      s.show_score, s.keep_informed})
        Put(out, v);
    const std::string &name = s.player_name.empty() ? std::string("Player") : s.player_name;
    Put(out, static_cast<int32_t>(name.size()));
    out += name;
    for (int32_t v : {s.video_chosen, s.device_index, s.mode_index})
        Put(out, v);
    return out;
}

std::string EncodeSettings(const SaverSettings &s)
{
    std::string out;
    for (int32_t v : {s.show_fps, s.sound_enabled, s.game_type, s.ship_count, s.show_names, s.show_score,
                      s.keep_informed, s.video_chosen, s.device_index, s.mode_index})
        Put(out, v);
    return out;
}

bool WriteSettingsFile(const char *path, const MinigameSettings &settings)
{
    return Write(path, EncodeSettings(settings));
}

bool WriteSettingsFile(const char *path, const SaverSettings &settings)
{
    return Write(path, EncodeSettings(settings));
}

bool ReadSettingsFile(const char *path, MinigameSettings &s)
{
    FILE *file = crt_fopen(path, "rb");
    if (!file)
        return false;
    // Each field lands as soon as it is read whole; the first short one ends
    // the reading.
    const bool whole = Get(file, s.show_fps) && Get(file, s.sound_enabled) && Get(file, s.game_type) &&
                       Get(file, s.ship_count) && Get(file, s.player_side) && Get(file, s.show_names) &&
                       Get(file, s.show_score) && Get(file, s.keep_informed) && ReadName(file, s.player_name) &&
                       Get(file, s.video_chosen) && Get(file, s.device_index) && Get(file, s.mode_index);
    static_cast<void>(whole);
    fclose(file);
    return true;
}

bool ReadSettingsFile(const char *path, SaverSettings &s)
{
    FILE *file = crt_fopen(path, "rb");
    if (!file)
        return false;
    const bool whole = Get(file, s.show_fps) && Get(file, s.sound_enabled) && Get(file, s.game_type) &&
                       Get(file, s.ship_count) && Get(file, s.show_names) && Get(file, s.show_score) &&
                       Get(file, s.keep_informed) && Get(file, s.video_chosen) && Get(file, s.device_index) &&
                       Get(file, s.mode_index);
    static_cast<void>(whole);
    fclose(file);
    return true;
}
