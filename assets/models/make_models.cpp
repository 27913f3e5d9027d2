// vx_make_models OUTDIR: writes the game's default *.3d1 models (layout B,
// the layout the game loads) into OUTDIR.
//
// Geometry is built in "ship space" (nose +z, right +x, up +y). Ships and
// the rocket get half a turn about y in their root's matrix, because
// start-up turns every such template by half a turn again. Every triangle is wound so that the
// cross product of its first two edges points out of the solid: the device
// then sees its outside as the front face.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

const float kPi = 3.14159265358979f;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Len(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Unit(V3 a)
{
    float l = Len(a);
    return l > 0 ? a * (1.0f / l) : V3{0, 0, 0};
}

struct UV {
    float u, v;
};

struct MaterialDef {
    uint8_t ambient[3], diffuse[3], specular[3];
    std::string texture;
};

// One mesh object: welded positions, deduplicated texture vertices, faces.
struct MeshObject {
    std::string name;
    std::vector<int> children;
    // Rows 1-3 (axes) and 4 (translation) of the local matrix, ship space.
    V3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    V3 origin = {0, 0, 0};
    std::vector<V3> pos;
    std::vector<UV> tex;
    std::vector<int> faces, tex_faces, mats;
    std::vector<V3> face_normals;
    std::map<std::tuple<int, int, int>, int> pos_index;
    std::map<std::pair<int, int>, int> tex_index;

    int Vertex(V3 p)
    {
        auto key = std::make_tuple((int)std::lround(p.x * 1000), (int)std::lround(p.y * 1000),
                                   (int)std::lround(p.z * 1000));
        auto it = pos_index.find(key);
        if (it != pos_index.end())
            return it->second;
        pos.push_back(p);
        return pos_index[key] = (int)pos.size() - 1;
    }
    int TexVertex(UV t)
    {
        auto key = std::make_pair((int)std::lround(t.u * 10000), (int)std::lround(t.v * 10000));
        auto it = tex_index.find(key);
        if (it != tex_index.end())
            return it->second;
        tex.push_back(t);
        return tex_index[key] = (int)tex.size() - 1;
    }
    // A triangle whose outside faces `out` (any vector on the outer side).
    void Tri(V3 a, UV ta, V3 b, UV tb, V3 c, UV tc, V3 out, int mat)
    {
        V3 n = Cross(b - a, c - a);
        if (Len(n) < 1e-6f)
            return;
        if (Dot(n, out) < 0) {
            std::swap(b, c);
            std::swap(tb, tc);
            n = n * -1.0f;
        }
        int va = Vertex(a), vb = Vertex(b), vc = Vertex(c);
        if (va == vb || vb == vc || va == vc)
            return;
        faces.insert(faces.end(), {va, vb, vc});
        tex_faces.insert(tex_faces.end(), {TexVertex(ta), TexVertex(tb), TexVertex(tc)});
        face_normals.push_back(Unit(n));
        mats.push_back(mat);
    }
    void Quad(V3 a, UV ta, V3 b, UV tb, V3 c, UV tc, V3 d, UV td, V3 out, int mat)
    {
        Tri(a, ta, b, tb, c, tc, out, mat);
        Tri(a, ta, c, tc, d, td, out, mat);
    }
};

// A cross-section of a loft: centre (x, y) at depth z, half-sizes rx, ry;
// power 2 is an ellipse, larger powers are boxier.
struct Station {
    float z, cx, cy, rx, ry, power;
};

float SignedPow(float c, float e) { return (c < 0 ? -1.0f : 1.0f) * std::pow(std::fabs(c), e); }

V3 RingPoint(const Station &s, float angle)
{
    float e = 2.0f / s.power;
    return {s.cx + s.rx * SignedPow(std::cos(angle), e), s.cy + s.ry * SignedPow(std::sin(angle), e), s.z};
}

// A closed loft through the stations (in order of z), capped at both ends.
void Loft(MeshObject &p, const std::vector<Station> &st, int segments, int mat, float u_scale = 1.0f)
{
    const int n = (int)st.size();
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = 0; j < segments; ++j) {
            float a0 = 2 * kPi * j / segments, a1 = 2 * kPi * (j + 1) / segments;
            V3 p00 = RingPoint(st[i], a0), p01 = RingPoint(st[i], a1);
            V3 p10 = RingPoint(st[i + 1], a0), p11 = RingPoint(st[i + 1], a1);
            UV t00 = {u_scale * j / segments, (float)i / (n - 1)}, t01 = {u_scale * (j + 1) / segments, t00.v};
            UV t10 = {t00.u, (float)(i + 1) / (n - 1)}, t11 = {t01.u, t10.v};
            V3 centre = {(st[i].cx + st[i + 1].cx) / 2, (st[i].cy + st[i + 1].cy) / 2, (st[i].z + st[i + 1].z) / 2};
            V3 mid = (p00 + p01 + p10 + p11) * 0.25f;
            p.Quad(p00, t00, p01, t01, p11, t11, p10, t10, mid - centre, mat);
        }
    }
    // End caps where a ring has an area.
    for (int end = 0; end < 2; ++end) {
        const Station &s = st[end == 0 ? 0 : n - 1];
        if (s.rx <= 0 || s.ry <= 0)
            continue;
        V3 c = {s.cx, s.cy, s.z};
        float dir = (st[n - 1].z > st[0].z) == (end == 1) ? 1.0f : -1.0f;
        for (int j = 0; j < segments; ++j) {
            float a0 = 2 * kPi * j / segments, a1 = 2 * kPi * (j + 1) / segments;
            V3 q0 = RingPoint(s, a0), q1 = RingPoint(s, a1);
            p.Tri(c, {0.5f, 0.5f}, q0, {0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)}, q1,
                  {0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)}, {0, 0, dir}, mat);
        }
    }
}

