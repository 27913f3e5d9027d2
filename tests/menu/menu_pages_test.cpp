// The menu pages: the staged loaders step by step, the page buttons, the
// page set-up, the resources each page releases and loads, the transition
// frame, and the release and re-creation of the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "image/dib_image.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/edit_box.h"
#include "menu/image_button.h"
#include "menu/memo.h"
#include "menu/menu_pages.h"
#include "menu/menu_support.h"
#include "menu/message_box.h"
#include "menu/progress_bar.h"
#include "platform/kernel.h"
#include "platform/user.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;
using menutest::Probe;

namespace {

// The four quarters of the loading picture.
const COLORREF kTopLeft = RGB(220, 40, 40);
const COLORREF kTopRight = RGB(40, 200, 40);
const COLORREF kBottomLeft = RGB(40, 40, 220);
const COLORREF kBottomRight = RGB(220, 220, 40);
// The progress bar's cell colour. It comes from a BMP, so the bar checks compare it exactly, while
// the JPEG quarters go through NearColor.
const COLORREF kCell = RGB(250, 0, 0);

// Splits the 800 x 600 loading picture at x = 400 and y = 300. For example, (399, 299) is top
// left, (400, 299) is top right, and (400, 300) is bottom right.
COLORREF LoadingPixel(int x, int y)
{
    if (y < 300)
        return x < 400 ? kTopLeft : kTopRight;
    return x < 400 ? kBottomLeft : kBottomRight;
}

// What the hooks and the pause routine saw.
std::vector<DWORD> pauses;
// The counters and the set-up record are reset in SetUp, so each test sees only its own calls.
int creates = 0;
int releases = 0;
int setups = 0;
HWND setup_window = nullptr;
HRESULT setup_result = S_OK;
// Written by RecordSetup from the display globals at the moment the set-up hook runs, not
// afterwards.
bool released_before_setup = false;

// A picture pixel after JPEG coding and stretching.
bool NearColor(DWORD got, COLORREF want)
{
    // Checks the three low bytes of got against the same bytes of RgbOf(want), allowing 16 each
    // way. This absorbs JPEG loss and stretch blending. For example, a byte of 230 against 220
    // passes and 240 fails.
    const DWORD w = RgbOf(want);
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((w >> shift) & 0xFF)) > 16)
            return false;
    return true;
}

// Keeps every pause in call order, so a test can compare the whole sequence and not just a count.
void RecordPause(DWORD ms) { pauses.push_back(ms); }
HRESULT RecordCreate()
{
    ++creates;
    return S_OK;
}
void RecordRelease() { ++releases; }
HRESULT RecordSetup(HWND window)
{
    ++setups;
    setup_window = window;
    // True only if all three surfaces were already cleared when the hook ran. This is how the
    // display tests see the release order.
    released_before_setup = !back_buffer && !primary_surface && !loading_surface;
    return setup_result;
}

// Pictures shared by every test; encoding the big one takes a moment.
const std::vector<std::pair<std::string, std::vector<uint8_t>>> &PackPictures()
{
    // Built on the first call and kept for the whole run. The empty check skips encoding on every
    // later SetUp, which still hands the same bytes to MakePack.
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    if (pictures.empty()) {
        auto flat = [](COLORREF c) { return [c](int, int) { return c; }; };
        pictures.push_back({"loading.jpg", cachetest::EncodedBytes(800, 600, LoadingPixel, FORMAT_JPEG)});
        pictures.push_back({"but1.jpg", cachetest::EncodedBytes(60, 60, flat(RGB(90, 90, 160)), FORMAT_JPEG)});
        pictures.push_back({"font4.jpg", cachetest::EncodedBytes(256, 144, flat(RGB(200, 200, 200)), FORMAT_JPEG)});
        pictures.push_back({"m_01.jpg", cachetest::EncodedBytes(192, 32, flat(RGB(250, 250, 250)), FORMAT_JPEG)});
        // Pictures m_02 to m_11 are single 32 x 32 frames. m_01 above is 192 wide, so it holds six
        // 32-wide frames, matching frames_per_row 6 and last_frame 5 in the cursor test.
        for (int i = 2; i <= 11; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m_%02d.jpg", i);
            pictures.push_back({name, cachetest::EncodedBytes(32, 32, flat(RGB(250, 250, 250)), FORMAT_JPEG)});
        }
        // BMPs are lossless, so the cell colour survives exactly for the bar pixel checks.
        pictures.push_back({"cell.bmp", cachetest::BmpBytes(10, 10, flat(kCell))});
        pictures.push_back({"pic.bmp", cachetest::BmpBytes(8, 8, flat(RGB(10, 20, 30)))});
    }
    return pictures;
}

class PagesTest : public MenuTest {
protected:
    void SetUp() override
    {
        // The base fixture sets up first, and this fixture's pack, hooks and back buffer are laid
        // on top of it.
        MenuTest::SetUp();
        MakePack(PackPictures());
        pauses.clear();
        creates = releases = setups = 0;
        setup_window = nullptr;
        setup_result = S_OK;
        released_before_setup = false;
        // Routes the loaders' pauses into RecordPause instead of a real sleep, and counts device
        // creation, release and display set-up.
        SetHooks(RecordPause, RecordCreate, RecordRelease, RecordSetup);
        // Saved so tests that switch windowed can have it restored in TearDown.
        saved_windowed = windowed;
        // Matches the 800 x 600 layout that the buttons and the progress bar are placed in.
        back_buffer = Offscreen(800, 600, cachetest::Xrgb8888());
    }

