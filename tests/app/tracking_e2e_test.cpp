// Tracking and travel end to end in one process: the real application object set up in its
// window, the simulated Kinect delivering a scene on the camera's worker thread, and frames
// run as the kit runs them (update, then draw, one frame every 16 ms) for a few seconds.
#include <algorithm>
#include <cmath>
#include <string>

#include "AppWindowTest.h"
#include "DepthReadings.h"
#include "ofUtils.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kFrameMillis = 16;
// Depth frames of the scene before it stops: about three seconds at the scene's pace.
constexpr int kMovingFrames = 75;

class TrackingEndToEnd : public AppWindowTest {
protected:
    void runFrame() {
        const int start = ofGetElapsedTimeMillis();
        app->update();
        app->draw();
        const int spent = ofGetElapsedTimeMillis() - start;
        if (spent < kFrameMillis) ofSleepMillis(kFrameMillis - spent);
        for (const float value : {app->position.x, app->position.y, app->position.z, app->view.x, app->view.y,
                                  app->view.z, app->motion.x, app->motion.y, app->smoothedArea, app->speedKmh})
            ASSERT_TRUE(std::isfinite(value)) << "frame " << frames;
        ++frames;
    }
    int frames = 0;
};

TEST_F(TrackingEndToEnd, MovingArmLiftsAndCarriesTheTravellerAndTheAltitudeFallsBackWhenItStops) {
    // The keys' largest speed factor, so the steps are long enough to show in the latitude.
    writeFile("data/preferences.txt", "a=230\nb=70\nc=80\nd=0\ne=8000\nspeedFactor=255\n");
    const std::string raw = std::to_string(rawForDepth(150));
    // A trunk standing still low in the image, and an arm the same width around its middle
    // moving up and down above it: the movement lies straight above the body.
    const std::string scene = "depth 2047\n"
                              "rect 260 300 120 180 " + raw + "\n"
                              "rect 290 0 60 80 " + raw + "\n"
                              "move 0 16\n"
                              "still " + std::to_string(kMovingFrames) + "\n";
    ASSERT_EQ(fake->load_scenario(scene.c_str()), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    app->setup();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(app->kinect.isConnected());
    const ofPoint home = app->position;
    ASSERT_EQ(home.z, 0);

    // While the arm moves. The first step brings the preset's heading into range.
    float highest = 0;
    while (fake->count(FAKE_FREENECT_DEPTH_DELIVERED) <= kMovingFrames && frames < 1000) {
        ASSERT_NO_FATAL_FAILURE(runFrame());
        highest = std::max(highest, app->position.z);
    }
    ASSERT_GT(fake->count(FAKE_FREENECT_DEPTH_DELIVERED), kMovingFrames) << "the scene did not run";
    EXPECT_GT(highest, 8.0f);
    EXPECT_GT(app->speedKmh, 0);

    // Straight ahead: the heading barely turns, and the traveller went along it (0 north,
    // 90 east).
    EXPECT_NEAR(app->view.x, -107.33149f + 360, 0.5);
    const double east = app->position.x - home.x, north = app->position.y - home.y;
    ASSERT_GT(std::hypot(east, north), 1e-4);
    const double bearing = std::atan2(east, north) * 180 / kPi;
    EXPECT_NEAR(std::remainder(bearing - app->view.x, 360), 0, 5) << "moved toward " << bearing;

    // The scene stands: the altitude peaks as the smoothed area dies away, then falls toward
    // the minimum of 7 m.
    float peak = app->position.z;
    for (int i = 0; i < 90; ++i) {
        ASSERT_NO_FATAL_FAILURE(runFrame());
        peak = std::max(peak, app->position.z);
    }
    EXPECT_EQ(app->movingArea, 0);
    EXPECT_LT(app->position.z, peak);
    EXPECT_GE(app->position.z, 7);
    const float settling = app->position.z;
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(runFrame());
    EXPECT_LT(app->position.z, settling);
    app->exit();
}
}  // namespace
