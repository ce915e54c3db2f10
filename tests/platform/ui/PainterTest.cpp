/*
 * Draws into small in-memory images and compares chosen pixels with values worked out by hand. A
 * test makes a target with SolidImage, wraps it in a Painter, draws, and reads the target
 * directly, so drawing has to reach the image at once. The origin is the top-left pixel and y
 * grows downward, which makes positive angles turn clockwise. Colours are stored with straight
 * alpha, not multiplied into the channels. Hand-worked values may be off by one per channel, while
 * tests that compare two ways of drawing ask for exact equality.
 */
#include "platform/ui/Painter.h"

#include "platform/ui/detail/PixelOps.h"
#include "tests/platform/ui/PixelAsserts.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::kBlack;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;
using testing::PixelAt;
using testing::PixelNear;
using testing::Rgba;
using testing::SolidImage;

struct PixelCase {
    int x;
    int y;
    Rgba expected;
};

// A wrong pixel is reported without stopping the loop, so one run shows the whole pattern of
// failures for the named case.
void ExpectPixels(const media::Image& image, const std::vector<PixelCase>& cases,
                  const std::string& name) {
    for (const PixelCase& c : cases) {
        EXPECT_TRUE(PixelNear(image, c.x, c.y, c.expected)) << name;
    }
}

TEST(PainterTest, FillRectCoversPixelCentresInside) {
    media::Image fb = SolidImage(8, 8, kBlack);
    Painter painter(fb);
    // The right and bottom edges are 6 and 5, so the last pixel covered is (5, 4), whose centre is
    // (5.5, 4.5).
    painter.FillRect({2.0f, 2.0f, 4.0f, 3.0f}, Color{1.0f, 0.0f, 0.0f, 1.0f});
    ExpectPixels(fb,
                 {{2, 2, kRed},
                  {5, 4, kRed},
                  {1, 2, kBlack},
                  {6, 2, kBlack},
                  {2, 1, kBlack},
                  {2, 5, kBlack}},
                 "integer rectangle");

    // Edges through pixel centres: only pixels whose centres are inside count.
    media::Image half = SolidImage(8, 8, kBlack);
    Painter halfPainter(half);
    // The span is 0.5 to 2.5 across. The centre of pixel 0 lies on the left edge and counts, while
    // that of pixel 2 lies on the right edge and does not. With this rule two rectangles that
    // share an edge do not both paint the pixels along it.
    halfPainter.FillRect({0.5f, 0.5f, 2.0f, 1.0f}, Color{0.0f, 1.0f, 0.0f, 1.0f});
    ExpectPixels(half, {{0, 0, kGreen}, {1, 0, kGreen}, {2, 0, kBlack}, {0, 1, kBlack}},
                 "half-pixel rectangle");
}

TEST(PainterTest, AlphaBlendingIsSourceOver) {
    struct Case {
        std::string name;
        Rgba background;
        Color fill;
        Rgba expected;
    };
    // In the last case the alpha is 128 + 128 * 127 / 255, about 192. Red keeps 128 of that and
    // blue about 64, and dividing by the total gives 255 * 128 / 192 = 170 and 85. The case over
    // an empty background shows the same division: red stays 255 and is not halved.
    const std::vector<Case> cases = {
        {"half blue over white", kWhite, {0.0f, 0.0f, 1.0f, 0.5f}, {127, 127, 255, 255}},
        {"quarter red over black", kBlack, {1.0f, 0.0f, 0.0f, 0.25f}, {64, 0, 0, 255}},
        {"opaque replaces", kWhite, {0.0f, 1.0f, 0.0f, 1.0f}, kGreen},
        {"transparent leaves", kWhite, {1.0f, 0.0f, 0.0f, 0.0f}, kWhite},
        {"half red over empty", {0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.5f}, {255, 0, 0, 128}},
        {"half red over half blue",
         {0, 0, 255, 128},
         {1.0f, 0.0f, 0.0f, 128.0f / 255.0f},
         {170, 0, 85, 192}},
    };
    for (const Case& c : cases) {
        media::Image fb = SolidImage(2, 2, c.background);
        Painter painter(fb);
        painter.FillRect({0.0f, 0.0f, 2.0f, 2.0f}, c.fill);
        EXPECT_TRUE(PixelNear(fb, 1, 1, c.expected)) << c.name;
    }
}

