// The camera's states and refusals, its messages, the worker's dialogue with the device, the
// tilt requests and the release of everything, over the simulated Kinect.
#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "LogCapture.h"
#include "SimulatedCamera.h"

namespace {

using Calls = std::vector<std::string>;

// Position of the first matching call, or calls.size() when none matches, so a missing call
// compares greater than any present one.
size_t indexOf(const Calls& calls, const std::string& line) {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), line) - calls.begin());
}

// ---- State table -------------------------------------------------------------------------

enum class Op { Init, Open, Close, Clear, Tilt };
// None is the expected result of close and clear, which return nothing.
enum class Result { None, True, False };

// One row gives the ops that reach a state, the op under test, and what that op must return, log
// and leave behind.
struct StateCase {
    const char* name;
    std::vector<Op> reach;  // from a new camera with textures off
    Op op;
    Result result;
    const char* log;  // at the default threshold, warning
    // Expected isInited after the op.
    bool initedAfter;
    // Expected isConnected after the op, that is, whether a worker is streaming.
    bool runningAfter;
};

// Full expected message texts; the comparison is exact, so any change in wording fails the table.
const char* const kNotInited = "OF_WARNING: ofxDepthCamera: Cannot open, init not called\n";
const char* const kInitRunning = "OF_WARNING: ofxDepthCamera: Do not call init while ofxDepthCamera is running!\n";
const char* const kClearRunning = "OF_WARNING: ofxDepthCamera: Do not call clear while ofxDepthCamera is running!\n";

