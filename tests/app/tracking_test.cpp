// The per-frame update of the real application object over small synthetic depth images: the
// band mask, both blob finders, the moving area, the gain, the target and the smoothing. The
// camera runs over the simulated Kinect with no frame coming, so the depth image the test
// writes is the one update tracks; one test lets the simulated scene deliver the frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DepthReadings.h"
#include "SimulatedDevice.h"
#include "ofGraphics.h"
#include "testApp.h"

namespace {
constexpr int kPixels = kFrameWidth * kFrameHeight;
// A depth value inside the default band (71 to 230).
constexpr uint8_t kInBand = 150;
constexpr int kWaitMillis = 20000;

struct Box {
    int x, y, w, h;
};

// An odd-sized box has a pixel at its exact centre.
Box centredBox(int cx, int cy, int w, int h) { return {cx - (w - 1) / 2, cy - (h - 1) / 2, w, h}; }

// A depth image as the camera makes it: a byte a pixel, rows back to back, near bright.
struct DepthImage {
    DepthImage& fill(const Box& b, uint8_t value = kInBand) {
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) at(x, y) = value;
        return *this;
    }
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * kFrameWidth + x]; }
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixels, 0);
};

class TrackingTest : public testing::Test {
protected:
    void SetUp() override { freshApp(true); }

    // A new application object over a new simulated Kinect, with the images and values that
    // start-up gives; cases of a table start each from one.
    void freshApp(bool openCamera) {
        app.reset();
        fake = findSimulatedDevice();
        ASSERT_NE(fake, nullptr) << "the real libfreenect was loaded: run through ctest";
        fake->reset();
        fake->set_device_count(1);
        app = std::make_unique<testApp>();
        // No textures: these tests have no GL context, and tracking never draws.
        ASSERT_TRUE(app->kinect.init(false, false));
        if (openCamera) {
            ASSERT_TRUE(app->kinect.open());
        }
        app->allocateImages();
        app->setMaskingDefaults();
        app->setTravelDefaults();
    }

    // Puts depth where the camera's conversion leaves its image and runs one real update.
    void track(const DepthImage& depth) {
        std::memcpy(app->kinect.getDepthImagePixels(), depth.pixels.data(), kPixels);
        app->update();
    }

    // The previous tracked frame's mask, as if these boxes had been in the band.
    void setPreviousMask(std::initializer_list<Box> boxes) {
        app->previousMask.set(0);
        unsigned char* pixels = app->previousMask.getPixels();
        for (const Box& b : boxes)
            for (int y = b.y; y < b.y + b.h; ++y) std::memset(pixels + y * kFrameWidth + b.x, 255, b.w);
    }

    const fake_freenect_api* fake = nullptr;
    std::unique_ptr<testApp> app;
};

