// Frames from the simulated Kinect's worker thread to the main thread: what update consumes,
// when a frame counts as current, the colour and depth accessors, and scripted scenes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "LogCapture.h"
#include "SimulatedCamera.h"

namespace {

// Sizes come from the camera itself, so the frames built here match its buffers element for
// element; kPixels counts pixels, not bytes.
constexpr int kWidth = ofxDepthCamera::kWidth;
constexpr int kHeight = ofxDepthCamera::kHeight;
constexpr int kPixels = ofxDepthCamera::kPixels;

// Inverted depth bytes (near white, the default) of a few raw readings, from the tables.
constexpr unsigned char kNearWhite500 = 236;
constexpr unsigned char kNearWhite800 = 195;
constexpr unsigned char kNearWhite932 = 127;
constexpr unsigned char kNearWhite1000 = 18;

// True only when each of the first kPixels bytes equals value, so on a three-byte colour buffer it
// checks only the first third.
bool allBytesAre(const unsigned char* image, unsigned char value) {
    for (int i = 0; i < kPixels; ++i)
        if (image[i] != value) return false;
    return true;
}

// Fixture for tests that need a streaming camera. Each test must call start first, because its
// ASSERTs end the test early when init or open fails.
class RunningCameraTest : public SimulatedCameraTest {
protected:
    // infrared picks the one-byte video mode, as getBytesPerPixel shows in the infrared test
    // below.
    void start(bool infrared = false) {
        ASSERT_TRUE(camera.init(infrared, false));
        ASSERT_TRUE(camera.open());
    }
    ofxDepthCamera camera;
};

// ---- Consuming frames --------------------------------------------------------------------

struct ConversionCase {
    // Which depth-byte mapping the case sets before the frame is delivered.
    bool nearWhite;
    // Expected byte for a reading of 932 under that mapping; near black's 128 is 255 minus near
    // white's 127.
    unsigned char depthByte;
};

// Lets test output name the mapping instead of dumping the struct's bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << (c.nearWhite ? "near white" : "near black"); }

class DepthFrameConversion : public RunningCameraTest, public testing::WithParamInterface<ConversionCase> {};

TEST_P(DepthFrameConversion, UpdateTurnsTheDeliveredFrameIntoDepthAndDistanceImages) {
    start();
    camera.setNearWhite(GetParam().nearWhite);
    std::vector<uint16_t> frame = uniformDepth(932);
    // One pixel, at column 10 of row 20, holds 2047, which this test treats as a missing reading;
    // every other pixel reads 932.
    frame[20 * kWidth + 10] = 2047;
    deliverDepth(frame);
    camera.update();
    // Raw depth is handed over unchanged, compared byte for byte at 2 bytes per reading.
    EXPECT_EQ(std::memcmp(camera.getRawDepthPixels(), frame.data(), frame.size() * 2), 0);
    // First and last pixel together show that the whole image was converted, not just its start.
    EXPECT_EQ(camera.getDepthImagePixels()[0], GetParam().depthByte);
    EXPECT_EQ(camera.getDepthImagePixels()[kPixels - 1], GetParam().depthByte);
    // Exact float comparison, so the distance for 932 must come out bit-identical.
    EXPECT_EQ(camera.getDistancePixels()[0], 214.3799f);
    // A missing reading is black in both settings and has no distance.
    EXPECT_EQ(camera.getDepthImagePixels()[20 * kWidth + 10], 0);
    // (10.9, 20.9) truncates to pixel (10, 20), the missing reading, so it gives 0 rather than a
    // neighbour's distance; pixel (11, 20) beside it reads 932.
    EXPECT_EQ(camera.getDistanceAt(ofPoint(10.9f, 20.9f)), 0.0f);
    EXPECT_EQ(camera.getDistanceAt(11, 20), 214.3799f);
}

// The name generator turns each case into the suffix NearWhite or NearBlack.
INSTANTIATE_TEST_SUITE_P(NearWhiteOrBlack, DepthFrameConversion,
                         testing::Values(ConversionCase{true, kNearWhite932}, ConversionCase{false, 128}),
                         [](const testing::TestParamInfo<ConversionCase>& info) {
                             return info.param.nearWhite ? "NearWhite" : "NearBlack";
                         });

// An opened camera that has had no frame reports its frame as current, and updates across worker
// passes with nothing delivered leave both images all zero.
TEST_F(RunningCameraTest, BeforeTheFirstFrameTheFrameIsCurrentAndTheImagesAreBlack) {
    start();
    EXPECT_TRUE(camera.isFrameCurrent());
    waitPasses(2);
    camera.update();
    EXPECT_TRUE(camera.isFrameCurrent());
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), 0));
    EXPECT_TRUE(allBytesAre(camera.getColourPixels(), 0));
}

