// Fonts and text: LOGFONT requests resolved by fontconfig, glyphs rendered
// by FreeType and blended in the DC's text colour onto its pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

#include "gdi/objects.h"
#include "user/leak_check.h"

namespace vx::gdi {

// Each glyph is rendered once and kept in FontFace::glyphs under its code point. coverage holds
// width*height bytes, row by row, one 0..255 coverage value per pixel. A glyph that fails to load
// keeps zero size and a zero advance; one that loads but fails to render keeps zero size and only
// its advance.
struct Glyph {
    std::vector<uint8_t> coverage; // rows top to bottom, 0..255
    int width = 0, height = 0;
    // left counts pixels to the right of the pen and top counts pixels above the baseline, so
    // DrawTextRun puts row 0 of the bitmap at baseline - top.
    int left = 0, top = 0; // offset of the bitmap from the pen on the baseline
    int advance = 0;
};

// One FreeType face opened at a fixed pixel size, with its cell metrics already converted to
// pixels. A FontObject owns it, and ~FontObject frees both the FT_Face and this record.
struct FontFace {
    FT_Face face = nullptr;
    // Both values are in pixels, taken from the face's Windows metrics. Their sum is the cell
    // height that GetTextExtentPoint32A reports and that the OPAQUE background fills.
    int ascent = 0, descent = 0;
    int underline_offset = 1, underline_thickness = 1;
    // These are set when the request asks for bold or italic but the matched file lacks it;
    // GlyphOf then emboldens or slants each glyph itself.
    bool synth_bold = false, synth_italic = false;
    bool antialias = true;
    // Glyphs are keyed by Unicode code point. Because this is a std::map, the references GlyphOf
    // returns stay valid while later glyphs are inserted during the same text run.
    std::map<unsigned, Glyph> glyphs;
};

namespace {

// One lock covers all font and glyph work, since FaceOf and GlyphOf change shared caches. Callers
// hold it across the whole measure or draw.
std::mutex &TextMutex()
{
    static std::mutex m;
    return m;
}

// FreeType is started on first use and never shut down. If it fails to start, the library stays
// null, OpenFace returns null, and no text is measured or drawn.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return library;
}

// Characters of the ANSI code page 1252 from 0x80 to 0x9F.
const unsigned kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Turns one code page 1252 byte into a code point. Bytes 0x80..0x9F go through the table; every
// other byte maps to the same number (0xE9 gives U+00E9).
unsigned ToUnicode(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0)
        return kCp1252High[c - 0x80];
    return c;
}

// The platform's face names for which the desktop has its own fonts.
std::string FamilyFor(const LOGFONTA &lf)
{
    // The face name is bounded by LF_FACESIZE, because lfFaceName need not be terminated.
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    // An empty name or a stock dialog face becomes a generic family. The low two bits of
    // lfPitchAndFamily select monospace when they equal FIXED_PITCH.
    if (name.empty() || strcasecmp(name.c_str(), "System") == 0 || strcasecmp(name.c_str(), "MS Sans Serif") == 0 ||
        strcasecmp(name.c_str(), "MS Shell Dlg") == 0 || strcasecmp(name.c_str(), "MS Shell Dlg 2") == 0 ||
        strcasecmp(name.c_str(), "Microsoft Sans Serif") == 0)
        return (lf.lfPitchAndFamily & 0x03) == FIXED_PITCH ? "monospace" : "sans-serif";
    if (strcasecmp(name.c_str(), "Courier") == 0 || strcasecmp(name.c_str(), "Fixedsys") == 0 ||
        strcasecmp(name.c_str(), "Terminal") == 0)
        return "Courier New"; // fontconfig maps it to its metric twin
    return name;
}

// Our own fontconfig configuration, kept until the process ends: taking
// fontconfig down at exit (FcFini) asserts in its cache code when a font it
// scanned was damaged, and gives nothing back that the system would not.
// What its reading leaves is fontconfig's, not a leak of ours.
FcConfig *Config()
{
    static FcConfig *const config = [] {
        vx::user::UncheckedLibraryCaches reading;
        return FcInitLoadConfigAndFonts();
    }();
    return config;
}