TEST(PainterTest, ClipLimitsEveryDrawing) {
    media::Image fb = SolidImage(8, 8, kBlack);
    media::Image white = SolidImage(2, 2, kWhite);
    Painter painter(fb);
    // The clip keeps columns and rows 2 to 4. The fill below reaches down to row 3 and the image
    // starts at row 4, so two red rows and one white row should remain.
    painter.SetClip({2.0f, 2.0f, 3.0f, 3.0f});
    EXPECT_EQ(painter.Clip(), (Rect{2.0f, 2.0f, 3.0f, 3.0f}));
    painter.FillRect({0.0f, 0.0f, 8.0f, 4.0f}, Color{1.0f, 0.0f, 0.0f, 1.0f});
    painter.DrawImage(white, Rect{0.0f, 4.0f, 8.0f, 4.0f});
    ExpectPixels(fb,
                 {{2, 2, kRed},
                  {4, 3, kRed},
                  {1, 2, kBlack},
                  {5, 3, kBlack},
                  {3, 1, kBlack},
                  {3, 4, kWhite},
                  {5, 4, kBlack},
                  {3, 5, kBlack}},
                 "clip 2,2 3x3");

    // An oversized clip is cut down to the target, which keeps later drawing within the pixel
    // buffer.
    painter.SetClip({-10.0f, -10.0f, 100.0f, 100.0f});
    EXPECT_EQ(painter.Clip(), (Rect{0.0f, 0.0f, 8.0f, 8.0f})) << "clip is kept inside the target";
    painter.ResetClip();
    // This would paint nothing if the first clip were still in force, so it also checks ResetClip.
    painter.FillRect({7.0f, 7.0f, 5.0f, 5.0f}, Color{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_TRUE(PixelNear(fb, 7, 7, kGreen)) << "drawing past the edge stops at the edge";
}

TEST(PainterTest, RotatedRectangleByNinetyDegrees) {
    media::Image fb = SolidImage(8, 8, kBlack);
    Painter painter(fb);
    // A 4x2 bar centred on (4,4) turned a quarter becomes a 2x4 bar.
    const Affine2D bar =
        Affine2D::RotationAbout(90.0, {4.0f, 4.0f}) * Affine2D::FromRect({2.0f, 3.0f, 4.0f, 2.0f});
    // The right-hand transform is applied first: the bar is placed at 2 to 6 by 3 to 5 and then
    // turned about its own centre, ending at 3 to 5 by 2 to 6.
    painter.FillQuad(bar, Color{1.0f, 0.0f, 0.0f, 1.0f});
    ExpectPixels(fb,
                 {{3, 2, kRed},
                  {4, 5, kRed},
                  {3, 5, kRed},
                  {2, 3, kBlack},
                  {5, 3, kBlack},
                  {3, 1, kBlack},
                  {4, 6, kBlack}},
                 "quarter-turned bar");
}

TEST(PainterTest, RotatedImageTurnsClockwise) {
    // Left half red, right half blue; turned clockwise, the left half ends on top.
    media::Image image = SolidImage(4, 2, kRed);
    for (int y = 0; y < 2; ++y) {
        testing::SetPixel(image, 2, y, kBlue);
        testing::SetPixel(image, 3, y, kBlue);
    }
    media::Image fb = SolidImage(4, 4, kBlack);
    Painter painter(fb);
    // The image is placed on rows 1 and 2, centred on (2, 2), and then turned. It ends up covering
    // columns 1 and 2 over the full height, which leaves the corners black.
    painter.DrawImage(image, Affine2D::RotationAbout(90.0, {2.0f, 2.0f}) *
                                 Affine2D::FromRect({0.0f, 1.0f, 4.0f, 2.0f}));
    ExpectPixels(
        fb,
        {{1, 0, kRed}, {2, 1, kRed}, {1, 2, kBlue}, {2, 3, kBlue}, {0, 0, kBlack}, {3, 3, kBlack}},
        "clockwise quarter turn");
}

TEST(PainterTest, ImageSamplingAndTint) {
    media::Image checker(2, 2);
    testing::SetPixel(checker, 0, 0, kRed);
    testing::SetPixel(checker, 1, 0, kGreen);
    testing::SetPixel(checker, 0, 1, kBlue);
    testing::SetPixel(checker, 1, 1, kWhite);
    {
        media::Image fb = SolidImage(4, 4, kBlack);
        Painter painter(fb);
        // Source and destination have the same size and whole-pixel positions, so samples fall on
        // texel centres and no colours mix.
        painter.DrawImage(checker, Rect{1.0f, 1.0f, 2.0f, 2.0f});
        ExpectPixels(fb,
                     {{1, 1, kRed},
                      {2, 1, kGreen},
                      {1, 2, kBlue},
                      {2, 2, kWhite},
                      {0, 0, kBlack},
                      {3, 3, kBlack}},
                     "one to one");
    }
    {
        // Black to white over four pixels: bilinear with clamped edges.
        media::Image ramp(2, 1);
        testing::SetPixel(ramp, 0, 0, kBlack);
        testing::SetPixel(ramp, 1, 0, kWhite);
        media::Image fb = SolidImage(4, 1, kRed);
        Painter painter(fb);
        // Pixel 1 has its centre at 1.5, which is 0.75 in source texels. That is a quarter of the
        // way from the first texel centre (0.5) to the second (1.5), so it reads 255 / 4, about
        // 64. Pixels 0 and 3 fall outside the two centres and are clamped to the end colours.
        painter.DrawImage(ramp, Rect{0.0f, 0.0f, 4.0f, 1.0f});
        ExpectPixels(fb,
                     {{0, 0, kBlack},
                      {1, 0, {64, 64, 64, 255}},
                      {2, 0, {191, 191, 191, 255}},
                      {3, 0, kWhite}},
                     "stretched ramp");
    }
    {
        media::Image white = SolidImage(1, 1, kWhite);
        media::Image fb = SolidImage(2, 1, kBlack);
        Painter painter(fb);
        painter.DrawImage(white, Rect{0.0f, 0.0f, 1.0f, 1.0f}, Color{1.0f, 0.0f, 0.0f, 1.0f});
        // The tint scales alpha as well as colour, so opaque white becomes half-transparent green
        // and blends to 128 over black.
        painter.DrawImage(white, Rect{1.0f, 0.0f, 1.0f, 1.0f}, Color{0.0f, 1.0f, 0.0f, 0.5f});
        ExpectPixels(fb, {{0, 0, kRed}, {1, 0, {0, 128, 0, 255}}}, "tint");
    }
    {
        // A region of an atlas never samples its neighbours.
        media::Image fb = SolidImage(4, 4, kBlack);
        Painter painter(fb);
        // The region is given in source pixels and picks the green texel. Enlarged four times, its
        // edge pixels sample near the red and white neighbours, which would bleed in if sampling
        // were clamped to the whole image.
        painter.DrawImageRegion(checker, {1.0f, 0.0f, 1.0f, 1.0f},
                                Affine2D::FromRect({0.0f, 0.0f, 4.0f, 4.0f}));
        ExpectPixels(fb, {{0, 0, kGreen}, {3, 3, kGreen}, {1, 2, kGreen}}, "atlas region");
    }
    {
        // A translucent image pixel blends; a transparent one leaves the target alone.
        media::Image glass(2, 1);
        testing::SetPixel(glass, 0, 0, {255, 255, 255, 128});
        testing::SetPixel(glass, 1, 0, {255, 0, 0, 0});
        media::Image fb = SolidImage(2, 1, kBlack);
        Painter painter(fb);
        painter.DrawImage(glass, Rect{0.0f, 0.0f, 2.0f, 1.0f});
        ExpectPixels(fb, {{0, 0, {128, 128, 128, 255}}, {1, 0, kBlack}}, "image alpha");
    }
}

TEST(PainterTest, FourCornerQuadTilesWithoutOverlap) {
    media::Image fb = SolidImage(16, 16, kBlack);
    Painter painter(fb);
    const Quad trapezoid{{3.2f, 1.0f}, {9.7f, 2.3f}, {14.1f, 14.6f}, {0.4f, 11.0f}};
    // Half alpha makes a double hit visible: a pixel painted once over black is 128, and one
    // painted twice would be about 192. A seam inside the quad drawn from both sides would
    // therefore show up.
    painter.FillQuad(trapezoid, Color{1.0f, 1.0f, 1.0f, 0.5f});
    int covered = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int r = PixelAt(fb, x, y)[0];
            EXPECT_TRUE(r == 0 || r == 128) << "pixel (" << x << "," << y << ") blended " << r;
            covered += r == 128 ? 1 : 0;
        }
    }
    // Guards against a quad that paints little or nothing, which the loop above would accept. The
    // area is about 110 pixels.
    EXPECT_GT(covered, 100);

    media::Image image = SolidImage(2, 2, kWhite);
    media::Image textured = SolidImage(16, 16, kBlack);
    Painter texturedPainter(textured);
    // White texels under the same tint give the same source colour as the solid fill, so a
    // difference in bytes can come only from coverage or blending.
    texturedPainter.DrawImage(image, trapezoid, Color{1.0f, 1.0f, 1.0f, 0.5f});
    EXPECT_EQ(textured.rgba, fb.rgba) << "image quad covers the same pixels as the solid quad";
}

