// The keyboard commands of the real application object, over the simulated Kinect: what each
// key does to the values and which tilt it sends, and closing and reopening the camera.
#include <climits>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SimulatedCamera.h"
#include "testApp.h"

namespace {
// Key codes as onKeyPress receives them: the arrows, F1 and Home are GLUT's special-key codes plus
// 256 (up is 101 + 256 = 357), and Escape is ASCII 27.
constexpr int kUp = 357, kDown = 359, kLeft = 356, kRight = 358, kF1 = 257, kHome = 362, kEscape = 27;

// Everything a key may change, to compare before and after.
struct Values {
    // Compared field by field with operator== because ofPoint members are included.
    bool useOpenCvMask;
    int nearLimit, farLimit, sensitivity, speedFactor, cameraTilt;
    ofPoint position, view;
    bool nearWhite, connected;
    bool operator==(const Values& o) const {
        return useOpenCvMask == o.useOpenCvMask && nearLimit == o.nearLimit && farLimit == o.farLimit &&
               sensitivity == o.sensitivity && speedFactor == o.speedFactor && cameraTilt == o.cameraTilt &&
               position == o.position && view == o.view && nearWhite == o.nearWhite && connected == o.connected;
    }
};

// Each test gets a fresh application over an opened simulated camera whose worker has finished one
// pass.
class KeysTest : public SimulatedCameraTest {
protected:
    void SetUp() override {
        SimulatedCameraTest::SetUp();
        // What start-up sets; presets told apart by every coordinate.
        app.setMaskingDefaults();
        app.setTravelDefaults();
        app.cameraTilt = 0;
        for (int i = 0; i < 4; ++i) {
            // Preset i sits at (10.5 i + 1, -20.25 i - 2) looking at (i - 100, 74 + i), so no two
            // presets share a coordinate.
            app.presetPositions.push_back(ofPoint(10.5f * i + 1, -20.25f * i - 2, 0));
            app.presetViews.push_back(ofPoint(-100.0f + i, 74.0f + i, 0));
        }
        // Start values match no preset, so a preset key's effect on both position and view is
        // visible.
        app.position = ofPoint(7, 8, 900);
        app.view = ofPoint(1, 2, 3);
        // The camera must be initialised before it can be opened; waiting one pass lets the
        // worker's start-up calls land before any press counts calls.
        ASSERT_TRUE(app.kinect.init(false, false));
        ASSERT_TRUE(app.kinect.open());
        waitPasses(1);
    }
    void TearDown() override {
        releaseWorker();
        app.kinect.close();
    }

    // Initialiser order follows the field order of Values.
    Values values() const {
        return {app.useOpenCvMask, app.nearLimit,   app.farLimit,   app.sensitivity,          app.speedFactor,
                app.cameraTilt,    app.position,    app.view,       app.kinect.isNearWhite(), app.kinect.isConnected()};
    }

    // Presses the key and returns the device calls it led to once the worker has had a whole
    // pass to send them, the worker's own tilt-state reads left out.
    std::vector<std::string> press(int key) {
        // Only calls logged after this index belong to the press.
        const size_t before = calls().size();
        app.onKeyPress(key);
        // A closed camera has no worker pass to wait for, so its calls are read at once.
        if (app.kinect.isConnected()) waitPasses(1);
        const std::vector<std::string> all = calls();
        std::vector<std::string> after;
        for (size_t i = before; i < all.size(); ++i)
            if (all[i] != "tilt_state") after.push_back(all[i]);
        return after;
    }

