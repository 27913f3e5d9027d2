// ThumbDrag: the pointer handling of a thumb on a track, shared by the
// memo's scroll column and the scroll bar (with ReleaseOnArrow for the
// arrow buttons at the track's ends). A press on the thumb begins a
// drag; a press on the rest of the track jumps there and drags on from
// there; while the owner is captured every move follows the pointer; the
// release ends the drag. The owner tells whether a point lies on the thumb
// or the track, and how its position follows the pointer along its axis.
//
// Made on the spot by the owner's handlers: it refers to the owner's fields
// and lives no longer than the call.
#pragma once

#include <cstdint>
#include <functional>

class T3dControl;

// Offers a release to one of the arrow buttons (none: 0); on a completed
// click (bit 2) step moves the owner's position. The arrow's result.
int32_t ReleaseOnArrow(T3dControl *arrow, int32_t px, int32_t py, int32_t taken, const std::function<void()> &step);

class ThumbDrag {
public:
    // 1 on the thumb, 2 on the rest of the track, 0 elsewhere.
    using HitPart = std::function<int32_t(int32_t px, int32_t py)>;
    // Moves the owner's position to the pointer.
    using Follow = std::function<void(int32_t px, int32_t py)>;

    // last_x, last_y: the owner's pointer position of the last event.
    ThumbDrag(T3dControl &owner, int32_t &last_x, int32_t &last_y, HitPart hit_part, Follow follow);

    // The children first; a press none of them took, not taken and on a
    // shown, enabled owner, grabs the thumb or jumps along the track.
    int32_t MouseDown(int32_t px, int32_t py, int32_t taken) const;
    // The hover cursor when hovered; while captured the position follows
    // the pointer. The own result OR the children's.
    int32_t MouseMove(int32_t px, int32_t py, int32_t hover) const;
    // 1 when the release ended a drag, which then goes no further; else 0
    // and the owner offers the release to its arrows.
    int32_t MouseUp(int32_t px, int32_t py, int32_t taken) const;

private:
    // The position follows the pointer and the owner shows it.
    void FollowPointer(int32_t px, int32_t py) const;
    void Remember(int32_t px, int32_t py) const;

    T3dControl &owner;
    int32_t &last_x;
    int32_t &last_y;
    HitPart hit_part;
    Follow follow;
};
