// The one image type of the image layer: a Windows device-independent
// bitmap kept in memory as one heap block (info header, palette, pixel rows
// bottom-up), with an optional alpha plane and selection mask. Every codec
// is a class derived from it; load and save by format code go through a
// temporary object of such a class.
//
// Pixel coordinates count x from the left and y from the bottom row.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/gdi.h"

class ImageStream;

// Format codes of the codecs.
enum ImageFormat : int32_t {
    FORMAT_BMP = 0,
    FORMAT_GIF = 1,
    FORMAT_JPEG = 2,
    FORMAT_PNG = 3,
    FORMAT_ICO = 4,
    FORMAT_TIFF = 5,
    FORMAT_TGA = 6,
    FORMAT_PCX = 7,
};

// Colour kinds of ImageInfo::color_kind.
enum : uint8_t {
    COLOR_KIND_INDEXED = 1,
    COLOR_KIND_RGB = 2,
    COLOR_KIND_RGBA = 4,
};

class DibImage;

// Bookkeeping the codecs and operations share; copied and cleared as one unit.
struct ImageInfo {
    uint32_t row_bytes;
    uint8_t *pixels;          // first byte of the bottom row inside the block
    DibImage *shared_from;    // non-null: block, selection and alpha belong to that image
    int32_t format;
    uint8_t color_kind;
    char error_text[256];
    int32_t progress;
    int32_t cancel;
    int32_t transparent_index; // -1 = none
    RGBQUAD background;
    uint8_t jpeg_quality;
    int32_t frame_to_read;
    int32_t frame_count;
    uint32_t frame_delay;     // hundredths of a second
    int32_t x_dpi, y_dpi;
    int32_t sel_left, sel_top, sel_right, sel_bottom;
    uint8_t alpha_max;
    uint8_t palette_has_alpha;
    uint8_t enabled;
    int32_t frame_offset_x, frame_offset_y;
};

RGBQUAD RgbToQuad(COLORREF color);

// The largest block DibImage::Create makes, in bytes: by default what the
// 32-bit size fields can hold.
void DibImageSetBlockLimit(uint64_t bytes);
uint64_t DibImageGetBlockLimit();
COLORREF QuadToRgb(RGBQUAD quad);

class DibImage {
public:
    explicit DibImage(int format = FORMAT_BMP);
    DibImage(int32_t width, int32_t height, int32_t bits, int format = FORMAT_BMP);
    DibImage(const DibImage &source, bool with_pixels, bool with_selection, bool with_alpha);
    DibImage(const char *path, int format);
    DibImage(FILE *file, int format);
    DibImage(ImageStream &stream, int format);
    DibImage(const void *buffer, uint32_t size, int format);
    DibImage(const DibImage &source);
    DibImage &operator=(DibImage value);
    virtual ~DibImage();

    // Creation, copying, hand-over -------------------------------------
    void Init(int format);
    void *Create(int32_t width, int32_t height, int32_t bits, int format);
    void Copy(const DibImage &source, bool with_pixels, bool with_selection, bool with_alpha);
    void CopyInfo(const DibImage &source);
    void TakeOver(DibImage &source);
    void ShareFrom(DibImage *source);

    // Geometry and raw access -------------------------------------------
    int32_t GetWidth() const { return header.biWidth; }
    int32_t GetHeight() const { return header.biHeight; }
    int32_t GetBpp() const { return header.biBitCount; }
    uint32_t GetNumColors() const { return header.biClrUsed; }
    uint32_t GetRowBytes() const { return info.row_bytes; }
    uint32_t GetPaletteSize() const { return header.biClrUsed * 4; }
    uint8_t *GetBits() const;
    RGBQUAD *GetPalette() const;
    uint32_t GetSize() const;
    bool IsValid() const { return block != nullptr; }
    bool IsInside(int32_t x, int32_t y) const;
    void Clear(uint8_t value);
    void SwapRedBlue(uint8_t *buffer, uint32_t length) const;
    const char *GetLastError() const { return info.error_text; }
    void SetError(const char *text);
    int32_t GetTransparentIndex() const { return info.transparent_index; }
    void SetTransparentIndex(int32_t index) { info.transparent_index = index; }
    int32_t GetFrameToRead() const { return info.frame_to_read; }
    void SetFrameToRead(int32_t frame) { info.frame_to_read = frame; }
    int32_t GetFrameCount() const { return info.frame_count; }
    void SetJpegQuality(uint8_t quality) { info.jpeg_quality = quality; }
    uint8_t GetJpegQuality() const { return info.jpeg_quality; }
    int32_t GetFormat() const { return info.format; }
    int32_t GetXDpi() const { return info.x_dpi; }
    int32_t GetYDpi() const { return info.y_dpi; }