    void TearDown() override
    {
        // Only the loading surface gets a Release here. The other display pointers are simply
        // cleared.
        if (loading_surface)
            loading_surface->Release();
        loading_surface = nullptr;
        back_buffer = nullptr;
        primary_surface = nullptr;
        zbuffer_surface = nullptr;
        direct3d = nullptr;
        device3d = nullptr;
        // Puts the real Sleep back as the pause and clears the three other hooks once the
        // recorders' state is no longer reset per test.
        SetHooks(Sleep, nullptr, nullptr, nullptr);
        transition = 0;
        load_progress = 0;
        previous_page = 0;
        new_game_requested = 0;
        page2_requested = 0;
        skip_load_delays = 1;
        app_state = 0;
        windowed = saved_windowed;
        main_window = nullptr;
        // Windows made by MakeWindow are destroyed before the base fixture tears down.
        DestroyWindows();
        MenuTest::TearDown();
    }

    // The routines the pages call out to: the recorders above during a
    // test, the defaults after it.
    static void SetHooks(void (*pause)(DWORD), HRESULT (*create)(), void (*release)(), HRESULT (*setup)(HWND))
    {
        load_pause = pause;
        create_device3d_hook = create;
        release_device3d_hook = release;
        setup_display_hook = setup;
    }

    // The owner's progress bar: 10 cells of 10 x 10 at (100, 500).
    T3dProgressBar *AddProgressBar()
    {
        // Ten cells of 10 x 10 make a bar 100 wide and 10 high at (100, 500). It starts hidden,
        // and the transition is expected to show it.
        auto *bar = new T3dProgressBar(direct_draw, 100, 500, 10, "LoadProgressBar", "cell.bmp");
        bar->SetVisible(false);
        gui_root.Add(bar);
        return bar;
    }

    // Builds the menu by running its loader to the end.
    void BuildMenu()
    {
        load_progress = 0;
        // At most ten calls, stopping once BuildMenuStep returns nonzero. The loader needs seven,
        // so the cap only stops a loader that never finishes, and the assert then fails.
        for (int i = 0; i < 10 && !BuildMenuStep(); ++i) {
        }
        ASSERT_EQ(load_progress, 100);
    }

    // Frames until the transition ends; false when it does not.
    bool RunTransition(int max_frames = 20)
    {
        // Each frame may advance the loader. If max_frames pass with transition still set, the
        // result is false.
        for (int i = 0; i < max_frames && transition; ++i)
            TransitionFrame();
        return transition == 0;
    }

    // Names of the shown controls of gui_root's first level.
    static std::set<std::string> Shown()
    {
        // Only the first level of gui_root is read, and controls without a name are skipped.
        std::set<std::string> names;
        for (int32_t i = 0; i < gui_root.GetCount(); ++i) {
            T3dControl *c = gui_root.GetControl(i);
            if (c && c->IsVisible() && c->GetName())
                names.insert(c->GetName());
        }
        return names;
    }

    // One loaded entry (or a deferred keep entry) in each page cache.
    void LoadEveryCache()
    {
        // A failed ASSERT here returns only from this helper. The calling test goes on unless it
        // checks for fatal failures.
        for (SurfaceCache *cache : Caches())
            ASSERT_EQ(cache->Load(direct_draw, "pic.bmp", 1), 0);
    }
    void DeferEveryCache()
    {
        for (SurfaceCache *cache : Caches())
            ASSERT_EQ(cache->AddDeferred("pic.bmp", 1), 0);
    }
    static std::vector<SurfaceCache *> Caches()
    {
        // Fixed order. Loaded() and the ResourceCase strings index into it, so "10100" means
        // gui_bitmaps and page_images_b hold a surface.
        return {&gui_bitmaps, &page_images_a, &page_images_b, &hud_images, &texture_cache};
    }
    // Which caches hold a surface for entry 0, in the order of Caches().
    static std::string Loaded()
    {
        std::string s;
        for (SurfaceCache *cache : Caches())
            s += cache->GetEntry(0) && cache->GetEntry(0)->surface ? '1' : '0';
        return s;
    }

    // A shown, sized control with its own surface made.
    Probe *AddSizedProbe()
    {
        // Given a nonzero size so RestoreSurfaces has something to create. Tests then watch
        // OwnSurface to see the pages release and restore it.
        auto *p = new Probe("Probe");
        p->width = 8;
        p->height = 8;
        gui_root.Add(p);
        p->RestoreSurfaces(direct_draw);
        return p;
    }

    HWND MakeWindow()
    {
        // Static, so the class is registered once for the whole run and later tests reuse it.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc;
            std::memset(&wc, 0, sizeof wc);
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "VxPagesTest";
            registered = RegisterClassA(&wc) != 0;
        }
        HWND w = CreateWindowExA(0, "VxPagesTest", "pages", WS_POPUP, 100, 100, 800, 600, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        // Recorded so TearDown destroys every window a test made.
        windows.push_back(w);
        return w;
    }

    void DestroyWindows()
    {
        for (HWND w : windows)
            DestroyWindow(w);
        windows.clear();
    }