// A flat slab over a convex outline in the x-z plane, thickness falling
// linearly from `root_t` at the first outline point's x to `tip_t` at the
// farthest x, lifted by `y`.
void Slab(MeshObject &p, const std::vector<std::pair<float, float>> &outline, float y, float root_t, float tip_t,
          int mat, bool vertical = false)
{
    const int n = (int)outline.size();
    float x0 = outline[0].first, x1 = x0;
    for (auto &q : outline)
        x1 = std::fabs(q.first - outline[0].first) > std::fabs(x1 - x0) ? q.first : x1;
    auto thick = [&](float x) {
        float f = x1 == x0 ? 0 : (x - x0) / (x1 - x0);
        return root_t + (tip_t - root_t) * f;
    };
    // In the vertical form the outline's first coordinate is y, not x.
    auto make = [&](float a, float z, float side) -> V3 {
        float h = thick(a) * 0.5f * side;
        return vertical ? V3{y + h, a, z} : V3{a, y + h, z};
    };
    V3 up = vertical ? V3{1, 0, 0} : V3{0, 1, 0};
    V3 centre = {0, 0, 0};
    for (auto &q : outline)
        centre = centre + (vertical ? V3{y, q.first, q.second} : V3{q.first, y, q.second});
    centre = centre * (1.0f / n);
    auto uv = [&](float a, float z) { return UV{a * 0.01f, z * 0.01f}; };
    for (int i = 1; i + 1 < n; ++i) {
        for (float side : {1.0f, -1.0f}) {
            const auto &a = outline[0], &b = outline[i], &c = outline[i + 1];
            p.Tri(make(a.first, a.second, side), uv(a.first, a.second), make(b.first, b.second, side),
                  uv(b.first, b.second), make(c.first, c.second, side), uv(c.first, c.second), up * side, mat);
        }
    }
    for (int i = 0; i < n; ++i) {
        const auto &a = outline[i], &b = outline[(i + 1) % n];
        V3 a_top = make(a.first, a.second, 1), a_bot = make(a.first, a.second, -1);
        V3 b_top = make(b.first, b.second, 1), b_bot = make(b.first, b.second, -1);
        V3 out = (a_top + b_top + a_bot + b_bot) * 0.25f - centre;
        p.Quad(a_top, uv(a.first, a.second), b_top, uv(b.first, b.second), b_bot, uv(b.first, b.second + 0.05f),
               a_bot, uv(a.first, a.second + 0.05f), out, mat);
    }
}

