/*
 * Reads and writes the little-endian model layout through a bounded FieldReader. The reader
 * measures the bytes from the current position to the end of the file, refuses any read or item
 * count that would pass them, and stays failed once anything fails. Because of that, ReadModelFile
 * only needs to check ok() at the end. Mesh objects (kind 0) are parsed into their fields. Kinds 1
 * to 3 are read past with their bytes captured into raw_body, so they can be written back out
 * unchanged. The Write helpers emit the same 16-bit and float encoding the reader expects.
 */
#include "engine/model_file.h"

#include <cmath>
#include <cstring>

namespace {

// Field reader over a file of known size: a read that would run past the
// end fails, and once failed every later read fails too.
class FieldReader {
public:
    // The size is measured from the current position, so a reader made mid-file sees only the
    // rest. A file that cannot seek fails at once.
    explicit FieldReader(FILE *f) : file(f), remaining(0), failed(false)
    {
        long start = std::ftell(file);
        if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) {
            failed = true;
            return;
        }
        long end = std::ftell(file);
        if (end < start || std::fseek(file, start, SEEK_SET) != 0) {
            failed = true;
            return;
        }
        remaining = end - start;
    }

    bool ok() const { return !failed; }
    void Fail() { failed = true; }

    // Every byte read from now on is also appended to `sink` (null: none).
    void Capture(std::vector<uint8_t> *sink) { capture = sink; }

    // The length is checked against the bytes left before any fread, and a zero length succeeds
    // without touching the file.
    bool Bytes(void *out, long n)
    {
        if (failed || n < 0 || n > remaining) {
            failed = true;
            return false;
        }
        if (n > 0 && std::fread(out, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
            failed = true;
            return false;
        }
        remaining -= n;
        if (capture && n > 0) {
            const uint8_t *p = static_cast<const uint8_t *>(out);
            capture->insert(capture->end(), p, p + n);
        }
        return true;
    }

    int16_t S16()
    {
        uint8_t b[2] = {0, 0};
        if (!Bytes(b, 2))
            return 0;
        // Low byte first, then reinterpreted as signed. For example, the bytes FE FF give -2.
        return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    }

    float F32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        if (!Bytes(b, 4))
            return 0.0f;
        // Assembled byte by byte so the value does not depend on host byte order. memcpy then
        // reinterprets the bits as a float.
        const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        // NaN or infinity would only poison the transforms and the raster.
        if (!std::isfinite(f)) {
            failed = true;
            return 0.0f;
        }
        return f;
    }

    // n items of `size` bytes must still fit the file: checked before the
    // storage for them is made.
    bool Fits(long n, long size)
    {
        // Counts come from 16-bit fields times at most 3, so n * size stays well within long.
        if (failed || n < 0 || n * size > remaining) {
            failed = true;
            return false;
        }
        return true;
    }

    void S16s(std::vector<int16_t> &out, long n)
    {
        if (!Fits(n, 2))
            return;
        out.resize(static_cast<size_t>(n));
        // Filling stops once a read fails, and the remaining entries keep the zeros from resize.
        for (long i = 0; i < n && !failed; ++i)
            out[static_cast<size_t>(i)] = S16();
    }

    void F32s(std::vector<float> &out, long n)
    {
        if (!Fits(n, 4))
            return;
        out.resize(static_cast<size_t>(n));
        for (long i = 0; i < n && !failed; ++i)
            out[static_cast<size_t>(i)] = F32();
    }

    // s16 L, then L bytes when L > 0.
    void Text(std::vector<char> &out)
    {
        const int16_t length = S16();
        out.clear();
        // Fits with size 1 rejects a length longer than the bytes left. For example, L 100 with 40
        // bytes remaining fails the reader.
        if (length <= 0 || !Fits(length, 1))
            return;
        out.resize(static_cast<size_t>(length));
        Bytes(out.data(), length);
    }

    // Child count and numbers; a count <= 0 means none.
    void Children(std::vector<int16_t> &out)
    {
        const int16_t count = S16();
        out.clear();
        // A negative child count is taken as none rather than failing the reader.
        if (count > 0)
            S16s(out, count);
    }

private:
    FILE *file;
    long remaining;
    bool failed;
    std::vector<uint8_t> *capture = nullptr;
};

