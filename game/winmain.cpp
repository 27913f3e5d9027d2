// The entry routine: start-up, the message loop and shutdown.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "combat/settings.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/d3d_enum.h"
#include "engine/font_list.h"
#include "engine/globals.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "game/app_shell.h"
#include "game/display_setup.h"
#include "game/startup_assets.h"
#include "engine/sound_manager_3d.h"
#include "engine/wave_sound.h"
#include "engine/surface_cache.h"
#include "engine/windows_path.h"
#include "menu/control_list.h"
#include "menu/menu_pages.h"
#include "platform/kernel.h"

namespace {

int32_t was_active = -1;

const char *ErrorWords(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such directory";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_CANT_RESOLVE_FILENAME: return "its path is a loop of symbolic links";
    default: return "cannot be opened";
    }
}

// Debugger output goes to stderr here too, so the message is written once.
void Complain(const std::string &text) { std::fprintf(stderr, "vexmoor_mg: %s\n", text.c_str()); }

// The pack's path as the player's file manager shows it.
std::string PackName(const ResourcePack &pack)
{
    std::string name = pack.GetPath();
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

const char *const kRunsBare = "; the game runs without pictures, models and sounds";

// Why the pack could not be opened: what stands in its place, when that is
// not a file, else the open's error.
std::string OpenFailure(const ResourcePack &pack)
{
    const DWORD error = pack.GetOpenError();
    const DWORD attributes = GetFileAttributesA(pack.GetPath());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a directory, not a file";
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE))
        return "it is a device, FIFO or socket, not a file";
    return std::string(ErrorWords(error)) + " (error " + std::to_string(error) + ")";
}

// Where and why the pack's directory stopped; empty when it was read whole.
std::string DirectoryDamage(const ResourcePack &pack)
{
    const int32_t listed = pack.GetListedCount(), read = pack.GetCount();
    const std::string lost = std::to_string(listed - read);
    const char *record = nullptr;
    switch (pack.GetDirectoryEnd()) {
    case DirectoryEnd::kWhole: return "";
    case DirectoryEnd::kShortHeader: return "it is shorter than its 8-byte header";
    case DirectoryEnd::kNoData: return "it lists " + std::to_string(listed) + " entries but holds no data";
    case DirectoryEnd::kDataPastEnd:
        return "its data size (" + std::to_string(pack.GetDataSize()) + " bytes) runs past the end of the file";
    case DirectoryEnd::kListFull:
        return "it lists " + std::to_string(listed) + " entries, more than the " + std::to_string(read) +
               " the game can keep in its list, so the last " + lost + " are left out";
    case DirectoryEnd::kRecordPastEnd: record = "a record runs past the end of the file"; break;
    case DirectoryEnd::kEmptyName: record = "a name of length 0"; break;
    case DirectoryEnd::kBadName: record = "a name without its end"; break;
    case DirectoryEnd::kDataOutside: record = "an entry whose data lies outside the data area"; break;
    }
    return "its directory stops at entry " + std::to_string(read + 1) + " of " + std::to_string(listed) + " (" +
           record + "), so " + lost + " entries are lost";
}

