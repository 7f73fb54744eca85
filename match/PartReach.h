// Where a table's loose parts can be reached by the player: seen by the table's camera and lying on the table.
#pragma once

#include <vector>

#include "platform/core/Math.h"

namespace eng {
class Camera;
}
class MouldPart;
class PartPoolController;

/// The rule is computed from the live camera, the screen's shape and the table's colliders, never from
/// numbers baked into the scene, so a reframed camera or another window shape is followed at once.
///
/// A point is reachable when it is
/// - seen: in front of the camera, and inside its viewport by kViewMargin of the viewport on every side;
/// - drop-safe: a ray straight down from it, and from the four points kEdgeMargin away along the heap's
///   axes, meets a collider of the layer "Table" that belongs to the pool's own table (the pool's parent
///   object and below; any table when the pool has no parent), not more than one metre below it.
/// Without a camera every point counts as seen.
class PartReach {
public:
    static constexpr float kViewMargin = 0.04f;
    static constexpr float kEdgeMargin = 0.15f;

    /// The camera that shows the pool's table: the opening camera while the table holds the guide, the
    /// match camera otherwise (from the match scene), else the main camera; nullptr when there is none.
    static eng::Camera* CameraFor(const PartPoolController& pool);

    static bool Seen(const eng::Camera* cam, eng::Vector3 point, float margin = kViewMargin);
    static bool DropSafe(const PartPoolController& pool, eng::Vector3 point, float margin = kEdgeMargin);
    static bool Reachable(const PartPoolController& pool, const eng::Camera* cam, eng::Vector3 point);
    /// DropSafe by the world's rays. DropSafe answers the same from the table's colliders: upright boxes from
    /// their shape, the world's rays where that leaves doubt (near an edge or a limit, other shapes).
    static bool SurfacesBelow(const PartPoolController& pool, eng::Vector3 point, float margin = kEdgeMargin);

    /// Many drop-safe and reach questions about one pool in a row (a check of the whole heap, the grid of rest
    /// points): physics is brought up to date and the table's surfaces are read once, when it is made. Valid
    /// while no table surface moves and the pool stays where it is; answers equal the single calls'.
    class Look {
    public:
        explicit Look(const PartPoolController& pool);
        bool DropSafe(eng::Vector3 point, float margin = kEdgeMargin) const;
        bool Reachable(const eng::Camera* cam, eng::Vector3 point) const;

    private:
        const PartPoolController& mPool;
        const void* mSurfaces = nullptr;  // the table's surfaces; nullptr without physics
    };

    /// Points of the heap's scatter area (pool-local x -1.5..1.5 by 0.25, y -0.2..0.2 by 0.2, on the heap's
    /// plane) that are reachable with twice the margins, in pool-local coordinates. Empty when the camera
    /// does not see the heap at all.
    static std::vector<eng::Vector3> RestPoints(const PartPoolController& pool, const eng::Camera* cam);

    /// The part's visible centre (its collider's bounds; the part's origin is its slot's).
    static eng::Vector3 CentreOf(const MouldPart* part);
    /// True when a ray from the camera toward the part's centre meets another part first.
    static bool Covered(const eng::Camera* cam, const MouldPart* part);
    /// The loose parts of the layer "MouldPart" a ray from the camera meets before the part's centre.
    static std::vector<MouldPart*> Covering(const eng::Camera* cam, const MouldPart* part);
};