TEST_F(TrackingTest, BandMaskKeepsTheDepthValuesBetweenTheLimitsByMode) {
    // Every depth value 0..255 appears 1200 times.
    DepthImage depth;
    for (int i = 0; i < kPixels; ++i) depth.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 256);
    struct Case {
        bool imageOperations;
        int nearLimit, farLimit;
        int first, last;  // the values in the band; none when first > last
    };
    const Case cases[] = {
        {true, 230, 70, 71, 230},   // near limit inside, far limit outside
        {false, 230, 70, 71, 229},  // near limit outside too
        {true, 70, 70, 1, 0},       // near <= far: empty
        {false, 70, 70, 1, 0},
        {true, 50, 70, 1, 0},
        {false, 50, 70, 1, 0},
        {true, 71, 70, 71, 71},  // near = far + 1: exactly the near limit's value
        {false, 71, 70, 1, 0},
        {true, 300, -5, 0, 255},  // limits beyond the byte range pass everything on their side
        {false, 300, -5, 0, 255},
        {true, 255, 254, 255, 255},
        {true, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.imageOperations ? "image operations" : "loop") << " near "
                                        << c.nearLimit << " far " << c.farLimit);
        app->useOpenCvMask = c.imageOperations;
        app->nearLimit = c.nearLimit;
        app->farLimit = c.farLimit;
        track(depth);
        const unsigned char* mask = app->bandMask.getPixels();
        int wrong = 0;
        for (int i = 0; i < kPixels; ++i) {
            const int v = depth.pixels[static_cast<size_t>(i)];
            wrong += mask[i] != (v >= c.first && v <= c.last ? 255 : 0);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TrackingTest, OutlinesCountOnlyStrictlyInsideTheirAreaLimits) {
    // On the first tracked frame every band pixel is movement. A w by h block's outline runs
    // through its border pixels' centres: area (w - 1)(h - 1); two erosions take two pixels
    // off each side before the movement finder sees it: area (w - 5)(h - 5). A block without
    // its top-left pixel has half a pixel less in both, as the notch survives the erosions.
    struct Case {
        int w, h;
        bool notched;
        int bodies, movements, movingArea;
    };
    const Case cases[] = {
        {11, 11, false, 0, 0, 0},            // body outline of exactly 100
        {102, 2, true, 1, 0, 0},             // 100.5: just above it
        {12, 11, false, 1, 0, 0},            // 110
        {15, 15, false, 1, 0, 0},            // movement outline of exactly 100
        {16, 15, false, 1, 1, 110},          //
        {485, 325, false, 1, 0, 0},          // movement outline of exactly 153600
        {485, 325, true, 1, 1, 153599},      // 153599.5: just below it
        {485, 324, false, 1, 1, 480 * 319},  //
        {640, 480, false, 1, 0, 0},          // the whole image: 639 * 479, below the body maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " by " << c.h << (c.notched ? " without a corner" : ""));
        ASSERT_NO_FATAL_FAILURE(freshApp(true));
        const Box block{(kFrameWidth - c.w) / 2, (kFrameHeight - c.h) / 2, c.w, c.h};
        DepthImage depth;
        depth.fill(block);
        if (c.notched) depth.at(block.x, block.y) = 0;
        track(depth);
        EXPECT_EQ(app->bodyFinder.nBlobs, c.bodies);
        ASSERT_EQ(app->bodyFinder.blobs.size(), static_cast<size_t>(c.bodies));
        if (c.bodies) {
            EXPECT_EQ(app->bodyFinder.blobs[0].area, (c.w - 1) * (c.h - 1) - (c.notched ? 0.5f : 0));
        }
        EXPECT_EQ(app->movementFinder.nBlobs, c.movements);
        EXPECT_EQ(app->movingArea, c.movingArea);
    }
}

TEST_F(TrackingTest, OnlyTheThreeLargestBodiesAndTwentyLargestMovementsCount) {
    // 25 squares of sides 20 to 44, one in each cell of a 5 by 5 grid.
    DepthImage depth;
    for (int i = 0; i < 25; ++i) depth.fill({(i % 5) * 128 + 4, (i / 5) * 96 + 4, 20 + i, 20 + i});
    track(depth);

    ASSERT_EQ(app->bodyFinder.nBlobs, 3);
    EXPECT_EQ(app->bodyFinder.blobs[0].area, 43 * 43);
    EXPECT_EQ(app->bodyFinder.blobs[1].area, 42 * 42);
    EXPECT_EQ(app->bodyFinder.blobs[2].area, 41 * 41);

    // Eroded, the squares of sides 25 to 44 have outlines of 20 * 20 to 39 * 39.
    ASSERT_EQ(app->movementFinder.nBlobs, 20);
    EXPECT_EQ(app->movementFinder.blobs.front().area, 39 * 39);
    EXPECT_EQ(app->movementFinder.blobs.back().area, 20 * 20);
    int sum = 0;
    for (int side = 20; side <= 39; ++side) sum += side * side;
    EXPECT_EQ(app->movingArea, sum);
}

TEST_F(TrackingTest, RingGivesTwoMovementBlobsWhoseAreasBothCount) {
    // A 60-pixel square with a 30-pixel hole; eroded twice it is a 56-pixel square around a
    // 34-pixel hole. The outer outline encloses 55 * 55; the hole's border runs through the
    // pixels beside the hole, a 35-pixel square with its four corners cut: 1225 - 4 * 0.5.
    DepthImage depth;
    depth.fill({100, 100, 60, 60}).fill({115, 115, 30, 30}, 0);
    track(depth);
    ASSERT_EQ(app->movementFinder.nBlobs, 2);
    const ofxCvBlob& outer = app->movementFinder.blobs[0];
    const ofxCvBlob& hole = app->movementFinder.blobs[1];
    EXPECT_EQ(outer.area, 3025);
    EXPECT_FALSE(outer.hole);
    EXPECT_EQ(hole.area, 1223);
    EXPECT_TRUE(hole.hole);
    EXPECT_EQ(app->movingArea, 3025 + 1223);
    // Approximate outlines: only the ends of straight runs, a square's four corners.
    EXPECT_EQ(outer.nPts, 4);
    // The body finder takes outer outlines only.
    ASSERT_EQ(app->bodyFinder.nBlobs, 1);
    EXPECT_EQ(app->bodyFinder.blobs[0].area, 59 * 59);
}