// The first few names of a list and how many more there are.
std::string FirstNames(const std::vector<std::string> &names)
{
    const size_t shown = names.size() < 5 ? names.size() : 5;
    std::string text;
    for (size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > shown)
        text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// The lost entries, each with why; the first few and how many more.
std::string LossList(const std::vector<LostResource> &losses)
{
    const size_t shown = losses.size() < 3 ? losses.size() : 3;
    std::string text = std::to_string(losses.size()) + (losses.size() == 1 ? " entry" : " entries") +
                       " the game asked for cannot be read: ";
    for (size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + losses[i].name + " (" + losses[i].why + ")";
    if (losses.size() > shown)
        text += " and " + std::to_string(losses.size() - shown) + " more";
    return text;
}

// Without its pack the match has no picture, model or sound; the player
// is told why instead of being left with a black, silent game. True when
// something was said.
bool ReportUnusablePack(const ResourcePack &pack)
{
    const std::string name = PackName(pack);
    if (pack.GetOpenError() != ERROR_SUCCESS) {
        Complain("cannot read the resource pack " + name + ": " + OpenFailure(pack) + kRunsBare);
        return true;
    }
    if (pack.GetCount() == 0) {
        const std::string damage = DirectoryDamage(pack);
        if (pack.WasCreated())
            Complain("the resource pack " + name + " was missing; an empty one was made in its place" + kRunsBare);
        else if (damage.empty())
            Complain("the resource pack " + name + " is empty: it lists no entry" + kRunsBare);
        else
            Complain("the resource pack " + name + " is damaged: " + damage + kRunsBare);
        return true;
    }
    if (!pack.CanExtract()) {
        Complain("cannot write files in the temporary directory " + std::string(pack.GetTempDir()) +
                 " (missing, not writable or full) to read the resource pack " + name +
                 " through; the game runs without pictures, models and sounds");
        return true;
    }
    return false;
}

// The names of `names` that the pack does not hold.
std::vector<std::string> NotInPack(const ResourcePack &pack, const std::vector<std::string> &names)
{
    std::vector<std::string> missing;
    for (const std::string &n : names)
        if (pack.Find(n.c_str()) < 0)
            missing.push_back(n);
    return missing;
}

// After the start-up loads: a damaged directory, with what the game asked
// for that it took along, and the entries that could not be read, each said
// once; when not one picture or model came, all of it in one line.
void ReportPackLosses(const ResourcePack &pack)
{
    const AskedAssets asked = AskedStartupAssets();
    std::vector<std::string> all = asked.pictures_at_start;
    for (const auto *list : {&asked.pictures_later, &asked.models, &asked.samples})
        all.insert(all.end(), list->begin(), list->end());
    const std::vector<std::string> missing = NotInPack(pack, all);
    std::string damage = DirectoryDamage(pack);
    if (!damage.empty())
        damage += missing.empty() ? "; nothing the game asks for is among them"
                                  : "; the game misses " + std::to_string(missing.size()) +
                                        " of the resources it asks for: " + FirstNames(missing);
    const std::vector<LostResource> &losses = LostResources();
    const std::string name = PackName(pack);

    if (!LoadingPictureShown() && !AnyStartupAssetLoaded()) {
        std::string why = damage;
        if (why.empty() && !losses.empty())
            why = LossList(losses);
        if (why.empty()) {
            // Pictures drawn later load then: only what is loaded at start
            // can be blamed.
            std::vector<std::string> at_start = asked.pictures_at_start;
            at_start.insert(at_start.end(), asked.models.begin(), asked.models.end());
            const size_t held = at_start.size() - NotInPack(pack, at_start).size();
            const size_t later = asked.pictures_later.size() - NotInPack(pack, asked.pictures_later).size();
            why = held == 0 ? "none of its " + std::to_string(pack.GetCount()) + " entries is one of the " +
                                  std::to_string(at_start.size()) + " pictures and models loaded at start"
                            : "the " + std::to_string(held) + " pictures and models loaded at start that it "
                                                              "holds cannot be read (damaged entries)";
            if (later > 0)
                why += " (the " + std::to_string(later) + " pictures it holds that are drawn later load then)";
        }
        Complain("the resource pack " + name + " gave the game no picture and no model at start: " + why +
                 "; the game runs without them");
        return;
    }
    if (!damage.empty())
        Complain("the resource pack " + name + " is damaged: " + damage + "; the game runs without them");
    if (!losses.empty())
        Complain("the resource pack " + name + ": " + LossList(losses) + "; the game runs without them");
}

// A loss without its figures: losses of one cause are said once.
std::string Cause(const std::string &why)
{
    std::string cause;
    for (char c : why)
        if (c < '0' || c > '9')
            cause += c;
    return cause;
}

std::vector<std::string> said_causes;

// A loss after start-up (a picture first drawn), said as it happens unless
// one of its cause was said already.
void SayLaterLoss(const LostResource &loss)
{
    const std::string cause = Cause(loss.why);
    for (const std::string &said : said_causes)
        if (said == cause)
            return;
    said_causes.push_back(cause);
    Complain("the resource pack " + (resource_pack ? PackName(*resource_pack) : std::string()) + ": " +
             loss.name + " cannot be read (" + loss.why + "); the game runs without it");
}

} // namespace

void UpdateActivity(HWND window)
{
    app_active = (!IsIconic(window) && GetForegroundWindow() == window) ? 1 : 0;
    // Only a change of activity moves the pause, so the Pause key's choice
    // stays while the window keeps its activity.
    if (app_active != was_active) {
        game_world.paused = app_active ? 0 : 1;
        was_active = app_active;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show_command)
{
    // The menu pages lie below the shell and reach its display routines
    // through these.
    setup_display_hook = SetupDisplay;
    create_device3d_hook = CreateDevice3D;
    release_device3d_hook = ReleaseDevice3D;
    if (!previous) {
        WNDCLASSA window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = MainWndProc;
        window_class.hInstance = instance;
        window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCE(IDI_PROGRAM));
        window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        window_class.lpszClassName = "Brixel";
        RegisterClassA(&window_class);
    }
    HWND window = CreateWindowExA(0, "Brixel", "Vexmoor Minigame", WS_POPUP, 100, 100, 800, 600, nullptr, nullptr,
                                  instance, nullptr);
    if (!window)
        return 0;
    GetWindowRect(window, &window_rect);
    main_window = window;

    DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_ABOUT), window, AboutDlgProc, 0);
    if (!play_requested) {
        DestroyWindow(window);
        return 0;
    }

    game_world.LoadSettings();
    ShowCursor(FALSE);
    identity_matrix = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    resource_pack = new ResourcePack(WindowsFilePath("\\kelvara.pak").c_str(), 0);
    const bool pack_reported = ReportUnusablePack(*resource_pack);

    app_state = 3;
    D3DEnum_BuildDeviceList();
    if (!video_chosen)
        D3DEnum_PickDesktopMode();

    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr)))
        return 0;
    windowed = 0;
    if (FAILED(SetupDisplay(window)))
        return 0;

    crt_srand(static_cast<unsigned>(time(nullptr)));
    RegisterStartupAssets();
    font_list.AddGdiFont(back_buffer, "Arial", 9, 1);

    app_state = 3;
    if (FAILED(CreateDevice3D())) {
        ShutdownAll(window);
        DestroyWindow(window);
        return 0;
    }
    gui_bitmaps.ReloadAll(direct_draw);
    gui_root.RestoreAll(direct_draw);
    texture_cache.ReloadAll(direct_draw);
    hud_images.ReloadAll(direct_draw);

    sound_ready = 0;
    if (sound_enabled && SUCCEEDED(InitSound(window))) {
        sound_ready = 1;
        sound_manager.SetListenerFactors(5.0f);
        sound_manager.SetVolume(100);
    }
    if (sound_ready && sound_enabled)
        LoadStartupSamples();
    if (!pack_reported)
        ReportPackLosses(*resource_pack);
    for (const LostResource &loss : LostResources())
        said_causes.push_back(Cause(loss.why));
    SetLostResourceSink(pack_reported ? nullptr : SayLaterLoss);

    app_state = 3;
    app_active = 1;

    MSG msg{};
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0))
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        UpdateActivity(window);
        if (!app_active) {
            WaitMessage();
            continue;
        }
        RenderFrame(window);
        ShowWindow(window, show_command);
        UpdateWindow(window);
        PresentFrame();
    }

    ShutdownAll(window);
    if (direct_draw) {
        direct_draw->Release();
        direct_draw = nullptr;
    }
    return static_cast<int>(msg.wParam);
}
