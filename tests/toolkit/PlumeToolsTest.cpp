// Trajectory outlines, corner angles, circle outlines, view corners and colour parsing.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/render/LineRenderer.h"
#include "toolkit/PlumeTools.h"
#include "toolkit/VornTools.h"

using namespace eng;

namespace {
// Compares two outlines point by point, so order and starting point matter as well as the shape.
// The size check has to be an ASSERT: it leaves this helper before the loop could index past the
// shorter list. It does not end the calling test.
void ExpectPoints(const std::vector<Vector2>& got, const std::vector<Vector2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << "point " << i;
    }
}
}  // namespace

TEST(PlumeTools, CornerAngles) {
    // The middle point is the corner and the first arm points straight down. An arm to the right
    // gives -90 and one to the left 90, so the sign tells the side. Both vertical cases expect
    // 180, whether the arm points up or down.
    struct Case { Vector3 c; float min; } cases[] = {
        {{1, 0, 0}, -90}, {{-1, 0, 0}, 90}, {{0, 1, 0}, 180}, {{0, -2, 0}, 180}};
    for (auto& k : cases) EXPECT_NEAR(PlumeTools::GetAngleMin({0, -1, 0}, {0, 0, 0}, k.c), k.min, 1e-3);
    // With the same downward first arm, an opposite arm gives 180, the same arm 0 and a right
    // angle 90.
    EXPECT_NEAR(PlumeTools::GetAngleMax({0, -1, 0}, {0, 0, 0}, {0, 1, 0}), 180, 1e-3);
    EXPECT_NEAR(PlumeTools::GetAngleMax({0, -1, 0}, {0, 0, 0}, {0, -1, 0}), 0, 1e-3);
    EXPECT_NEAR(PlumeTools::GetAngleMax({0, -1, 0}, {0, 0, 0}, {1, 0, 0}), 90, 1e-3) << "k is 0 in the xy plane";
    Vector3 v = PlumeTools::GetVerticalDir({1, 0, 0}, {0, 0, 0});
    EXPECT_NEAR(v.y, -1, 1e-6);
    // The offset from the pivot is (1, 0). A quarter turn about z makes it (0, 1), and adding the
    // pivot back gives (1, 1).
    Vector3 r = PlumeTools::V3RotateRound({2, 0, 0}, {1, 0, 0}, {0, 0, 1}, 90);
    EXPECT_NEAR(r.x, 1, 1e-5);
    EXPECT_NEAR(r.y, 1, 1e-5);
}

TEST(PlumeTools, OpenLineOutlines) {
    // Width 2 puts each edge 1 away from the line. The outline runs along the left edge to the end
    // and comes back along the right edge.
    ExpectPoints(PlumeTools::TrajectoryOutline({{0, 0, 0}, {10, 0, 0}}, 2, false), {{0, 1}, {10, 1}, {10, -1}, {0, -1}});
    // The left turn at (10, 0) puts the inner corner at (9, 1) and the outer one at (11, -1).
    // Three line points give six outline points.
    ExpectPoints(PlumeTools::TrajectoryOutline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 2, false),
                 {{0, 1}, {9, 1}, {9, 10}, {11, 10}, {11, -1}, {0, -1}});
}