    // Palette ------------------------------------------------------------
    void SetPaletteColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0);
    void SetPaletteColor(uint8_t index, RGBQUAD color);
    void SetPaletteColor(uint8_t index, COLORREF color);
    RGBQUAD GetPaletteColor(uint8_t index) const;
    bool GetPaletteRgb(int index, uint8_t *red, uint8_t *green, uint8_t *blue) const;
    void SetPalette(uint32_t count, const uint8_t *reds, const uint8_t *greens, const uint8_t *blues);
    void SetPalette(const uint8_t *rgb_triples, uint32_t count);
    void SetPalette(const RGBQUAD *entries, uint32_t count);
    void SetGrayPalette();
    void BlendPalette(COLORREF color, uint32_t percent);
    uint8_t GetNearestIndex(RGBQUAD color) const;

    // Palette utilities, transparent colour and resolution ----------------
    bool IsGrayScale() const;
    void SwapIndex(uint8_t a, uint8_t b);
    void SetStdPalette();
    RGBQUAD GetTransparentColor() const;
    void SetXDpi(int32_t dpi);
    void SetYDpi(int32_t dpi);

    // Pixels ---------------------------------------------------------------
    uint8_t GetPixelIndex(int32_t x, int32_t y) const;
    void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
    RGBQUAD GetPixelColor(int32_t x, int32_t y) const;
    void SetPixelColor(int32_t x, int32_t y, RGBQUAD color);
    void SetPixelColor(int32_t x, int32_t y, COLORREF color);

    // Windows exchange and drawing -------------------------------------------
    HBITMAP ToDeviceBitmap(HDC dc) const;
    HGLOBAL ToGlobal() const;
    void FromGlobal(HGLOBAL handle);
    // `source_bytes`: how many bytes of the source hold data; the pixels
    // beyond are zero and are left so.
    void ConvertBitfields(const uint8_t *source, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
                          int bits, size_t source_bytes = SIZE_MAX);
    void FromBitmap(HBITMAP bitmap);
    int Draw(HDC dc, int32_t x, int32_t y, int32_t cx = -1, int32_t cy = -1);
    int Stretch(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy);
    int Tile(HDC dc, const RECT *rect);

    // Alpha plane --------------------------------------------------------------
    uint8_t *AlphaCreate();
    void AlphaDelete();
    void AlphaClear();
    void AlphaSet(uint8_t level);
    void AlphaSetPixel(int32_t x, int32_t y, uint8_t level);
    uint8_t AlphaGet(int32_t x, int32_t y) const;
    void AlphaInvert();
    bool AlphaCopy(const DibImage &source);
    bool AlphaFlip();
    bool AlphaMirror();
    void AlphaPaletteClear();
    bool AlphaPaletteIsValid() const;
    void AlphaStrip();
    bool HasAlpha() const { return alpha != nullptr; }

    // Selection mask -----------------------------------------------------------
    uint8_t *SelectionCreate();
    void SelectionDelete();
    void SelectionClear();
    bool SelectionIsInside(int32_t x, int32_t y) const;
    void SelectionInvert();
    bool SelectionCopy(const DibImage &source);
    void SelectionAddRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SelectionAddEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SelectionAddPolygon(const POINT *points, int32_t count);

    // Pixel transforms ----------------------------------------------------------
    bool FlipVertical();
    bool Mirror();
    bool Invert();
    bool ToGray();
    bool RotateByAngle(float degrees, DibImage *out = nullptr);
    bool Rotate90Left(DibImage *out = nullptr);
    bool Rotate90Right(DibImage *out = nullptr);
    bool Rotate180(DibImage *out = nullptr);
    bool Resize(int32_t width, int32_t height, int mode = 0);
    bool ReduceDepth(int32_t bits, bool diffuse = false, const RGBQUAD *palette = nullptr);
    bool DitherToMono(int method = 0);
    bool IncreaseDepth(int32_t bits);
    bool Crop(int32_t left, int32_t top, int32_t right, int32_t bottom, DibImage *out = nullptr);

    // Load and save by format code ------------------------------------------------
    bool Load(const char *path, int code);
    bool LoadW(const wchar_t *path, int code);
    bool LoadFromFile(FILE *file, int code);
    bool LoadFromMemory(const void *buffer, uint32_t size, int code);
    bool LoadResource(HRSRC resource, int code, HMODULE module);
    bool Read(ImageStream &stream, int code);
    bool Save(const char *path, int code);
    bool SaveW(const wchar_t *path, int code);
    bool SaveToFile(FILE *file, int code);
    bool Write(ImageStream &stream, int code);
    bool WriteMultiToFile(FILE *file, DibImage **images, int count, int code);
    bool WriteMulti(ImageStream &stream, DibImage **images, int count, int code);

    // Members, in order.
    uint8_t *block;
    BITMAPINFOHEADER header;
    ImageInfo info;
    uint8_t *selection;
    uint8_t *alpha;

protected:
    size_t PlaneSize() const { return (size_t)(uint32_t)header.biWidth * (uint32_t)header.biHeight; }
    void ResetSelectionBox();
    void FreeBuffers();
};