TEST(PainterTest, LinearFillAmount) {
    struct Case {
        std::string name;
        FillMethod method;
        FillOrigin origin;
        std::vector<PixelCase> pixels;
    };
    // Half of a 4 by 4 image is two whole columns or rows, so the cut falls between pixels and no
    // partly covered pixel has to be judged.
    const std::vector<Case> cases = {
        {"horizontal from left",
         FillMethod::Horizontal,
         FillOrigin::Left,
         {{0, 0, kWhite}, {1, 3, kWhite}, {2, 0, kBlack}, {3, 3, kBlack}}},
        {"horizontal from right",
         FillMethod::Horizontal,
         FillOrigin::Right,
         {{0, 0, kBlack}, {1, 3, kBlack}, {2, 0, kWhite}, {3, 3, kWhite}}},
        {"vertical from bottom",
         FillMethod::Vertical,
         FillOrigin::Bottom,
         {{0, 0, kBlack}, {3, 1, kBlack}, {0, 2, kWhite}, {3, 3, kWhite}}},
        {"vertical from top",
         FillMethod::Vertical,
         FillOrigin::Top,
         {{0, 0, kWhite}, {3, 1, kWhite}, {0, 2, kBlack}, {3, 3, kBlack}}},
    };
    const media::Image white = SolidImage(4, 4, kWhite);
    for (const Case& c : cases) {
        media::Image fb = SolidImage(4, 4, kBlack);
        Painter painter(fb);
        painter.DrawImage(white, Rect{0.0f, 0.0f, 4.0f, 4.0f}, Color::White(),
                          ImageFill{c.method, 0.5f, c.origin, true});
        ExpectPixels(fb, c.pixels, c.name);
    }

    // The filled part shows its own half of the image rather than a squashed whole.
    media::Image ramp(4, 1);
    // The steps of 80 make each texel recognisable: 0, 80, 160, 240.
    for (int x = 0; x < 4; ++x) {
        testing::SetPixel(ramp, x, 0, {x * 80, 0, 0, 255});
    }
    media::Image fb = SolidImage(4, 1, kBlue);
    Painter painter(fb);
    // Pixels 2 and 3 must show texels 2 and 3. Blue in pixel 1 proves that the hidden part leaves
    // the target untouched.
    painter.DrawImage(ramp, Rect{0.0f, 0.0f, 4.0f, 1.0f}, Color::White(),
                      ImageFill{FillMethod::Horizontal, 0.5f, FillOrigin::Right, true});
    ExpectPixels(fb, {{1, 0, kBlue}, {2, 0, {160, 0, 0, 255}}, {3, 0, {240, 0, 0, 255}}},
                 "right half keeps its texels");
}