TEST_F(TrackingTest, MovingAreaIsTruncatedAfterEachBlob) {
    // Cutting a corner pixel off a block cuts half a pixel off its outline's area. Eroded, an
    // 11 by 22 block without three corners becomes 7 by 18 without three: 6 * 17 - 1.5; an
    // 8 by 72 block without one becomes 4 by 68 without one: 3 * 67 - 0.5.
    DepthImage depth;
    depth.fill({100, 100, 11, 22});
    depth.at(100, 100) = depth.at(110, 100) = depth.at(100, 121) = 0;
    depth.fill({200, 100, 8, 72});
    depth.at(200, 100) = 0;
    track(depth);
    ASSERT_EQ(app->movementFinder.nBlobs, 2);
    EXPECT_EQ(app->movementFinder.blobs[0].area, 200.5f);
    EXPECT_EQ(app->movementFinder.blobs[1].area, 100.5f);
    EXPECT_EQ(app->movingArea, 300);
}

TEST_F(TrackingTest, MovementIsADifferenceGreaterThanTheSensitivity) {
    // The masks are 0 or 255, so on the first tracked frame every band pixel differs by
    // exactly 255 from the all-0 previous mask: a sensitivity of 255 lets none of it through.
    struct Case {
        int sensitivity;
        int movingArea;
    };
    const Case cases[] = {
        {254, 36 * 56},
        {255, 0},
        {0, 36 * 56},
        {300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity);
        ASSERT_NO_FATAL_FAILURE(freshApp(true));
        app->sensitivity = c.sensitivity;
        track(DepthImage().fill({100, 100, 41, 61}));
        EXPECT_EQ(app->bodyFinder.nBlobs, 1);
        EXPECT_EQ(app->movingArea, c.movingArea);
    }
}

TEST_F(TrackingTest, BodyCentroidWeighsEachBodyByItsAreaTruncatingTheSumAfterEachBody) {
    // Two blocks, each without its top-left pixel: outlines of 20 * 10 - 0.5 and 10 * 11 - 0.5,
    // far apart, so neither an unweighted mean nor a sum truncated once (309 instead of
    // 199 + 109.5 cut to 308) gives the same centroid. Their outlines' centroids, by geometry:
    // (50.024227, 65.011696) and (505.021309, 385.523592) in camera pixels.
    DepthImage depth;
    depth.fill({40, 60, 21, 11}).fill({500, 380, 11, 12});
    depth.at(40, 60) = depth.at(500, 380) = 0;
    track(depth);
    ASSERT_EQ(app->bodyFinder.nBlobs, 2);
    EXPECT_EQ(app->bodyFinder.blobs[0].area, 199.5f);
    EXPECT_EQ(app->bodyFinder.blobs[1].area, 109.5f);
    EXPECT_NEAR(app->bodyCentroid.x, -68.182495, 1e-4);
    EXPECT_NEAR(app->bodyCentroid.y, -38.505141, 1e-4);
    EXPECT_EQ(app->bodyCentroid.z, 0);
}

TEST_F(TrackingTest, UnchangedImageGivesNoMovementAndTheMotionDecays) {
    DepthImage depth;
    depth.fill({100, 100, 80, 200}).fill({300, 50, 40, 40});
    track(depth);
    ASSERT_GT(app->movingArea, 0);
    app->motion = ofPoint(56, -28, 0);
    track(depth);
    EXPECT_EQ(app->bodyFinder.nBlobs, 2);
    EXPECT_EQ(app->movementFinder.nBlobs, 0);
    EXPECT_EQ(app->movingArea, 0);
    // A target of (0, 0): one fourteenth of the way there.
    EXPECT_FLOAT_EQ(app->motion.x, 52);
    EXPECT_FLOAT_EQ(app->motion.y, -26);
}

