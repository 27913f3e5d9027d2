/*
 * Encodes the two setup records as headerless little-endian 32-bit integers and reads them back.
 * Put appends an integer's four bytes, low byte first, and Get rebuilds an integer from four bytes
 * it reads. The player name is stored as its length followed by its bytes. Writing builds the
 * whole record in memory and hands it to SaveWhole in one call, while reading goes field by field
 * straight into the caller's record.
 */
#include "setup/settings_files.h"

#include <cstdio>

#include "engine/windows_path.h"
#include "kernel/paths.h"
#include "kernel/save_whole.h"
#include "platform/kernel.h"

const char kMinigameSettingsFile[] = "\\vx_mg_settings.dat";
const char kSaverSettingsFile[] = "\\vx_settings.dat";

namespace {

void Put(std::string &out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // For example, 12 gives the bytes 0C 00 00 00 and -1 gives FF FF FF FF.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool Get(FILE *file, int32_t &value)
{
    unsigned char b[4];
    // A short read leaves value unchanged and returns false, which ends the reader's chain of
    // fields.
    if (fread(b, 1, 4, file) != 4)
        return false;
    // The top byte is widened to uint32_t so that shifting 0x80 or more by 24 stays unsigned; FF
    // FF FF FF reads back as -1.
    value = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

// The record, whole, where fopen(path, "wb") writes it.
bool Write(const char *path, const std::string &bytes)
{
    // No Windows directory: no path, and nothing beside it.
    if (!path || !*path)
        return false;
    // The record is saved in one call, never field by field, so the file is written from the
    // complete byte string.
    return vx::kernel::SaveWhole(vx::kernel::NativePath(path), bytes);
}

bool ReadName(FILE *file, std::string &name)
{
    int32_t length = 0;
    // The length is checked before any buffer is sized from it, so a length above 99 reads no name
    // bytes.
    if (!Get(file, length) || length > kMaxSettingsNameLength)
        return false;
    // Zero or a negative length gives the default name and consumes no name bytes.
    if (length <= 0) {
        name = "Player";
        return true;
    }
    // The name is read into its own buffer so that a short read leaves the caller's name as it
    // was.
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
    // Eight fields take 32 bytes; with the length, the name and the three trailing fields, a
    // 6-byte name gives 32 + 4 + 6 + 12 = 54 bytes.
    for (int32_t v : {s.show_fps, s.sound_enabled, s.game_type, s.ship_count, s.player_side, s.show_names,
                      s.show_score, s.keep_informed})
        Put(out, v);
    // An empty name is written as "Player" with length 6, so this writer never stores a zero
    // length.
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
    // Ten fields of 4 bytes each, 40 bytes in all, in the order ReadSettingsFile expects.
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
    // True whenever the file opened, however many of its fields were read whole.
    return true;
}

bool ReadSettingsFile(const char *path, SaverSettings &s)
{
    FILE *file = crt_fopen(path, "rb");
    if (!file)
        return false;
    // The same field order as EncodeSettings uses for SaverSettings; the two must change together.
    const bool whole = Get(file, s.show_fps) && Get(file, s.sound_enabled) && Get(file, s.game_type) &&
                       Get(file, s.ship_count) && Get(file, s.show_names) && Get(file, s.show_score) &&
                       Get(file, s.keep_informed) && Get(file, s.video_chosen) && Get(file, s.device_index) &&
                       Get(file, s.mode_index);
    static_cast<void>(whole);
    fclose(file);
    return true;
}