TEST(PainterTest, RadialFillAmount) {
    struct Case {
        std::string name;
        float amount;
        FillOrigin origin;
        bool clockwise;
        // Which quadrants are shown: top-left, top-right, bottom-left, bottom-right.
        bool shown[4];
    };
    // The sweep starts at the middle of the named side and turns about the centre. Clockwise from
    // the bottom it passes bottom-left, top-left, top-right and bottom-right, so 0.75 leaves out
    // just the bottom-right. The cases for 1 and 0 check that a full turn is not mistaken for an
    // empty one.
    const std::vector<Case> cases = {
        {"quarter from bottom clockwise",
         0.25f,
         FillOrigin::Bottom,
         true,
         {false, false, true, false}},
        {"quarter from bottom counter-clockwise",
         0.25f,
         FillOrigin::Bottom,
         false,
         {false, false, false, true}},
        {"half from bottom clockwise", 0.5f, FillOrigin::Bottom, true, {true, false, true, false}},
        {"half from top clockwise", 0.5f, FillOrigin::Top, true, {false, true, false, true}},
        {"quarter from right clockwise",
         0.25f,
         FillOrigin::Right,
         true,
         {false, false, false, true}},
        {"quarter from left clockwise", 0.25f, FillOrigin::Left, true, {true, false, false, false}},
        {"three quarters from bottom clockwise",
         0.75f,
         FillOrigin::Bottom,
         true,
         {true, true, true, false}},
        {"full", 1.0f, FillOrigin::Bottom, true, {true, true, true, true}},
        {"empty", 0.0f, FillOrigin::Bottom, true, {false, false, false, false}},
    };
    const media::Image white = SolidImage(2, 2, kWhite);
    for (const Case& c : cases) {
        media::Image fb = SolidImage(8, 8, kBlack);
        Painter painter(fb);
        painter.DrawImage(white, Rect{0.0f, 0.0f, 8.0f, 8.0f}, Color::White(),
                          ImageFill{FillMethod::Radial360, c.amount, c.origin, c.clockwise});
        // A pixel well inside each quadrant, away from the sweep's edges.
        const int probes[4][2] = {{1, 2}, {5, 2}, {2, 6}, {6, 5}};
        // The probes are listed in the same order as Case::shown, so one index serves both;
        // reorder them together.
        for (int q = 0; q < 4; ++q) {
            const Rgba expected = c.shown[q] ? kWhite : kBlack;
            EXPECT_TRUE(PixelNear(fb, probes[q][0], probes[q][1], expected))
                << c.name << ", quadrant " << q;
        }
    }
}

