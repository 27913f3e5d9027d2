// The program's resources: the About dialog (2003), its picture (bitmap
// 111) and the program icon (101). The two pictures are painted here, once,
// before the table that names them is declared.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/app_shell.h"
#include "game/contact_links.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace {

struct Rgb {
    float r, g, b;
};

// A planet with a lit crescent and a thin ring under a sky of stars, seen
// from orbit: the game's setting in one small picture.
Rgb OrbitPicturePixel(int x, int y, int width, int height)
{
    const float u = (x + 0.5f) / width, v = (y + 0.5f) / height; // v = 0 at the top
    // Stars from a small hash.
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    float star = (h % 97 == 0) ? 0.55f + (h % 7) * 0.06f : 0.0f;
    Rgb c{0.01f + star, 0.015f + star, 0.05f + star};

    const float cx = 0.62f, cy = 0.66f, radius = 0.42f;
    const float dx = u - cx, dy = v - cy;
    const float d2 = dx * dx + dy * dy;
    if (d2 < radius * radius) {
        const float nz = std::sqrt(1.0f - d2 / (radius * radius));
        const float nx = dx / radius, ny = dy / radius;
        // The sun stands up and to the left.
        float light = -0.55f * nx - 0.45f * ny + 0.70f * nz;
        light = light < 0.0f ? 0.0f : light;
        const float bands = 0.5f + 0.5f * std::sin(ny * 11.0f + nx * 2.0f);
        c = {0.10f + 0.25f * bands, 0.28f + 0.30f * bands, 0.55f + 0.25f * bands};
        c = {c.r * (0.08f + light), c.g * (0.08f + light), c.b * (0.08f + light)};
        // The atmosphere's rim.
        const float rim = std::pow(1.0f - nz, 3.0f) * light * 1.8f;
        c = {c.r + 0.3f * rim, c.g + 0.55f * rim, c.b + 0.9f * rim};
    }
    // The ring: a flat ellipse in front of the planet's lower half.
    const float ru = (u - cx) / 0.62f, rv = (v - cy + 0.02f) / 0.12f;
    const float ring = std::sqrt(ru * ru + rv * rv);
    if (ring > 0.78f && ring < 0.92f && (v > cy || d2 > radius * radius)) {
        const float glow = 0.55f * (1.0f - std::fabs(ring - 0.85f) / 0.07f);
        c = {c.r + 0.9f * glow, c.g + 0.75f * glow, c.b + 0.5f * glow};
    }
    return c;
}

BYTE ToByte(float value)
{
    value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return static_cast<BYTE>(value * 255.0f + 0.5f);
}

// A bitmap resource: BITMAPINFOHEADER and 24-bit rows, bottom-up.
std::vector<BYTE> PaintAboutPicture()
{
    const int width = 76, height = 80;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> data(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * height);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    memcpy(data.data(), &header, sizeof header);
    for (int y = 0; y < height; ++y) {
        BYTE *row = data.data() + sizeof header + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            Rgb c = OrbitPicturePixel(x, y, width, height);
            row[x * 3 + 0] = ToByte(c.b);
            row[x * 3 + 1] = ToByte(c.g);
            row[x * 3 + 2] = ToByte(c.r);
        }
    }
    return data;
}

// An icon resource: a 32-bit 32 x 32 picture (the header counts the colour
// and the mask rows), then the all-clear AND mask.
std::vector<BYTE> PaintProgramIcon()
{
    const int size = 32;
    std::vector<BYTE> data(sizeof(BITMAPINFOHEADER) + size * size * 4 + size * 4);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    header.biHeight = size * 2;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    memcpy(data.data(), &header, sizeof header);
    BYTE *pixels = data.data() + sizeof header;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb c = OrbitPicturePixel(x, y, size, size);
            const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
            const bool inside = dx * dx + dy * dy < 0.25f;
            BYTE *p = pixels + (static_cast<size_t>(size - 1 - y) * size + x) * 4;
            p[0] = ToByte(c.b);
            p[1] = ToByte(c.g);
            p[2] = ToByte(c.r);
            p[3] = inside ? 255 : 0;
        }
    return data;
}

const std::vector<BYTE> about_picture = PaintAboutPicture();
const std::vector<BYTE> program_icon = PaintProgramIcon();

const DialogControl about_controls[] = {
    {"STATIC", MAKEINTRESOURCE(IDB_ABOUT_PICTURE), IDC_ABOUT_PICTURE, SS_BITMAP | WS_CHILD | WS_VISIBLE, 5, 5, 51, 50},
    {"STATIC", "Vexmoor Minigame. v 1.2. ", IDC_PRODUCT_LINE, SS_LEFT | WS_CHILD | WS_VISIBLE, 85, 5, 169, 10},
    {"STATIC", "For updates, new games and other stuff please visit our website or contact us via e-mail:",
     IDC_CONTACT_TEXT, SS_LEFT | WS_CHILD | WS_VISIBLE, 85, 75, 161, 19},
    {"STATIC", kContactMail, IDC_MAIL_LINK, SS_RIGHT | SS_NOTIFY | WS_CHILD | WS_VISIBLE, 151, 95, 99, 8},
    {"STATIC", kContactWebLabel, IDC_WEB_LINK, SS_RIGHT | SS_NOTIFY | WS_CHILD | WS_VISIBLE, 177, 105, 73, 8},
    {"BUTTON", "Play", IDC_PLAY, BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 122, 70, 14},
    {"BUTTON", "Close", IDC_CLOSE, BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 4, 139, 70, 14},
    {"BUTTON", "Configure minigame", IDC_CONFIGURE, BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 80, 139, 170,
     14},
};

const DialogTemplate about_dialog = {
    DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION,
    0,
    0,
    255,
    158,
    "About Vexmoor Minigame",
    8,
    "MS Shell Dlg",
    about_controls,
    static_cast<int>(sizeof about_controls / sizeof about_controls[0]),
};

const ResourceEntry program_resources[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ABOUT), &about_dialog, sizeof about_dialog},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_ABOUT_PICTURE), about_picture.data(), static_cast<DWORD>(about_picture.size())},
    {RT_ICON, MAKEINTRESOURCE(IDI_PROGRAM), program_icon.data(), static_cast<DWORD>(program_icon.size())},
};

const ResourceTable program_resource_table(program_resources, sizeof program_resources / sizeof program_resources[0]);

} // namespace