// An ellipsoid of half-sizes (rx, ry, rz) about c.
void Ellipsoid(MeshObject &p, V3 c, float rx, float ry, float rz, int stacks, int segments, int mat)
{
    std::vector<Station> st;
    for (int i = 0; i <= stacks; ++i) {
        float a = -kPi / 2 + kPi * i / stacks;
        float k = std::cos(a);
        st.push_back({c.z + rz * std::sin(a), c.x, c.y, rx * k, ry * k, 2});
    }
    Loft(p, st, segments, mat);
}

struct Model {
    std::vector<MaterialDef> materials;
    std::vector<MeshObject> objects;
    int Add(MeshObject p)
    {
        objects.push_back(std::move(p));
        return (int)objects.size() - 1;
    }
    // Adding may move the objects, so the parent is looked up after.
    int AddChild(int parent, MeshObject p)
    {
        const int child = Add(std::move(p));
        objects[(size_t)parent].children.push_back(child);
        return child;
    }
};

// A frame whose +z axis is `dir`.
void Aim(MeshObject &p, V3 dir)
{
    V3 z = Unit(dir);
    V3 helper = std::fabs(z.y) > 0.9f ? V3{0, 0, 1} : V3{0, 1, 0};
    V3 x = Unit(Cross(helper, z));
    V3 y = Cross(z, x);
    p.axis[0] = x;
    p.axis[1] = y;
    p.axis[2] = z;
}

// A nozzle in its own frame: a flared tube from z = -length up to its
// mouth at z = 0, so the flame starts at the node's origin and runs along +z.
MeshObject Nozzle(const std::string &name, float radius, float length, int mat)
{
    MeshObject p;
    p.name = name;
    Loft(p,
         {{-length, 0, 0, radius * 0.7f, radius * 0.7f, 2},
          {-length * 0.3f, 0, 0, radius * 0.85f, radius * 0.85f, 2},
          {0, 0, 0, radius, radius, 2}},
         12, mat, 1.0f);
    return p;
}

// An engine: a housing placed at `at` with the nozzle (the socket) as its
// child. The socket sits at its parent's origin, so its radius, and with it
// the flame, follows the nozzle's size rather than its distance from the
// ship's centre.
void Engine(Model &m, int body, const std::string &housing, const std::string &socket, V3 at, V3 exhaust,
            float radius, float length, int hull_mat, int metal_mat)
{
    MeshObject h;
    h.name = housing;
    h.origin = at;
    Aim(h, exhaust);
    Loft(h,
         {{-length * 1.6f, 0, 0, radius * 0.6f, radius * 0.6f, 2},
          {-length * 1.2f, 0, 0, radius * 1.25f, radius * 1.25f, 2},
          {-length * 0.2f, 0, 0, radius * 1.2f, radius * 1.2f, 2}},
         12, hull_mat);
    MeshObject n = Nozzle(socket, radius, length, metal_mat);
    int hi = m.Add(std::move(h));
    int ni = m.Add(std::move(n));
    m.objects[hi].children.push_back(ni);
    m.objects[body].children.push_back(hi);
}

// A small socket object (gun, launcher) at `at`: a barrel ending at the origin.
void Mount(Model &m, int body, const std::string &name, V3 at, float radius, float length, int mat)
{
    MeshObject p;
    p.name = name;
    p.origin = at;
    Loft(p, {{-length, 0, 0, radius, radius, 2}, {0, 0, 0, radius * 0.8f, radius * 0.8f, 2}}, 8, mat);
    m.AddChild(body, std::move(p));
}

struct FighterSpec {
    std::string texture;
    std::vector<Station> body;
    V3 canopy;
    float canopy_rx, canopy_ry, canopy_rz;
    // Right wing outline (x, z); mirrored for the left one.
    std::vector<std::pair<float, float>> wing;
    float wing_y, wing_root_t, wing_tip_t;
    // Right fin outline (y, z) at x = fin_x (mirrored); fin_x 0: one fin.
    std::vector<std::pair<float, float>> fin;
    float fin_x;
    // Main engines: one at the centre, or two at +-main_x.
    float main_x, main_y, main_z, main_r;
    V3 gun, launcher;
    float jet_side_x, jet_z, jet_top_y, jet_bottom_y;
    // Pods at the wing tips (x, y, z, radius, length); radius 0: none.
    float tip_x, tip_y, tip_z, tip_r, tip_len;
    uint8_t accent[3];
};

