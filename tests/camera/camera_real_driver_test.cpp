// The camera over the real libfreenect on a machine with no Kinect attached.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libfreenect.h>

#include "LogCapture.h"
#include "fake_freenect_control.h"
#include "ofxDepthCamera.h"

namespace {

// Fixture for tests that need the real driver loaded; the simulation exports the symbol that tests
// use to find its control interface.
class RealDriverTest : public testing::Test {
protected:
    void SetUp() override {
        // dlsym over RTLD_DEFAULT searches every object loaded in the process, so a non-null
        // result means the simulated library was picked up in place of the driver.
        ASSERT_EQ(dlsym(RTLD_DEFAULT, FAKE_FREENECT_API_SYMBOL), nullptr)
            << "the simulated device was loaded: this test is about the real driver";
    }
};

TEST_F(RealDriverTest, WithoutAKinectInitSucceedsAndOpenFindsNoDevice) {
    // A throwaway context counts attached devices before the camera is touched, so a machine with
    // a Kinect skips the test instead of failing it.
    freenect_context* probe = nullptr;
    ASSERT_GE(freenect_init(&probe, nullptr), 0) << "libfreenect cannot set up USB on this machine";
    const int attached = freenect_num_devices(probe);
    freenect_shutdown(probe);
    if (attached > 0) GTEST_SKIP() << "a Kinect is attached; this test is about a machine without one";

    ofxDepthCamera camera;
    {
        LogCapture log;
        // init does not need a device: it succeeds and logs nothing even here, and only open
        // reports the missing Kinect.
        EXPECT_TRUE(camera.init(false, false));
        EXPECT_EQ(log.text(), "");
    }
    LogCapture log;
    EXPECT_FALSE(camera.open());
    EXPECT_EQ(log.text(), "OF_ERROR: ofxDepthCamera: Did not find a device\n");
    EXPECT_FALSE(camera.isConnected());
    EXPECT_FALSE(camera.isFrameCurrent());
}

// The simulated device converts accelerometer counts the same way; this pins the formula.
TEST_F(RealDriverTest, AccelerometerIsCountsOverCountsPerGTimesStandardGravity) {
    // Zero, one count each way, values near one g and both int16 extremes; EXPECT_EQ on doubles
    // needs a bit-identical result, so the order of divide then multiply must match.
    const int16_t samples[] = {0, 1, -1, 100, 410, 819, -819, 32767, -32768};
    for (int16_t counts : samples) {
        SCOPED_TRACE(counts);
        freenect_raw_tilt_state state{};
        state.accelerometer_x = counts;
        state.accelerometer_y = counts;
        state.accelerometer_z = counts;
        double x = 0, y = 0, z = 0;
        freenect_get_mks_accel(&state, &x, &y, &z);
        EXPECT_EQ(x, static_cast<double>(counts) / FREENECT_COUNTS_PER_G * 9.80665);
        EXPECT_EQ(y, x);
        EXPECT_EQ(z, x);
    }
}

}  // namespace