// Asks fontconfig for the best scalable face that fits the family, the weight (bold when lfWeight
// >= 600) and the slant. On success it fills the file path, the face index within the file, and
// the match's real weight and slant, with defaults for any that are missing. On failure it returns
// false and leaves the outputs unchanged.
bool MatchFile(const LOGFONTA &lf, std::string *file, int *index, int *weight, int *slant)
{
    FcConfig *config = Config();
    if (!config)
        return false;
    std::string family = FamilyFor(lf);
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, lf.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution passes must run before FcFontMatch, so that configuration rules and
    // defaults complete the pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8 *path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        *file = reinterpret_cast<const char *>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, weight) != FcResultMatch)
            *weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_SLANT, 0, slant) != FcResultMatch)
            *slant = FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

// Text in a font that cannot be opened is not drawn at all; the desktop
// is missing its fonts then, which is said once for the whole program.
void SayNoFont(const LOGFONTA &lf, const std::string &file)
{
    // Only the first failure in the process prints, whichever face it is for.
    static std::once_flag once;
    std::call_once(once, [&] {
        const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        if (file.empty())
            std::fprintf(stderr, "%s: no font for \"%s\" (fontconfig finds no font); text is not drawn\n",
                         program_invocation_short_name, face.c_str());
        else
            std::fprintf(stderr, "%s: cannot open the font file %s for \"%s\"; text is not drawn\n",
                         program_invocation_short_name, file.c_str(), face.c_str());
    });
}

// Returns a new FontFace, or null when FreeType is unavailable, fontconfig finds nothing, or the
// file cannot be opened. On each failure after the library check, SayNoFont has been called.
FontFace *OpenFace(const LOGFONTA &lf)
{
    FT_Library library = Library();
    if (!library)
        return nullptr;
    std::string file;
    int index = 0, weight = 0, slant = 0;
    if (!MatchFile(lf, &file, &index, &weight, &slant)) {
        SayNoFont(lf, std::string());
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) {
        SayNoFont(lf, file);
        return nullptr;
    }
    // The Unicode charmap lets FT_Get_Char_Index take the code points from ToUnicode. The result
    // is not checked, so a face without this charmap keeps its default one.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // Windows metrics of the face decide the cell, as GDI measures it.
    double units = face->units_per_EM ? face->units_per_EM : 2048;
    double win_ascent = face->ascender, win_descent = -face->descender;
    if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            win_ascent = os2->usWinAscent;
            win_descent = os2->usWinDescent;
        }
    }
    // A negative lfHeight is the em height in pixels. A positive one is the cell height, scaled
    // down to an em. Example: 16 with 2048 units and win metrics 1854 + 434 = 2288 gives
    // 16*2048/2288 = 14.3, which rounds to 14. Zero is treated as 16.
    double ppem;
    if (lf.lfHeight < 0)
        ppem = -double(lf.lfHeight);
    else
        ppem = double(lf.lfHeight ? lf.lfHeight : 16) * units / (win_ascent + win_descent);
    int pixels = int(std::lround(ppem));
    // The size is clamped to 1..1000 pixels before it is set on the face.
    if (pixels < 1)
        pixels = 1;
    if (pixels > 1000)
        pixels = 1000;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));

    auto *f = new FontFace;
    f->face = face;
    // Continuing the example: 1854*14/2048 = 12.7 rounds to an ascent of 13, and 434*14/2048 = 3.0
    // gives a descent of 3, for a 16-pixel cell.
    f->ascent = int(std::lround(win_ascent * pixels / units));
    f->descent = int(std::lround(win_descent * pixels / units));
    // FreeType gives underline_position as negative below the baseline, so the negation yields
    // pixels below the baseline. It is kept at least 1, as is the thickness.
    double underline = -double(face->underline_position) * pixels / units;
    f->underline_offset = int(std::lround(underline));
    if (f->underline_offset < 1)
        f->underline_offset = 1;
    f->underline_thickness = int(std::lround(double(face->underline_thickness) * pixels / units));
    if (f->underline_thickness < 1)
        f->underline_thickness = 1;
    // Bold is synthesized when the request is bold but the matched face is lighter than demibold.
    // Italic is synthesized only when the match is upright roman.
    f->synth_bold = lf.lfWeight >= 600 && weight < FC_WEIGHT_DEMIBOLD;
    f->synth_italic = lf.lfItalic && slant == FC_SLANT_ROMAN;
    f->antialias = lf.lfQuality != NONANTIALIASED_QUALITY;
    return f;
}