// Fields in order: name, children, a 12-float matrix, vertex count with positions and normals,
// face count with corners and face normals, a skipped count, one material per face, texture
// vertices and faces, and in layout B a skipped count followed by per-vertex UVs.
void ReadMeshBody(FieldReader &in, ModelLayout layout, ModelObjectRecord &obj)
{
    in.Text(obj.name);
    in.Children(obj.children);
    for (float &f : obj.matrix)
        f = in.F32();

    const int16_t v = in.S16();
    // A negative count fails the reader. The counts are widened with 3L so that 3 * 32767 cannot
    // wrap.
    if (v < 0)
        in.Fail();
    in.F32s(obj.positions, 3L * v);
    in.F32s(obj.normals, 3L * v);

    const int16_t f = in.S16();
    if (f < 0)
        in.Fail();
    in.S16s(obj.faces, 3L * f);
    in.F32s(obj.face_normals, 3L * f);
    in.S16();  // the count the readers skip
    in.S16s(obj.face_materials, f);

    const int16_t t = in.S16();
    // With no texture vertices, the texture face count is still read, but no faces follow and a
    // negative value is accepted.
    if (t > 0)
        in.F32s(obj.tex_vertices, 2L * t);
    obj.tex_face_count = in.S16();
    if (t > 0) {
        if (obj.tex_face_count < 0)
            in.Fail();
        in.S16s(obj.tex_faces, 3L * obj.tex_face_count);
    }

    // The per-vertex UVs use the vertex count v, not the count skipped just before them.
    if (layout == kModelLayoutB) {
        in.S16();  // the count the reader skips
        in.F32s(obj.vertex_uv, 2L * v);
    }
}

void ReadDiscardedBody(FieldReader &in, ModelObjectRecord &obj)
{
    // Capture begins after the kind, so raw_body holds only the body. Here the children come
    // before the name, the reverse of a mesh.
    in.Capture(&obj.raw_body);
    in.Children(obj.children);
    std::vector<char> name;
    in.Text(name);
    // Kind 3 has no 12-float block. Kinds 1 to 3 all end with 3 floats.
    if (obj.kind != 3)
        for (int i = 0; i < 12; ++i)
            in.F32();
    for (int i = 0; i < 3; ++i)
        in.F32();
    in.Capture(nullptr);
}

}  // namespace

bool ReadModelFile(FILE *file, ModelLayout layout, ModelFileData &out)
{
    // Reset first, so a failed read leaves nothing from an earlier call.
    out = ModelFileData();
    if (!file)
        return false;
    FieldReader in(file);

    const int16_t m = in.S16();
    // Each material takes at least 11 bytes: nine colour bytes plus the 2-byte name length.
    if (m > 0 && in.Fits(m, 11)) {
        out.materials.resize(static_cast<size_t>(m));
        for (ModelMaterialRecord &mat : out.materials) {
            in.Bytes(mat.ambient, 3);
            in.Bytes(mat.diffuse, 3);
            in.Bytes(mat.specular, 3);
            in.Text(mat.texture);
            if (!in.ok())
                break;
        }
    }

    const int16_t n = in.S16();
    // Every object takes at least its two kind bytes.
    if (n > 0 && in.Fits(n, 2)) {
        out.objects.resize(static_cast<size_t>(n));
        for (ModelObjectRecord &obj : out.objects) {
            obj.kind = in.S16();
            // A kind outside 0 to 3 has no body, so the next object starts right after it.
            if (obj.kind == 0)
                ReadMeshBody(in, layout, obj);
            else if (obj.kind >= 1 && obj.kind <= 3)
                ReadDiscardedBody(in, obj);
            if (!in.ok())
                break;
        }
    }
    // When reading stopped early, the remaining records are left at their defaults; false tells
    // the caller to discard them.
    return in.ok();
}

void WriteModelS16(FILE *file, int32_t value)
{
    // Truncated to 16 bits. For example, 40000 is written as the bytes 40 9C and reads back as
    // -25536.
    const uint16_t v = static_cast<uint16_t>(value);
    const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, file);
}

void WriteModelF32(FILE *file, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint8_t b[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    std::fwrite(b, 1, 4, file);
}

void WriteModelText(FILE *file, const std::vector<char> &bytes)
{
    // The length is stored in 16 bits, so a text over 32767 bytes reads back as a negative length
    // and therefore empty.
    WriteModelS16(file, static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
}