// Read each row as state, then op. A kept tilt returns true even without a worker. A second open
// while running fails silently. clear while running is refused with a warning and leaves the
// camera inited and streaming. A successful clear returns the camera to not inited.
const StateCase kStateTable[] = {
    {"ConstructedInitInits", {}, Op::Init, Result::True, "", true, false},
    {"ConstructedOpenNeedsInit", {}, Op::Open, Result::False, kNotInited, false, false},
    {"ConstructedCloseDoesNothing", {}, Op::Close, Result::None, "", false, false},
    {"ConstructedClearDoesNothing", {}, Op::Clear, Result::None, "", false, false},
    {"ConstructedTiltIsRefused", {}, Op::Tilt, Result::False, "", false, false},
    {"InitedOpenStartsTheWorker", {Op::Init}, Op::Open, Result::True, "", true, true},
    {"InitedInitAgainInits", {Op::Init}, Op::Init, Result::True, "", true, false},
    {"InitedClearClears", {Op::Init}, Op::Clear, Result::None, "", false, false},
    {"InitedTiltIsKept", {Op::Init}, Op::Tilt, Result::True, "", true, false},
    {"RunningInitIsRefused", {Op::Init, Op::Open}, Op::Init, Result::False, kInitRunning, true, true},
    {"RunningSecondOpenIsRefusedSilently", {Op::Init, Op::Open}, Op::Open, Result::False, "", true, true},
    {"RunningClearIsRefused", {Op::Init, Op::Open}, Op::Clear, Result::None, kClearRunning, true, true},
    {"RunningTiltIsKept", {Op::Init, Op::Open}, Op::Tilt, Result::True, "", true, true},
    {"RunningCloseStopsTheWorker", {Op::Init, Op::Open}, Op::Close, Result::None, "", true, false},
    {"ClosedOpenStartsAnotherWorker", {Op::Init, Op::Open, Op::Close}, Op::Open, Result::True, "", true, true},
    {"ClosedInitInits", {Op::Init, Op::Open, Op::Close}, Op::Init, Result::True, "", true, false},
    {"ClosedClearClears", {Op::Init, Op::Open, Op::Close}, Op::Clear, Result::None, "", false, false},
    {"ClosedCloseAgainDoesNothing", {Op::Init, Op::Open, Op::Close}, Op::Close, Result::None, "", true, false},
    {"ClearedInitInitsAgain", {Op::Init, Op::Clear}, Op::Init, Result::True, "", true, false},
    {"ClearedOpenNeedsInit", {Op::Init, Op::Clear}, Op::Open, Result::False, kNotInited, false, false},
    {"ClearedTiltIsRefused", {Op::Init, Op::Clear}, Op::Tilt, Result::False, "", false, false},
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Holds the camera under test and maps each Op onto its call.
class CameraStateTable : public SimulatedCameraTest, public testing::WithParamInterface<StateCase> {
protected:
    Result apply(Op op) {
        switch (op) {
            case Op::Init: return camera.init(false, false) ? Result::True : Result::False;
            case Op::Open: return camera.open() ? Result::True : Result::False;
            case Op::Close: camera.close(); return Result::None;
            case Op::Clear: camera.clear(); return Result::None;
            case Op::Tilt: return camera.setTiltAngle(5) ? Result::True : Result::False;
        }
        // Reached only for a value outside the enum; it keeps every path returning a value.
        return Result::None;
    }
    ofxDepthCamera camera;
};

TEST_P(CameraStateTable, OperationGivesItsResultMessageAndNextState) {
    const StateCase& c = GetParam();
    // Results of reaching the state are not checked; only the op under test is.
    for (Op op : c.reach) apply(op);
    // Captures only around the tested op, so messages from reaching the state are left out.
    LogCapture log;
    EXPECT_EQ(apply(c.op), c.result);
    EXPECT_EQ(log.text(), c.log);
    EXPECT_EQ(camera.isInited(), c.initedAfter);
    EXPECT_EQ(camera.isConnected(), c.runningAfter);
    // A refusal while running leaves the worker streaming into valid buffers.
    if (c.runningAfter) {
        deliverDepth(uniformDepth(932));
        camera.update();
        // 127 is the near-white byte for reading 932, the value the frames tests call
        // kNearWhite932.
        EXPECT_EQ(camera.getDepthImagePixels()[0], 127);
    }
}

INSTANTIATE_TEST_SUITE_P(States, CameraStateTable, testing::ValuesIn(kStateTable),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// ---- Failure table -----------------------------------------------------------------------

struct FailureCase {
    const char* name;
    int devices;
    // Value the fake returns from its init call; -1 makes context creation fail.
    int initResult;
    // Value the fake returns when opening a device; -1 makes the open fail.
    int openResult;
    // Expected init result: false only in the row whose context cannot be made.
    bool initReturns;
    const char* initLog;
    const char* openLog;
};

// Without a context, open is refused as if init had never been called. The other two failures
// happen inside open, after a successful init.
const FailureCase kFailureTable[] = {
    {"ContextCannotBeMade", 1, -1, 0, false, "OF_ERROR: ofxDepthCamera: freenet_init failed\n", kNotInited},
    {"NoKinectOnTheBus", 0, 0, 0, true, "", "OF_ERROR: ofxDepthCamera: Did not find a device\n"},
    {"KinectCannotBeOpened", 1, 0, -1, true, "", "OF_ERROR: ofxDepthCamera: Could not open device\n"},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CameraFailureTable : public SimulatedCameraTest, public testing::WithParamInterface<FailureCase> {};

// Every failure must leave no worker, no current frame, no LED command and no open device.
TEST_P(CameraFailureTable, FailureIsReportedAndNoWorkerRuns) {
    const FailureCase& c = GetParam();
    fake->set_device_count(c.devices);
    fake->set_init_result(c.initResult);
    fake->set_open_result(c.openResult);
    ofxDepthCamera camera;
    {
        LogCapture log;
        EXPECT_EQ(camera.init(false, false), c.initReturns);
        EXPECT_EQ(log.text(), c.initLog);
    }
    EXPECT_EQ(camera.isInited(), c.initReturns);
    {
        LogCapture log;
        EXPECT_FALSE(camera.open());
        EXPECT_EQ(log.text(), c.openLog);
    }
    EXPECT_FALSE(camera.isConnected());
    EXPECT_FALSE(camera.isFrameCurrent());
    EXPECT_EQ(count(FAKE_FREENECT_LED), 0);
    EXPECT_EQ(fake->open_devices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, CameraFailureTable, testing::ValuesIn(kFailureTable),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

using CameraLifecycleTest = SimulatedCameraTest;

// The frame buffers exist even though the context failed, and only clear frees them. With no live
// context, clear issues no shutdown.
TEST_F(CameraLifecycleTest, FailedContextKeepsTheBuffersUntilClear) {
    fake->set_init_result(-1);
    ofxDepthCamera camera;
    EXPECT_FALSE(camera.init(false, false));
    EXPECT_NE(camera.getColourPixels(), nullptr);
    EXPECT_NE(camera.getDepthImagePixels(), nullptr);
    EXPECT_EQ(fake->live_contexts(), 0);
    camera.clear();
    EXPECT_EQ(camera.getColourPixels(), nullptr);
    EXPECT_EQ(camera.getDepthImagePixels(), nullptr);
    // No context was made, so none is shut down.
    EXPECT_EQ(count(FAKE_FREENECT_SHUTDOWN), 0);
}

// Constructing a camera makes it the current instance, the one the callbacks deliver frames to.
// Until init it has textures on, three bytes per pixel, no buffers, zero acceleration and no
// device calls.
TEST_F(CameraLifecycleTest, NewCameraHasNothingAndIsTheOneFramesGoTo) {
    ofxDepthCamera camera;
    EXPECT_EQ(ofxDepthCamera::getCurrentInstance(), &camera);
    EXPECT_FALSE(camera.isInited());
    EXPECT_TRUE(camera.getUseTextures());
    EXPECT_FALSE(camera.isInfrared());
    EXPECT_EQ(camera.getBytesPerPixel(), 3);
    EXPECT_EQ(camera.getColourPixels(), nullptr);
    EXPECT_EQ(camera.getRawDepthPixels(), nullptr);
    EXPECT_EQ(camera.getDepthImagePixels(), nullptr);
    EXPECT_EQ(camera.getDistancePixels(), nullptr);
    EXPECT_EQ(camera.getRegisteredColourPixels(), nullptr);
    EXPECT_EQ(camera.getRawAcceleration(), ofPoint(0, 0, 0));
    EXPECT_EQ(camera.getMksAcceleration(), ofPoint(0, 0, 0));
    EXPECT_FALSE(camera.isFrameCurrent());
    EXPECT_EQ(count(FAKE_FREENECT_INIT), 0);
}

// Lookups must give neutral answers when no buffers exist, both before init and after clear:
// distance 0, a world point at the origin, and black with alpha 255 for every colour form.
TEST_F(CameraLifecycleTest, PixelLookupsWithoutImagesAnswerAsAFrameWithoutReadings) {
    ofxDepthCamera camera;
    auto expectNeutral = [&camera](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(camera.getDistanceAt(5, 7), 0.0f);
        EXPECT_EQ(camera.getDistanceAt(ofPoint(5.5f, 7.5f)), 0.0f);
        EXPECT_EQ(camera.getWorldPointAt(5, 7), ofxVec3f(0, 0, 0));
        for (const ofColor& c : {camera.getColourAt(5, 7), camera.getColourAt(ofPoint(5, 7)),
                                 camera.getRegisteredColourAt(5, 7), camera.getRegisteredColourAt(ofPoint(5, 7))})
            EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{0, 0, 0, 255}));
    };
    expectNeutral("before init");
    ASSERT_TRUE(camera.init(false, false));
    camera.clear();
    expectNeutral("after clear");
}

// Destroying the newest camera leaves no current instance, and frames do not fall back to the
// older camera still alive.
TEST_F(CameraLifecycleTest, DestroyedCameraIsNoLongerWhereFramesGo) {
    ofxDepthCamera first;
    { ofxDepthCamera second; }
    EXPECT_EQ(ofxDepthCamera::getCurrentInstance(), nullptr);
}

TEST_F(CameraLifecycleTest, FramesStopReachingACameraOnceItsDestructionBegins) {
    ofxDepthCamera streaming;
    ASSERT_TRUE(streaming.init(false, false));
    ASSERT_TRUE(streaming.open());
    holdWorker();
    // Built after the streaming camera, it becomes the current instance that the streaming
    // device's frames go to; this type exposes lock and unlock.
    auto* current = new CameraWithWorkerAccess;
    ASSERT_TRUE(current->init(false, false));
    // Its lock held elsewhere, the destruction stops where it releases the frame buffers.
    std::promise<void> locked, release;
    // The holder takes the lock and keeps it until release is set, which makes the destructor
    // block.
    std::thread holder([&] {
        current->lock();
        locked.set_value();
        release.get_future().wait();
        current->unlock();
    });
    // The lock is taken before deletion starts, so the destructor is certain to meet it.
    locked.get_future().wait();
    std::thread destroyer([current] { delete current; });
    // Its context's shutdown shows that the destructor has run that far.
    waitFor(FAKE_FREENECT_SHUTDOWN, 1);

    // The streaming device's next frame finds no camera to go to, rather than waiting for the
    // dying one's lock and then writing into it.
    const int delivered = count(FAKE_FREENECT_DEPTH_DELIVERED);
    fake->push_depth_frame(uniformDepth(500).data());
    releaseWorker();
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, delivered + 1);
    // The delivery finished with no current instance, so the frame went nowhere.
    EXPECT_EQ(ofxDepthCamera::getCurrentInstance(), nullptr);

    // Letting the holder go allows the destructor to finish, and the streaming camera's worker
    // must still be running afterwards.
    release.set_value();
    holder.join();
    destroyer.join();
    waitPasses(1);
    EXPECT_TRUE(streaming.isConnected());
}

// The callbacks meet a busy lock only if the worker held it across a libfreenect call; the
// stand-in holds it on its own thread as such a worker would.
TEST_F(CameraLifecycleTest, CallbackThatCannotLockDropsItsFrameWithItsOwnMessageAndLevel) {
    CameraWithWorkerAccess camera;
    ASSERT_TRUE(camera.init(false, false));
    const std::vector<uint16_t> depth = uniformDepth(500);
    const std::vector<uint8_t> video = uniformRgb(9, 8, 7);
    // Each threshold with the lines it lets through: the depth callback reports at warning level,
    // the video callback at error level.
    struct Level {
        int threshold;
        const char* log;
    } const levels[] = {
        {OF_LOG_WARNING,
         "OF_WARNING: ofxDepthCamera: grabDepthFrame unable to lock mutex\n"
         "OF_ERROR: ofxDepthCamera: grabRgbFrame unable to lock mutex\n"},
        {OF_LOG_ERROR, "OF_ERROR: ofxDepthCamera: grabRgbFrame unable to lock mutex\n"},
    };
    for (const Level& level : levels) {
        LogCapture log(level.threshold);
        // With the lock taken here, both static callbacks find it busy and drop their frames.
        ASSERT_TRUE(camera.lock());
        CameraWithWorkerAccess::depthFrame(depth);
        CameraWithWorkerAccess::videoFrame(video);
        camera.unlock();
        EXPECT_EQ(log.text(), level.log);
    }
    // The dropped frames queued nothing, so update leaves both images at zero.
    camera.update();
    EXPECT_EQ(camera.getDepthImagePixels()[0], 0) << "the dropped frames left no frame waiting";
    EXPECT_EQ(camera.getColourPixels()[0], 0);
}

TEST_F(CameraLifecycleTest, ProgressIsLoggedAtVerboseLevelOnly) {
    // At the verbose threshold only creation, init, the device count, open and close are logged,
    // in that order, and the passes in between add nothing.
    LogCapture log(OF_LOG_VERBOSE);
    {
        ofxDepthCamera camera;
        ASSERT_TRUE(camera.init(false, false));
        ASSERT_TRUE(camera.open());
        waitPasses(1);
        camera.close();
    }
    EXPECT_EQ(log.text(),
              "OF_VERBOSE: ofxDepthCamera: Creating ofxDepthCamera\n"
              "OF_VERBOSE: ofxDepthCamera: Inited\n"
              "OF_VERBOSE: ofxDepthCamera: Number of Devices found: 1\n"
              "OF_VERBOSE: ofxDepthCamera: Connection opened\n"
              "OF_VERBOSE: ofxDepthCamera: Connection closed\n");
}

// A normal session with a frame, a tilt, a close and destruction logs nothing at the default
// threshold.
TEST_F(CameraLifecycleTest, WholeSessionIsSilentAtTheDefaultThreshold) {
    LogCapture log;
    {
        ofxDepthCamera camera;
        camera.init(false, false);
        camera.open();
        deliverDepth(uniformDepth(500));
        camera.update();
        camera.setTiltAngle(10);
        camera.close();
    }
    EXPECT_EQ(log.text(), "");
}

// ---- The worker's dialogue with the device ------------------------------------------------

class WorkerSession : public SimulatedCameraTest, public testing::WithParamInterface<bool> {};

// The fake records each library call, and the session must match the list exactly. Only the video
// mode depends on infrared. Callbacks are set before the modes, both streams start after both
// modes, and stopping both streams comes before led 3, close and shutdown.
TEST_P(WorkerSession, ConfiguresStartsStreamsAndLeavesTheDeviceClosedAndYellow) {
    const bool infrared = GetParam();
    {
        ofxDepthCamera camera;
        ASSERT_TRUE(camera.init(infrared, false));
        ASSERT_TRUE(camera.open());
        waitPasses(3);
        camera.close();
        // The device is already closed when close returns, before the camera is destroyed.
        EXPECT_EQ(fake->open_devices(), 0);
    }
    const Calls expected = {
        "init", "num_devices", "num_devices", "open 0", "set_user", "depth_callback", "video_callback", "led 1",
        infrared ? "video_mode IR_8BIT MEDIUM" : "video_mode RGB MEDIUM", "depth_mode 11BIT MEDIUM", "start_depth",
        "start_video", "tilt_state", "stop_depth", "stop_video", "led 3", "close", "shutdown",
    };
    EXPECT_EQ(calls(), expected);
    // Destruction also released the context.
    EXPECT_EQ(fake->live_contexts(), 0);
}

INSTANTIATE_TEST_SUITE_P(VideoModes, WorkerSession, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Infrared" : "Rgb"; });

// Reopening after close reuses the single init's context and the same depth buffer, and opens the
// device a second time. The 800 reading converts to its near-white byte, 195.
TEST_F(CameraLifecycleTest, CloseThenOpenStreamsFromANewlyOpenedDeviceWithTheSameBuffers) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    unsigned char* depthImage = camera.getDepthImagePixels();
    ASSERT_TRUE(camera.open());
    camera.close();
    ASSERT_TRUE(camera.open());
    EXPECT_EQ(count(FAKE_FREENECT_INIT), 1);
    EXPECT_EQ(count(FAKE_FREENECT_OPEN), 2);
    EXPECT_EQ(fake->open_devices(), 1);
    deliverDepth(uniformDepth(800));
    camera.update();
    EXPECT_EQ(camera.getDepthImagePixels(), depthImage);
    EXPECT_EQ(depthImage[0], 195);
}

// A second init shuts the old context down and makes a new one for the new mode; switching to
// infrared drops the colour buffer to one byte per pixel.
TEST_F(CameraLifecycleTest, SecondInitReleasesTheFirstContextAndAllocatesForTheNewMode) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.init(true, false));
    EXPECT_EQ(count(FAKE_FREENECT_INIT), 2);
    EXPECT_EQ(count(FAKE_FREENECT_SHUTDOWN), 1);
    EXPECT_EQ(fake->live_contexts(), 1);
    EXPECT_TRUE(camera.isInfrared());
    EXPECT_EQ(camera.getBytesPerPixel(), 1);
}

