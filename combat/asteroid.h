// Asteroid: a tumbling rock of the match. It never moves and never breaks:
// ships crash into it, shots explode on it. It owns no geometry but draws
// one of the asteroid templates of model_list with its own world matrix,
// so several asteroids share a template.
//
// FallingAsteroid: a moving asteroid pulled toward the origin that smokes,
// fades with the distance travelled and bursts on the planet or the
// orbiting body. The game makes none.
#pragma once

#include <cstdint>

#include "combat/sprite_object.h"

// Template of the falling asteroids; never set by the game (shutdown
// deletes it when set).
extern SceneNode *falling_asteroid_model;
// The planet surface node's radius, set by start-up after loading it.
extern float planet_radius;
// The orbiting body; its node writes the position, nothing the radius.
extern D3DVECTOR orbiter_position;
extern float orbiter_radius;

class Asteroid : public SpriteObject {
public:
    Asteroid(float scale_factor, float x, float y, float z, SceneNode *template_node);
    Asteroid(float scale_factor, D3DVECTOR start, SceneNode *template_node);
    ~Asteroid() override;

    // Draws the template when the asteroid's sphere may be visible.
    void Draw(IDirect3DDevice7 *device) override;
    // Turns the asteroid and rebuilds world.
    void Update(int32_t time, IDirect3DDevice7 *device) override;

    D3DVECTOR trail_point;
    float trail_distance;
    // Not owned.
    SceneNode *model;
    float fade_level;
    float angles[3];
    float spin_rates[3];
    float scale;
    float model_radius;
    D3DVECTOR drift;
    D3DVECTOR start_position;

protected:
    void TurnAngles(float dt);
    // scale, the three turns about y, then position.
    void BuildWorld();

private:
    void Init(float scale_factor, D3DVECTOR start, SceneNode *template_node);
};

class FallingAsteroid : public Asteroid {
public:
    FallingAsteroid(float scale_factor, float x, float y, float z, D3DVECTOR direction);

    // Moves, fades, smokes, bursts and draws.
    void Update(int32_t time, IDirect3DDevice7 *device) override;
    // count - 1 explosions around the point.
    void Burst(int32_t count, float x, float y, float z);
};

// An angle brought into [0, 2 pi).
float WrapAngle(float a);
