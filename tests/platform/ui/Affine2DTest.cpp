/*
 * Checks the 2D affine map by sending single points through it and comparing the results with
 * hand-worked values. The first test fixes the conventions for turning direction, pivots,
 * rectangles and composition order; the second checks that an inverse exists just when the map can
 * be undone.
 */
#include "platform/ui/Affine2D.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui {
namespace {

TEST(UiAffine2DTest, MapsPoints) {
    struct Case {
        std::string name;
        Affine2D map;
        Vec2 in;
        Vec2 out;
    };
    // The pivot case moves (2, 1) to (1, 0) relative to the pivot, turns it to (0, -1) and adds
    // the pivot back, giving (1, 0). The rectangle case maps the unit square: 10 + 1 * 4 = 14 and
    // 20 + 1 * 2 = 22. In the composition, scaling first gives (2, 2) and then (7, 2); the other
    // order would give (12, 2).
    const std::vector<Case> cases = {
        {"identity", Affine2D::Identity(), {3.0f, 4.0f}, {3.0f, 4.0f}},
        {"translation", Affine2D::Translation({1.0f, -2.0f}), {3.0f, 4.0f}, {4.0f, 2.0f}},
        {"scale", Affine2D::Scale(2.0, 3.0), {3.0f, 4.0f}, {6.0f, 12.0f}},
        {"quarter turn is clockwise on screen",
         Affine2D::Rotation(90.0),
         {1.0f, 0.0f},
         {0.0f, 1.0f}},
        {"half turn", Affine2D::Rotation(180.0), {1.0f, 2.0f}, {-1.0f, -2.0f}},
        {"turn about a pivot",
         Affine2D::RotationAbout(-90.0, {1.0f, 1.0f}),
         {2.0f, 1.0f},
         {1.0f, 0.0f}},
        {"rectangle", Affine2D::FromRect({10.0f, 20.0f, 4.0f, 2.0f}), {1.0f, 1.0f}, {14.0f, 22.0f}},
        {"composition applies the right side first",
         Affine2D::Translation({5.0f, 0.0f}) * Affine2D::Scale(2.0, 2.0),
         {1.0f, 1.0f},
         {7.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        const Vec2 p = c.map.Apply(c.in);
        // Rotations go through rounded trigonometry, so exact equality would be too strict.
        EXPECT_NEAR(p.x, c.out.x, 1e-5) << c.name;
        EXPECT_NEAR(p.y, c.out.y, 1e-5) << c.name;
    }
}

TEST(UiAffine2DTest, InverseUndoesTheMap) {
    // A turn about a pivot combined with an uneven scale makes the result depend on order, so the
    // inverse must undo the steps in reverse.
    const Affine2D map = Affine2D::RotationAbout(30.0, {5.0f, 7.0f}) * Affine2D::Scale(2.0, 0.5);
    const std::optional<Affine2D> inverse = map.Inverse();
    ASSERT_TRUE(inverse.has_value());
    const Vec2 back = inverse->Apply(map.Apply({3.0f, -4.0f}));
    EXPECT_NEAR(back.x, 3.0f, 1e-4);
    EXPECT_NEAR(back.y, -4.0f, 1e-4);
    // Scaling x by 0 sends all points with equal y to one point, so no map can bring them back.
    EXPECT_FALSE(Affine2D::Scale(0.0, 1.0).Inverse().has_value()) << "a flattening map";
}

} // namespace
} // namespace ui