TEST_F(CameraLifecycleTest, DestroyingARunningCameraClosesTheDeviceAndReleasesEverything) {
    {
        ofxDepthCamera camera;
        ASSERT_TRUE(camera.init(false, false));
        ASSERT_TRUE(camera.open());
        waitPasses(1);
    }
    // Only the tail of the call log is checked, because the number of passes before destruction
    // varies.
    const Calls expectedEnd = {"stop_depth", "stop_video", "led 3", "close", "shutdown"};
    const Calls all = calls();
    ASSERT_GE(all.size(), expectedEnd.size());
    // The iterator offset needs a signed type, hence the cast of the size.
    EXPECT_EQ(Calls(all.end() - static_cast<long>(expectedEnd.size()), all.end()), expectedEnd);
    EXPECT_EQ(fake->open_devices(), 0);
    EXPECT_EQ(fake->live_contexts(), 0);
}

// clear shuts the context down, and the destructor must not shut it down again.
TEST_F(CameraLifecycleTest, ClearThenDestructionShutsTheContextDownOnce) {
    {
        ofxDepthCamera camera;
        ASSERT_TRUE(camera.init(false, false));
        camera.clear();
        EXPECT_EQ(count(FAKE_FREENECT_SHUTDOWN), 1);
    }
    EXPECT_EQ(count(FAKE_FREENECT_SHUTDOWN), 1);
    EXPECT_EQ(fake->live_contexts(), 0);
}