Model Fighter(const FighterSpec &s)
{
    Model m;
    m.materials = {
        {{200, 200, 200}, {255, 255, 255}, {90, 90, 90}, s.texture},
        {{20, 30, 60}, {40, 70, 140}, {200, 200, 255}, ""},
        {{70, 70, 75}, {110, 110, 120}, {60, 60, 60}, ""},
        {{s.accent[0], s.accent[1], s.accent[2]}, {s.accent[0], s.accent[1], s.accent[2]}, {40, 40, 40}, s.texture},
    };
    const int hull = 0, glass = 1, metal = 2, accent = 3;

    MeshObject body;
    body.name = "Body[S]";
    Loft(body, s.body, 16, hull);
    int b = m.Add(std::move(body));

    MeshObject canopy;
    canopy.name = "Canopy[S]";
    Ellipsoid(canopy, s.canopy, s.canopy_rx, s.canopy_ry, s.canopy_rz, 6, 12, glass);
    m.AddChild(b, std::move(canopy));

    MeshObject wings;
    wings.name = "Wings";
    Slab(wings, s.wing, s.wing_y, s.wing_root_t, s.wing_tip_t, accent);
    std::vector<std::pair<float, float>> left;
    for (auto it = s.wing.rbegin(); it != s.wing.rend(); ++it)
        left.push_back({-it->first, it->second});
    // Keep the root point first so the thickness runs root to tip.
    std::rotate(left.begin(), left.end() - 1, left.end());
    Slab(wings, left, s.wing_y, s.wing_root_t, s.wing_tip_t, accent);
    m.AddChild(b, std::move(wings));

    MeshObject fins;
    fins.name = "Fins";
    if (s.fin_x == 0) {
        Slab(fins, s.fin, 0, 5, 2, hull, true);
    } else {
        Slab(fins, s.fin, s.fin_x, 4, 2, hull, true);
        Slab(fins, s.fin, -s.fin_x, 4, 2, hull, true);
    }
    m.AddChild(b, std::move(fins));

    if (s.tip_r > 0) {
        MeshObject pods;
        pods.name = "WingPods[S]";
        for (float side : {1.0f, -1.0f})
            Loft(pods,
                 {{s.tip_z - s.tip_len / 2, side * s.tip_x, s.tip_y, s.tip_r * 0.5f, s.tip_r * 0.5f, 2},
                  {s.tip_z - s.tip_len / 4, side * s.tip_x, s.tip_y, s.tip_r, s.tip_r, 2},
                  {s.tip_z + s.tip_len / 4, side * s.tip_x, s.tip_y, s.tip_r, s.tip_r, 2},
                  {s.tip_z + s.tip_len / 2, side * s.tip_x, s.tip_y, 0, 0, 2}},
                 10, hull);
        m.AddChild(b, std::move(pods));
    }

    const V3 back = {0, 0, -1};
    if (s.main_x == 0) {
        Engine(m, b, "EngineHousing01", "Engine[S]01", {0, s.main_y, s.main_z}, back, s.main_r, s.main_r * 1.6f,
               hull, metal);
    } else {
        Engine(m, b, "EngineHousing01", "Engine[S]01", {s.main_x, s.main_y, s.main_z}, back, s.main_r,
               s.main_r * 1.6f, hull, metal);
        Engine(m, b, "EngineHousing06", "Engine[S]06", {-s.main_x, s.main_y, s.main_z}, back, s.main_r,
               s.main_r * 1.6f, hull, metal);
    }
    // Steering jets: 02 under the nose (nose down), 05 on top (nose up),
    // 03 on the left (turning left), 04 on the right (turning right).
    const float jr = 3.5f, jl = 5.0f;
    Engine(m, b, "JetHousing02", "Engine[S]02", {0, s.jet_bottom_y, s.jet_z}, {0, -1, 0}, jr, jl, hull, metal);
    Engine(m, b, "JetHousing05", "Engine[S]05", {0, s.jet_top_y, s.jet_z - 20}, {0, 1, 0}, jr, jl, hull, metal);
    Engine(m, b, "JetHousing03", "Engine[S]03", {-s.jet_side_x, 0, s.jet_z}, {-1, 0, 0}, jr, jl, hull, metal);
    Engine(m, b, "JetHousing04", "Engine[S]04", {s.jet_side_x, 0, s.jet_z}, {1, 0, 0}, jr, jl, hull, metal);

    Mount(m, b, "Gun[S]01", s.gun, 2.5f, 28, metal);
    Mount(m, b, "RocketLauncher[S]01", {-s.launcher.x, s.launcher.y, s.launcher.z}, 4, 36, metal);
    Mount(m, b, "RocketLauncher[S]02", s.launcher, 4, 36, metal);
    return m;
}

