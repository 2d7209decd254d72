// The fixture of the camera tests: a camera object over the simulated Kinect, which ctest
// puts in place of the real driver through LD_LIBRARY_PATH, and helpers that wait for the
// worker on the simulation's own counts rather than on the clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SimulatedDevice.h"
#include "ofUtils.h"
#include "ofxDepthCamera.h"

// Long enough never to fire on a loaded machine; waits end as soon as the count is reached.
constexpr int kWaitMillis = 20000;


// A camera whose test can play its worker's part: hold its lock from any thread, and hand it
// frames on the calling thread as libfreenect's callbacks would.
class CameraWithWorkerAccess : public ofxDepthCamera {
public:
    using ofxThread::lock;
    using ofxThread::unlock;
    static void depthFrame(const std::vector<uint16_t>& frame) {
        grabDepthFrame(nullptr, const_cast<uint16_t*>(frame.data()), 0);
    }
    static void videoFrame(const std::vector<uint8_t>& frame) {
        grabRgbFrame(nullptr, const_cast<uint8_t*>(frame.data()), 0);
    }
};

// Draws the camera in each of its eight drawing forms, each at a spot of its own, and returns
// one pixel inside each form's picture, in the kit's window coordinates.
inline std::vector<std::pair<int, int>> drawInEveryForm(ofxDepthCamera& camera) {
    camera.draw(0, 0, 64, 48);
    camera.draw(100, 0);
    camera.draw(ofPoint(200, 0));
    camera.draw(ofRectangle(300, 0, 64, 48));
    camera.drawDepthImage(0, 200, 64, 48);
    camera.drawDepthImage(100, 200);
    camera.drawDepthImage(ofPoint(200, 200));
    camera.drawDepthImage(ofRectangle(300, 200, 64, 48));
    return {{30, 20}, {130, 20}, {230, 20}, {330, 20}, {30, 220}, {130, 220}, {230, 220}, {330, 220}};
}

class SimulatedCameraTest : public testing::Test {
protected:
    // The calibration logs once, when the first object of the run builds the tables; build
    // them before any test captures the log.
    static void SetUpTestSuite() { ofxDepthCameraCalibration tables; }

    void SetUp() override {
        fake = findSimulatedDevice();
        ASSERT_NE(fake, nullptr) << "the real libfreenect was loaded: run this test through ctest, which puts "
                                    "the simulated device first on LD_LIBRARY_PATH";
        ASSERT_EQ(fake->version, FAKE_FREENECT_API_VERSION);
        fake->reset();
        fake->set_device_count(1);
    }

    // A held worker would keep the camera's destructor waiting.
    void TearDown() override {
        if (fake) fake->hold_tilt_state_reads(0);
    }

    int count(fake_freenect_event event) const { return fake->count(event); }

    void waitFor(fake_freenect_event event, int atLeast) const {
        ASSERT_TRUE(fake->wait_for_count(event, atLeast, kWaitMillis))
            << "event " << event << " reached " << fake->count(event) << ", not " << atLeast;
    }

    // Waits for whole passes of the worker. A pass stores its reading after its tilt-state read
    // returns, so it is known to be over only once the next pass's read has finished too.
    void waitPasses(int passes) const {
        waitFor(FAKE_FREENECT_TILT_STATE_READ, count(FAKE_FREENECT_TILT_STATE_READ) + passes + 1);
    }

    // Stops the worker at the start of its next tilt-state read, and lets it go again.
    void holdWorker() const {
        const int held = count(FAKE_FREENECT_HELD_READ);
        fake->hold_tilt_state_reads(1);
        waitFor(FAKE_FREENECT_HELD_READ, held + 1);
    }
    void releaseWorker() const { fake->hold_tilt_state_reads(0); }

    // Hands a frame to the running camera and returns once its callback has run.
    void deliverDepth(const std::vector<uint16_t>& frame) const {
        const int delivered = count(FAKE_FREENECT_DEPTH_DELIVERED);
        fake->push_depth_frame(frame.data());
        waitFor(FAKE_FREENECT_DEPTH_DELIVERED, delivered + 1);
    }
    void deliverVideo(const std::vector<uint8_t>& frame) const {
        const int delivered = count(FAKE_FREENECT_VIDEO_DELIVERED);
        fake->push_video_frame(frame.data(), static_cast<int>(frame.size()));
        waitFor(FAKE_FREENECT_VIDEO_DELIVERED, delivered + 1);
    }

    std::vector<std::string> calls() const { return simulatedCalls(fake); }

    // The device calls after the last one equal to marker (all of them when there is none).
    std::vector<std::string> callsAfterLast(const std::string& marker) const {
        const std::vector<std::string> all = calls();
        for (size_t i = all.size(); i-- > 0;)
            if (all[i] == marker) return std::vector<std::string>(all.begin() + static_cast<long>(i) + 1, all.end());
        return all;
    }

    static std::vector<uint16_t> uniformDepth(uint16_t raw) {
        return std::vector<uint16_t>(ofxDepthCamera::kPixels, raw);
    }
    static std::vector<uint8_t> uniformRgb(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> frame(3 * ofxDepthCamera::kPixels);
        for (size_t i = 0; i < frame.size(); i += 3) {
            frame[i] = r;
            frame[i + 1] = g;
            frame[i + 2] = b;
        }
        return frame;
    }

    const fake_freenect_api* fake = nullptr;
};