// Resolves the face once. A failed open is remembered as resolved with a null face, so neither the
// open nor its message is repeated. The caller must hold TextMutex.
FontFace *FaceOf(FontObject *font)
{
    if (!font->resolved) {
        font->resolved = true;
        font->face = OpenFace(font->logfont);
    }
    return font->face;
}

const Glyph &GlyphOf(FontFace *f, unsigned code)
{
    auto it = f->glyphs.find(code);
    if (it != f->glyphs.end())
        return it->second;
    Glyph g;
    FT_UInt index = FT_Get_Char_Index(f->face, code);
    // Non-antialiased fonts load with the mono target so hinting suits 1-bit output.
    FT_Int32 flags = FT_LOAD_DEFAULT | (f->antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(f->face, index, flags) == 0) {
        FT_GlyphSlot slot = f->face->glyph;
        if (f->synth_bold)
            FT_GlyphSlot_Embolden(slot);
        if (f->synth_italic)
            FT_GlyphSlot_Oblique(slot);
        // The advance is in 26.6 fixed point; adding 32 and shifting by 6 rounds it to the nearest
        // pixel (1000 becomes 1032 >> 6 = 16).
        g.advance = int((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, f->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap &bm = slot->bitmap;
            g.width = int(bm.width);
            g.height = int(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
            for (int y = 0; y < g.height; ++y) {
                // Each row starts at y * pitch rather than y * width, because FreeType rows can be
                // padded.
                const uint8_t *row = bm.buffer + ptrdiff_t(y) * bm.pitch;
                for (int x = 0; x < g.width; ++x) {
                    // Mono bitmaps pack 8 pixels per byte, leftmost in the high bit; each bit
                    // expands to coverage 0 or 255.
                    uint8_t a = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                                    : row[x];
                    g.coverage[size_t(y) * g.width + x] = a;
                }
            }
        }
    }
    // Empty or failed glyphs are cached too, so they are not loaded again.
    return f->glyphs.emplace(code, std::move(g)).first->second;
}

// The width is the sum of the rounded advances, without kerning. It maps bytes to code points the
// same way DrawTextRun does, so the measured width matches what is drawn.
int TextWidth(FontFace *f, const char *text, int length)
{
    int width = 0;
    for (int i = 0; i < length; ++i)
        width += GlyphOf(f, ToUnicode(static_cast<unsigned char>(text[i]))).advance;
    return width;
}

// Pixels with zero coverage or outside clip are skipped; the right and bottom edges are exclusive.
// Indexed canvases get the text colour's raw value where coverage is at least 128. Other canvases
// write full coverage directly and mix partial coverage per channel with rounding: under 0, text
// 255, a 128 gives (0 + 32640 + 127)/255 = 128.
void BlendPixel(const DcObject *dc, const RECT &clip, int x, int y, uint8_t a, COLORREF color, uint32_t color_raw)
{
    if (a == 0 || x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom)
        return;
    const Canvas &c = dc->canvas;
    if (c.indexed()) {
        if (a >= 128)
            WriteRaw(c, x, y, color_raw);
        return;
    }
    if (a == 255) {
        WriteRaw(c, x, y, color_raw);
        return;
    }
    COLORREF under = RawToColor(c, ReadRaw(c, x, y));
    auto mix = [a](unsigned d, unsigned s) { return (d * (255u - a) + s * a + 127u) / 255u; };
    COLORREF out = RGB(mix(GetRValue(under), GetRValue(color)), mix(GetGValue(under), GetGValue(color)),
                       mix(GetBValue(under), GetBValue(color)));
    WriteRaw(c, x, y, ColorToRaw(c, out));
}

} // namespace

// face stays null when the font was never resolved or failed to open.
FontObject::~FontObject()
{
    if (face) {
        FT_Done_Face(face->face);
        delete face;
    }
}

} // namespace vx::gdi

using namespace vx::gdi;

// Copies the request and forces the last face-name byte to zero. Register then makes the object
// reachable by its handle.
HFONT CreateFontIndirectA(const LOGFONTA *logfont)
{
    if (!logfont)
        return nullptr;
    auto *f = new FontObject;
    f->logfont = *logfont;
    f->logfont.lfFaceName[LF_FACESIZE - 1] = '\0';
    Register(f);
    return reinterpret_cast<HFONT>(f);
}