Model Ship02()
{
    FighterSpec s;
    s.texture = "ship02.jpg";
    s.body = {{120, 0, 0, 0, 0, 2},    {104, 0, 0, 7, 5, 2},    {75, 0, 2, 15, 11, 2.2f}, {35, 0, 4, 21, 15, 2.4f},
              {-15, 0, 4, 23, 16, 2.4f}, {-55, 0, 2, 21, 14, 2.4f}, {-78, 0, 0, 16, 11, 2.2f}};
    s.canopy = {0, 13, 48};
    s.canopy_rx = 9, s.canopy_ry = 8, s.canopy_rz = 26;
    s.wing = {{18, 30}, {96, -48}, {96, -64}, {18, -62}};
    s.wing_y = -2, s.wing_root_t = 7, s.wing_tip_t = 2;
    s.fin = {{8, -20}, {40, -62}, {40, -74}, {8, -76}};
    s.fin_x = 14;
    s.main_x = 0, s.main_y = 0, s.main_z = -84, s.main_r = 11;
    s.gun = {0, -9, 118};
    s.launcher = {58, -7, -25};
    s.jet_side_x = 24, s.jet_z = 40, s.jet_top_y = 17, s.jet_bottom_y = -15;
    s.tip_r = 0;
    s.accent[0] = 230, s.accent[1] = 70, s.accent[2] = 60;
    return Fighter(s);
}

Model Ship03()
{
    FighterSpec s;
    s.texture = "ship03.jpg";
    s.body = {{110, 0, -2, 0, 0, 2},     {92, 0, -2, 12, 5, 2.5f},  {60, 0, 0, 26, 10, 3.0f},
              {15, 0, 2, 34, 13, 3.2f},  {-30, 0, 2, 34, 13, 3.2f}, {-65, 0, 0, 26, 11, 3.0f},
              {-80, 0, 0, 18, 9, 2.6f}};
    s.canopy = {0, 10, 40};
    s.canopy_rx = 11, s.canopy_ry = 7, s.canopy_rz = 24;
    // Forward-swept wings with pods at their tips.
    s.wing = {{30, -5}, {88, 22}, {88, 6}, {30, -55}};
    s.wing_y = 0, s.wing_root_t = 6, s.wing_tip_t = 3;
    s.fin = {{10, -30}, {34, -66}, {34, -78}, {10, -80}};
    s.fin_x = 24;
    s.main_x = 0, s.main_y = 0, s.main_z = -86, s.main_r = 12;
    s.gun = {0, -6, 108};
    s.launcher = {48, -8, -20};
    s.jet_side_x = 36, s.jet_z = 30, s.jet_top_y = 14, s.jet_bottom_y = -12;
    s.tip_x = 90, s.tip_y = 0, s.tip_z = 12, s.tip_r = 7, s.tip_len = 56;
    s.accent[0] = 70, s.accent[1] = 110, s.accent[2] = 230;
    return Fighter(s);
}

Model Ship04()
{
    FighterSpec s;
    s.texture = "ship04.jpg";
    s.body = {{112, 0, 0, 0, 0, 2},    {96, 0, 0, 9, 7, 2},      {62, 0, 2, 17, 14, 2.5f}, {20, 0, 3, 22, 17, 2.8f},
              {-30, 0, 3, 22, 17, 2.8f}, {-62, 0, 2, 18, 14, 2.5f}, {-74, 0, 0, 12, 10, 2.2f}};
    s.canopy = {0, 15, 40};
    s.canopy_rx = 10, s.canopy_ry = 8, s.canopy_rz = 24;
    s.wing = {{20, 10}, {92, -30}, {92, -52}, {20, -58}};
    s.wing_y = 0, s.wing_root_t = 8, s.wing_tip_t = 3;
    s.fin = {{12, -25}, {46, -60}, {46, -72}, {12, -74}};
    s.fin_x = 0;
    // Two main engines in nacelles on the wing roots.
    s.main_x = 30, s.main_y = 0, s.main_z = -70, s.main_r = 10;
    s.gun = {0, -10, 110};
    s.launcher = {64, -8, -30};
    s.jet_side_x = 26, s.jet_z = 42, s.jet_top_y = 19, s.jet_bottom_y = -16;
    s.tip_r = 0;
    s.accent[0] = 200, s.accent[1] = 180, s.accent[2] = 70;
    Model m = Fighter(s);
    // The nacelles the two main engines sit in.
    MeshObject nacelles;
    nacelles.name = "Nacelles[S]";
    for (float side : {1.0f, -1.0f})
        Loft(nacelles,
             {{-66, side * 30, 0, 10, 10, 2},
              {-20, side * 30, 0, 12, 12, 2},
              {10, side * 30, 0, 9, 9, 2},
              {24, side * 30, 0, 0, 0, 2}},
             12, 0);
    m.AddChild(0, std::move(nacelles));
    return m;
}