// After one consumed 500 frame, three rounds of a worker pass and an update with nothing delivered
// must leave the 500 byte in place, neither cleared nor reconverted.
TEST_F(RunningCameraTest, WithoutNewFramesEveryUpdateLeavesTheFrameCurrentAndTheImageAsItWas) {
    start();
    deliverDepth(uniformDepth(500));
    camera.update();
    for (int frame = 0; frame < 3; ++frame) {
        waitPasses(1);
        camera.update();
        EXPECT_TRUE(camera.isFrameCurrent());
        EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite500));
    }
}

// isFrameCurrent turns false as soon as the worker hands over a frame that update has not
// consumed, and true again once update takes it.
TEST_F(RunningCameraTest, FrameDeliveredBetweenUpdateAndTheQueryIsNotCurrentUntilTheNextUpdate) {
    start();
    camera.update();
    deliverDepth(uniformDepth(800));
    EXPECT_FALSE(camera.isFrameCurrent());
    camera.update();
    EXPECT_TRUE(camera.isFrameCurrent());
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite800));
}

// With the worker held, two frames queue in the fake. Releasing it lets both be delivered before
// update runs, and update must show only the second, 800.
TEST_F(RunningCameraTest, OnlyTheNewestOfSeveralFramesIsConsumed) {
    start();
    holdWorker();
    fake->push_depth_frame(uniformDepth(500).data());
    fake->push_depth_frame(uniformDepth(800).data());
    // Read before the release, so the wait below counts exactly the two new deliveries.
    const int delivered = count(FAKE_FREENECT_DEPTH_DELIVERED);
    releaseWorker();
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, delivered + 2);
    camera.update();
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite800));
}

// close discards a frame the worker delivered but update never consumed, so the later update
// leaves the images and the raw depth at zero.
TEST_F(RunningCameraTest, CloseDropsAWaitingFrame) {
    start();
    deliverDepth(uniformDepth(500));
    camera.close();
    EXPECT_FALSE(camera.isFrameCurrent());
    camera.update();
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), 0));
    EXPECT_EQ(camera.getRawDepthPixels()[0], 0);
}

// After close, update converts nothing. The near-black switch made afterwards never reaches the
// image, which keeps the 500 reading's near-white byte.
TEST_F(RunningCameraTest, AfterCloseTheLastConsumedFrameStays) {
    start();
    deliverDepth(uniformDepth(500));
    camera.update();
    camera.close();
    camera.setNearWhite(false);
    camera.update();
    EXPECT_FALSE(camera.isFrameCurrent());
    EXPECT_FALSE(camera.isConnected());
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite500));
}

// A video frame without new depth still makes update reconvert the stored raw depth with the
// current mapping, so 1000 goes from near white 18 to near black 255 - 18 = 237.
TEST_F(RunningCameraTest, ColourFrameAloneReconvertsTheSameRawDepth) {
    start();
    deliverDepth(uniformDepth(1000));
    camera.update();
    ASSERT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite1000));
    camera.setNearWhite(false);
    deliverVideo(uniformRgb(9, 8, 7));
    camera.update();
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), 255 - kNearWhite1000));
    EXPECT_EQ(camera.getRawDepthPixels()[kPixels - 1], 1000);
    const ofColor c = camera.getColourAt(639, 479);
    // Colour lookups report alpha 255 alongside the delivered channels.
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{9, 8, 7, 255}));
}

TEST_F(SimulatedCameraTest, FramesHandedOverInsideATiltRequestAreKeptWithoutAWord) {
    // A scene frame of each stream with every call on the device, the tilt request included.
    ASSERT_EQ(fake->load_scenario("depth 500\nperiod 0\n"), 0);
    LogCapture log;
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    // The worker is held while the tilt request is queued. Once released, it sends the tilt and
    // delivers two depth frames, and the next update consumes them with no log line at all.
    holdWorker();
    camera.update();
    ASSERT_TRUE(camera.setTiltAngle(5));
    const int delivered = count(FAKE_FREENECT_DEPTH_DELIVERED);
    releaseWorker();
    waitFor(FAKE_FREENECT_TILT, 1);
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, delivered + 2);
    EXPECT_FALSE(camera.isFrameCurrent());
    camera.update();
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite500));
    camera.close();
    EXPECT_EQ(log.text(), "");
}

