// JPEG adapter over libjpeg: a manager object serves as source and
// destination manager over the ImageStream; library errors jump back here
// with the library's formatted message in the error text.
#include "image/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "image/picture_budget.h"

namespace {

const size_t kBufferSize = 4096;

struct JpegStreamManager {
    jpeg_destination_mgr destination;
    jpeg_source_mgr source;
    ImageStream stream;
    JOCTET *buffer;
    boolean start_of_file;

    explicit JpegStreamManager(ImageStream &from) : stream(std::move(from)), buffer(nullptr), start_of_file(TRUE)
    {
        memset(&destination, 0, sizeof destination);
        memset(&source, 0, sizeof source);
        buffer = static_cast<JOCTET *>(malloc(kBufferSize));
    }
    ~JpegStreamManager()
    {
        free(buffer);
        stream.Close();
    }
};

JpegStreamManager *ManagerOfDestination(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpegStreamManager *>(reinterpret_cast<char *>(cinfo->dest) -
                                                 offsetof(JpegStreamManager, destination));
}

JpegStreamManager *ManagerOfSource(j_decompress_ptr cinfo)
{
    return reinterpret_cast<JpegStreamManager *>(reinterpret_cast<char *>(cinfo->src) -
                                                 offsetof(JpegStreamManager, source));
}

void InitDestination(j_compress_ptr cinfo)
{
    JpegStreamManager *m = ManagerOfDestination(cinfo);
    m->destination.next_output_byte = m->buffer;
    m->destination.free_in_buffer = kBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegStreamManager *m = ManagerOfDestination(cinfo);
    if (m->stream.Write(m->buffer, 1, kBufferSize) != kBufferSize)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    m->destination.next_output_byte = m->buffer;
    m->destination.free_in_buffer = kBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    JpegStreamManager *m = ManagerOfDestination(cinfo);
    size_t count = kBufferSize - m->destination.free_in_buffer;
    if (count > 0 && m->stream.Write(m->buffer, 1, count) == 0)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    m->stream.Flush();
    if (m->stream.Error())
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitSource(j_decompress_ptr cinfo) { ManagerOfSource(cinfo)->start_of_file = TRUE; }

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegStreamManager *m = ManagerOfSource(cinfo);
    size_t count = m->stream.Read(m->buffer, 1, kBufferSize);
    if (count == 0) {
        if (m->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        m->buffer[0] = (JOCTET)0xFF;
        m->buffer[1] = (JOCTET)JPEG_EOI;
        count = 2;
    }
    m->source.next_input_byte = m->buffer;
    m->source.bytes_in_buffer = count;
    m->start_of_file = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    JpegStreamManager *m = ManagerOfSource(cinfo);
    if (count <= 0)
        return;
    while (count > (long)m->source.bytes_in_buffer) {
        count -= (long)m->source.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    m->source.next_input_byte += count;
    m->source.bytes_in_buffer -= (size_t)count;
}

void TermSource(j_decompress_ptr) {}

// Messages of the layer's own refusals, raised through the library's error
// path like its own.
enum { kTooLarge = 1000, kTooMuchWork = 1001 };
const char *const kOwnMessages[] = {"Image of %u x %u pixels is too large",
                                    "Too many scans for a JPEG of %u x %u pixels", nullptr};

// A progressive file may repeat scans without end, each a pass over the
// blocks of its components: the work of all scans is bounded, about half a
// second of the library's. A block costs about as much to visit as sixteen
// of its coefficients. A usual file visits each coefficient a few times; a
// small picture may have hundreds of scans.
const uint64_t kMaxScanWork = (uint64_t)1 << 29;

struct ScanWork {
    jpeg_progress_mgr pub;
    int counted_scan;
    uint64_t done;
};

// Called before each step of input; a scan's blocks are counted when its
// header has been read, before its data is decoded.
void LimitWork(j_common_ptr common)
{
    if (!common->is_decompressor)
        return;
    j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanWork *work = reinterpret_cast<ScanWork *>(cinfo->progress);
    if (cinfo->input_scan_number == work->counted_scan)
        return;
    work->counted_scan = cinfo->input_scan_number;
    uint64_t band = cinfo->Se >= cinfo->Ss ? (uint64_t)(cinfo->Se - cinfo->Ss + 1) : 1;
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info *c = cinfo->cur_comp_info[i];
        if (c)
            work->done += (uint64_t)c->width_in_blocks * c->height_in_blocks * (16 + band);
    }
    if (work->done > kMaxScanWork)
        ERREXIT2(cinfo, kTooMuchWork, cinfo->image_width, cinfo->image_height);
}

// What the library holds for a file of several scans: every coefficient
// of every component until the last scan, 128 bytes a block.
uint64_t CoefficientBytes(j_decompress_ptr cinfo)
{
    if (!cinfo->progressive_mode && cinfo->comps_in_scan >= cinfo->num_components)
        return 0;
    uint64_t bytes = 0;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info *c = &cinfo->comp_info[ci];
        uint64_t h = (uint64_t)c->h_samp_factor, v = (uint64_t)c->v_samp_factor;
        uint64_t across = (c->width_in_blocks + h - 1) / h * h, down = (c->height_in_blocks + v - 1) / v * v;
        bytes += across * down * sizeof(JBLOCK);
    }
    return bytes;
}

// Whether every pixel of a line the library gave equals its first.
bool UniformLine(const JSAMPLE *line, size_t bytes, size_t pixel)
{
    for (size_t i = pixel; i < bytes; ++i)
        if (line[i] != line[i - pixel])
            return false;
    return true;
}

// Error manager with the jump buffer and the image's error text behind it.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char *error_text;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    JpegErrorManager *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->error_text);
    longjmp(err->jump, 1);
}