Model Rocket()
{
    Model m;
    m.materials = {{{200, 200, 200}, {255, 255, 255}, {100, 100, 100}, "rocket01.jpg"},
                   {{70, 70, 75}, {110, 110, 120}, {60, 60, 60}, ""}};
    MeshObject body;
    body.name = "Rocket[S]";
    Loft(body,
         {{-28, 0, 0, 3.5f, 3.5f, 2}, {10, 0, 0, 4, 4, 2}, {22, 0, 0, 3, 3, 2}, {30, 0, 0, 0, 0, 2}}, 10, 0);
    int b = m.Add(std::move(body));
    MeshObject fins;
    fins.name = "Fins";
    Slab(fins, {{3, -12}, {11, -24}, {11, -30}, {3, -28}}, 0, 1.2f, 0.8f, 0);
    Slab(fins, {{-3, -28}, {-11, -30}, {-11, -24}, {-3, -12}}, 0, 1.2f, 0.8f, 0);
    Slab(fins, {{3, -12}, {11, -24}, {11, -30}, {3, -28}}, 0, 1.2f, 0.8f, 0, true);
    Slab(fins, {{-3, -28}, {-11, -30}, {-11, -24}, {-3, -12}}, 0, 1.2f, 0.8f, 0, true);
    m.AddChild(b, std::move(fins));
    MeshObject engine = Nozzle("Engine01", 3, 4, 1);
    engine.origin = {0, 0, -28};
    Aim(engine, {0, 0, -1});
    m.AddChild(b, std::move(engine));
    return m;
}

// Smooth value noise on the sphere for the rocks.
float Lump(V3 d, unsigned seed)
{
    float sum = 0, amp = 1;
    for (int o = 0; o < 4; ++o) {
        float f = 1.7f * (o + 1) + 0.3f * o;
        sum += amp * std::sin(d.x * f * 2.1f + seed * 0.7f + o) * std::sin(d.y * f * 1.9f + seed * 1.3f) *
               std::sin(d.z * f * 2.3f + seed * 2.1f + 2 * o);
        amp *= 0.5f;
    }
    return sum;
}

// A lumpy rock: a subdivided icosahedron pushed in and out.
Model Asteroid(unsigned seed, V3 stretch, float radius)
{
    Model m;
    m.materials = {{{160, 150, 140}, {230, 220, 210}, {20, 20, 20}, "asteroid01.jpg"}};
    const float t = (1 + std::sqrt(5.0f)) / 2;
    std::vector<V3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<int> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                          3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    for (V3 &p : v)
        p = Unit(p);
    for (int level = 0; level < 2; ++level) {
        std::vector<int> next;
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            v.push_back(Unit((v[a] + v[b]) * 0.5f));
            return mid[key] = (int)v.size() - 1;
        };
        for (size_t i = 0; i < f.size(); i += 3) {
            int a = f[i], b = f[i + 1], c = f[i + 2];
            int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = next;
    }
    MeshObject rock;
    rock.name = "Rock[S]";
    auto place = [&](V3 d) {
        float k = radius * (1 + 0.22f * Lump(d, seed));
        return V3{d.x * k * stretch.x, d.y * k * stretch.y, d.z * k * stretch.z};
    };
    // Texture by direction: two projections blended by the dominant axis
    // would need more than one coordinate, so a simple wrapped longitude
    // and latitude is used, mended across the seam per triangle.
    for (size_t i = 0; i < f.size(); i += 3) {
        V3 d[3] = {v[f[i]], v[f[i + 1]], v[f[i + 2]]};
        UV uv[3];
        for (int k = 0; k < 3; ++k)
            uv[k] = {std::atan2(d[k].z, d[k].x) / (2 * kPi) + 0.5f, std::acos(std::fmax(-1.f, std::fmin(1.f, d[k].y))) / kPi};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                if (uv[j].u - uv[k].u > 0.5f)
                    uv[k].u += 1.0f;
        V3 p[3] = {place(d[0]), place(d[1]), place(d[2])};
        rock.Tri(p[0], uv[0], p[1], uv[1], p[2], uv[2], (d[0] + d[1] + d[2]), 0);
    }
    m.Add(std::move(rock));
    return m;
}