TEST(PainterTest, MaskBlendsColourByCoverage) {
    AlphaMask mask;
    mask.width = 3;
    mask.height = 1;
    mask.coverage = {255, 128, 0};
    media::Image fb = SolidImage(4, 2, kWhite);
    Painter painter(fb);
    // Coverage multiplies the colour's alpha. At 128 the white below keeps 127 of its green and
    // blue, and at 0 it stays as it was.
    painter.DrawMask(mask, 1, 1, Color{1.0f, 0.0f, 0.0f, 1.0f});
    // Starting at x = -1 puts the first mask column off the target, so pixel (0, 0) must take the
    // second value, 128. With the colour's half alpha that is about 64 of 255, leaving 191 in red
    // and green.
    painter.DrawMask(mask, -1, 0, Color{0.0f, 0.0f, 1.0f, 0.5f});
    ExpectPixels(fb,
                 {{1, 1, kRed},
                  {2, 1, {255, 127, 127, 255}},
                  {3, 1, kWhite},
                  {0, 1, kWhite},
                  {0, 0, {191, 191, 255, 255}},
                  {1, 0, kWhite}},
                 "mask");
}

TEST(PainterTest, ClearIgnoresClipAndBlending) {
    media::Image fb = SolidImage(3, 3, kWhite);
    Painter painter(fb);
    painter.SetClip({1.0f, 1.0f, 1.0f, 1.0f});
    // The pixels checked lie outside the clip and must hold the colour with its alpha of 128 as
    // given, not a blend with white.
    painter.Clear(Color{0.0f, 0.0f, 1.0f, 0.5f});
    ExpectPixels(fb, {{0, 0, {0, 0, 255, 128}}, {2, 2, {0, 0, 255, 128}}}, "clear");
}

// A picture with every kind of pixel: opaque, translucent and transparent, varied colours.
media::Image Patterned(int width, int height, int seed) {
    media::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum modulo 17 mixes the three kinds in each row: 0 to 5 is opaque, 6 to 8
            // transparent, and 9 to 16 gives alphas from 135 to 240. The result depends on the
            // arguments alone, so failures repeat.
            const int k = (x * 7 + y * 13 + seed * 5) % 17;
            const int alpha = k < 6 ? 255 : (k < 9 ? 0 : k * 15);
            testing::SetPixel(
                image, x, y,
                {(x * 37 + seed) % 256, (y * 59) % 256, (x * y * 11 + seed * 3) % 256, alpha});
        }
    }
    return image;
}