// ---- Two cameras ---------------------------------------------------------------------------

struct TwoCameraCase {
    const char* name;
    bool streamingInfrared;  // the camera constructed first, whose device streams
    bool currentInfrared;    // the camera constructed last, which the frames go to
    int kept;                // colour bytes that reach it
};

void PrintTo(const TwoCameraCase& c, std::ostream* os) { *os << c.name; }

class TwoCameras : public SimulatedCameraTest, public testing::WithParamInterface<TwoCameraCase> {};

// Frames from the first camera's device go to the last constructed camera, which is never opened.
// The copy is bounded by the delivering device's mode (kPixels for infrared, even though its
// frames have 488 rows) and by the receiving buffer; the remaining bytes stay zero.
TEST_P(TwoCameras, ColourFrameFillsNoMoreThanTheDeliveringDeviceHolds) {
    const TwoCameraCase& c = GetParam();
    ofxDepthCamera streaming;
    ASSERT_TRUE(streaming.init(c.streamingInfrared, false));
    ASSERT_TRUE(streaming.open());
    ofxDepthCamera current;
    ASSERT_TRUE(current.init(c.currentInfrared, false));
    // As large as the device's frames, one value throughout.
    deliverVideo(std::vector<uint8_t>(c.streamingInfrared ? kWidth * 488 : 3 * kPixels, 77));
    current.update();
    const unsigned char* colour = current.getColourPixels();
    // Buffer size in bytes: 3 * kPixels for a colour camera, kPixels for an infrared one.
    const int size = current.getBytesPerPixel() * kPixels;
    // The first kept bytes carry the delivered 77, and everything after them is still zero.
    EXPECT_EQ(std::count(colour, colour + c.kept, 77), c.kept);
    EXPECT_EQ(std::count(colour + c.kept, colour + size, 0), size - c.kept);
}

// Each case supplies its own name as the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Modes, TwoCameras,
                         testing::Values(TwoCameraCase{"InfraredDeviceIntoColourCamera", true, false, kPixels},
                                         TwoCameraCase{"ColourDeviceIntoInfraredCamera", false, true, kPixels},
                                         TwoCameraCase{"ColourDeviceIntoColourCamera", false, false, 3 * kPixels}),
                         [](const testing::TestParamInfo<TwoCameraCase>& info) { return info.param.name; });

// ---- Colour ------------------------------------------------------------------------------

TEST_F(RunningCameraTest, RgbLookupGivesThePixelsChannelsAndTruncatesAPoint) {
    start();
    // Each pixel encodes its position, with x in red, y in green and x + y in blue, each wrapped
    // to a byte, so a lookup at the wrong pixel shows up.
    std::vector<uint8_t> frame(3 * kPixels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &frame[3 * (y * kWidth + x)];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    deliverVideo(frame);
    camera.update();
    EXPECT_EQ(std::memcmp(camera.getColourPixels(), frame.data(), frame.size()), 0);
    // (10.9, 20.9) truncates to (10, 20), giving channels 10, 20 and 30 with alpha 255.
    const ofColor c = camera.getColourAt(ofPoint(10.9f, 20.9f));
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b, c.a}), (std::vector<float>{10, 20, 30, 255}));
}

TEST_F(RunningCameraTest, InfraredKeepsTheFirst480RowsAndLooksGrey) {
    start(true);
    EXPECT_EQ(camera.getBytesPerPixel(), 1);
    // Infrared frames arrive with 488 rows, and the camera keeps kHeight of them.
    constexpr int kInfraredRows = 488;
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kInfraredRows);
    for (int y = 0; y < kInfraredRows; ++y)
        std::memset(&frame[static_cast<size_t>(y) * kWidth], y < kHeight ? y % 251 : 0xEE, kWidth);
    deliverVideo(frame);
    camera.update();
    EXPECT_EQ(std::memcmp(camera.getColourPixels(), frame.data(), kPixels), 0);
    // Row 479 gives grey 479 % 251 = 228 in all three channels.
    const ofColor c = camera.getColourAt(5, 479);
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b}), (std::vector<float>(3, 479 % 251)));
    const std::vector<std::string> log = calls();
    // The worker must have asked the device for the 8-bit infrared video mode.
    EXPECT_NE(std::find(log.begin(), log.end(), "video_mode IR_8BIT MEDIUM"), log.end());
}