TEST_F(TrackingTest, MovementWithoutABodyKeepsTheCentroidAndGivesNoTarget) {
    // A body centred at camera pixel (400, 300): panel (50, 37.5).
    track(DepthImage().fill(centredBox(400, 300, 41, 61)));
    EXPECT_EQ(app->bodyCentroid, ofPoint(50, 37.5f, 0));
    app->motion = ofPoint(0, 0, 0);
    // It leaves: its pixels are movement, and no body is left.
    track(DepthImage());
    EXPECT_EQ(app->bodyFinder.nBlobs, 0);
    EXPECT_EQ(app->movingArea, 36 * 56);
    EXPECT_EQ(app->bodyCentroid, ofPoint(50, 37.5f, 0));
    EXPECT_EQ(app->motion, ofPoint(0, 0, 0));
}

// A body centred on the image centre, and movement centred 100 camera pixels to its right:
// the movement block is there on one frame and gone on the next, so only it has changed.
class GainTest : public TrackingTest {
protected:
    void moveBeside(int bodyW, int bodyH, int moveW, int moveH) {
        moveAt(centredBox(320, 240, bodyW, bodyH), centredBox(420, 240, moveW, moveH));
    }
    void moveAt(const Box& bodyBox, const Box& movementBox) {
        body = bodyBox;
        movement = movementBox;
        track(DepthImage().fill(body).fill(movement));
        app->motion = ofPoint(0, 0, 0);
        track(DepthImage().fill(body));
    }
    Box body{}, movement{};
};

TEST_F(GainTest, TargetIsTheOffsetTimesTheIntegerGain) {
    struct Case {
        int speedFactor;
        int bodyW, bodyH, moveW, moveH;
        int k;
    };
    // Body outlines: 50 * 100 = 5000, or 10 * 12 = 120. Eroded movement outlines: 10 * 15 =
    // 150, or 20 * 20 = 400.
    const Case cases[] = {
        {30, 51, 101, 15, 20, 0},               // 4500 / 5000: movement found, no target
        {30, 51, 101, 25, 25, 2},               // 12000 / 5000
        {255, 51, 101, 25, 25, 20},             // the keys' largest factor: 102000 / 5000
        {INT_MAX, 51, 101, 25, 25, 171798691},  // a product beyond 32 bits, a quotient within
        {INT_MAX, 11, 13, 25, 25, INT_MAX},     // a quotient beyond: the largest gain
        {INT_MIN, 11, 13, 25, 25, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed factor " << c.speedFactor << ", body " << c.bodyW << " by "
                                        << c.bodyH << ", movement " << c.moveW << " by " << c.moveH);
        ASSERT_NO_FATAL_FAILURE(freshApp(true));
        app->speedFactor = c.speedFactor;
        moveBeside(c.bodyW, c.bodyH, c.moveW, c.moveH);
        ASSERT_EQ(app->bodyFinder.nBlobs, 1);
        ASSERT_EQ(app->movementFinder.nBlobs, 1);
        EXPECT_EQ(app->bodyCentroid, ofPoint(0, 0, 0));
        // One frame from rest: a fourteenth of the target.
        EXPECT_FLOAT_EQ(app->motion.x, static_cast<float>(100.0 * c.k / 14));
        EXPECT_EQ(app->motion.y, 0);
    }
}

TEST_F(GainTest, TargetIsTheMovementsOffsetFromABodyOffTheCentreInBothAxes) {
    // A body centred at camera pixel (300, 300), panel (-12.5, 37.5), and movement centred at
    // (420, 200): an offset of (120, -100) camera pixels. k = 30 * 400 / 5000 = 2.
    moveAt(centredBox(300, 300, 51, 101), centredBox(420, 200, 25, 25));
    ASSERT_EQ(app->bodyFinder.nBlobs, 1);
    ASSERT_EQ(app->movementFinder.nBlobs, 1);
    EXPECT_EQ(app->bodyCentroid, ofPoint(-12.5f, 37.5f, 0));
    EXPECT_FLOAT_EQ(app->motion.x, static_cast<float>(120.0 * 2 / 14));
    EXPECT_FLOAT_EQ(app->motion.y, static_cast<float>(-100.0 * 2 / 14));
}