// The planet: a textured sphere about the origin, poles on y, with the
// longitude along u and north at v = 0.
Model Planet(float radius)
{
    Model m;
    m.materials = {{{255, 255, 255}, {255, 255, 255}, {30, 30, 30}, "earthmap.jpg"}};
    MeshObject sphere;
    sphere.name = "Earth[S]";
    const int slices = 32, stacks = 16;
    auto point = [&](int i, int j) {
        float lon = 2 * kPi * i / slices - kPi, lat = kPi / 2 - kPi * j / stacks;
        return V3{radius * std::cos(lat) * std::cos(lon), radius * std::sin(lat), radius * std::cos(lat) * std::sin(lon)};
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            V3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            UV ta = {(float)i / slices, (float)j / stacks}, tb = {(float)(i + 1) / slices, ta.v};
            UV tc = {tb.u, (float)(j + 1) / stacks}, td = {ta.u, tc.v};
            V3 out = (a + b + c + d) * 0.25f;
            sphere.Quad(a, ta, b, tb, c, tc, d, td, out, 0);
        }
    m.Add(std::move(sphere));
    return m;
}

// The atmosphere halo: a flat ring facing +z (the halo node turns +z to the
// camera), from just inside the planet's rim to beyond it; u runs from the
// inner edge (0) to the outer edge (1).
Model Atmosphere(float planet_radius)
{
    Model m;
    m.materials = {{{255, 255, 255}, {255, 255, 255}, {0, 0, 0}, "athmo21.jpg"}};
    MeshObject ring;
    ring.name = "Halo";
    const int segments = 48, rings = 3;
    const float inner = 0.85f * planet_radius, outer = 1.3f * planet_radius;
    for (int r = 0; r < rings; ++r) {
        float r0 = inner + (outer - inner) * r / rings, r1 = inner + (outer - inner) * (r + 1) / rings;
        for (int i = 0; i < segments; ++i) {
            float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
            V3 p00 = {r0 * std::cos(a0), r0 * std::sin(a0), 0}, p01 = {r0 * std::cos(a1), r0 * std::sin(a1), 0};
            V3 p10 = {r1 * std::cos(a0), r1 * std::sin(a0), 0}, p11 = {r1 * std::cos(a1), r1 * std::sin(a1), 0};
            float u0 = (float)r / rings, u1 = (float)(r + 1) / rings;
            float v0 = (float)i / segments, v1 = (float)(i + 1) / segments;
            ring.Quad(p00, {u0, v0}, p01, {u0, v1}, p11, {u1, v1}, p10, {u1, v0}, {0, 0, 1}, 0);
        }
    }
    m.Add(std::move(ring));
    return m;
}

// ---- writing (layout B) ----

void S16(FILE *f, int v)
{
    uint16_t u = (uint16_t)v;
    uint8_t b[2] = {(uint8_t)(u & 0xFF), (uint8_t)(u >> 8)};
    std::fwrite(b, 1, 2, f);
}
void F32(FILE *f, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    uint8_t b[4] = {(uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24)};
    std::fwrite(b, 1, 4, f);
}
void Text(FILE *f, const std::string &s)
{
    if (s.empty()) {
        S16(f, 0);
        return;
    }
    S16(f, (int)s.size() + 1);
    std::fwrite(s.c_str(), 1, s.size() + 1, f);
}

// Half a turn about y (a point times the turn matrix).
V3 Turn(V3 p, bool turn) { return turn ? V3{-p.x, p.y, -p.z} : p; }