// The layer prints nothing; warnings are only counted by the library.
void JpegSilentOutput(j_common_ptr) {}

// Fills in the error manager both directions use; the caller still sets the
// jump itself, since a jump buffer must belong to a frame that stays alive.
jpeg_error_mgr *ArmErrors(JpegErrorManager &err, char *error_text)
{
    jpeg_error_mgr *pub = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegSilentOutput;
    err.pub.addon_message_table = kOwnMessages;
    err.pub.first_addon_message = kTooLarge;
    err.pub.last_addon_message = kTooMuchWork;
    err.error_text = error_text;
    return pub;
}

void BindManager(JpegStreamManager &m)
{
    m.destination.init_destination = InitDestination;
    m.destination.empty_output_buffer = EmptyOutputBuffer;
    m.destination.term_destination = TermDestination;
    m.source.init_source = InitSource;
    m.source.fill_input_buffer = FillInputBuffer;
    m.source.skip_input_data = SkipInputData;
    m.source.resync_to_restart = jpeg_resync_to_restart;
    m.source.term_source = TermSource;
    m.source.next_input_byte = nullptr;
    m.source.bytes_in_buffer = 0;
}

} // namespace

bool JpegImage::Decode(ImageStream &stream)
{
    // The manager lives outside the jump's reach of any destructor.
    JpegStreamManager *manager = new JpegStreamManager(stream);
    jpeg_decompress_struct cinfo;
    memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager err;
    cinfo.err = ArmErrors(err, info.error_text);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete manager;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (!manager->buffer)
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    BindManager(*manager);
    cinfo.src = &manager->source;

    jpeg_read_header(&cinfo, TRUE);
    // A few header bytes may declare a picture of gigabytes: refuse it
    // before the library sets up its buffers for it. What the library keeps
    // beside the picture (the coefficients of a file of several scans) is
    // part of the budget, and the library is held to the room left.
    const int bits = cinfo.num_components == 1 ? 8 : 24;
    if (!PictureFits(cinfo.image_width, cinfo.image_height, bits) ||
        !PictureFits(cinfo.image_width, cinfo.image_height, bits, CoefficientBytes(&cinfo)))
        ERREXIT2(&cinfo, kTooLarge, cinfo.image_width, cinfo.image_height);
    const uint64_t shown = kShownBytesPerPixel * cinfo.image_width * cinfo.image_height;
    const uint64_t kept = PictureBytes(cinfo.image_width, cinfo.image_height, bits) - shown;
    cinfo.mem->max_memory_to_use = (long)(kPictureBudget - kept);
    ScanWork work;
    memset(&work, 0, sizeof work);
    work.pub.progress_monitor = LimitWork;
    cinfo.progress = &work.pub;
    jpeg_start_decompress(&cinfo);
    if (!Create((int32_t)cinfo.image_width, (int32_t)cinfo.image_height, 8 * cinfo.num_components, FORMAT_JPEG))
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        SetGrayPalette();
    } else if (cinfo.quantize_colors) {
        SetPalette((uint32_t)cinfo.actual_number_of_colors, cinfo.colormap[0], cinfo.colormap[1],
                   cinfo.colormap[2]);
    }
    size_t scan_bytes = (size_t)cinfo.output_width * (size_t)cinfo.output_components;
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 (JDIMENSION)scan_bytes, 1);
    // A file of one scan whose data ends early (at a marker, or where the
    // stream ends) gives, once the lines decoded before the end are out, the
    // same line of empty blocks for the rest of the picture: that line is
    // copied instead of decoded again, so that the work follows the data the
    // file holds. Restart markers could resume the data, so not with them.
    const bool one_scan = CoefficientBytes(&cinfo) == 0 && cinfo.restart_interval == 0;
    const JDIMENSION in_flight = 3 * (JDIMENSION)cinfo.max_v_samp_factor * DCTSIZE;
    JDIMENSION ended_at = 0;
    bool filled = false;
    int32_t row = header.biHeight - 1;
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, line, 1);
        if (row < 0)
            continue;
        if (one_scan && cinfo.unread_marker != 0 && !ended_at)
            ended_at = cinfo.output_scanline;
        const bool rest_same = ended_at && cinfo.output_scanline >= ended_at + in_flight &&
                               UniformLine(line[0], scan_bytes, (size_t)cinfo.output_components);
        uint8_t *dest = info.pixels + (size_t)row * info.row_bytes;
        const uint8_t *src = line[0];
        if (cinfo.num_components == 4 && !cinfo.quantize_colors) {
            for (uint32_t x = 0; x < (uint32_t)header.biWidth && (size_t)(x * 4 + 3) < scan_bytes; ++x) {
                unsigned k = src[x * 4 + 3];
                dest[x * 3] = (uint8_t)(src[x * 4 + 2] * k / 255);
                dest[x * 3 + 1] = (uint8_t)(src[x * 4 + 1] * k / 255);
                dest[x * 3 + 2] = (uint8_t)(src[x * 4] * k / 255);
            }
        } else {
            memcpy(dest, src, scan_bytes < info.row_bytes ? scan_bytes : info.row_bytes);
            // The library's red, green, blue become blue, green, red.
            if (cinfo.num_components == 3 && !cinfo.quantize_colors)
                SwapRedBlue(dest, info.row_bytes);
        }
        --row;
        if (rest_same) {
            for (int32_t y = row; y >= 0; --y)
                memcpy(info.pixels + (size_t)y * info.row_bytes, dest, info.row_bytes);
            filled = true;
            break;
        }
    }
    if (filled)
        jpeg_abort_decompress(&cinfo);
    else
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete manager;
    return true;
}