// ---- Tilt --------------------------------------------------------------------------------

struct TiltCase {
    // Angle passed to setTiltAngle.
    float asked;
    // Degrees the motor must receive: the requested angle limited to between -30 and 30.
    double sent;
};

void PrintTo(const TiltCase& c, std::ostream* os) { *os << c.asked << " gives " << c.sent; }

class TiltLimit : public SimulatedCameraTest, public testing::WithParamInterface<TiltCase> {};

// Each accepted angle reaches the motor on a worker pass, limited to 30 degrees either way and
// otherwise unchanged: 45 sends 30, and 12.5 sends 12.5.
TEST_P(TiltLimit, MotorGetsTheAngleWithinThirtyDegrees) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    EXPECT_TRUE(camera.setTiltAngle(GetParam().asked));
    waitFor(FAKE_FREENECT_TILT, 1);
    EXPECT_EQ(fake->last_tilt_degrees(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Angles, TiltLimit,
                         testing::Values(TiltCase{45, 30}, TiltCase{-45, -30}, TiltCase{12.5f, 12.5}, TiltCase{30, 30},
                                         TiltCase{-30, -30}, TiltCase{0, 0}));

using TiltRequestTest = SimulatedCameraTest;

// NaN is refused, and nothing reaches the motor over later passes or during close.
TEST_F(TiltRequestTest, NotANumberIsRefused) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    EXPECT_FALSE(camera.setTiltAngle(std::nanf("")));
    waitPasses(2);
    camera.close();
    EXPECT_EQ(count(FAKE_FREENECT_TILT), 0);
}

