// The reference frame of vx_bench_d3d drawn through OpenGL's fixed-function
// pipeline instead, on an EGL context without a surface (off-screen, into a
// framebuffer object with a 16-bit depth buffer), to time the software
// devices against the OpenGL renderer this machine has (Mesa's llvmpipe on
// a machine without a GPU: LP_NUM_THREADS sets its threads,
// LP_NATIVE_VECTOR_WIDTH its vector width). Same content, same passes and
// states in the same order, the same timing (median of the frames, each
// waited for to the end).
// Usage: vx_bench_gl [--frames N] [--size WxH] [--png file.png]
// The platform's Windows names first: OpenGL's headers keep its APIENTRY.
#include "bench/cpu_time.h"
#include "bench/d3d_png.h"
#include "bench/d3d_reference_scene.h"

// glext.h declares the framebuffer-object functions as callable prototypes only when this is
// defined before it is included; without it only their pointer types are declared.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Draws the reference content into an off-screen framebuffer object with fixed-function OpenGL. It
// must be built, used and destroyed while a context is current.
class GlScene : private vxbench::ReferenceContent {
public:
    GlScene(int w, int h) : w_(w), h_(h)
    {
        // The framebuffer stays bound after construction, so every frame, clear and read-back goes
        // to these renderbuffers, not to a window.
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
        // A failed framebuffer still lets construction finish; main checks ok() and skips that
        // size.
        ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, w, h);
        glGenTextures(kTexCount, tex_);
        for (int t = 0; t < kTexCount; ++t) {
            const Size s = TexSize(t);
            std::vector<uint32_t> texels((size_t)s.w * s.h);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    texels[(size_t)y * s.w + x] = Texel(t, x, y);
            glBindTexture(GL_TEXTURE_2D, tex_[t]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            // GL_BGRA with GL_UNSIGNED_BYTE reads each 32-bit texel's bytes as B, G, R, A, which
            // is 0xAARRGGBB on a little-endian machine.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.w, s.h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        }
        // Runs last, with the textures already made, and sets the state each Frame call starts
        // from.
        SetupScene();
    }

    ~GlScene()
    {
        glDeleteTextures(kTexCount, tex_);
        glDeleteRenderbuffers(2, rb_);
        glDeleteFramebuffers(1, &fbo_);
    }

    bool ok() const { return ok_; }

    // Draws one frame in fixed passes: an unlit, depth-free backdrop and stars; the lit planet and
    // its blended clouds; the fogged, depth-tested ships and asteroids; the blended flare sprites,
    // tested but not written into depth; and the HUD, without depth or fog.
    void Frame()
    {
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);  // a clear writes depth whatever the mask
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Puts back the write mask of the last Depth call, which the line above overrode.
        glDepthMask(zwrite_);
        D3DMATRIX id;
        D3DUtil_SetIdentityMatrix(id);

        Depth(false, false);
        Ambient(1.0f);
        glDisable(GL_LIGHT0);
        World(id);
        Material(white_);
        Texture(kBackdrop);
        DrawMesh(backdrop_);
        // Blending here uses GL_ONE, GL_ONE from SetupScene or from the end of the cloud pass, so
        // star points add onto the backdrop.
        glEnable(GL_BLEND);
        Texture(-1);
        for (size_t i = 0; i < star_clusters_.size(); ++i) {
            Material(star_materials_[i]);
            Pointer(star_clusters_[i].data());
            glDrawArrays(GL_POINTS, 0, (GLsizei)star_clusters_[i].size());
        }
        Ambient(0x22 / 255.0f);
        glEnable(GL_LIGHT0);
        glDisable(GL_BLEND);

        D3DMATRIX planet;
        D3DUtil_SetTranslateMatrix(planet, 3000.0f, -5200.0f, 14000.0f);
        World(planet);
        Material(white_);
        Texture(kPlanet);
        DrawMesh(planet_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        D3DMATRIX scale, clouds;
        D3DUtil_SetScaleMatrix(scale, 1.05f, 1.05f, 1.05f);
        // With the row-vector matrices that Outside also uses, the scale applies before the
        // translation, so the cloud shell is 1.05 times the planet around the same centre.
        clouds = scale * planet;
        World(clouds);
        Texture(kCloud);
        DrawMesh(planet_);
        // Additive blending is restored before blending is turned off, so the sprites below and
        // the next frame's stars add rather than mix by alpha.
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_BLEND);

        Depth(true, true);
        glEnable(GL_FOG);
        Material(hull_);
        Texture(kShip);
        for (D3DMATRIX &m : ships_) {
            // Ships whose 120-unit sphere around their model origin lies wholly outside the view
            // make no draw call.
            if (Outside(m, D3DVECTOR(0, 0, 0), 120.0f))
                continue;
            World(m);
            DrawMesh(ship_);
        }
        Material(rock_);
        Texture(kRock);
        for (size_t i = 0; i < asteroids_.size(); ++i) {
            World(asteroids_[i]);
            DrawMesh(asteroid_meshes_[i]);
        }

        // Flares are hidden behind ships and rocks but write no depth, so overlapping flares all
        // add up.
        Depth(true, false);
        glEnable(GL_BLEND);
        Ambient(1.0f);
        glDisable(GL_LIGHT0);
        Texture(kFlare);
        for (Sprite &s : sprites_) {
            // The identity world means the sprite's centre is already in world space.
            if (Outside(id, s.centre, s.size))
                continue;
            Material(s.material);
            World(s.world);
            Pointer(s.quad);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        Ambient(0x22 / 255.0f);
        glEnable(GL_LIGHT0);

        Depth(false, false);
        glDisable(GL_FOG);
        Material(hud_);
        Texture(kHud);
        for (D3DMATRIX &m : hud_quads_) {
            World(m);
            Pointer(hud_quad_);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // Waits until the GPU has finished the frame, so the time main measures covers all of it,
        // not just issuing the commands.
        glFinish();
    }

    // 0x00RRGGBB, rows top to bottom.
    std::vector<uint32_t> Pixels() const
    {
        // glReadPixels returns rows bottom to top, so rows are flipped: for a height of 600,
        // output row 0 is read row 599. The mask drops alpha.
        std::vector<uint32_t> px((size_t)w_ * h_), out(px.size());
        glReadPixels(0, 0, w_, h_, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                out[(size_t)y * w_ + x] = px[(size_t)(h_ - 1 - y) * w_ + x] & 0x00FFFFFF;
        return out;
    }

private:
    // Sets the state that stays fixed across frames. It leaves GL_MODELVIEW as the current matrix,
    // which World needs.
    void SetupScene()
    {
        // Direct3D's depth runs 0 to 1, OpenGL's -1 to 1.
        D3DUtil_SetProjectionMatrix(proj_, 0.75f, 0.75f, 10.0f, 50000.0f);
        // In column-major order this sets z' = 2z - w and keeps w, so after the divide a depth of
        // 0 maps to -1 and 1 maps to 1; multiplying by proj_ applies it after the projection.
        const GLfloat depth_to_gl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(depth_to_gl);
        glMultMatrixf(&proj_._11);
        D3DUtil_SetViewMatrix(view_, D3DVECTOR(0, 0, 0), D3DVECTOR(0.05f, 0.02f, 1), D3DVECTOR(0, 1, 0));
        glMatrixMode(GL_MODELVIEW);
        // The view is loaded before the light is placed, because OpenGL transforms a light's
        // position by the modelview current at that call; so the direction below stays in world
        // space.
        glLoadMatrixf(&view_._11);
        // Directional light along (-400, -200, 400), in world space.
        const GLfloat to_light[4] = {400, 200, -400, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, to_light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Brings normals back to unit length under uniform scales such as the clouds' 1.05, which
        // would otherwise brighten the lighting.
        glEnable(GL_RESCALE_NORMAL);
        // Linear fog toward black: at an eye distance of 6000 the factor is (9000 - 6000) / (9000
        // - 3000) = 0.5, half fog. It only shows in the passes that enable GL_FOG.
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 3000.0f);
        glFogf(GL_FOG_END, 9000.0f);
        glFogfv(GL_FOG_COLOR, black);
        glHint(GL_FOG_HINT, GL_FASTEST);
        glBlendFunc(GL_ONE, GL_ONE);
        // The texture colour is multiplied by the lit vertex colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Faces clockwise on the screen are kept, as Direct3D's default.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
        // All three arrays stay enabled for every draw; Pointer always sets all three, even for
        // untextured star points.
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        Ambient(0x22 / 255.0f);
        Depth(true, true);
    }

    // Depth writes are enabled only with the test, so Depth(false, true) gives GL_FALSE. zwrite_
    // is kept so Frame can restore the mask after its clear.
    void Depth(bool test, bool write)
    {
        if (test)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        zwrite_ = write && test ? GL_TRUE : GL_FALSE;
        glDepthMask(zwrite_);
        glDepthFunc(GL_LEQUAL);
    }
    // With LIGHT0 off and a value of 1, each vertex gets the material's emission plus its full
    // ambient colour.
    void Ambient(float a)
    {
        const GLfloat c[4] = {a, a, a, a};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
    }
    void World(const D3DMATRIX &world)
    {
        // Reloads the view each time, so a world matrix never stacks on the previous object's.
        glLoadMatrixf(&view_._11);
        glMultMatrixf(&world._11);
    }
    static void Material(const D3DMATERIAL7 &m)
    {
        // Each call reads four floats starting at r, so r, g, b and a must be contiguous in the
        // material's colours.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.diffuse.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m.specular.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.emissive.r);
    }
    void Texture(int t)
    {
        if (t < 0) {
            glDisable(GL_TEXTURE_2D);
            return;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex_[t]);
    }
    // Each array is read from the same interleaved D3DVERTEX records, with the record size as the
    // stride.
    static void Pointer(const D3DVERTEX *v)
    {
        glVertexPointer(3, GL_FLOAT, sizeof(D3DVERTEX), &v->x);
        glNormalPointer(GL_FLOAT, sizeof(D3DVERTEX), &v->nx);
        glTexCoordPointer(2, GL_FLOAT, sizeof(D3DVERTEX), &v->tu);
    }
    static void DrawMesh(const Mesh &m)
    {
        Pointer(m.v.data());
        // The indices are 16-bit, so a mesh can index at most 65536 vertices.
        glDrawElements(GL_TRIANGLES, (GLsizei)m.idx.size(), GL_UNSIGNED_SHORT, m.idx.data());
    }
    // The device's sphere test: wholly beyond one plane of the view.
    bool Outside(const D3DMATRIX &world, const D3DVECTOR &c, float r) const
    {
        // Moves the centre into view space with the row-vector convention: the point times world,
        // then times view.
        const D3DMATRIX wv = world * view_;
        const float x = c.x * wv._11 + c.y * wv._21 + c.z * wv._31 + wv._41;
        const float y = c.x * wv._12 + c.y * wv._22 + c.z * wv._32 + wv._42;
        const float z = c.x * wv._13 + c.y * wv._23 + c.z * wv._33 + wv._43;
        const float sx = proj_._11, sy = proj_._22;
        const float nx = std::sqrt(sx * sx + 1), ny = std::sqrt(sy * sy + 1);
        // Near 10 and far 50000 match the projection. Each side test is the centre's signed
        // distance past one plane, so z = 5 with r = 4 is outside because 5 < 10 - 4.
        return z < 10.0f - r || z > 50000.0f + r || (sx * x - z) / nx > r || (-sx * x - z) / nx > r ||
               (sy * y - z) / ny > r || (-sy * y - z) / ny > r;
    }

    int w_, h_;
    bool ok_ = false;
    GLuint fbo_ = 0, rb_[2] = {}, tex_[kTexCount] = {};
    GLboolean zwrite_ = GL_TRUE;
    D3DMATRIX proj_, view_;
};

}  // namespace

int main(int argc, char **argv)
{
    // A zero only_w means all sizes. Any other size runs only if it equals one of the three
    // listed, and unknown arguments are ignored.
    int frames = 60, only_w = 0, only_h = 0;
    const char *png = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &only_w, &only_h);
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
    }
    // The platform-display entry point is an extension, so it is looked up at run time and its
    // absence is treated as having no display.
    auto get_display = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    EGLDisplay dpy = get_display ? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                 : EGL_NO_DISPLAY;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "vx_bench_gl: no surfaceless EGL display with OpenGL\n");
        return 1;
    }
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    EGLContext ctx = EGL_NO_CONTEXT;
    if (eglChooseConfig(dpy, want, &config, 1, &n) && n > 0)
        ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, nullptr);
    // The context is made current with no surface at all; everything is drawn into GlScene's
    // framebuffer object.
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        std::fprintf(stderr, "vx_bench_gl: no OpenGL context\n");
        return 1;
    }
    std::printf("renderer: %s\n", (const char *)glGetString(GL_RENDERER));
    std::printf("%-14s %-10s %10s %10s %10s %10s\n", "renderer", "size", "ms/frame", "fps", "min ms", "cpu ms");
    const int sizes[3][2] = {{800, 600}, {1024, 768}, {1920, 1080}};
    for (const auto &s : sizes) {
        if (only_w && (s[0] != only_w || s[1] != only_h))
            continue;
        GlScene scene(s[0], s[1]);
        if (!scene.ok()) {
            std::printf("%-14s %4dx%-5d no framebuffer\n", "OpenGL", s[0], s[1]);
            continue;
        }
        // Three untimed frames come first so that first-use costs stay out of the figures.
        for (int i = 0; i < 3; ++i)
            scene.Frame();
        std::vector<double> times, cpu;
        for (int i = 0; i < frames; ++i) {
            const double c0 = CpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            scene.Frame();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            // CPU time as CpuMs reports it, next to wall time, and also reported as a median.
            cpu.push_back(CpuMs() - c0);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        // For an even count this is the upper middle value: with 60 frames, index 30.
        const double ms = times[times.size() / 2];
        std::printf("%-14s %4dx%-5d %10.2f %10.1f %10.2f %10.2f\n", "OpenGL", s[0], s[1], ms, 1000.0 / ms,
                    times.front(), cpu[cpu.size() / 2]);
        // Only the 800x600 run writes the picture, from its last timed frame, before the scene and
        // its framebuffer are destroyed.
        if (png && s[0] == 800)
            vxbench::WritePng(png, scene.Pixels(), s[0], s[1]);
    }
    // Each scene was already destroyed inside the loop, while the context was still current.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
    eglTerminate(dpy);
    return 0;
}