    int32_t saved_windowed = 1;
    std::vector<HWND> windows;
};

// ---- the staged loaders ----

struct LoaderCase {
    // skip_delays is written to skip_load_delays before the run. pauses is the exact sequence
    // RecordPause must collect.
    const char *name;
    int32_t (*step)();
    int32_t skip_delays;
    std::vector<DWORD> pauses;
};

class LoaderTest : public PagesTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderTest, CompletesOnTheSeventhCallAtMostWithItsPauses)
{
    const LoaderCase &c = GetParam();
    skip_load_delays = c.skip_delays;
    load_progress = 0;
    // Every loader walks its steps from 0 and reports completion once, on
    // the call that finds 100.
    std::vector<int32_t> seen;
    // seen holds load_progress as it stood before each call. The last entry is therefore the value
    // that the completing call found.
    int calls = 0;
    int32_t done = 0;
    // Twelve calls is the cap. A loader still unfinished by then fails the done check.
    while (!done && calls < 12) {
        seen.push_back(load_progress);
        done = c.step();
        ++calls;
    }
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(seen.back(), 100) << c.name;
    EXPECT_EQ(load_progress, 100) << c.name;
    // Progress must never go back between calls.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
}

// With skip_load_delays at 1, the reload, new game and page change loaders still pause as listed.
// Only the build case shows its pauses dropping, from five to none.
INSTANTIATE_TEST_SUITE_P(
    Loaders, LoaderTest,
    ::testing::Values(LoaderCase{"build, no delays", BuildMenuStep, 1, {}},
                      LoaderCase{"build, delays", BuildMenuStep, 0, {500, 500, 500, 500, 200}},
                      LoaderCase{"reload", ReloadStep, 1, {500, 500, 500, 500, 500}},
                      LoaderCase{"new game", NewGameStep, 1, {200, 200, 200, 500}},
                      LoaderCase{"page change", PageChangeStep, 1, {200, 200, 500}}));

TEST_F(PagesTest, BuildMenuCompletesOnItsSeventhCall)
{
    skip_load_delays = 1;
    load_progress = 0;
    // Six calls that report not done, then completion on the seventh.
    for (int call = 1; call <= 6; ++call)
        EXPECT_EQ(BuildMenuStep(), 0) << "call " << call;
    EXPECT_EQ(BuildMenuStep(), 1);
    // The delays come one per call, on the first five.
    skip_load_delays = 0;
    load_progress = 0;
    std::vector<size_t> after;
    for (int call = 1; call <= 7; ++call) {
        BuildMenuStep();
        after.push_back(pauses.size());
    }
    // The counts are cumulative. One pause is added on each of calls 1 to 5, and calls 6 and 7 add
    // none, so the count stays at 5.
    EXPECT_EQ(after, (std::vector<size_t>{1, 2, 3, 4, 5, 5, 5}));
}

TEST_F(PagesTest, AValueThatIsNoStepDoesNothing)
{
    const int32_t cursors = cursor_set.GetShapeCount();
    for (int32_t (*step)() : {BuildMenuStep, ReloadStep, NewGameStep, PageChangeStep}) {
        // The test treats each of these values as one that no loader acts on. Every loader must
        // return 0 and leave load_progress and app_state as they were.
        for (int32_t value : {5, 50, 99, -1, 101}) {
            load_progress = value;
            app_state = 7;
            EXPECT_EQ(step(), 0) << value;
            EXPECT_EQ(load_progress, value);
            EXPECT_EQ(app_state, 7);
        }
    }
    // Nothing else moved either: no pause, no cursor shape, no control, and no device hook call.
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(cursor_set.GetShapeCount(), cursors);
    EXPECT_EQ(gui_root.GetCount(), 0);
    EXPECT_EQ(creates + releases, 0);
}