// Held mid-pass, the worker has already read the tilt state. The request queued now goes out on
// the next pass, ahead of that pass's own tilt_state read.
TEST_F(TiltRequestTest, IsSentOnTheNextPassBeforeItsTiltStateRead) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    holdWorker();
    camera.setTiltAngle(12.5f);
    releaseWorker();
    waitPasses(2);
    // Calls after the last start_video are this session's passes.
    const Calls after = callsAfterLast("start_video");
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(Calls(after.begin(), after.begin() + 3), (Calls{"tilt_state", "tilt 12.5", "tilt_state"}));
}

// Requests overwrite one another, so three asks while the worker is held give one motor call with
// the last angle.
TEST_F(TiltRequestTest, LastOfSeveralRequestsBetweenTwoPassesWins) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    holdWorker();
    camera.setTiltAngle(10);
    camera.setTiltAngle(20);
    camera.setTiltAngle(-5);
    releaseWorker();
    waitFor(FAKE_FREENECT_TILT, 1);
    waitPasses(2);
    EXPECT_EQ(count(FAKE_FREENECT_TILT), 1);
    EXPECT_EQ(fake->last_tilt_degrees(), -5);
}

TEST_F(TiltRequestTest, AskedDuringCloseIsSentBeforeTheStreamsStop) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    // The worker is held inside a pass whose tilt test is already behind it, so only the send
    // after the loop can carry this request.
    holdWorker();
    camera.setTiltAngle(7);
    // close runs on its own thread because it waits for the held worker.
    std::thread closer([&] { camera.close(); });
    // Bounded wait for close to mark the camera disconnected, so the worker is released only after
    // its loop has been told to end.
    const int done = ofGetElapsedTimeMillis() + kWaitMillis;
    while (camera.isConnected() && ofGetElapsedTimeMillis() < done) std::this_thread::yield();
    releaseWorker();
    closer.join();
    const Calls after = callsAfterLast("start_video");
    // The pass's tilt_state, then the request sent after the loop, then the stop steps; with no
    // second tilt_state, no further pass ran.
    EXPECT_EQ(after, (Calls{"tilt_state", "tilt 7", "stop_depth", "stop_video", "led 3", "close"}));
}

