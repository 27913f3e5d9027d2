// The GDI calls the game and its image layer make: device contexts (on
// DirectDraw surfaces, in memory, of windows), bitmaps and DIB sections,
// blits, pixels, pens and brushes, fonts and text.
#pragma once

#include "platform/win32.h"

// Records --------------------------------------------------------------------
// Byte layouts as in BMP files: packed, little-endian.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    // Read as a little-endian WORD, the two bytes 'B' (0x42) and 'M' (0x4D) give 0x4D42, which is
    // the value a reader compares against.
    WORD bfType; // 'BM'
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Offset from the start of the file to the first pixel row. For an 8-bit file with a full
    // 256-entry palette it is 14 + 40 + 256 * 4 = 1078.
    DWORD bfOffBits;
};
#pragma pack(pop)
// The pack(1) above is what makes this hold. With natural alignment bfSize would sit at offset 4
// and the record would be 16 bytes, so reading a file's first 14 bytes into it would misplace
// every field after bfType.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

// Its fields fall on natural boundaries, so it is 40 bytes without packing. A reader tells it from
// the 12-byte core header by the size stored in its first DWORD.
struct BITMAPINFOHEADER {
    DWORD biSize; // 40
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up; negative: top-down
    WORD biPlanes;
    // Each pixel row is padded to a multiple of 4 bytes. A 3-pixel-wide 24-bit row takes 9 bytes
    // of colour plus 3 of padding, 12 in all.
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB images; the size then follows from the padded row size times the row
    // count.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // A value of 0 means the full table for the bit depth: 2^biBitCount entries for 8 bits or
    // fewer, so 256 for 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

// The OS/2 header of older BMP files (12 bytes).
struct BITMAPCOREHEADER {
    // The 12 in bcSize is what tells this header from BITMAPINFOHEADER's 40. Its width and height
    // are unsigned, so no negative (top-down) height can be stored.
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");

// Blue comes first in memory, the reverse of a COLORREF from RGB(), where red is the low byte.
// RGB(255, 0, 0) is 0x000000FF, while a red RGBQUAD holds the bytes 00 00 FF 00.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");

// The same blue-first order as RGBQUAD, but 3 bytes with no reserved byte.
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Declared with one entry but used as the start of a table that runs past the record. A header
    // with 256 colours needs 40 + 256 * 4 = 1064 bytes allocated, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO *LPBITMAPINFO;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
typedef BITMAP *LPBITMAP;

// The face name array includes its terminating null, so a name holds at most 31 characters.
#define LF_FACESIZE 32
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    // A weight such as the FW_ values below, from FW_DONTCARE (0) to FW_HEAVY (900).
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTA LOGFONT;
typedef LOGFONTA *LPLOGFONTA;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    UINT_PTR lbHatch;
};

// Constants -------------------------------------------------------------------
#define BI_RGB 0
// Run-length encodings of 8-bit and 4-bit pixels. BI_RGB is uncompressed.
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

// The usage argument of the DIB calls: it says whether bmiColors holds RGBQUAD colours or, with
// DIB_PAL_COLORS, 16-bit palette indexes.
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_CREATEDIBSECTION 0x2000

// Both are 0xFFFFFFFF. RGB() can never produce this, since its top byte is always 0 and its
// largest colour is 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFF

// Raster operations.
#define SRCCOPY 0x00CC0020u
// Each code's third byte is the operation's result table over pattern (0xF0), source (0xCC) and
// destination (0xAA). SRCCOPY's 0xCC is the source alone, SRCPAINT's 0xEE is 0xCC | 0xAA, SRCAND's
// 0x88 is 0xCC & 0xAA, and SRCINVERT's 0x66 is 0xCC ^ 0xAA.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
// 0x55 is ~0xAA: the destination inverted, with no source or pattern.
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// Second names for the same modes; each STRETCH_ name equals one of the values above.
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Device capabilities.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Object types (GetObjectType).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
// A memory DC, as from CreateCompatibleDC, as opposed to OBJ_DC for a window's or the screen's.
#define OBJ_MEMDC 10

// Pens.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

// Clip-box results.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// Device contexts ---------------------------------------------------------------
// A window's device context; GetDC(NULL) is the screen's.
HDC GetDC(HWND window);
// A DC from GetDC is given back with ReleaseDC; one from CreateCompatibleDC is freed with
// DeleteDC.
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Returns the object that was selected before. Putting it back before deleting the DC or the new
// object keeps a still-selected object from being deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
#define GetObject GetObjectA

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int GetClipBox(HDC dc, LPRECT rect);
BOOL RectVisible(HDC dc, const RECT *rect);

// Bitmaps ----------------------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void *bits);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits, const BITMAPINFO *info,
                       UINT usage);
// On success *bits points to the new bitmap's pixel memory, laid out as info describes.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int source_x, int source_y, UINT start_scan,
                      UINT lines, const void *bits, const BITMAPINFO *info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int source_x, int source_y, int source_width,
                  int source_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
#define LoadImage LoadImageA

// Blits and pixels ----------------------------------------------------------------
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
// How rows and columns are dropped or merged when the sizes differ is set per DC by
// SetStretchBltMode.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, DWORD rop);
// Draws with the DC's selected brush and takes no source, so only the pattern and destination ops
// apply: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS and WHITENESS.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Drawing ------------------------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
// Outlined with the selected pen and filled with the selected brush. Right and bottom are
// exclusive, so (0, 0, 10, 10) covers 10 by 10 pixels.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position set by MoveToEx up to, but not including, (x, y), which then
// becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// Fills with `brush` instead of the selected one, covering left to right - 1 and top to bottom -
// 1.
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);

// Fonts and text -------------------------------------------------------------------
HFONT CreateFontIndirectA(const LOGFONTA *font);
#define CreateFontIndirect CreateFontIndirectA
// `length` counts bytes, so `text` need not be null-terminated.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
#define TextOut TextOutA
// ETO_OPAQUE fills `rect` with the background colour before drawing; ETO_CLIPPED keeps the text
// inside `rect`.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// Character spacing (`dx`) is not offered: only null is taken.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT length, const INT *dx);
#define ExtTextOut ExtTextOutA
// Gives the width and height the text would take in the DC's selected font, without drawing it.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32A
