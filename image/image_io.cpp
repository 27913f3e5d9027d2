// DibImage: load and save by format code. Each call decodes or encodes
// through a temporary object of the codec's class.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/bmp_image.h"
#include "image/dib_image.h"
#include "image/gif_image.h"
#include "image/ico_image.h"
#include "image/image_stream.h"
#include "image/jpeg_image.h"
#include "image/pcx_image.h"
#include "image/png_image.h"
#include "image/tga_image.h"
#include "image/tiff_image.h"
#include "platform/kernel.h"

namespace {

// Set by Read, Write and WriteMulti for a code they have no case for. FORMAT_PCX decodes but has
// no case in Write, so saving it ends here.
const char kUnsupported[] = "Unsupported operation for this format";

// Decodes into a fresh codec object and, on success, moves the result into target with TakeOver.
// On failure no TakeOver happens, and only the codec's error text reaches target. pass_frame
// copies the requested frame index, which Read sets for GIF, ICO and TIFF.
template <class Codec>
bool DecodeWith(DibImage &target, ImageStream &stream, bool pass_frame)
{
    Codec codec;
    if (pass_frame)
        codec.info.frame_to_read = target.info.frame_to_read;
    if (codec.Decode(stream)) {
        target.TakeOver(codec);
        return true;
    }
    target.SetError(codec.info.error_text);
    return false;
}

// The codec gets source's image through ShareFrom. On failure only the codec's error text is
// copied back to source.
template <class Codec>
bool EncodeWith(DibImage &source, ImageStream &stream)
{
    Codec codec;
    codec.ShareFrom(&source);
    if (codec.Encode(stream))
        return true;
    source.SetError(codec.info.error_text);
    return false;
}

// Converts under the current C locale. The first wcstombs call, with a null destination, only
// measures, and (size_t)-1 means some character has no multibyte form. A null or unconvertible
// path gives an empty string, which LoadW and SaveW treat as failure.
std::string Narrow(const wchar_t *text)
{
    if (!text)
        return std::string();
    size_t n = wcstombs(nullptr, text, 0);
    if (n == (size_t)-1)
        return std::string();
    std::string out(n, '\0');
    wcstombs(&out[0], text, n);
    return out;
}

} // namespace

// A null path or a failed fopen returns false with no error text set. The file is closed here
// whatever the decoder returns.
bool DibImage::Load(const char *path, int code)
{
    FILE *file = path ? fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    bool ok = LoadFromFile(file, code);
    fclose(file);
    return ok;
}

bool DibImage::LoadW(const wchar_t *path, int code)
{
    std::string narrow = Narrow(path);
    if (narrow.empty())
        return false;
    return Load(narrow.c_str(), code);
}

bool DibImage::LoadFromFile(FILE *file, int code)
{
    ImageStream stream(file);
    return Read(stream, code);
}

bool DibImage::LoadFromMemory(const void *buffer, uint32_t size, int code)
{
    // Sizes above INT32_MAX are clamped because the memory stream counts in int32_t. The buffer is
    // attached, so the stream neither reallocates nor frees it.
    ImageStream stream(const_cast<void *>(buffer), size > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)size);
    return Read(stream, code);
}

// Win32 path: the size comes from SizeofResource and the locked bytes are decoded straight from
// memory. A failed lock returns false without error text.
bool DibImage::LoadResource(HRSRC resource, int code, HMODULE module)
{
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    if (!loaded) {
        SetError("Unable to load resource!");
        return false;
    }
    void *bytes = LockResource(loaded);
    if (!bytes)
        return false;
    return LoadFromMemory(bytes, size, code);
}

bool DibImage::Read(ImageStream &stream, int code)
{
    switch (code) {
    case FORMAT_BMP: return DecodeWith<BmpImage>(*this, stream, false);
    case FORMAT_GIF: return DecodeWith<GifImage>(*this, stream, true);
    case FORMAT_JPEG: return DecodeWith<JpegImage>(*this, stream, false);
    case FORMAT_PNG: return DecodeWith<PngImage>(*this, stream, false);
    case FORMAT_ICO: return DecodeWith<IcoImage>(*this, stream, true);
    case FORMAT_TIFF: return DecodeWith<TiffImage>(*this, stream, true);
    case FORMAT_TGA: return DecodeWith<TgaImage>(*this, stream, false);
    case FORMAT_PCX: return DecodeWith<PcxImage>(*this, stream, false);
    default: SetError(kUnsupported); return false;
    }
}

bool DibImage::Save(const char *path, int code)
{
    FILE *file = path ? fopen(path, "wb") : nullptr;
    if (!file)
        return false;
    bool ok = SaveToFile(file, code);
    fclose(file);
    return ok;
}

bool DibImage::SaveW(const wchar_t *path, int code)
{
    std::string narrow = Narrow(path);
    if (narrow.empty())
        return false;
    return Save(narrow.c_str(), code);
}

bool DibImage::SaveToFile(FILE *file, int code)
{
    ImageStream stream(file);
    return Write(stream, code);
}

bool DibImage::Write(ImageStream &stream, int code)
{
    switch (code) {
    case FORMAT_BMP: return EncodeWith<BmpImage>(*this, stream);
    case FORMAT_GIF: return EncodeWith<GifImage>(*this, stream);
    case FORMAT_JPEG: return EncodeWith<JpegImage>(*this, stream);
    case FORMAT_PNG: return EncodeWith<PngImage>(*this, stream);
    case FORMAT_ICO: return EncodeWith<IcoImage>(*this, stream);
    case FORMAT_TIFF: return EncodeWith<TiffImage>(*this, stream);
    case FORMAT_TGA: return EncodeWith<TgaImage>(*this, stream);
    default: SetError(kUnsupported); return false;
    }
}

bool DibImage::WriteMultiToFile(FILE *file, DibImage **images, int count, int code)
{
    ImageStream stream(file);
    return WriteMulti(stream, images, count, code);
}

// Only GIF and TIFF can hold several images. For GIF, when this object is itself a GifImage, its
// loop count, disposal method and comment go to the codec; otherwise the codec keeps the values it
// was constructed with.
bool DibImage::WriteMulti(ImageStream &stream, DibImage **images, int count, int code)
{
    if (code == FORMAT_GIF) {
        GifImage codec;
        codec.ShareFrom(this);
        if (const GifImage *self = dynamic_cast<const GifImage *>(this)) {
            codec.SetLoopCount(self->GetLoopCount());
            codec.SetDisposalMethod(self->GetDisposalMethod());
            codec.SetComment(self->GetComment());
        }
        if (codec.EncodeMulti(stream, images, count))
            return true;
        SetError(codec.info.error_text);
        return false;
    }
    if (code == FORMAT_TIFF) {
        TiffImage codec;
        codec.ShareFrom(this);
        if (codec.EncodeMulti(stream, images, count))
            return true;
        SetError(codec.info.error_text);
        return false;
    }
    SetError(kUnsupported);
    return false;
}