// A zero angle counts as a real request: it goes out exactly once, before the streams stop.
TEST_F(TiltRequestTest, ZeroAskedRightBeforeCloseReachesTheMotorOnce) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    waitPasses(1);
    camera.setTiltAngle(0);
    camera.close();
    const Calls all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "tilt 0"), 1);
    EXPECT_LT(indexOf(all, "tilt 0"), indexOf(all, "stop_depth"));
}

// A request made while closed is kept until the next open and then sent limited, -45 becoming -30,
// as the first call after the streams start.
TEST_F(TiltRequestTest, AskedWhileClosedIsSentOnTheFirstPassAfterTheNextOpen) {
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    camera.close();
    EXPECT_TRUE(camera.setTiltAngle(-45));
    EXPECT_EQ(count(FAKE_FREENECT_TILT), 0);
    ASSERT_TRUE(camera.open());
    waitFor(FAKE_FREENECT_TILT, 1);
    const Calls after = callsAfterLast("start_video");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "tilt -30");
}

// Before init the request is refused and not remembered for a later session.
TEST_F(TiltRequestTest, AskedBeforeInitIsNotKept) {
    ofxDepthCamera camera;
    EXPECT_FALSE(camera.setTiltAngle(20));
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    waitPasses(2);
    camera.close();
    EXPECT_EQ(count(FAKE_FREENECT_TILT), 0);
}