TEST(PlumeTools, SharpCornersClampTheMitreAndLoopsCloseAtTheLastVertex) {
    // A 10-degree hairpin: the mitre is h / sin 20 degrees long, not h / sin 5 degrees.
    float a = 10 * kDeg2Rad;
    auto out = PlumeTools::TrajectoryOutline({{0, 0, 0}, {10, 0, 0}, {10 - 10 * std::cos(a), 10 * std::sin(a), 0}}, 2, false);
    // Point 1 is the left edge point at the hairpin, so its distance from (10, 0) is the mitre
    // length. It should be about 2.92; without the clamp it would be about 11.47.
    float len = (Vector2{out[1].x, out[1].y} - Vector2{10, 0}).Magnitude();
    EXPECT_NEAR(len, 1.0f / std::sin(20 * kDeg2Rad), 1e-3);
    std::vector<Vector3> sq{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    auto loop = PlumeTools::TrajectoryOutline(sq, 2, true);
    // Four vertices give eight edge points, and closing the loop adds two more at indices 8 and 9.
    ASSERT_EQ(loop.size(), 2 * sq.size() + 2);
    // The two closing points repeat the last vertex's right and left edge points.
    EXPECT_NEAR(loop[8].x, loop[4].x, 1e-4);
    EXPECT_NEAR(loop[8].y, loop[4].y, 1e-4);
    EXPECT_NEAR(loop[9].x, loop[3].x, 1e-4);
    EXPECT_NEAR(loop[9].y, loop[3].y, 1e-4);
}

class PlumeToolsWorld : public test::WorldTest {};

TEST_F(PlumeToolsWorld, ColliderFilledFromTheLineAndLeftAloneForOnePoint) {
    auto* go = GameObject::Create("Line");
    auto* line = go->AddComponent<LineRenderer>();
    auto* col = go->AddComponent<PolygonCollider2D>();
    // A recognisable point is stored first, so the check after the one-point call can tell an
    // untouched collider from a cleared one.
    col->SetPoints({{5, 5}});
    line->SetPositions({{0, 0, 0}});
    EXPECT_EQ(PlumeTools::TrajectoryCreatePolygonCollider(line, 2, 0, false), nullptr);
    ExpectPoints(col->points(), {{5, 5}});
    line->SetPositions({{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(PlumeTools::TrajectoryCreatePolygonCollider(line, 2, 0, false), col);
    EXPECT_TRUE(col->OverlapLocalPoint({5, 0}));
    // Half the width is 1, so a point 2 above the line lies outside.
    EXPECT_FALSE(col->OverlapLocalPoint({5, 2}));
}

TEST(PlumeTools, CircleCornersAndColours) {
    // The outline starts at the top and goes clockwise. Four segments give seven points, because
    // the first three are repeated at the end.
    ExpectPoints(PlumeTools::GetDrawCircleCollider(1, 4), {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}, {0, -1}});
    // At 90 degrees the half height at distance 1 is tan 45 degrees, which is 1. The band from
    // 0.25 to 0.75 keeps the middle half of the view, so its edges fall at 0.5 and -0.5.
    auto full = PlumeTools::GetScreenCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 1, 1, 1.0f, 0.0f, 1.0f);
    auto mid = PlumeTools::GetScreenCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 1, 1, 1.0f, 0.25f, 0.75f);
    EXPECT_NEAR(full[0].y, 1, 1e-5);
    EXPECT_NEAR(mid[0].y, 0.5, 1e-5);
    EXPECT_NEAR(mid[2].y, -0.5, 1e-5);
    auto scaled = PlumeTools::GetScreenCorners({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 2, 1, 2.0f, 3.0f);
    // The half width is 2 and the half height 1; the factors 2 and 3 then stretch them to 4 and 3.
    EXPECT_NEAR(scaled[1].x, 4, 1e-5);
    EXPECT_NEAR(scaled[1].y, 3, 1e-5);
    // Text that cannot be read as a colour gives opaque blue.
    EXPECT_EQ(PlumeTools::colorHx16toRGB("not a colour"), Color(0, 0, 1, 1));
    EXPECT_EQ(PlumeTools::colorHx16toRGB("#FF0000"), Color(1, 0, 0, 1));
    EXPECT_EQ(PlumeTools::ColorHx16toRGB("red"), Color(1, 0, 0, 1));
    // In the short form each digit is doubled, so f becomes ff, or 1, and the alpha digit 8
    // becomes 88, which is 136 / 255 or about 0.5333.
    Color c = PlumeTools::colorHx16toRGB("#0f08");
    EXPECT_NEAR(c.g, 1, 1e-6);
    EXPECT_NEAR(c.a, 0.5333f, 1e-3);
}

TEST(PlumeTools, TheSecondClassNameServesTheSameFunctions) {
    EXPECT_NEAR(VornTools::GetAngleMin({0, -1, 0}, {0, 0, 0}, {1, 0, 0}), -90, 1e-3);
    EXPECT_EQ(VornTools::ColorHx16toRGB("nope"), Color(0, 0, 1, 1));
    EXPECT_EQ(VornTools::GetDrawCircleCollider(1, 4).size(), 7u);
}