// Fails with a zero size when the DC has no font or the face cannot be opened. cy is always the
// cell height, whatever the text, and a length of 0 gives cx = 0.
BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, LPSIZE size)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    std::lock_guard<std::mutex> lock(TextMutex());
    FontFace *f = dc->font ? FaceOf(dc->font) : nullptr;
    if (!f) {
        size->cx = 0;
        size->cy = 0;
        return FALSE;
    }
    size->cx = TextWidth(f, text, length);
    size->cy = f->ascent + f->descent;
    return TRUE;
}

namespace {

// Text as TextOutA draws it, within `clip` as well as the DC's own bounds.
BOOL DrawTextRun(HDC handle, int x, int y, LPCSTR text, int length, const RECT *within)
{
    // (x, y) is the top-left of the text cell. The steps are: opaque background, then glyphs, then
    // underline and strike-out lines, so the lines are drawn over the glyphs.
    DcObject *dc = LookupDc(handle);
    if (!dc || length < 0 || (!text && length > 0))
        return FALSE;
    // Empty text, or a canvas without pixels, succeeds before any font is resolved.
    if (!dc->canvas.valid() || length == 0)
        return TRUE;
    std::lock_guard<std::mutex> lock(TextMutex());
    FontFace *f = dc->font ? FaceOf(dc->font) : nullptr;
    if (!f)
        return FALSE;
    RECT clip = ClipRect(dc);
    // When the clip and the extra rectangle do not overlap, the call succeeds with nothing drawn.
    if (within && !IntersectRects(&clip, clip, *within))
        return TRUE;
    int width = TextWidth(f, text, length);
    int height = f->ascent + f->descent;
    // In OPAQUE mode, the full measured cell (width by ascent+descent) is filled with bk_color
    // inside the clip.
    if (dc->bk_mode == OPAQUE) {
        RECT box{x, y, x + width, y + height}, visible;
        if (IntersectRects(&visible, box, clip)) {
            uint32_t bk = ColorToRaw(dc->canvas, dc->bk_color);
            for (int py = visible.top; py < visible.bottom; ++py)
                for (int px = visible.left; px < visible.right; ++px)
                    WriteRaw(dc->canvas, px, py, bk);
        }
    }
    COLORREF color = dc->text_color;
    uint32_t color_raw = ColorToRaw(dc->canvas, color);
    int baseline = y + f->ascent;
    int pen = x;
    for (int i = 0; i < length; ++i) {
        const Glyph &g = GlyphOf(f, ToUnicode(static_cast<unsigned char>(text[i])));
        // Each glyph is placed from its own bearings. The pen moves by the advance even for glyphs
        // that have no bitmap.
        int gx = pen + g.left, gy = baseline - g.top;
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                BlendPixel(dc, clip, gx + col, gy + row, g.coverage[size_t(row) * g.width + col], color, color_raw);
        pen += g.advance;
    }
    if (dc->font->logfont.lfUnderline || dc->font->logfont.lfStrikeOut) {
        auto line = [&](int top) {
            for (int py = top; py < top + f->underline_thickness; ++py)
                for (int px = x; px < x + width; ++px)
                    BlendPixel(dc, clip, px, py, 255, color, color_raw);
        };
        if (dc->font->logfont.lfUnderline)
            line(baseline + f->underline_offset - (f->underline_thickness + 1) / 2 + 1);
        if (dc->font->logfont.lfStrikeOut)
            line(baseline - f->ascent / 3);
    }
    return TRUE;
}

} // namespace

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length)
{
    return DrawTextRun(handle, x, y, text, length, nullptr);
}

// Per-character spacing (dx) is refused, ETO_OPAQUE and ETO_CLIPPED both need rect, and lengths
// above INT32_MAX are refused before narrowing. ETO_OPAQUE fills rect with bk_color whatever
// bk_mode is, and does so before DrawTextRun runs, so the fill stays even if the text then fails.
// ETO_CLIPPED passes rect on as an extra clip.
BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT length, const INT *dx)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || dx || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect) || length > INT32_MAX)
        return FALSE;
    if ((options & ETO_OPAQUE) && dc->canvas.valid()) {
        RECT visible;
        if (IntersectRects(&visible, *rect, ClipRect(dc))) {
            uint32_t bk = ColorToRaw(dc->canvas, dc->bk_color);
            for (int py = visible.top; py < visible.bottom; ++py)
                for (int px = visible.left; px < visible.right; ++px)
                    WriteRaw(dc->canvas, px, py, bk);
        }
    }
    return DrawTextRun(handle, x, y, text, int(length), (options & ETO_CLIPPED) ? rect : nullptr);
}