    testApp app;
};

using Calls = std::vector<std::string>;

// Each case sets one member, presses a key, and checks the new value and the device calls. It then
// puts the start value back and checks that nothing else moved. For example, nearLimit 300 with
// '+' clamps to 255, but with '-' it steps to 299 because it moves away from the top. INT_MAX with
// '-' gives INT_MAX - 1, with no overflow. The speed factor steps down only from above 1 and up
// only from below 255, so 300 with 'k' stays 300.
TEST_F(KeysTest, EachBoundedKeyStepsByOneAndClampsOnlyAtTheEndItMovesToward) {
    struct Case {
        int testApp::*member;
        int start;
        int key;
        int expected;
        Calls camera;
    } cases[] = {
        {&testApp::nearLimit, 230, '+', 231, {}},
        {&testApp::nearLimit, 230, '=', 231, {}},
        {&testApp::nearLimit, 255, '+', 255, {}},
        {&testApp::nearLimit, 300, '+', 255, {}},
        {&testApp::nearLimit, 300, '-', 299, {}},
        {&testApp::nearLimit, -5, '+', -4, {}},
        {&testApp::nearLimit, -5, '-', 0, {}},
        {&testApp::nearLimit, 0, '-', 0, {}},
        {&testApp::nearLimit, INT_MAX, '+', 255, {}},
        {&testApp::nearLimit, INT_MAX, '-', INT_MAX - 1, {}},
        {&testApp::nearLimit, INT_MIN, '-', 0, {}},
        {&testApp::nearLimit, INT_MIN, '+', INT_MIN + 1, {}},
        {&testApp::farLimit, 70, ',', 69, {}},
        {&testApp::farLimit, 70, '<', 69, {}},
        {&testApp::farLimit, 0, ',', 0, {}},
        {&testApp::farLimit, 70, '.', 71, {}},
        {&testApp::farLimit, 70, '>', 71, {}},
        {&testApp::farLimit, 255, '.', 255, {}},
        {&testApp::farLimit, INT_MAX, '>', 255, {}},
        {&testApp::farLimit, INT_MIN, '<', 0, {}},
        {&testApp::sensitivity, 80, '1', 79, {}},
        {&testApp::sensitivity, 0, '1', 0, {}},
        {&testApp::sensitivity, 80, '4', 81, {}},
        {&testApp::sensitivity, 255, '4', 255, {}},
        {&testApp::sensitivity, INT_MAX, '4', 255, {}},
        // The speed factor is tested before its step.
        {&testApp::speedFactor, 30, 'j', 29, {}},
        {&testApp::speedFactor, 2, 'j', 1, {}},
        {&testApp::speedFactor, 1, 'j', 1, {}},
        {&testApp::speedFactor, 0, 'j', 0, {}},
        {&testApp::speedFactor, 300, 'j', 299, {}},
        {&testApp::speedFactor, INT_MAX, 'j', INT_MAX - 1, {}},
        {&testApp::speedFactor, 30, 'k', 31, {}},
        {&testApp::speedFactor, 254, 'k', 255, {}},
        {&testApp::speedFactor, 255, 'k', 255, {}},
        {&testApp::speedFactor, 0, 'k', 1, {}},
        {&testApp::speedFactor, 300, 'k', 300, {}},
        {&testApp::speedFactor, INT_MIN, 'k', INT_MIN + 1, {}},
        // The arrows send the tilt on every press; the camera holds its own angle to 30.
        {&testApp::cameraTilt, 0, kUp, 1, {"tilt 1"}},
        {&testApp::cameraTilt, 10, kDown, 9, {"tilt 9"}},
        {&testApp::cameraTilt, 30, kUp, 30, {"tilt 30"}},
        {&testApp::cameraTilt, 45, kUp, 30, {"tilt 30"}},
        {&testApp::cameraTilt, 45, kDown, 44, {"tilt 30"}},
        {&testApp::cameraTilt, -30, kDown, -30, {"tilt -30"}},
        {&testApp::cameraTilt, -45, kUp, -44, {"tilt -30"}},
        {&testApp::cameraTilt, INT_MAX, kUp, 30, {"tilt 30"}},
        {&testApp::cameraTilt, INT_MIN, kDown, -30, {"tilt -30"}},
    };
    for (const Case& c : cases) {
        const std::string name = "start " + std::to_string(c.start) + ", key " + std::to_string(c.key);
        // Assigns through the pointer to member, so one table covers every bounded field.
        app.*c.member = c.start;
        // The snapshot is taken after the start value is set, so it differs from the current
        // values only in what the key changes.
        Values expected = values();
        const Calls camera = press(c.key);
        EXPECT_EQ(app.*c.member, c.expected) << name;
        EXPECT_EQ(camera, c.camera) << name;
        // Nothing else moved.
        app.*c.member = c.start;
        EXPECT_TRUE(values() == expected) << name;
    }
}

TEST_F(KeysTest, SpaceSwitchesTheMaskModeAndWInvertsTheDepthFromTheNextFrame) {
    // From the masking defaults, the first space turns the OpenCV mask off and the second turns it
    // back on, with no device calls either way.
    EXPECT_EQ(press(' '), Calls{});
    EXPECT_FALSE(app.useOpenCvMask);
    press(' ');
    EXPECT_TRUE(app.useOpenCvMask);

    deliverDepth(uniformDepth(1500));  // past the conversion's limit: nearest
    app.kinect.update();
    EXPECT_EQ(app.kinect.getDepthImagePixels()[0], 255);
    // 'w' changes only how later frames are converted, so the pixel reads 0 only after the next
    // delivered frame is updated.
    EXPECT_EQ(press('w'), Calls{});
    EXPECT_FALSE(app.kinect.isNearWhite());
    EXPECT_EQ(app.kinect.getDepthImagePixels()[0], 255) << "the frame already converted stays";
    deliverDepth(uniformDepth(1500));
    app.kinect.update();
    EXPECT_EQ(app.kinect.getDepthImagePixels()[0], 0);
    press('w');
    EXPECT_TRUE(app.kinect.isNearWhite());
}

TEST_F(KeysTest, PresetKeysMoveTheTravellerToTheirPresets) {
    // The keys a, z, e and r pick presets 0 to 3 in that order, each with no device call.
    const int keys[] = {'a', 'z', 'e', 'r'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(press(keys[i]), Calls{});
        EXPECT_EQ(app.position, app.presetPositions[i]) << static_cast<char>(keys[i]);
        EXPECT_EQ(app.view, app.presetViews[i]) << static_cast<char>(keys[i]);
    }
}

// 'e' is 101, the same number as GLUT's unshifted up-arrow code. It must pick preset 2 and leave
// the tilt alone, while the real up arrow (357) tilts the camera and leaves the position alone.
TEST_F(KeysTest, TheEKeyAndTheUpArrowAreDistinct) {
    app.cameraTilt = 5;
    EXPECT_EQ(press('e'), Calls{});
    EXPECT_EQ(app.cameraTilt, 5);
    EXPECT_EQ(app.position, app.presetPositions[2]);
    app.position = ofPoint(7, 8, 900);
    EXPECT_EQ(press(kUp), Calls{"tilt 6"});
    EXPECT_EQ(app.position, ofPoint(7, 8, 900));
}

TEST_F(KeysTest, KeysOutsideTheTableDoNothing) {
    // Upper-case letters, unbound digits and punctuation, other special keys, and codes outside a
    // byte (1000, -1) must each send no calls and change no value.
    const int keys[] = {'A', 'Z', 'E', 'R', 'C', 'O', 'W', 'J', 'K', 'x', '0', '2', '3', '5', '/', '_',
                        kEscape, 0, 13, 127, 128, 255, kLeft, kRight, kF1, kHome, 1000, -1};
    const Values before = values();
    for (int key : keys) {
        EXPECT_EQ(press(key), Calls{}) << key;
        EXPECT_TRUE(values() == before) << key;
    }
}

TEST_F(KeysTest, CLevelsTheCameraAndReturnsOnceItsWorkerHasEnded) {
    app.cameraTilt = 12;
    // Frames handed over before closing, so the frame pushed afterwards can be shown never to
    // arrive.
    const int delivered = count(FAKE_FREENECT_DEPTH_DELIVERED);
    app.onKeyPress('c');
    EXPECT_FALSE(app.kinect.isConnected());
    EXPECT_EQ(fake->open_devices(), 0);
    EXPECT_EQ(app.cameraTilt, 12) << "the monitor keeps showing the operator's tilt";
    const Calls after = callsAfterLast("tilt 0");
    ASSERT_NE(after.size(), calls().size()) << "no tilt 0 before the worker ended";
    ASSERT_GE(after.size(), 2u);
    // The last two device calls after the final "tilt 0" must be "led 3" and then "close".
    EXPECT_EQ(after[after.size() - 2], "led 3");
    EXPECT_EQ(after.back(), "close");

    // Closed: a frame waiting in the device is never handed over.
    fake->push_depth_frame(uniformDepth(700).data());
    app.kinect.update();
    EXPECT_FALSE(app.kinect.isFrameCurrent());
    EXPECT_EQ(count(FAKE_FREENECT_DEPTH_DELIVERED), delivered);

    // c again while closed: only a tilt request of 0 is recorded, which o replaces.
    const size_t logged = calls().size();
    app.onKeyPress('c');
    EXPECT_EQ(calls().size(), logged);
    EXPECT_FALSE(app.kinect.isConnected());
}

TEST_F(KeysTest, OReopensTheCameraAndItsFirstPassSendsTheOperatorsTilt) {
    app.cameraTilt = 12;
    app.onKeyPress('c');
    const int tilts = count(FAKE_FREENECT_TILT);
    app.onKeyPress('o');
    EXPECT_TRUE(app.kinect.isConnected());
    // Waits until the reopened worker has sent one more tilt than before the 'o'.
    waitFor(FAKE_FREENECT_TILT, tilts + 1);
    const Calls reopened = callsAfterLast("open 0");
    // Both indexes start at the list's size, meaning "not found", and each keeps only its first
    // match. The prefix test on "tilt " cannot match "tilt_state", which has an underscore in
    // place of the space.
    size_t tilt = reopened.size(), firstRead = reopened.size();
    for (size_t i = 0; i < reopened.size(); ++i) {
        if (tilt == reopened.size() && reopened[i].rfind("tilt ", 0) == 0) tilt = i;
        if (firstRead == reopened.size() && reopened[i] == "tilt_state") firstRead = i;
    }
    ASSERT_LT(tilt, reopened.size());
    EXPECT_EQ(reopened[tilt], "tilt 12");
    EXPECT_LT(tilt, firstRead) << "sent before the first pass reads the tilt state";
    EXPECT_EQ(fake->last_tilt_degrees(), 12);
    deliverDepth(uniformDepth(700));

    // o while running: no second worker, the tilt request still goes through.
    const int opened = count(FAKE_FREENECT_OPEN);
    app.cameraTilt = -7;
    EXPECT_EQ(press('o'), Calls{"tilt -7"});
    EXPECT_EQ(count(FAKE_FREENECT_OPEN), opened);
    EXPECT_EQ(fake->open_devices(), 1);
}

TEST_F(KeysTest, OWithoutADeviceLeavesOnlyTheCamerasOwnMessage) {
    app.onKeyPress('c');
    // With no device to find, 'o' leaves only the camera's own error in the log and the camera
    // stays closed.
    fake->set_device_count(0);
    LogCapture log;
    app.onKeyPress('o');
    EXPECT_EQ(log.text(), "OF_ERROR: ofxDepthCamera: Did not find a device\n");
    EXPECT_FALSE(app.kinect.isConnected());
}

TEST_F(KeysTest, WithoutACameraTheArrowsStillChangeTheTiltAndOIsRefusedByTheCamera) {
    // Closing and clearing the camera removes its init, so the arrows only change the value: 29
    // goes to 30 and then stays at 30. The 'o' key is then refused with a warning.
    app.kinect.close();
    app.kinect.clear();
    app.cameraTilt = 29;
    app.onKeyPress(kUp);
    app.onKeyPress(kUp);
    EXPECT_EQ(app.cameraTilt, 30);
    LogCapture log;
    app.onKeyPress('o');
    EXPECT_EQ(log.text(), "OF_WARNING: ofxDepthCamera: Cannot open, init not called\n");
    EXPECT_FALSE(app.kinect.isConnected());
}
}  // namespace