// Vertex normals: the area-weighted mean of the faces round each vertex.
std::vector<V3> VertexNormals(const MeshObject &p)
{
    std::vector<V3> n(p.pos.size(), V3{0, 0, 0});
    for (size_t i = 0; i < p.faces.size(); i += 3) {
        V3 a = p.pos[p.faces[i]], b = p.pos[p.faces[i + 1]], c = p.pos[p.faces[i + 2]];
        V3 w = Cross(b - a, c - a);
        for (int k = 0; k < 3; ++k)
            n[p.faces[i + k]] = n[p.faces[i + k]] + w;
    }
    for (V3 &v : n)
        v = Unit(v);
    return n;
}

bool Write(const std::string &path, const Model &m, bool turn)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    S16(f, (int)m.materials.size());
    for (const MaterialDef &mat : m.materials) {
        std::fwrite(mat.ambient, 1, 3, f);
        std::fwrite(mat.diffuse, 1, 3, f);
        std::fwrite(mat.specular, 1, 3, f);
        Text(f, mat.texture);
    }
    std::vector<bool> roots(m.objects.size(), true);
    for (const MeshObject &p : m.objects)
        for (int c : p.children)
            roots[c] = false;
    S16(f, (int)m.objects.size());
    for (const MeshObject &p : m.objects) {
        S16(f, 0);
        Text(f, p.name);
        S16(f, (int)p.children.size());
        for (int c : p.children)
            S16(f, c);
        // Only the roots are turned (local x half turn): every frame below
        // them, sockets included, keeps its own axes.
        const bool turn_this = turn && roots[&p - &m.objects[0]];
        for (int r = 0; r < 3; ++r) {
            V3 a = Turn(p.axis[r], turn_this);
            F32(f, a.x), F32(f, a.y), F32(f, a.z);
        }
        V3 o = Turn(p.origin, turn_this);
        F32(f, o.x), F32(f, o.y), F32(f, o.z);
        const std::vector<V3> normals = VertexNormals(p);
        S16(f, (int)p.pos.size());
        for (V3 v : p.pos) {
            F32(f, v.x), F32(f, v.y), F32(f, v.z);
        }
        for (V3 v : normals) {
            F32(f, v.x), F32(f, v.y), F32(f, v.z);
        }
        const int faces = (int)p.faces.size() / 3;
        S16(f, faces);
        for (int i : p.faces)
            S16(f, i);
        for (V3 v : p.face_normals) {
            F32(f, v.x), F32(f, v.y), F32(f, v.z);
        }
        S16(f, faces);
        for (int mat : p.mats)
            S16(f, mat);
        S16(f, (int)p.tex.size());
        for (const UV &t : p.tex)
            F32(f, t.u), F32(f, t.v);
        S16(f, faces);
        for (int i : p.tex_faces)
            S16(f, i);
        // Per-vertex coordinates: the last corner of each vertex wins.
        std::vector<UV> per_vertex(p.pos.size(), UV{0, 0});
        for (size_t k = 0; k < p.faces.size(); ++k)
            per_vertex[p.faces[k]] = p.tex[p.tex_faces[k]];
        S16(f, (int)p.pos.size());
        for (const UV &t : per_vertex)
            F32(f, t.u), F32(f, t.v);
    }
    bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The planet sits 300 to 1300 units from the eye: it stays smaller than
    // that, with room for the cloud layer (x 1.05) and the halo (x 1.08).
    const float planet_radius = 250.0f;
    struct Out {
        const char *name;
        Model model;
        bool turn;
    } outs[] = {
        {"ship02.3d1", Ship02(), true},
        {"ship03.3d1", Ship03(), true},
        {"ship04.3d1", Ship04(), true},
        {"asteroid01.3d1", Asteroid(3, {1, 0.85f, 1}, 150), false},
        {"asteroid02.3d1", Asteroid(11, {1.35f, 0.8f, 0.9f}, 130), false},
        {"rocket01.3d1", Rocket(), true},
        {"earth1.3d1", Planet(planet_radius), false},
        {"athmo21.3d1", Atmosphere(planet_radius), false},
    };
    int failures = 0;
    for (const Out &o : outs) {
        if (!Write(dir + "/" + o.name, o.model, o.turn)) {
            std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], dir.c_str(), o.name);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
