// The *.3d1 model file as it lies on disk: materials, then objects, all
// little-endian, no signature. Layout A has texture coordinates per face
// corner only; layout B adds a per-vertex block at the end of every mesh
// object. Files come from outside, so the reader checks every count and
// every read against the file and refuses a file that does not hold
// together; a refused model loads nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

enum ModelLayout { kModelLayoutA = 0, kModelLayoutB = 1 };

struct ModelMaterialRecord {
    uint8_t ambient[3];
    uint8_t diffuse[3];
    uint8_t specular[3];
    // The L bytes of the texture name as stored; empty when L <= 0.
    std::vector<char> texture;
};

struct ModelObjectRecord {
    int16_t kind = 0;
    // Child numbers (kinds 0 to 3); empty when the count is <= 0.
    std::vector<int16_t> children;
    // Kind 0: the L bytes of the name as stored (empty when L <= 0).
    std::vector<char> name;
    float matrix[12] = {0};
    std::vector<float> positions;     // 3 per vertex
    std::vector<float> normals;       // 3 per vertex, as stored
    std::vector<int16_t> faces;       // 3 per face
    std::vector<float> face_normals;  // 3 per face, as stored
    std::vector<int16_t> face_materials;
    std::vector<float> tex_vertices;  // 2 per texture vertex
    int16_t tex_face_count = 0;       // as stored, also when no texture faces follow
    std::vector<int16_t> tex_faces;   // 3 per texture face, only with texture vertices
    std::vector<float> vertex_uv;     // layout B: 2 per vertex
    // Kinds 1 to 3: every byte of the body after the kind, as read.
    std::vector<uint8_t> raw_body;

    int32_t VertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
    int32_t FaceCount() const { return static_cast<int32_t>(faces.size() / 3); }
    int32_t TexVertexCount() const { return static_cast<int32_t>(tex_vertices.size() / 2); }
};

struct ModelFileData {
    // Materials as the file counts them; M <= 0 leaves this empty.
    std::vector<ModelMaterialRecord> materials;
    std::vector<ModelObjectRecord> objects;
};

// Reads a whole model from an open file. False when the file is truncated,
// holds a negative count where items follow, or a float that is not finite;
// `out` is then to be thrown away.
bool ReadModelFile(FILE *file, ModelLayout layout, ModelFileData &out);

// Little-endian writers for the converter and the model generator.
void WriteModelS16(FILE *file, int32_t value);
void WriteModelF32(FILE *file, float value);
void WriteModelText(FILE *file, const std::vector<char> &bytes);