TEST_F(PagesTest, BuildMenuAddsTheCursorShapesTheFontAndTheHiddenControls)
{
    const int32_t first_shape = cursor_set.GetShapeCount();
    // Nonzero values so the test can see the build reset both to 0.
    app_state = 3;
    previous_page = 2;
    BuildMenu();
    EXPECT_EQ(app_state, 0);
    EXPECT_EQ(previous_page, 0);

    struct ShapeRow {
        const char *bitmap;
        int32_t last_frame, hot_x, hot_y;
    };
    // One row per shape in the order they are added: bitmap, last frame, hot spot. Only m_01 has
    // frames beyond the first.
    const ShapeRow shapes[] = {{"m_01.jpg", 5, 0, 0},   {"m_02.jpg", 0, 13, 13}, {"m_03.jpg", 0, 0, 16},
                               {"m_04.jpg", 0, 0, 0},   {"m_05.jpg", 0, 16, 0},  {"m_06.jpg", 0, 32, 0},
                               {"m_07.jpg", 0, 32, 16}, {"m_08.jpg", 0, 32, 32}, {"m_09.jpg", 0, 16, 32},
                               {"m_10.jpg", 0, 0, 32},  {"m_11.jpg", 0, 0, 0}};
    ASSERT_EQ(cursor_set.GetShapeCount(), first_shape + 11);
    for (int i = 0; i < 11; ++i) {
        const CursorShape *s = cursor_set.GetShape(first_shape + i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frame_width, 32) << i;
        EXPECT_EQ(s->frame_height, 32) << i;
        EXPECT_EQ(s->last_frame, shapes[i].last_frame) << i;
        EXPECT_EQ(s->hot_x, shapes[i].hot_x) << i;
        EXPECT_EQ(s->hot_y, shapes[i].hot_y) << i;
        EXPECT_EQ(s->bitmap_index, gui_bitmaps.IndexOf(shapes[i].bitmap)) << i;
        // Every cursor bitmap entry must carry keep set to 1.
        EXPECT_EQ(gui_bitmaps.GetEntry(s->bitmap_index)->keep, 1) << i;
    }
    EXPECT_EQ(cursor_set.GetShape(first_shape)->frames_per_row, 6);

    // The single font is the JPEG sheet, registered with gdi 0.
    ASSERT_EQ(font_list.GetCount(), 1);
    EXPECT_EQ(font_list.GetEntry(0)->gdi, 0);
    EXPECT_STREQ(font_list.GetEntry(0)->name, "font4.jpg");

    struct ButtonRow {
        const char *name, *caption;
        int32_t x, y;
    };
    const ButtonRow buttons[] = {
        {"Button02", "Next", 450, 100},
        {"Button04", "Back", 600, 100},
        {"Button05", "New G", 200, 100},
        {"Button06", "Exit", 700, 500},
    };
    // Six controls: the four buttons at indices 0 to 3, then the two edits at 4 and 5. The checks
    // below read them by index, so the order matters.
    ASSERT_EQ(gui_root.GetCount(), 6);
    for (int i = 0; i < 4; ++i) {
        auto *b = dynamic_cast<T3dImageButton *>(gui_root.GetControl(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_STREQ(b->GetName(), buttons[i].name);
        EXPECT_STREQ(b->GetCaption(), buttons[i].caption);
        EXPECT_EQ(b->x, buttons[i].x);
        EXPECT_EQ(b->y, buttons[i].y);
        EXPECT_EQ(b->GetBitmapIndex(), gui_bitmaps.IndexOf("but1.jpg"));
        EXPECT_EQ(b->GetFont(), 0);
        EXPECT_FALSE(b->IsVisible());
        // Added at the root's first level with no parent, and hidden until a page set-up shows
        // them.
        EXPECT_EQ(b->GetParent(), nullptr);
    }
    const char *edits[] = {"Edit01", "Edit02"};
    for (int i = 0; i < 2; ++i) {
        auto *e = dynamic_cast<T3dEdit *>(gui_root.GetControl(4 + i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_STREQ(e->GetName(), edits[i]);
        EXPECT_EQ(e->x, 50);
        // The edits stack 50 apart, at y 300 and 350.
        EXPECT_EQ(e->y, 300 + 50 * i);
        EXPECT_EQ(e->GetCapacity(), 50);
        EXPECT_EQ(e->GetTextColor(), COLORREF(0xFFFFFF));
        ASSERT_NE(e->GetText(), nullptr);
        EXPECT_GT(std::strlen(e->GetText()), 0u);
        EXPECT_FALSE(e->IsVisible());
        EXPECT_EQ(e->GetParent(), nullptr);
    }
}

TEST_F(PagesTest, ReloadStepRestoresTheMenuOrThePageThatWasLeft)
{
    // Deferred entries everywhere, so ReloadStep has something to load. The probe's surface is
    // released so its restoration can be seen.
    DeferEveryCache();
    Probe *probe = AddSizedProbe();
    probe->ReleaseSurfaces();
    previous_page = 0;
    // Setting load_progress to 40 runs just the step that brings resources back. Which caches load
    // depends on previous_page.
    load_progress = 40;
    ReloadStep();
    // For the main page only gui_bitmaps is loaded.
    EXPECT_EQ(Loaded(), "10000");
    EXPECT_NE(probe->OwnSurface(), nullptr);

    for (SurfaceCache *cache : Caches())
        cache->ReleaseAll();
    previous_page = 2;
    load_progress = 40;
    ReloadStep();
    // Returning to page 2 also loads page_images_b.
    EXPECT_EQ(Loaded(), "10100");
    load_progress = 100;
    app_state = 2;
    // At 100 the loader reports completion and puts app_state back to 0.
    EXPECT_EQ(ReloadStep(), 1);
    EXPECT_EQ(app_state, 0);
}

// ---- the page buttons ----

TEST_F(PagesTest, TheBuiltButtonsFireThePageCallbacks)
{
    BuildMenu();
    main_window = MakeWindow();
    // Shows the button, then presses and releases at its centre. Both calls must report that a
    // control handled them.
    auto click = [](const char *name) {
        T3dControl *b = gui_root.FindByName(name);
        ASSERT_NE(b, nullptr);
        b->SetVisible(true);
        const int32_t px = b->x + b->width / 2, py = b->y + b->height / 2;
        ASSERT_EQ(gui_root.MouseDownAll(px, py, 0), 1) << name;
        ASSERT_EQ(gui_root.MouseUpAll(px, py, 0), 1) << name;
    };
    // From page 1, Next moves to page 2, records page 1 as left, and starts a page change
    // transition.
    app_state = 1;
    click("Button02");
    EXPECT_EQ(app_state, 2);
    EXPECT_EQ(previous_page, 1);
    EXPECT_EQ(transition, TRANSITION_PAGE_CHANGE);

    // Cleared so the Back click is seen to act without a transition.
    transition = 0;
    click("Button04");
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(previous_page, 0);

    click("Button05");
    EXPECT_EQ(new_game_requested, 1);
    EXPECT_EQ(transition, TRANSITION_NEW_GAME);

    // Drains the queue so only messages posted by the Exit click are examined afterwards.
    MSG msg;
    while (PeekMessageA(&msg, main_window, 0, 0, PM_REMOVE)) {
    }
    click("Button06");
    bool closed = false;
    while (PeekMessageA(&msg, main_window, 0, 0, PM_REMOVE))
        closed = closed || (msg.message == WM_CLOSE && msg.hwnd == main_window);
    EXPECT_TRUE(closed);
}

TEST_F(PagesTest, BackWithoutAPageLeftDoesNothing)
{
    BuildMenu();
    app_state = 1;
    previous_page = 0;
    gui_root.FindByName("Edit01")->SetVisible(true);
    // Cursor set to -1 to show that Back with nothing left does not select one either.
    cursor_set.Select(-1);
    PageReturnClick(nullptr);
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Edit01"}));
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
}

TEST_F(PagesTest, BackReturnsAtOnceToThePageThatWasLeft)
{
    BuildMenu();
    app_state = 0;
    previous_page = 2;
    PageReturnClick(nullptr);
    EXPECT_EQ(app_state, 2);
    EXPECT_EQ(previous_page, 0);
    EXPECT_EQ(transition, 0);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button02"}));
    // Back also selects cursor 0 and runs no loader, so no pauses are recorded.
    EXPECT_EQ(cursor_set.GetCurrent(), 0);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(PagesTest, HomeGoesStraightToTheMainPage)
{
    BuildMenu();
    app_state = 2;
    PageHomeClick(nullptr);
    // Home records the current page, 2, as the page left before going to the main page.
    EXPECT_EQ(previous_page, 2);
    EXPECT_EQ(app_state, 0);
    EXPECT_EQ(transition, 0);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button04", "Button05", "Button06", "Edit01", "Edit02"}));
}

TEST_F(PagesTest, TheFirstTransitionBuildsTheMenuAndEndsOnTheMainPage)
{
    T3dProgressBar *bar = AddProgressBar();
    // Starting from a nonzero app_state shows the finished build ends on page 0.
    app_state = 3;
    transition = TRANSITION_BUILD_MENU;
    BeginTransition();
    EXPECT_NE(loading_surface, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    for (int i = 0; i < 20 && transition; ++i) {
        TransitionFrame();
        if (transition) {
            // While the transition runs, each frame copies load_progress into the bar.
            EXPECT_EQ(bar->GetValue(), load_progress);
        }
    }
    ASSERT_EQ(transition, 0);
    EXPECT_EQ(app_state, 0);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button04", "Button05", "Button06", "Edit01", "Edit02"}));
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(cursor_set.GetCurrent(), 0);
    // The loading picture is released once the transition ends.
    EXPECT_EQ(loading_surface, nullptr);
}

TEST_F(PagesTest, NextOnTheMainPageChangesToPage1ThroughATransition)
{
    // Deferred entries give the page loads something to load.
    DeferEveryCache();
    T3dProgressBar *bar = AddProgressBar();
    BuildMenu();
    // Ends the build's transition state so the test starts from a settled main page.
    EndTransition();
    ASSERT_EQ(app_state, 0);
    gui_bitmaps.ReloadAll(direct_draw);
    Probe *probe = AddSizedProbe();
    // Shape 3 is selected so the test can see Next clear the cursor to -1.
    cursor_set.Select(3);

    PageNextClick(nullptr);
    EXPECT_EQ(previous_page, 0);
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(transition, TRANSITION_PAGE_CHANGE);
    EXPECT_EQ(load_progress, 0);
    EXPECT_NE(loading_surface, nullptr);
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
    // Everything hidden but the progress bar, which starts at 0.
    EXPECT_EQ(Shown(), (std::set<std::string>{"LoadProgressBar"}));
    EXPECT_EQ(bar->GetValue(), 0);

    ASSERT_TRUE(RunTransition());
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(previous_page, 0);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button02"}));
    EXPECT_EQ(cursor_set.GetCurrent(), 0);
    EXPECT_EQ(loading_surface, nullptr);
    // The same three pauses as the page change loader case above.
    EXPECT_EQ(pauses, (std::vector<DWORD>{200, 200, 500}));
    // Page 1's textures loaded; its own pictures come back on their next
    // use (the page set-up releases them).
    EXPECT_NE(texture_cache.GetEntry(0)->surface, nullptr);
    EXPECT_EQ(page_images_a.GetEntry(0)->surface, nullptr);
    EXPECT_EQ(probe->OwnSurface(), nullptr); // hidden with the rest
}

TEST_F(PagesTest, PrevOnPage2ReleasesItAndLoadsPage1)
{
    DeferEveryCache();
    BuildMenu();
    // Page 2's pictures are loaded first so their release can be seen.
    page_images_b.ReloadAll(direct_draw);
    app_state = 2;
    PagePrevClick(nullptr);
    EXPECT_EQ(previous_page, 2);
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(transition, TRANSITION_PAGE_CHANGE);
    load_progress = 40;
    PageChangeStep();
    EXPECT_EQ(creates, 1);
    // gui_bitmaps, page_images_a and texture_cache are loaded. page_images_b and hud_images are
    // released.
    EXPECT_EQ(Loaded(), "11001"); // page 2's pictures gone, page 1's loaded
    ASSERT_TRUE(RunTransition());
    EXPECT_EQ(app_state, 1);
    EXPECT_EQ(previous_page, 0);
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button02"}));
}

struct NewGameCase {
    // new_game chooses between clicking New G and beginning the transition with only
    // page2_requested. start_page and left_page seed app_state and previous_page. The last three
    // fields are the expected page and hook counts.
    int32_t new_game, page2, start_page, left_page;
    int32_t end_page, creates, releases;
};

class NewGameTest : public PagesTest, public ::testing::WithParamInterface<NewGameCase> {};

TEST_P(NewGameTest, EndsOnTheRequestedPage)
{
    const NewGameCase &c = GetParam();
    BuildMenu();
    app_state = c.start_page;
    previous_page = c.left_page;
    if (c.new_game) {
        NewGameClick(nullptr);
    } else {
        transition = TRANSITION_NEW_GAME;
        BeginTransition();
    }
    // Set after the transition begins, so the request can only be picked up during the frames.
    page2_requested = c.page2;
    EXPECT_EQ(transition, TRANSITION_NEW_GAME);
    ASSERT_TRUE(RunTransition());
    EXPECT_EQ(app_state, c.end_page);
    EXPECT_EQ(creates, c.creates);
    EXPECT_EQ(releases, c.releases);
    EXPECT_EQ(new_game_requested, 0);
    EXPECT_EQ(page2_requested, 0);
    EXPECT_EQ(previous_page, 0);
}

// A new game ends on page 1 and creates the device once. Page 2 alone ends on page 2 with no
// device calls. Leaving page 3, or page 2 with page 1 left, also releases once.
INSTANTIATE_TEST_SUITE_P(Requests, NewGameTest,
                         ::testing::Values(NewGameCase{1, 0, 0, 0, 1, 1, 0}, // New G on the main page
                                           NewGameCase{0, 1, 0, 0, 2, 0, 0}, // page 2 alone
                                           NewGameCase{1, 1, 0, 0, 1, 1, 0}, // a new game wins
                                           NewGameCase{1, 0, 0, 3, 1, 1, 1}, // leaving the match
                                           NewGameCase{1, 0, 2, 1, 1, 1, 1}));

// ---- page set-up and resources ----

TEST_F(PagesTest, PageSetUpShowsThePagesOwnControls)
{
    // Every cache is loaded, so each row can show which one its set-up releases.
    LoadEveryCache();
    BuildMenu();
    // A named control that belongs to no page. Because every row shows it before set-up, its
    // absence proves the set-up hides it.
    gui_root.Add(new Probe("Stray"));
    struct Row {
        void (*setup)();
        std::set<std::string> shown;
        SurfaceCache *released;
    };
    const Row rows[] = {
        {SetUpMainPage, {"Button04", "Button05", "Button06", "Edit01", "Edit02"}, nullptr},
        {SetUpPage1, {"Button02"}, &page_images_a},
        {SetUpPage2, {"Button02"}, &page_images_b},
        {SetUpGamePage, {}, &hud_images},
    };
    for (const Row &row : rows) {
        // Each row starts alike, with every cache reloaded and every first-level control shown.
        for (SurfaceCache *cache : Caches())
            cache->ReloadAll(direct_draw);
        for (int32_t i = 0; i < gui_root.GetCount(); ++i)
            gui_root.GetControl(i)->SetVisible(true);
        row.setup();
        EXPECT_EQ(Shown(), row.shown);
        for (SurfaceCache *cache : {&page_images_a, &page_images_b, &hud_images})
            EXPECT_EQ(cache->GetEntry(0)->surface == nullptr, cache == row.released);
    }
}

TEST_F(PagesTest, ANameThatFindsNothingIsSkipped)
{
    // Only a control named Edit01 exists, so the main page set-up must skip every other name it
    // looks for.
    gui_root.Add(new Probe("Edit01"));
    SetUpMainPage();
    EXPECT_EQ(Shown(), (std::set<std::string>{"Edit01"}));
    // No progress bar either.
    BeginTransition();
    EXPECT_TRUE(Shown().empty());
    TransitionFrame();
    EXPECT_EQ(Shown(), (std::set<std::string>{"Edit01"}));
}

struct ResourceCase {
    int32_t page;
    // released_loaded is read after ReleasePageResources and uses the Loaded() layout. loaded is
    // read after loading into caches emptied beforehand.
    const char *released_loaded; // after the release, per cache of Caches()
    int32_t releases;
    const char *loaded; // after a load from nothing
    int32_t creates;
};

class ResourceTest : public PagesTest, public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(ResourceTest, ReleasesAndLoadsThePagesCaches)
{
    const ResourceCase &c = GetParam();
    LoadEveryCache();
    Probe *probe = AddSizedProbe();
    // The probe must hold a surface before the release for the null check below to mean anything.
    ASSERT_NE(probe->OwnSurface(), nullptr);
    ReleasePageResources(c.page);
    EXPECT_EQ(Loaded(), c.released_loaded) << "page " << c.page;
    EXPECT_EQ(releases, c.releases);
    EXPECT_EQ(probe->OwnSurface(), nullptr);

    // Everything is emptied first, so only what LoadPageResources itself loads shows up.
    for (SurfaceCache *cache : Caches())
        cache->ReleaseAll();
    LoadPageResources(c.page);
    EXPECT_EQ(Loaded(), c.loaded) << "page " << c.page;
    EXPECT_EQ(creates, c.creates);
    // The probe's surface comes back only for pages 0 to 3.
    EXPECT_EQ(probe->OwnSurface() != nullptr, c.page >= 0 && c.page <= 3);
}

// Pages 1 and 3 call the device release and create hooks once each. Page 5 releases what page 0
// releases and loads nothing.
INSTANTIATE_TEST_SUITE_P(Pages, ResourceTest,
                         ::testing::Values(ResourceCase{0, "01111", 0, "10000", 0},
                                           ResourceCase{1, "00110", 1, "11001", 1},
                                           ResourceCase{2, "01011", 0, "10100", 0},
                                           ResourceCase{3, "01100", 1, "10011", 1},
                                           ResourceCase{5, "01111", 0, "00000", 0}));

// ---- the message text ----

TEST_F(PagesTest, ClearMessageTextWithoutAMessageBoxDoesNothing)
{
    // A control with the memo's name that is not a memo. ClearMessageText must leave it in place,
    // and must also cope with an empty root afterwards.
    Probe *probe = new Probe("MessageBoxText01"); // not a memo
    gui_root.Add(probe);
    ClearMessageText();
    EXPECT_EQ(gui_root.GetCount(), 1);
    gui_root.DeleteAll();
    ClearMessageText();
}

TEST_F(PagesTest, ClearMessageTextFreesAndEmptiesTheLines)
{
    // The pictures the message box and its parts load by name.
    MakePack({{"box.bmp", cachetest::BmpBytes(40, 40, [](int, int) { return RGB(9, 9, 9); })},
              {"warea3.bmp", cachetest::BmpBytes(40, 40, [](int, int) { return RGB(9, 9, 9); })},
              {"bar3.bmp", cachetest::BmpBytes(8, 40, [](int, int) { return RGB(9, 9, 9); })},
              {"up_btn.bmp", cachetest::BmpBytes(8, 15, [](int, int) { return RGB(9, 9, 9); })},
              {"down_btn.bmp", cachetest::BmpBytes(8, 15, [](int, int) { return RGB(9, 9, 9); })},
              {"sheet.bmp", cachetest::BmpBytes(256, 144, [](int, int) { return RGB(9, 9, 9); })}});
    // A bitmap font, so the memo inside the box has a font to use.
    ASSERT_EQ(font_list.AddBitmapFont(direct_draw, "sheet.bmp"), 0);
    auto *box = new T3dMessageBox(direct_draw, 10, 10, "Box", "box.bmp", nullptr);
    gui_root.Add(box);
    TListMy lines;
    for (const char *text : {"one", "two", "three"}) {
        // Each line is a new[] copy because ClearMessageText frees the lines it clears.
        char *copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        lines.Add(copy);
    }
    box->Show(nullptr, &lines, MSGBOX_OK);
    auto *memo = dynamic_cast<T3dMemo *>(gui_root.FindByName("MessageBoxText01"));
    ASSERT_NE(memo, nullptr);
    // All three lines must reach the memo before the clear.
    ASSERT_EQ(memo->GetLines().GetCount(), 3);
    ClearMessageText(); // the sanitizer build catches a wrong free
    EXPECT_EQ(memo->GetLines().GetCount(), 0);
}

// ---- the transition frame ----

TEST_F(PagesTest, TransitionFrameStretchesTheLoadingPictureAndDrawsTheBar)
{
    // A half-size screen with a matching back buffer, so the 800 x 600 layout is drawn stretched
    // by one half.
    screen_width = 400;
    screen_height = 300;
    back_buffer = Offscreen(400, 300, cachetest::Xrgb8888());
    T3dProgressBar *bar = AddProgressBar();
    app_state = 1;
    previous_page = 0;
    transition = TRANSITION_PAGE_CHANGE;
    BeginTransition();
    // From 90, this frame brings the bar to 100, but completion is only reported on the following
    // frame.
    load_progress = 90;
    TransitionFrame();
    EXPECT_EQ(transition, TRANSITION_PAGE_CHANGE); // 100 is reported on the next frame
    EXPECT_EQ(bar->GetValue(), 100);

    // The picture's quarter boundary falls at (200, 150) on this screen, so each point sits well
    // inside one quarter. (395, 295) checks the stretch reaches the far corner.
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 100, 75), kTopLeft)) << std::hex << Rgb(back_buffer, 100, 75);
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 300, 75), kTopRight));
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 100, 200), kBottomLeft));
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 300, 225), kBottomRight));
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 395, 295), kBottomRight));
    // The bar of the 800 x 600 layout at (100, 500), 100 x 10, is drawn at
    // half size over the picture.
    EXPECT_EQ(Rgb(back_buffer, 51, 251), RgbOf(kCell));
    EXPECT_EQ(Rgb(back_buffer, 98, 253), RgbOf(kCell));
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 102, 252), kBottomLeft));
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 51, 257), kBottomLeft));

    ASSERT_TRUE(RunTransition());
    EXPECT_EQ(loading_surface, nullptr);
}