// ---- Accelerometer ----------------------------------------------------------------------

using AccelerometerTest = SimulatedCameraTest;

// Each pass reads the accelerometer. Metric values scale counts by 9.80665 / 819, so -819 gives
// exactly -g and 100 gives about 1.197.
TEST_F(AccelerometerTest, EachPassStoresCountsAndMetresPerSecondSquared) {
    fake->set_accelerometer(100, -819, 410);
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    waitPasses(2);
    EXPECT_EQ(camera.getRawAcceleration(), ofPoint(100, -819, 410));
    const float g = 9.80665f;
    EXPECT_EQ(camera.getMksAcceleration(),
              ofPoint(static_cast<float>(100 / 819.0 * 9.80665), -g, static_cast<float>(410 / 819.0 * 9.80665)));
}

// When reading the tilt state fails, the camera keeps its last good counts instead of taking the
// fake's new ones.
TEST_F(AccelerometerTest, FailedReadKeepsThePreviousReading) {
    fake->set_accelerometer(0, 819, 0);
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    waitPasses(2);
    fake->set_tilt_state_result(-1);
    fake->set_accelerometer(300, 300, 300);
    waitPasses(2);
    EXPECT_EQ(camera.getRawAcceleration(), ofPoint(0, 819, 0));
}

}  // namespace
