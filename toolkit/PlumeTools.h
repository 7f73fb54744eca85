// Geometry for drawn trajectories, corner angles, circle outlines, camera view corners and UI positions.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace eng {
class LineRenderer;
class PolygonCollider2D;
class Transform;
class RectTransform;
class Canvas;
class Camera;
}  // namespace eng

/// Stateless; angles in degrees. The same functions are exposed by VornTools.
class PlumeTools {
public:
    /// Fills the line object's 2D polygon collider with the outline of a band `line_width` wide around
    /// the line's points (mitred corners, mitre angle clamped to 40 degrees). Returns the collider, or
    /// nullptr when the line has fewer than 2 points (collider untouched) or its object has no collider
    /// (an error line).
    static eng::PolygonCollider2D* TrajectoryCreatePolygonCollider(eng::LineRenderer* line, float line_width,
                                                                   float density, bool isLoop);
    /// The same outline for plain points (what the collider builder uses).
    static std::vector<eng::Vector2> TrajectoryOutline(const std::vector<eng::Vector3>& p, float line_width, bool isLoop);

    /// Signed inner corner angle at b: negative for a right turn, positive for a left turn, 180 when straight.
    static float GetAngleMin(eng::Vector3 a, eng::Vector3 b, eng::Vector3 c);
    /// Signed turning angle at b measured through the y component of the cross product.
    static float GetAngleMax(eng::Vector3 a, eng::Vector3 b, eng::Vector3 c);
    /// Right-hand normal of the direction from b to a.
    static eng::Vector3 GetVerticalDir(eng::Vector3 a, eng::Vector3 b);
    static eng::Vector3 V3RotateAround(eng::Vector3 source, float angle, eng::Vector3 axis);
    /// pointCount + 3 points, clockwise from (0, radius); the last three repeat the first three.
    static std::vector<eng::Vector2> GetDrawCircleCollider(float radius, int pointCount);
    /// The main camera's view of `worldObj`, converted into the local space of `uiObj`'s parent rectangle.
    static eng::Vector2 GetScreenPos(eng::Transform* worldObj, eng::RectTransform* uiObj, eng::Canvas* theCanvas);
    /// A screen point in the local space of `tran`'s parent rectangle; (0, 0) when the conversion fails.
    static eng::Vector2 PositionConvert(eng::RectTransform* tran, eng::Vector2 pos, eng::Canvas* theCanvas);
    /// "#RGB", "#RRGGBB", "#RGBA", "#RRGGBBAA" or an HTML colour name; opaque blue when unparsable.
    static eng::Color colorHx16toRGB(const std::string& strHxColor);

    // Members the second class name adds.
    static float GetAngle(eng::Vector3 a, eng::Vector3 b, eng::Vector3 c);
    static eng::Vector3 V3RotateRound(eng::Vector3 position, eng::Vector3 center, eng::Vector3 axis, float angle);
    /// Corners top-left, top-right, bottom-left, bottom-right of the view at `distance`; x and y scaled.
    static std::array<eng::Vector3, 4> GetScreenCorners(eng::Vector3 pos, eng::Vector3 right, eng::Vector3 up,
                                                        eng::Vector3 forward, float fieldOfView, float aspect,
                                                        float distance, float scaleX, float scaleY);
    /// As above with a uniform size scale, keeping the band between `top` and `down` (fractions from the top).
    static std::array<eng::Vector3, 4> GetScreenCorners(eng::Vector3 pos, eng::Vector3 right, eng::Vector3 up,
                                                        eng::Vector3 forward, float fieldOfView, float aspect,
                                                        float distance, float scale, float top, float down);
    static std::array<eng::Vector3, 4> GetScreenCorners(eng::Camera* camera, float distance, float scale, float top,
                                                        float down);
    static eng::Color ColorHx16toRGB(const std::string& s) { return colorHx16toRGB(s); }
    /// Parses an HTML colour; false when unparsable.
    static bool TryParseHtmlString(const std::string& s, eng::Color& out);
};