TEST_F(GainTest, MotionApproachesAConstantTargetAsOneMinusThirteenFourteenthsToTheN) {
    // k = 30 * 400 / 5000 = 2 and an offset of 100: a target of (200, 0) on every frame.
    // Each frame is worked out in double and kept as a float: exactly this sequence, which a
    // float evaluation departs from on one of these frames.
    moveBeside(51, 101, 25, 25);
    float stored = static_cast<float>(200.0 / 14);
    ASSERT_EQ(app->motion.x, stored);
    for (int n = 2; n <= 60; ++n) {
        setPreviousMask({body, movement});
        track(DepthImage().fill(body));
        const double expected = 200 * (1 - std::pow(13.0 / 14.0, n));
        ASSERT_NEAR(app->motion.x, expected, expected * 1e-5) << "frame " << n;
        stored = static_cast<float>(stored + (200.0 - stored) / 14);
        ASSERT_EQ(app->motion.x, stored) << "frame " << n;
        ASSERT_EQ(app->motion.y, 0);
    }
}

TEST_F(TrackingTest, NothingIsTrackedOrTravelledWhileTheCameraIsClosedOrNeverOpened) {
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "closed after a tracked frame" : "never opened");
        ASSERT_NO_FATAL_FAILURE(freshApp(opened));
        if (opened) {
            track(DepthImage().fill({100, 100, 80, 200}));
            app->kinect.close();
        }
        app->motion = ofPoint(5, 6, 0);
        app->movingArea = 1234;
        const cv::Mat mask = app->bandMask.getCvImage().clone();
        const int bodies = app->bodyFinder.nBlobs, movements = app->movementFinder.nBlobs;
        const ofPoint centroid = app->bodyCentroid, position = app->position, view = app->view;
        const int lastStepTime = app->lastStepTime;
        ofBackground(0, 0, 0);

        track(DepthImage().fill({300, 50, 200, 300}));

        EXPECT_EQ(ofGetBackground().r, 100);
        EXPECT_EQ(cv::countNonZero(mask != app->bandMask.getCvImage()), 0);
        EXPECT_EQ(app->bodyFinder.nBlobs, bodies);
        EXPECT_EQ(app->movementFinder.nBlobs, movements);
        EXPECT_EQ(app->bodyCentroid, centroid);
        EXPECT_EQ(app->movingArea, 1234);
        EXPECT_EQ(app->motion, ofPoint(5, 6, 0));
        EXPECT_EQ(app->position, position);
        EXPECT_EQ(app->view, view);
        EXPECT_EQ(app->lastStepTime, lastStepTime);
    }
}

TEST_F(TrackingTest, SimulatedBodyStandsWhileItsArmMovesUntilTheSceneStops) {
    const int body = rawForDepth(120), arm = rawForDepth(200);
    ASSERT_EQ(fake->load_scenario(("depth 2047\n"
                                   "rect 100 100 101 201 " + std::to_string(body) + "\n"
                                   "rect 400 100 41 41 " + std::to_string(arm) + "\n"
                                   "move 0 20\n"
                                   "still 3\n"
                                   "period 0\n").c_str()),
              0);
    // The camera's update consumes the newest delivered frame; once the scene has stopped,
    // every later frame is the same.
    auto trackNewest = [&] {
        for (int tries = 0; tries < 1000; ++tries) {
            app->movingArea = -1;
            app->update();
            if (app->movingArea != -1) return;
        }
        FAIL() << "no frame was tracked";
    };
    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_DEPTH_DELIVERED, 5, kWaitMillis));
    trackNewest();
    ASSERT_EQ(app->bodyFinder.nBlobs, 2);
    const ofxCvBlob& standing = app->bodyFinder.blobs[0];
    EXPECT_EQ(standing.area, 100 * 200);
    EXPECT_EQ(standing.boundingRect.x, 100);
    EXPECT_EQ(standing.boundingRect.y, 100);
    const ofxCvBlob& moved = app->bodyFinder.blobs[1];
    EXPECT_EQ(moved.area, 40 * 40);
    EXPECT_EQ(moved.boundingRect.x, 400);
    EXPECT_EQ(moved.boundingRect.y, 100 + 3 * 20);

    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_DEPTH_DELIVERED, fake->count(FAKE_FREENECT_DEPTH_DELIVERED) + 2,
                                     kWaitMillis));
    trackNewest();
    EXPECT_EQ(app->bodyFinder.nBlobs, 2);
    EXPECT_EQ(app->movingArea, 0);
}
}  // namespace
