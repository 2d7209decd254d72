// The kit's drawing in a real GL context: colours, modes, shapes, the bitmap text's geometry,
// textures, and the image add-on's two draws, all read back as pixels.
#include <cmath>
#include <functional>
#include <string>

#include "GlCanvas.h"
#include "ofAppGlutWindow.h"
#include "ofTexture.h"
#include "ofxOpenCv.h"

namespace {
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBoxColour{221, 0, 204};
constexpr Rgb kContourColour{0, 255, 255};

// Runs before any fixture touches the style.
TEST(KitStyle, StartsWhiteInFillMode) {
    const ofStyle style = ofGetStyle();
    EXPECT_TRUE(style.fill);
    EXPECT_EQ(style.color.r, 255);
    EXPECT_EQ(style.color.g, 255);
    EXPECT_EQ(style.color.b, 255);
}

TEST(KitFrameRate, MeasureStartsAtTheRateAskedFor) {
    ofAppGlutWindow window;
    window.setFrameRate(60);
    EXPECT_EQ(window.getFrameRate(), 60);
    // No cap: the measure keeps its value.
    window.setFrameRate(0);
    EXPECT_EQ(window.getFrameRate(), 60);
}

class KitGraphics : public GlCanvas {
protected:
    // Whether two ways of drawing leave the very same pixels.
    static bool sameCanvas(const std::function<void()>& one, const std::function<void()>& other) {
        clear();
        one();
        const std::vector<unsigned char> first = canvas();
        clear();
        other();
        return canvas() == first;
    }
};

// ---- Bitmap text ----------------------------------------------------------------------

TEST_F(KitGraphics, EveryGlyphLiesInItsCellOfEightColumnsElevenRowsAboveTheBaselineAndThreeBelow) {
    Box all;
    for (int code = 33; code <= 126; ++code) {
        clear();
        ofDrawBitmapString(std::string(1, static_cast<char>(code)), 100, 200);
        const Box box = litBox();
        ASSERT_FALSE(box.empty()) << "code " << code;
        EXPECT_GE(box.left, 100) << "code " << code;
        EXPECT_LE(box.right, 107) << "code " << code;
        EXPECT_GE(box.top, 189) << "code " << code;
        EXPECT_LE(box.bottom, 202) << "code " << code;
        all.top = std::min(all.top, box.top);
        all.bottom = std::max(all.bottom, box.bottom);
    }
    // Capitals stand on the baseline and descenders hang below it.
    clear();
    ofDrawBitmapString("H", 100, 200);
    EXPECT_EQ(litBox().bottom, 199);
    clear();
    ofDrawBitmapString("g", 100, 200);
    EXPECT_GT(litBox().bottom, 199);
    EXPECT_LT(all.top, 192);
    EXPECT_GT(all.bottom, 199);
}

TEST_F(KitGraphics, EachCharacterAdvancesEightPixelsFromThirtyTwoToOneHundredTwentySeven) {
    std::string line;
    for (int code = 32; code <= 127; ++code) line += static_cast<char>(code);
    // After the last drawn code, which may have a blank glyph: it advances too.
    line += "A";
    EXPECT_TRUE(sameCanvas([&] { ofDrawBitmapString(line, 10, 100); },
                           [&] {
                               for (size_t i = 0; i < line.size(); ++i)
                                   ofDrawBitmapString(line.substr(i, 1), 10 + 8.0f * i, 100);
                           }));
}

TEST_F(KitGraphics, OtherCodesAreSkippedWithoutAdvancing) {
    std::string skipped;
    for (int code = 0; code < 32; ++code)
        if (code != '\n') skipped += static_cast<char>(code);
    for (int code = 128; code <= 255; ++code) skipped += static_cast<char>(code);
    EXPECT_TRUE(sameCanvas([&] { ofDrawBitmapString("A" + skipped + "B", 40, 60); },
                           [] { ofDrawBitmapString("AB", 40, 60); }));
    // Nothing at all for a text of such codes only.
    clear();
    ofDrawBitmapString(skipped, 40, 60);
    EXPECT_TRUE(litBox().empty());
}

TEST_F(KitGraphics, LinesStartAtXAndLieThirteenPointSixPixelsApartInWholePixels) {
    const int offsets[] = {0, 13, 27, 40, 54, 68, 81};
    const char* lines[] = {"Vitesse", "press (1)", "j k", "centroid 0:0", "Limite", "lointaine", "degrees"};
    std::string text;
    for (int i = 0; i < 7; ++i) text += std::string(i ? "\n" : "") + lines[i];
    EXPECT_TRUE(sameCanvas([&] { ofDrawBitmapString(text, 20, 640); },
                           [&] {
                               for (int i = 0; i < 7; ++i) ofDrawBitmapString(lines[i], 20, 640.0f + offsets[i]);
                           }));
}

TEST_F(KitGraphics, TextStartsAtTheNearestWholePixel) {
    EXPECT_TRUE(sameCanvas([] { ofDrawBitmapString("Km/h", 20.4f, 40.4f); }, [] { ofDrawBitmapString("Km/h", 20, 40); }));
    EXPECT_TRUE(sameCanvas([] { ofDrawBitmapString("Km/h", 20.6f, 40.6f); }, [] { ofDrawBitmapString("Km/h", 21, 41); }));
}

TEST_F(KitGraphics, TextIsDrawnInTheCurrentColourOnly) {
    ofSetColor(10, 200, 30);
    ofDrawBitmapString("#@W", 50, 50);
    int lit = 0;
    for (int y = 39; y <= 52; ++y)
        for (int x = 50; x < 74; ++x) {
            const Rgb p = pixelAt(x, y);
            if (p == kBlack) continue;
            ++lit;
            EXPECT_EQ(p, (Rgb{10, 200, 30})) << x << ", " << y;
        }
    EXPECT_GT(lit, 20);
}

TEST_F(KitGraphics, TextStartingLeftOfTheWindowStillShowsItsVisiblePart) {
    clear();
    ofDrawBitmapString("XXXXXX", -20, 100);
    const Box box = litBox();
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box.left, 0);
    EXPECT_LE(box.right, 27);
    // Right of the glyph cut by the edge, the last three are where they belong.
    EXPECT_TRUE(sameCanvas(
        [] {
            ofDrawBitmapString("XXXXXX", -20, 100);
            ofSetColor(0, 0, 0);
            ofRect(0, 0, 4, kCanvasHeight);
        },
        [] {
            ofSetColor(255, 255, 255);
            ofDrawBitmapString("XXX", 4, 100);
        }));
}

