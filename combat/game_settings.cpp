#include "combat/game_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "combat/settings.h"
#include "engine/windows_path.h"
#include "platform/kernel.h"

namespace {

// Little-endian 32-bit integer, stored only when all four bytes are there.
bool Read(FILE *file, int32_t &value)
{
    unsigned char b[4];
    if (fread(b, 1, 4, file) != 4)
        return false;
    value = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

// The ship count, kept only within the setup programs' range.
bool ReadShipCount(FILE *file)
{
    int32_t count = 0;
    if (!Read(file, count))
        return false;
    if (count <= kMaxShipCount)
        ship_count = count;
    return true;
}

void SetPlayerName(const char *text)
{
    const size_t n = strlen(text);
    char *name = new char[n + 1];
    memcpy(name, text, n + 1);
    delete[] player_name;
    player_name = name;
}

// The length-prefixed name. False when the reading must stop here: a
// length the file cannot hold whole or one beyond the bound. A negative
// length holds no bytes and leaves the name as it is.
bool ReadPlayerName(FILE *file)
{
    int32_t length = 0;
    if (!Read(file, length) || length > kMaxPlayerNameLength)
        return false;
    if (length < 0)
        return true;
    char *name = new char[length + 1];
    for (int32_t i = 0; i < length; ++i) {
        const int c = fgetc(file);
        if (c == EOF) {
            delete[] name;
            return false;
        }
        name[i] = static_cast<char>(c);
    }
    name[length] = '\0';
    delete[] player_name;
    player_name = name;
    return true;
}

} // namespace

void LoadGameSettings()
{
    player_present = 1;
    const std::string path = WindowsFilePath("\\vx_mg_settings.dat");

    sound_enabled = 1;
    show_fps = 0;
    game_type = 0;
    ship_count = 12;
    player_side = 0;
    show_names = 1;
    show_score = 1;
    keep_informed = 1;
    SetPlayerName("Player");

    FILE *file = path.empty() ? nullptr : crt_fopen(path.c_str(), "rb");
    if (!file)
        return;
    // Each field lands as soon as it is read whole; the first short one ends
    // the reading and the rest keep their values.
    const bool whole = Read(file, show_fps) && Read(file, sound_enabled) && Read(file, game_type) &&
                       ReadShipCount(file) && Read(file, player_side) && Read(file, show_names) &&
                       Read(file, show_score) && Read(file, keep_informed) && ReadPlayerName(file) &&
                       Read(file, video_chosen) && Read(file, device_index) && Read(file, mode_index);
    static_cast<void>(whole);
    fclose(file);
}
