// SoundManager3D: the sound manager with DirectSound's 3D listener and 3D
// buffers. The game plays its weapon, hit and explosion sounds at points
// in the world; sounds far from the camera and outside its view are not
// played at all. The chase camera moves the listener by writing the
// listener fields every frame. The one object is `sound_manager`.
#pragma once

#include <cstdint>

#include "engine/sound_manager.h"
#include "platform/d3dtypes.h"

class SoundManager3D : public SoundManager {
public:
    SoundManager3D(const D3DVECTOR &position, const D3DVECTOR &front, const D3DVECTOR &top);
    ~SoundManager3D() override = default;

    // Commits the listener (moved by the camera, with its change of
    // position as velocity) and gives newly started sounds their velocity.
    void Update() override;

    // Doppler factor d and rolloff 0.1 on the listener.
    void SetListenerFactors(float d);

    // Starts the sample at (x, y, z) when the viewer can hear it: within 60
    // degrees of the view direction or no farther than 3000. Instance
    // index, or -1 when not played.
    int32_t PlayAt(int32_t sample, float x, float y, float z, int32_t loop);
    int32_t PlayAtByName(const char *name, float x, float y, float z, int32_t loop);

    // The viewer whose position and view direction decide audibility. The
    // engine cannot see the match's camera (combat depends on engine, not
    // the other way), so the match points these at its camera's `eye` and
    // `view_dir`; until then they are `listener_pos` and `listener_front`,
    // which the camera writes with the same values every frame anyway.
    void SetViewer(const D3DVECTOR *eye, const D3DVECTOR *view_dir);

    D3DVECTOR listener_prev_pos; // at the last update
    D3DVECTOR listener_pos;      // the camera's eye
    D3DVECTOR listener_top;      // the camera's view_up
    D3DVECTOR listener_front;    // the camera's view_dir

private:
    const D3DVECTOR *viewer_eye;
    const D3DVECTOR *viewer_view_dir;
};

// Listener at (0, 0, -4000), front (0, 0, 1), top (0, 1, 0) until the
// camera moves it. Defined in engine/globals.cpp.
extern SoundManager3D sound_manager;
