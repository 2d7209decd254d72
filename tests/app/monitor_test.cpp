// The monitor: the seven status lines as text for chosen values, and the window drawn by the
// real draw operation in a GL context, read back as pixels.
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "GlCanvas.h"
#include "testApp.h"

namespace {
constexpr Rgb kGreen{20, 210, 5};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBoxColour{221, 0, 204};

// What start-up sets, as the monitor shows it with a frame rate of 60.
const char* const kDefaultText =
    "Vitesse: 0.000 Km/h,  60fps:\n"
    "press (1) et (4) pour changer la sensibilite du mouvement :80\n"
    "press (j) et (k) pour changer FacteurVitesse :30\n"
    "centroid 0:0\n"
    "Limite proche    :230 (press: + -)\n"
    "Limite lointaine :70 (press: < >)\n"
    "presse HAUT et BAS pour orienter la camera: 0 degrees";

void setDefaults(testApp& app) {
    app.speedKmh = 0;
    app.sensitivity = 80;
    app.speedFactor = 30;
    app.motion = ofPoint(0, 0, 0);
    app.nearLimit = 230;
    app.farLimit = 70;
    app.cameraTilt = 0;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MonitorText : public testing::Test {
protected:
    void SetUp() override { setDefaults(app); }
    std::string text(float frameRate = 60) const {
        std::string out = "left over from an earlier frame";
        app.writeMonitorText(out, frameRate);
        return out;
    }
    testApp app;
};

TEST_F(MonitorText, SevenLinesWithSixLineEndsAndNoneAfterTheLast) {
    const std::string shown = text();
    EXPECT_EQ(shown, kDefaultText);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 6);
    EXPECT_EQ(shown.substr(shown.size() - 8), " degrees");
}

TEST_F(MonitorText, EachValueInItsLineAndNotation) {
    struct Case {
        void (*set)(testApp&);
        float frameRate;
        size_t line;
        const char* expected;
    } cases[] = {
        {[](testApp& a) { a.motion.x = -0.3f; }, 60, 3, "centroid -0:0"},
        {[](testApp& a) { a.motion.x = 0.5f; }, 60, 3, "centroid 0:0"},
        {[](testApp& a) { a.motion.x = 1.5f; }, 60, 3, "centroid 2:0"},
        {[](testApp& a) { a.motion.x = 2.5f; }, 60, 3, "centroid 2:0"},
        {[](testApp& a) { a.motion.y = 3.5f; }, 60, 3, "centroid 0:4"},
        {[](testApp& a) { a.motion = ofPoint(-12.9f, 140.49f); }, 60, 3, "centroid -13:140"},
        {[](testApp&) {}, 62.5f, 0, "Vitesse: 0.000 Km/h,  62.5fps:"},
        {[](testApp&) {}, 59.1234567f, 0, "Vitesse: 0.000 Km/h,  59.1235fps:"},
        {[](testApp&) {}, 0, 0, "Vitesse: 0.000 Km/h,  0fps:"},
        {[](testApp& a) { a.speedKmh = 12.3456f; }, 60, 0, "Vitesse: 12.346 Km/h,  60fps:"},
        {[](testApp& a) { a.speedKmh = -0.0001f; }, 60, 0, "Vitesse: -0.000 Km/h,  60fps:"},
        {[](testApp& a) { a.speedKmh = std::numeric_limits<float>::infinity(); }, 60, 0, "Vitesse: inf Km/h,  60fps:"},
        {[](testApp& a) { a.sensitivity = 255; }, 60, 1, "press (1) et (4) pour changer la sensibilite du mouvement :255"},
        {[](testApp& a) { a.speedFactor = 1; }, 60, 2, "press (j) et (k) pour changer FacteurVitesse :1"},
        {[](testApp& a) { a.nearLimit = -5; }, 60, 4, "Limite proche    :-5 (press: + -)"},
        {[](testApp& a) { a.farLimit = INT_MIN; }, 60, 5, "Limite lointaine :-2147483648 (press: < >)"},
        {[](testApp& a) { a.cameraTilt = -30; }, 60, 6, "presse HAUT et BAS pour orienter la camera: -30 degrees"},
    };
    const std::vector<std::string> defaults = linesOf(kDefaultText);
    for (const Case& c : cases) {
        setDefaults(app);
        c.set(app);
        const std::vector<std::string> lines = linesOf(text(c.frameRate));
        ASSERT_EQ(lines.size(), 7u) << c.expected;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], i == c.line ? c.expected : defaults[i]) << c.expected;
    }
}

TEST_F(MonitorText, ASpeedThatIsNotANumberLeavesTheOtherLinesAlone) {
    app.speedKmh = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::string> lines = linesOf(text());
    const std::vector<std::string> defaults = linesOf(kDefaultText);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Vitesse: nan Km/h,  60fps:");
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(lines[i], defaults[i]);
}

// ---- The window --------------------------------------------------------------------------

class MonitorDrawing : public GlCanvas {
protected:
    void SetUp() override {
        GlCanvas::SetUp();
        if (IsSkipped()) return;
        setDefaults(app);
        app.bandMask.allocate(640, 480);
        app.movementImage.allocate(640, 480);
        // Camera not initialised: its two panels stay the clear colour.
    }
    testApp app;
};