bool JpegImage::Encode(ImageStream &stream)
{
    if (GetPalette() && !IsGrayScale()) {
        SetError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    if (!block)
        return false;
    JpegStreamManager *manager = new JpegStreamManager(stream);
    jpeg_compress_struct cinfo;
    memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager err;
    cinfo.err = ArmErrors(err, info.error_text);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        delete manager;
        return false;
    }
    jpeg_create_compress(&cinfo);
    if (!manager->buffer)
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    BindManager(*manager);
    cinfo.dest = &manager->destination;

    cinfo.image_width = (JDIMENSION)header.biWidth;
    cinfo.image_height = (JDIMENSION)header.biHeight;
    if (IsGrayScale()) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, info.jpeg_quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The library reads width x components samples a line, more than the
    // row holds for packed 1 and 4-bit gray images.
    size_t line_bytes = info.row_bytes + 8;
    size_t samples = (size_t)header.biWidth * (size_t)cinfo.input_components;
    if (line_bytes < samples)
        line_bytes = samples;
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 (JDIMENSION)line_bytes, 1);
    int32_t row = header.biHeight - 1;
    while (cinfo.next_scanline < cinfo.image_height) {
        memcpy(line[0], info.pixels + (size_t)row * info.row_bytes, info.row_bytes);
        if (!GetPalette())
            SwapRedBlue(line[0], info.row_bytes);
        jpeg_write_scanlines(&cinfo, line, 1);
        --row;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    delete manager;
    return true;
}
