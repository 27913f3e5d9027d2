// The records of the two settings files in the Windows directory, read and
// written byte for byte: headerless little-endian 32-bit integers.
//   "\vx_mg_settings.dat" (MinigameSettings, 48 + N bytes): show_fps,
//     sound_enabled, game_type, ship_count, player_side, show_names,
//     show_score, keep_informed, N, the N name bytes (no zero byte),
//     video_chosen, device_index, mode_index.
//   "\vx_settings.dat" (SaverSettings, 40 bytes): the same without
//     player_side, N and the name.
// The setup forms fill a record from their controls before saving, and
// fill one from their controls and globals before loading, so that fields
// a short file does not hold keep the values the form shows.
#pragma once

#include <cstdint>
#include <string>

extern const char kMinigameSettingsFile[]; // "\vx_mg_settings.dat"
extern const char kSaverSettingsFile[];    // "\vx_settings.dat"

// Longest player name a file may hold; the setup form allows 20 characters
// and a pilot keeps 99. A longer length marks the file as damaged there.
const int32_t kMaxSettingsNameLength = 99;

struct MinigameSettings {
    int32_t show_fps = 0;
    int32_t sound_enabled = 1;
    int32_t game_type = 0;   // 0 death match, 1 team death match, -1 none chosen
    int32_t ship_count = 12; // ship count or team size
    int32_t player_side = 0; // 0 red, 1 blue, -1 none chosen
    int32_t show_names = 1;
    int32_t show_score = 1;
    int32_t keep_informed = 1;
    std::string player_name = "Player"; // 8-bit characters
    int32_t video_chosen = 0;
    int32_t device_index = 0;
    int32_t mode_index = 0;
};

struct SaverSettings {
    int32_t show_fps = 0;
    int32_t sound_enabled = 1;
    int32_t game_type = 0;
    int32_t ship_count = 12;
    int32_t show_names = 1;
    int32_t show_score = 1;
    int32_t keep_informed = 1;
    int32_t video_chosen = 0;
    int32_t device_index = 0;
    int32_t mode_index = 0;
};

// The files' paths: the Windows directory followed by the file's name.
std::string MinigameSettingsPath();
std::string SaverSettingsPath();

// The bytes of a whole record. An empty player name is stored as "Player".
std::string EncodeSettings(const MinigameSettings &settings);
std::string EncodeSettings(const SaverSettings &settings);

// Writes the whole record where fopen(path, "wb") would (through links, and
// only into a file "wb" could open, keeping its mode), into a new file
// beside it that is then renamed over it; a new file of an earlier save
// that was killed is removed. False, with the old file as it was, when
// that fails at any step or "wb" could not open the file.
bool WriteSettingsFile(const char *path, const MinigameSettings &settings);
bool WriteSettingsFile(const char *path, const SaverSettings &settings);

// Reads the fields in file order into `settings`, each only when all its
// bytes are there, and stops at the first one that is not: it and the
// later fields keep their values. A name length of 0 or less reads as
// "Player"; a name longer than kMaxSettingsNameLength, or one the file does
// not hold whole, stops the reading with the name unchanged.
// False when the file does not open (nothing changes then). A form's
// LoadSettings sets its video_chosen to 0 before it fills the record, so
// that a file without the field leaves 0.
bool ReadSettingsFile(const char *path, MinigameSettings &settings);
bool ReadSettingsFile(const char *path, SaverSettings &settings);
