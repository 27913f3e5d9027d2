// Stand-ins for the objects of a match that write what the match frame does
// to them into the device's journal, so that tests can check the order of
// steps, updates, collisions and draws against the device calls.
#pragma once

#include <string>

#include "combat/asteroid.h"
#include "combat/projectile.h"
#include "combat/ship.h"
#include "engine/recording_device.h"

// The journal that objects without a device argument write to.
inline RecordingDevice *journal = nullptr;

// With no journal set the line is dropped, so doubles can be made and deleted outside a recorded
// frame.
inline void Log(const std::string &line)
{
    if (journal)
        journal->Note(line);
}

// The FakeShip, FakeAsteroid, FakeShot and FakeNode destructors each add one, so a test can check
// how many objects were deleted.
inline int destroyed_objects = 0;

class FakeShip : public Ship {
public:
    // Position, radius and 100 health are set after the base constructor, which is given only the
    // side number.
    FakeShip(const std::string &tag, int32_t side_number, D3DVECTOR where, float size = 10.0f)
        : Ship(side_number), tag_(tag)
    {
        position = where;
        radius = size;
        health = 100;
    }
    ~FakeShip() override { ++destroyed_objects; }
    void Update(int32_t time, IDirect3DDevice7 *) override
    {
        // Updates are counted even when quiet is set, so a test can count frames without filling
        // the journal.
        ++updates;
        if (!quiet)
            Log("update " + tag_ + " t=" + std::to_string(time));
    }
    void Draw(IDirect3DDevice7 *) override { Log("draw " + tag_); }
    void DrawTransparent(IDirect3DDevice7 *) override { Log("transparent " + tag_); }
    void TakeDamage(float amount) override
    {
        // The amount is truncated to an integer for both the line and the health: from 100, a hit
        // of 60.7 logs 60 and leaves 40, and a later 40 reaches 0 and marks the ship dead.
        Log("damage " + tag_ + " " + std::to_string(static_cast<int>(amount)));
        health -= static_cast<int32_t>(amount);
        if (health <= 0)
            dead = 1;
    }
    void CollideAsteroid(Asteroid *asteroid) override
    {
        // A rock without a name is logged as "?".
        Log("collide " + tag_ + " " + (asteroid->name ? asteroid->name : "?"));
        if (crash_on_asteroid)
            dead = 1;
    }

    int updates = 0;
    // When set, Update adds no journal line.
    bool quiet = false;
    // When set, a collision with a rock also kills the ship.
    bool crash_on_asteroid = false;

private:
    std::string tag_;
};

class FakeAsteroid : public Asteroid {
public:
    // Each rock is built with 1.0 at (0, 0, 5000) and no template, and takes its tag as its name.
    explicit FakeAsteroid(const char *tag) : Asteroid(1.0f, D3DVECTOR(0, 0, 5000), nullptr) { name = tag; }
    ~FakeAsteroid() override { ++destroyed_objects; }
    void Update(int32_t time, IDirect3DDevice7 *) override
    {
        Log(std::string("update ") + name + " t=" + std::to_string(time));
    }
    void Draw(IDirect3DDevice7 *) override { Log(std::string("draw ") + name); }
};

class FakeShot : public Projectile {
public:
    explicit FakeShot(const std::string &tag)
        : Projectile(0, 0, 0, D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0), nullptr, nullptr), tag_(tag)
    {
    }
    ~FakeShot() override
    {
        // The delete line shows in the journal when a shot was deleted, relative to the other
        // calls.
        ++destroyed_objects;
        Log("delete " + tag_);
    }
    void Update(int32_t time, IDirect3DDevice7 *) override
    {
        Log("update " + tag_ + " t=" + std::to_string(time));
        // Each die flag marks the shot dead at one point, in update, on a rock or on a ship, so a
        // test chooses where its removal starts.
        if (die_in_update)
            dead = 1;
    }
    void Draw(IDirect3DDevice7 *) override { Log("draw " + tag_); }
    void DrawTransparent(IDirect3DDevice7 *) override { Log("transparent " + tag_); }
    void HitAsteroid(Asteroid *asteroid) override
    {
        Log("hit " + tag_ + " " + asteroid->name);
        if (die_on_asteroid)
            dead = 1;
    }
    void HitShip(Ship *ship) override
    {
        // Ships are named by their list index, since they carry no tag.
        Log("hit " + tag_ + " ship" + std::to_string(ship->list_index));
        if (die_on_ship)
            dead = 1;
    }

    bool die_in_update = false;
    bool die_on_asteroid = false;
    bool die_on_ship = false;

private:
    std::string tag_;
};

// Explosions, effects, stars and scenery: plain nodes that note their calls.
class FakeNode : public SceneNode {
public:
    explicit FakeNode(const char *tag, int lifetime = 1000) : lifetime_(lifetime) { name = tag; }
    ~FakeNode() override
    {
        ++destroyed_objects;
        Log(std::string("delete ") + name);
    }
    void Update(int32_t time, IDirect3DDevice7 *) override
    {
        Log(std::string("update ") + name + " t=" + std::to_string(time));
        // The node dies on its lifetime-th update: with a lifetime of 2, the first update leaves 1
        // and the second marks it dead.
        if (--lifetime_ <= 0)
            dead = 1;
    }
    void Draw(IDirect3DDevice7 *) override { Log(std::string("draw ") + name); }
    void DrawWithTexture(IDirect3DDevice7 *, int32_t texture) override
    {
        Log(std::string("draw ") + name + " tex=" + std::to_string(texture));
    }

private:
    int lifetime_;
};

// A scenery node of the real class (SpinningNode, AtmosphereNode, SunSprite)
// whose walks only note the draw, as a plain node would.
template <class Base>
class FakeScenery : public Base {
public:
    // The arguments after the tag go unchanged to the scenery class's constructor.
    template <class... Args>
    explicit FakeScenery(const char *tag, Args... args) : Base(args...)
    {
        this->name = tag;
    }
    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *) override
    {
        // The time and the parent matrix are kept, so tests can check what the frame passed in.
        this->last_time = time;
        this->parent_matrix = parent;
        Log(std::string("draw ") + this->name);
    }
    void RenderTreeWithTexture(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *, int32_t texture) override
    {
        this->last_time = time;
        this->parent_matrix = parent;
        Log(std::string("draw ") + this->name + " tex=" + std::to_string(texture));
    }
};