TEST_F(PagesTest, TransitionFrameWithNoTransitionSetsUpThePage)
{
    BuildMenu();
    AddProgressBar();
    const int32_t shapes = cursor_set.GetShapeCount();
    // The build transition is begun and then cleared, so the frame has no loader to run but still
    // has the loading surface to draw and free.
    transition = TRANSITION_BUILD_MENU;
    BeginTransition();
    transition = 0;
    load_progress = 10;
    app_state = 2;
    TransitionFrame();
    // No loader ran: no shapes added and the progress where it was.
    EXPECT_EQ(load_progress, 10);
    EXPECT_EQ(cursor_set.GetShapeCount(), shapes);
    // The loading picture is still drawn full size on the 800 x 600 buffer, where (200, 150) is in
    // the top left quarter.
    EXPECT_TRUE(NearColor(Rgb(back_buffer, 200, 150), kTopLeft));
    // With app_state 2, the frame sets up page 2.
    EXPECT_EQ(Shown(), (std::set<std::string>{"Button02"}));
    EXPECT_EQ(loading_surface, nullptr);
    EXPECT_EQ(cursor_set.GetCurrent(), 0);
}

// ---- the display ----

TEST_F(PagesTest, ReleaseDisplayReleasesEveryDisplayObject)
{
    LoadEveryCache();
    Probe *probe = AddSizedProbe();
    IDirectDrawSurface7 *surfaces[4];
    for (auto *&s : surfaces) {
        s = Offscreen(16, 16, cachetest::Xrgb8888());
        s->AddRef(); // the fixture's reference stays
    }
    // Each display pointer gets a surface whose refcount should return to 1 once the display lets
    // go of it.
    back_buffer = surfaces[0];
    primary_surface = surfaces[1];
    zbuffer_surface = surfaces[2];
    loading_surface = surfaces[3];
    // direct3d is taken from direct_draw. The extra reference lets the test see ReleaseDisplay
    // drop exactly one.
    ASSERT_TRUE(SUCCEEDED(direct_draw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3d))));
    IDirect3D7 *d3d = direct3d;
    d3d->AddRef();
    const int d3d_refs = cachetest::RefCount(d3d);
    previous_page = 0;

    ReleaseDisplay();
    EXPECT_EQ(back_buffer, nullptr);
    EXPECT_EQ(primary_surface, nullptr);
    EXPECT_EQ(zbuffer_surface, nullptr);
    EXPECT_EQ(loading_surface, nullptr);
    EXPECT_EQ(direct3d, nullptr);
    EXPECT_EQ(device3d, nullptr);
    for (auto *s : surfaces)
        EXPECT_EQ(cachetest::RefCount(s), 1);
    EXPECT_EQ(cachetest::RefCount(d3d), d3d_refs - 1);
    d3d->Release();
    EXPECT_EQ(probe->OwnSurface(), nullptr);
    // With no page left, only gui_bitmaps is released, and the device release hook is not called.
    EXPECT_EQ(Loaded(), "01111");
    EXPECT_EQ(releases, 0);

    // With a page left, its resources go as well.
    gui_bitmaps.ReloadAll(direct_draw);
    // With page 3 left, that page's resources also go. This matches page 3's ResourceCase row and
    // its single release hook call.
    previous_page = 3;
    ReleaseDisplay();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(Loaded(), "01100");
}