TEST_F(RunningCameraTest, RegisteredColourOfAPointIsThatOfItsTruncatedPixel) {
    start();
    std::vector<uint16_t> depth = uniformDepth(700);
    deliverDepth(depth);
    std::vector<uint8_t> frame(3 * kPixels);
    // Taking i * 7 wrapped to a byte makes neighbouring bytes differ, so a lookup off by one pixel
    // or channel fails.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    deliverVideo(frame);
    camera.update();
    // The point truncates to pixel (300, 200), so both lookups must agree.
    const ofColor byPoint = camera.getRegisteredColourAt(ofPoint(300.7f, 200.2f));
    const ofColor byPixel = camera.getRegisteredColourAt(300, 200);
    EXPECT_EQ((std::vector<float>{byPoint.r, byPoint.g, byPoint.b}), (std::vector<float>{byPixel.r, byPixel.g, byPixel.b}));
    // Registered colour must equal the plain colour at the calibration's colour coordinate for
    // that depth pixel, truncated the same way.
    const ofxVec2f at = camera.getCalibration().colourCoordinateAt(300, 200);
    const ofColor direct = camera.getColourAt(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_EQ((std::vector<float>{byPixel.r, byPixel.g, byPixel.b}), (std::vector<float>{direct.r, direct.g, direct.b}));
}

// ---- Textures off ------------------------------------------------------------------------

TEST_F(RunningCameraTest, WithoutTexturesNothingIsUploadedOrDrawnAndNothingSaid) {
    // With textures off, consuming both streams and drawing in every form produce no log output.
    start();
    LogCapture log;
    deliverDepth(uniformDepth(500));
    deliverVideo(uniformRgb(1, 2, 3));
    camera.update();
    drawInEveryForm(camera);
    EXPECT_EQ(log.text(), "");
}

TEST_F(RunningCameraTest, TexturesSwitchedOnAfterAnInitWithoutThemAreRefusedByTheKit) {
    start();
    // Switching textures on after init does not allocate them. The update still converts depth,
    // but the kit logs its allocation error twice.
    camera.setUseTextures(true);
    deliverDepth(uniformDepth(500));
    LogCapture log;
    camera.update();
    EXPECT_EQ(log.text(),
              "OF_ERROR: ofTexture: loadData - texture is not allocated\n"
              "OF_ERROR: ofTexture: loadData - texture is not allocated\n");
    EXPECT_TRUE(allBytesAre(camera.getDepthImagePixels(), kNearWhite500));
}

TEST_F(SimulatedCameraTest, TextureAskedForBeforeInitWarnsOnEveryCall) {
    // The getters warn on every call rather than once, and each message names the getter that was
    // called.
    ofxDepthCamera camera;
    LogCapture log;
    EXPECT_FALSE(camera.getTextureReference().isAllocated());
    EXPECT_FALSE(camera.getTextureReference().isAllocated());
    EXPECT_FALSE(camera.getDepthTextureReference().isAllocated());
    EXPECT_EQ(log.text(),
              "OF_WARNING: ofxDepthCamera: getTextureReference - texture is not allocated\n"
              "OF_WARNING: ofxDepthCamera: getTextureReference - texture is not allocated\n"
              "OF_WARNING: ofxDepthCamera: getDepthTextureReference - texture is not allocated\n");
}

// ---- Scripted scenes ---------------------------------------------------------------------

// Depth bytes of one row of the last consumed frame that are the rectangle's.
int rectanglePixelsInRow(ofxDepthCamera& camera, int row, int& firstColumn) {
    int n = 0;
    // firstColumn stays -1 when the row has no such pixel.
    firstColumn = -1;
    for (int x = 0; x < kWidth; ++x)
        if (camera.getDepthImagePixels()[row * kWidth + x] == kNearWhite500) {
            if (firstColumn < 0) firstColumn = x;
            ++n;
        }
    return n;
}

// Supplies the scenario as a file named by an environment variable. TearDown removes both, so
// later tests see the fake's own settings.
class ScenarioTest : public SimulatedCameraTest {
protected:
    void TearDown() override {
        unsetenv(FAKE_FREENECT_SCENARIO_VARIABLE);
        if (!path.empty()) std::remove(path.c_str());
        SimulatedCameraTest::TearDown();
    }
    void writeScenario(const std::string& text) {
        // The process id in the name keeps test processes running at the same time from sharing a
        // file.
        path = testing::TempDir() + "scenario_" + std::to_string(getpid()) + ".txt";
        // The temporary ofstream flushes and closes at the end of this statement, before the
        // variable points at the file.
        std::ofstream(path) << text;
        // The last argument 1 overwrites any value left set.
        setenv(FAKE_FREENECT_SCENARIO_VARIABLE, path.c_str(), 1);
    }
    std::string path;
};

TEST_F(ScenarioTest, FileNamedByTheVariableGivesTheSceneToTheWholeCamera) {
    // The fake is set to no devices, but the file's devices 1 takes precedence, so open succeeds.
    fake->set_device_count(0);
    writeScenario(
        "# one person-sized block in front of a far wall\n"
        "devices 1\n"
        "depth 1000\n"
        "rect 100 50 40 30 500\n"
        "video 10 20 30\n"
        "accel 0 -819 0\n"
        "period 100000   # one frame only\n");
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    // Waiting for one delivery of each stream and then a pass leaves both frames waiting when
    // update runs.
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, 1);
    waitFor(FAKE_FREENECT_VIDEO_DELIVERED, 1);
    waitPasses(1);
    camera.update();
    int first = 0;
    // Row 60 crosses the rectangle: 40 pixels starting at column 100.
    EXPECT_EQ(rectanglePixelsInRow(camera, 60, first), 40);
    EXPECT_EQ(first, 100);
    // Row 49 lies just above row 50, given in the rect line, so it holds none.
    EXPECT_EQ(rectanglePixelsInRow(camera, 49, first), 0);
    // Outside the rectangle the wall's 1000 reading shows.
    EXPECT_EQ(camera.getDepthImagePixels()[0], kNearWhite1000);
    const ofColor c = camera.getColourAt(0, 0);
    EXPECT_EQ((std::vector<float>{c.r, c.g, c.b}), (std::vector<float>{10, 20, 30}));
    // The scene's accel line is what the camera reports as its raw acceleration.
    EXPECT_EQ(camera.getRawAcceleration(), ofPoint(0, -819, 0));
}