TEST_F(MonitorDrawing, MovementPanelTopLeftAndMaskPanelBottomLeftUnaltered) {
    app.movementImage.getCvImage().setTo(50);
    app.movementImage.flagImageChanged();
    app.bandMask.getCvImage().setTo(150);
    app.bandMask.flagImageChanged();
    clear({100, 100, 100});
    app.draw();
    const Rgb movement{50, 50, 50}, mask{150, 150, 150}, grey{100, 100, 100};
    expectPixels({{10, 10, movement}, {409, 309, movement}, {10, 320, mask}, {409, 619, mask}});
    expectPixels({{9, 9, grey}, {410, 100, grey}, {100, 310, grey}, {500, 100, grey}, {500, 400, grey}, {410, 620, grey}});
    // Ends in white and fill mode, where the next frame starts.
    EXPECT_TRUE(ofGetStyle().fill);
    EXPECT_EQ(ofGetStyle().color.r, 255);
    EXPECT_EQ(ofGetStyle().color.g, 255);
    EXPECT_EQ(ofGetStyle().color.b, 255);
}

TEST_F(MonitorDrawing, WithoutBodyOrMotionTheDotSitsAtThePanelCentre) {
    app.draw();
    expectPixels({{210, 160, kGreen}, {203, 160, kGreen}, {210, 167, kGreen}, {222, 160, kBlack}, {210, 148, kBlack}});
}

TEST_F(MonitorDrawing, CircleRadiusIsCutToWholePixelsButTheDotIsNot) {
    // Centre (210, 160.5); the motion is 12.9 long, so the outline has radius 12.
    app.bodyCentroid = ofPoint(0, 0.5f);
    app.motion = ofPoint(12.9f, 0);
    app.draw();
    // The outline's top edge lies at 160.5 - 12 cos(pi / 22) = 148.6: row 148 (with 12.9: 147).
    expectPixels({{210, 148, kGreen}, {210, 147, kBlack}, {210, 149, kBlack}, {210, 160, kBlack}});
    // The dot spans 212.9 to 232.9 on row 160 (centre 210 + 12.9, not 222).
    expectPixels({{232, 160, kGreen}, {233, 160, kBlack}, {213, 160, kGreen}, {212, 160, kBlack}});
}

TEST_F(MonitorDrawing, CircleSitsAtTheBodyCentroidAndTheDotAtTheMotionsTip) {
    // Centre (210 + 30, 160 - 20) = (240, 140); a motion of (0, 25) puts the dot's centre on the
    // outline's lowest point, (240, 165). Rows 122 and 158 lie inside the outline, off its line.
    app.bodyCentroid = ofPoint(30, -20);
    app.motion = ofPoint(0, 25);
    app.draw();
    expectPixels({{240, 158, kGreen}, {240, 172, kGreen}, {231, 165, kGreen}, {240, 122, kBlack}, {240, 140, kBlack}});
    // The outline's top, 25 above the centre.
    expectPixels({{240, 115, kGreen}, {240, 113, kBlack}});
}

// One blob with that bounding box, found in a 640 by 480 image.
void holdOneBlob(ofxCvContourFinder& finder, const ofRectangle& box) {
    ofxCvBlob blob;
    blob.boundingRect = box;
    finder.blobs.assign(1, blob);
    finder.nBlobs = 1;
    finder.searchedWidth = 640;
    finder.searchedHeight = 480;
}

TEST_F(MonitorDrawing, BodyBlobsAreDrawnOverTheMovementPanelNotTheMask) {
    holdOneBlob(app.bodyFinder, ofRectangle(64.8f, 48.8f, 320, 240));        // (50.5, 40.5) to (250.5, 190.5)
    holdOneBlob(app.movementFinder, ofRectangle(480.8f, 384.8f, 64, 48));  // (310.5, 250.5) to (350.5, 280.5)
    app.draw();
    expectPixels({{150, 40, kBoxColour}, {50, 100, kBoxColour}, {330, 250, kBoxColour}, {150, 350, kBlack}, {50, 410, kBlack}});
}

TEST_F(MonitorDrawing, TextInWhiteFromTheBaselineAtTwentySixForty) {
    app.nearLimit = -5;
    app.draw();
    // The first line's capital V stands on the baseline at 640, in the cell from x 20.
    int lowest = -1;
    for (int y = 620; y < 645; ++y)
        for (int x = 20; x < 28; ++x)
            if (pixelAt(x, y) == Rgb{255, 255, 255}) lowest = y;
    EXPECT_EQ(lowest, 639);
    // Below the panels nothing but the text; GL's rows start at the bottom.
    std::vector<unsigned char> shown = canvas();
    shown.resize(3 * static_cast<size_t>(kCanvasWidth) * (kCanvasHeight - 620));
    clear();
    ofSetColor(255, 255, 255);
    // Without the runner's window the frame rate reads 0.
    ofDrawBitmapString("Vitesse: 0.000 Km/h,  0fps:\n"
                       "press (1) et (4) pour changer la sensibilite du mouvement :80\n"
                       "press (j) et (k) pour changer FacteurVitesse :30\n"
                       "centroid 0:0\n"
                       "Limite proche    :-5 (press: + -)\n"
                       "Limite lointaine :70 (press: < >)\n"
                       "presse HAUT et BAS pour orienter la camera: 0 degrees",
                       20, 640);
    std::vector<unsigned char> expected = canvas();
    expected.resize(shown.size());
    EXPECT_TRUE(shown == expected);
}
}  // namespace