TEST_F(PagesTest, RecreateDisplaySetsTheDisplayUpAgainAndReturnsItsResult)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // An extra reference on the old back buffer. A count of 1 afterwards shows the display dropped
    // its own reference.
    back_buffer->AddRef();
    IDirectDrawSurface7 *old = back_buffer;
    setup_result = DDERR_GENERIC;
    windowed = 0;
    // The hook's failure code is passed straight back to the caller.
    EXPECT_EQ(RecreateDisplay(window), DDERR_GENERIC);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(setup_window, window);
    EXPECT_TRUE(released_before_setup);
    EXPECT_EQ(cachetest::RefCount(old), 1);

    setup_display_hook = nullptr;
    // With no set-up hook, E_FAIL is returned.
    EXPECT_EQ(RecreateDisplay(window), E_FAIL);
}

TEST_F(PagesTest, RecreateDisplayPutsAWindowedDisplayBackWhereItStarted)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    // window_rect is taken from the starting place, and then the window is moved to (5, 7) at 640
    // x 480.
    GetWindowRect(window, &window_rect);
    SetWindowPos(window, HWND_TOP, 5, 7, 640, 480, 0);
    RECT r;
    // Cleared so RecreateDisplay starts without a back buffer to release.
    back_buffer = nullptr;

    windowed = 0;
    // Not windowed: the window stays where it was moved.
    EXPECT_EQ(RecreateDisplay(window), S_OK);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right - r.left, 640);

    windowed = 1;
    // Windowed: the window goes back to window_rect.
    EXPECT_EQ(RecreateDisplay(window), S_OK);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, window_rect.left);
    EXPECT_EQ(r.top, window_rect.top);
    EXPECT_EQ(r.right, window_rect.right);
    EXPECT_EQ(r.bottom, window_rect.bottom);
    // window_rect is zeroed so the next test does not inherit this one's rectangle.
    std::memset(&window_rect, 0, sizeof window_rect);
}

} // namespace