TEST_F(ScenarioTest, NoDeviceScenarioIsNoCamera) {
    // The file's devices 0 overrides the fake's count of 1, so open finds no device.
    writeScenario("devices 0\n");
    fake->set_device_count(1);
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    LogCapture log;
    EXPECT_FALSE(camera.open());
    EXPECT_EQ(log.text(), "OF_ERROR: ofxDepthCamera: Did not find a device\n");
}

// Between two updates separated by deliveries, the rectangle keeps its width of 50 in row 110
// while its first column moves right.
TEST_F(ScenarioTest, MovingRectangleKeepsItsSizeAndMoves) {
    ASSERT_EQ(fake->load_scenario("depth 1000\nrect 0 100 50 20 500\nmove 1 0\nperiod 0\n"), 0);
    ofxDepthCamera camera;
    ASSERT_TRUE(camera.init(false, false));
    ASSERT_TRUE(camera.open());
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, 1);
    camera.update();
    int before = 0;
    EXPECT_EQ(rectanglePixelsInRow(camera, 110, before), 50);
    // Waits for two deliveries past the current count, so the second frame differs from the first.
    waitFor(FAKE_FREENECT_DEPTH_DELIVERED, count(FAKE_FREENECT_DEPTH_DELIVERED) + 2);
    camera.update();
    int after = 0;
    EXPECT_EQ(rectanglePixelsInRow(camera, 110, after), 50);
    EXPECT_GT(after, before);
}

TEST_F(ScenarioTest, UnknownLineIsReportedByItsNumber) {
    EXPECT_EQ(fake->load_scenario("devices 1\n\n# fine\nsparkles 3\n"), 4);
    EXPECT_EQ(fake->load_scenario("rect 1 2 3\n"), 1);
}

}  // namespace