// ---- Colour, modes and shapes --------------------------------------------------------

TEST_F(KitGraphics, ColourComponentsAreClampedAndTintEverythingDrawn) {
    ofSetColor(300, -5, 128);
    const ofStyle style = ofGetStyle();
    EXPECT_EQ(style.color.r, 255);
    EXPECT_EQ(style.color.g, 0);
    EXPECT_EQ(style.color.b, 128);
    EXPECT_EQ(style.color.a, 255);
    ofRect(10, 10, 400, 300);
    const Rgb drawn{255, 0, 128};
    expectPixels({{10, 10, drawn}, {409, 309, drawn}, {410, 100, kBlack}, {100, 310, kBlack}, {9, 9, kBlack}});
}

TEST_F(KitGraphics, CircleIsAPolygonOfTwentyTwoSegments) {
    const float cx = 415, cy = 375, r = 200;
    const double corner = 0, edgeMiddle = M_PI / 22;  // a corner lies on the right
    auto at = [&](double angle, double distance) {
        return pixelAt(static_cast<int>(cx + distance * std::cos(angle)), static_cast<int>(cy + distance * std::sin(angle)));
    };
    ofCircle(cx, cy, r);
    EXPECT_EQ(pixelAt(415, 375), kWhite);
    // One pixel inside the radius: covered at a corner, outside the polygon mid-edge, where the
    // 22-gon lies r * cos(pi / 22) = 197.97 from the centre.
    EXPECT_EQ(at(corner, 199), kWhite);
    EXPECT_EQ(at(edgeMiddle, 199), kBlack);
    EXPECT_EQ(at(edgeMiddle + 2 * M_PI / 22 * 5, 199), kBlack);
    EXPECT_EQ(at(edgeMiddle, 196.5), kWhite);

    clear();
    ofNoFill();
    ofCircle(cx, cy, r);
    EXPECT_EQ(pixelAt(415, 375), kBlack);
    EXPECT_EQ(at(edgeMiddle, 150), kBlack);
    const Box box = litBox();
    EXPECT_EQ(box.right, 614);  // the corner at 615 closes the outline on the right
    EXPECT_GE(box.left, 215);
}

TEST_F(KitGraphics, StyleIsRestoredAsSaved) {
    ofSetColor(1, 2, 3);
    ofNoFill();
    ofPushStyle();
    ofSetColor(9, 8, 7);
    ofFill();
    ofPushStyle();
    ofSetColor(100, 100, 100);
    ofNoFill();
    ofPopStyle();
    EXPECT_EQ(ofGetStyle().color.r, 9);
    EXPECT_TRUE(ofGetStyle().fill);
    ofPopStyle();
    EXPECT_EQ(ofGetStyle().color.g, 2);
    EXPECT_FALSE(ofGetStyle().fill);
    // The restored colour is GL's again.
    ofFill();
    ofRect(0, 0, 10, 10);
    EXPECT_EQ(pixelAt(5, 5), (Rgb{1, 2, 3}));
    // A restore without a save changes nothing.
    ofPopStyle();
    EXPECT_EQ(ofGetStyle().color.b, 3);
}

// ---- Textures and images -------------------------------------------------------------

TEST_F(KitGraphics, TextureIsBlackUntilLoaded) {
    for (int format : {GL_LUMINANCE, GL_RGB, GL_RGBA}) {
        ofTexture texture;
        texture.allocate(64, 48, format);
        std::vector<unsigned char> texels(4 * 64 * 48, 1);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (size_t i = 0; i < texels.size(); i += 4)
            ASSERT_TRUE(texels[i] == 0 && texels[i + 1] == 0 && texels[i + 2] == 0) << "format " << format << " texel " << i / 4;
    }
}