TEST(PainterTest, WideSpansBlendLikeSinglePixels) {
    // The four-pixel fast paths must agree with the one-pixel blend on every pixel kind.
    const media::Image background = Patterned(13, 3, 1);
    // The alphas cover a half-transparent, an opaque and a nearly transparent fill; 0.02 becomes 5
    // of 255, where rounding errors show most easily.
    const std::vector<Color> colours = {
        {1.0f, 0.5f, 0.25f, 0.5f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.2f, 0.9f, 0.4f, 0.02f}};
    for (const Color& colour : colours) {
        // Widths 1 to 13 run from a span too short for a group of four to three groups plus one
        // pixel, with each possible remainder in between.
        for (int width = 1; width <= 13; ++width) {
            media::Image fb = background;
            Painter painter(fb);
            painter.FillRect({0.0f, 0.0f, static_cast<float>(width), 3.0f}, colour);
            const auto c = colour.ToRgba8();
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 13; ++x) {
                    std::uint8_t expected[4];
                    std::memcpy(expected, background.Pixel(x, y), 4);
                    // Pixels to the right of the fill are compared with the untouched background,
                    // which catches a group of four written past the end of the span.
                    if (x < width) {
                        detail::BlendOver(expected, detail::Pack(c));
                    }
                    // Tolerance 0, because both ways of blending must round alike; a step between
                    // them would show as a seam within one span.
                    EXPECT_TRUE(PixelNear(fb, x, y,
                                          {expected[0], expected[1], expected[2], expected[3]}, 0))
                        << "fill width " << width << ", alpha " << int{c[3]};
                }
            }
        }
    }
}

TEST(PainterTest, UprightAndGeneralSamplingAgree) {
    // A shear too small to move any texel sends a draw down the general path; the result must
    // match the upright path's bit for bit.
    struct Case {
        std::string name;
        int sourceWidth;
        int sourceHeight;
        Rect destination;
        Color tint;
    };
    // The cases cover enlarging, mild and sixfold shrinking, an exact copy, a shift of half a
    // pixel and a tint. Paths that agree when copying one to one could still differ in filtering
    // or edge handling.
    const std::vector<Case> cases = {
        {"stretched", 7, 5, {1.3f, 0.6f, 29.0f, 17.0f}, Color::White()},
        {"shrunk", 40, 30, {0.0f, 0.0f, 23.0f, 17.0f}, Color::White()},
        {"shrunk far", 120, 90, {2.0f, 1.0f, 20.0f, 15.0f}, Color::White()},
        {"one to one", 24, 16, {3.0f, 2.0f, 24.0f, 16.0f}, Color::White()},
        {"half-pixel offset", 24, 16, {3.5f, 2.5f, 24.0f, 16.0f}, Color::White()},
        {"tinted", 9, 9, {0.0f, 0.0f, 31.0f, 19.0f}, Color{0.5f, 1.0f, 0.25f, 0.75f}},
    };
    for (const Case& c : cases) {
        const media::Image source = Patterned(c.sourceWidth, c.sourceHeight, 3);
        const media::Image background = Patterned(32, 20, 7);
        media::Image upright = background;
        // Both targets start from the same patterned background, so blending is compared over
        // opaque, translucent and transparent pixels too.
        media::Image general = background;
        Painter(upright).DrawImage(source, c.destination, c.tint);
        Affine2D sheared = Affine2D::FromRect(c.destination);
        sheared.c = 1e-300;
        Painter(general).DrawImage(source, sheared, c.tint);
        EXPECT_EQ(upright.rgba, general.rgba) << c.name;
        // Without this check the test would pass if neither path drew a thing.
        EXPECT_NE(upright.rgba, background.rgba) << c.name << " drew something";
    }
}

TEST(PainterTest, DegenerateInputsDrawNothing) {
    media::Image fb = SolidImage(4, 4, kBlack);
    // Copied before the first draw, so the final comparison covers every byte and not just a few
    // probes.
    const media::Image before = fb;
    media::Image empty;
    media::Image white = SolidImage(1, 1, kWhite);
    Painter painter(fb);
    painter.DrawImage(empty, Rect{0.0f, 0.0f, 4.0f, 4.0f});
    // A zero scale across collapses the image to a line, and such a transform has no inverse to
    // map pixels back to texels.
    painter.DrawImage(white, Affine2D::Scale(0.0, 4.0));
    painter.DrawImage(white, Rect{0.0f, 0.0f, 4.0f, 4.0f}, Color::White(),
                      ImageFill{FillMethod::Horizontal, 0.0f, FillOrigin::Left, true});
    painter.FillRect({0.0f, 0.0f, -3.0f, 4.0f}, Color::White());
    // The colour is fully transparent, so the target must stay as it is; the call is about getting
    // through coordinates of 1e30, far beyond the range of an int.
    painter.FillQuad(Affine2D::Scale(1e30, 1e30), Color{1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(fb.rgba, before.rgba);
}

} // namespace
} // namespace ui