TEST_F(KitGraphics, GreyImageShowsItsPixelsAndRefreshesOnlyWhenFlagged) {
    ofxCvGrayscaleImage image;
    image.allocate(640, 480);
    unsigned char* pixels = image.getPixels();
    for (int i = 0; i < 640 * 480; ++i) pixels[i] = static_cast<unsigned char>((i % 640 + i / 640) % 256);
    image.draw(0, 0, 640, 480);
    EXPECT_EQ(pixelAt(0, 0), kBlack);
    EXPECT_EQ(pixelAt(100, 30), (Rgb{130, 130, 130}));
    EXPECT_EQ(pixelAt(639, 479), (Rgb{(639 + 479) % 256, (639 + 479) % 256, (639 + 479) % 256}));

    // Written but not flagged: the old texture is drawn again.
    std::fill(pixels, pixels + 640 * 480, 77);
    clear();
    image.draw(0, 0, 640, 480);
    EXPECT_EQ(pixelAt(100, 30), (Rgb{130, 130, 130}));
    image.flagImageChanged();
    image.draw(0, 0, 640, 480);
    EXPECT_EQ(pixelAt(100, 30), (Rgb{77, 77, 77}));
    // Scaled into a panel and tinted.
    clear();
    ofSetColor(255, 0, 0);
    image.draw(10, 320, 400, 300);
    EXPECT_EQ(pixelAt(10, 320), (Rgb{77, 0, 0}));
    EXPECT_EQ(pixelAt(409, 619), (Rgb{77, 0, 0}));
    EXPECT_EQ(pixelAt(410, 619), kBlack);
}

TEST_F(KitGraphics, UnallocatedGreyImageDrawsNothing) {
    ofxCvGrayscaleImage image;
    image.draw(0, 0, 400, 300);
    EXPECT_TRUE(litBox().empty());
}

// ---- Blobs ---------------------------------------------------------------------------

class KitBlobDrawing : public KitGraphics {
protected:
    // Image coordinates chosen so that, scaled by 400 / 640 = 300 / 480 into a panel at (10,
    // 10), every line runs through pixel centres: 64.8 -> 50.5, 48.8 -> 40.5.
    void SetUp() override {
        KitGraphics::SetUp();
        ofxCvBlob blob;
        blob.boundingRect = ofRectangle(64.8f, 48.8f, 320, 240);
        blob.pts = {ofPoint(96.8f, 320.8f), ofPoint(400.8f, 320.8f), ofPoint(400.8f, 400.8f)};
        blob.nPts = 3;
        finder.blobs.push_back(blob);
        finder.nBlobs = 1;
        finder.searchedWidth = 640;
        finder.searchedHeight = 480;
    }
    ofxCvContourFinder finder;
};

TEST_F(KitBlobDrawing, BoxesAndContoursAreScaledFromTheSearchedImageToThePanel) {
    ofSetColor(1, 2, 3);
    finder.draw(10, 10, 400, 300);
    // Bounding box (50.5, 40.5) to (250.5, 190.5), outlined.
    expectPixels({{150, 40, kBoxColour}, {150, 190, kBoxColour}, {50, 100, kBoxColour}, {250, 100, kBoxColour},
                  {150, 100, kBlack}, {150, 39, kBlack}});
    // Contour (70.5, 210.5) - (260.5, 210.5) - (260.5, 260.5), not closed.
    expectPixels({{100, 210, kContourColour}, {260, 240, kContourColour}, {165, 235, kBlack}});
    // The style from before is back, and is GL's colour again.
    EXPECT_EQ(ofGetStyle().color.r, 1);
    EXPECT_TRUE(ofGetStyle().fill);
    ofRect(600, 600, 10, 10);
    EXPECT_EQ(pixelAt(605, 605), (Rgb{1, 2, 3}));
}

TEST_F(KitBlobDrawing, BeforeAnySearchTheScaleIsOne) {
    finder.searchedWidth = finder.searchedHeight = 0;
    finder.blobs[0].boundingRect = ofRectangle(20.5f, 20.5f, 30, 30);
    finder.draw(100, 100, 400, 300);
    EXPECT_EQ(pixelAt(130, 120), kBoxColour);
    EXPECT_EQ(pixelAt(150, 135), kBoxColour);
    EXPECT_EQ(pixelAt(100 + 200, 100 + 320), kContourColour);  // (96.8 + 100, 320.8 + 100) onward
}

TEST_F(KitBlobDrawing, NoBlobDrawsNothing) {
    finder.blobs.clear();
    finder.nBlobs = 0;
    ofNoFill();
    finder.draw(10, 10, 400, 300);
    EXPECT_TRUE(litBox().empty());
    EXPECT_FALSE(ofGetStyle().fill);
}
}  // namespace
