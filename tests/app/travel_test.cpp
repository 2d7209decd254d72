// The travel step of the real application object, with the kit's clock supplied by the test
// so every interval is exact. Values are stated by hand or taken from the model's description.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "TempWorkDir.h"
#include "ofUtils.h"
#include "testApp.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// The clock the step reads: each reading takes the next of the queued times, and the last one
// stays. Every reading also tells whether the application lock was held at that moment.
struct TestClock {
    std::vector<int> readings{0};
    size_t next = 0;
    testApp* app = nullptr;
    int readingsUnderLock = 0, readingsTotal = 0;
};
TestClock testClock;

int readTestClock() {
    ++testClock.readingsTotal;
    if (testClock.app) {
        // The lock belongs to the step on this thread; only another thread may try it.
        bool held = false;
        std::thread([&] {
            held = !testClock.app->appLock.try_lock();
            if (!held) testClock.app->appLock.unlock();
        }).join();
        testClock.readingsUnderLock += held;
    }
    const int now = testClock.readings[std::min(testClock.next, testClock.readings.size() - 1)];
    if (testClock.next < testClock.readings.size()) ++testClock.next;
    return now;
}

class TravelTest : public TempWorkDir {
protected:
    void SetUp() override {
        TempWorkDir::SetUp();
        app = std::make_unique<testApp>();
        app->setTravelDefaults();
        testClock = TestClock();
        ofSetElapsedTimeSource(readTestClock);
    }
    void TearDown() override {
        ofSetElapsedTimeSource(nullptr);
        app.reset();
        TempWorkDir::TearDown();
    }
    // One step with both clock readings at millis.
    void stepAt(int millis) {
        testClock.readings = {millis};
        testClock.next = 0;
        app->stepTravel();
    }
    void place(float longitude, float latitude, float altitude, float heading, float tilt = 0) {
        app->position = ofPoint(longitude, latitude, altitude);
        app->view = ofPoint(heading, tilt, 0);
    }

    std::unique_ptr<testApp> app;
};

TEST_F(TravelTest, StillMotionMovesNothingButTheAltitudeAndRollsByNegativeZero) {
    place(2.5f, 42.5f, 100, 30, 60);
    app->motion = ofPoint(0, 0, 0);
    app->smoothedArea = 700;  // 700 * 700 / 1500000 up, 100 / 700 down
    app->movingArea = 700;
    app->speedKmh = 123;
    stepAt(16);
    EXPECT_EQ(app->position.x, 2.5f);
    EXPECT_EQ(app->position.y, 42.5f);
    EXPECT_FLOAT_EQ(app->position.z, 100.18381f);
    EXPECT_EQ(app->view.x, 30);
    EXPECT_EQ(app->speedKmh, 0);
    EXPECT_EQ(app->view.z, 0);
    EXPECT_TRUE(std::signbit(app->view.z)) << "roll is 0 / -10";
}

TEST_F(TravelTest, AltitudeMovesWithTheAreaSmoothedInThisVeryStep) {
    // Up by the square of this step's smoothed area over 1500000, down by a seven-hundredth;
    // each worked out in double and kept as a float, to the bit.
    struct Case {
        float altitudeBefore, smoothedBefore;
        int movingArea;
        float smoothedAfter, altitude;
    };
    const Case cases[] = {
        {100, 0, 7000, 1000, 100.52381134f},          // 1000^2 / 1500000 up, not 0
        {100, 1000, 0, 857.14288330f, 100.34693909f},  // 857.14^2 / 1500000 up, not 1000^2 / 1500000
        {10, 2000, 0, 1714.28576660f, 11.94489765f},   // a float sum would end a bit higher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.altitudeBefore << " m, smoothed area " << c.smoothedBefore
                                        << ", moving area " << c.movingArea);
        place(0, 0, c.altitudeBefore, 0);
        app->motion = ofPoint(0, 0, 0);
        app->smoothedArea = c.smoothedBefore;
        app->movingArea = c.movingArea;
        stepAt(16);
        EXPECT_EQ(app->smoothedArea, c.smoothedAfter);
        EXPECT_EQ(app->position.z, c.altitude);
    }
}

TEST_F(TravelTest, HeadingTurnsAndIsCorrectedAtMostOncePerStep) {
    // At altitude 7 with a maximum of 12600 the turn is m.x / (7 * 1800 / 12600) = m.x.
    app->maxAltitude = 12600;
    struct Case {
        float heading, turn, expected, tolerance;
    };
    const Case cases[] = {
        {350, 20, 10, 0},
        {-107.33149f, 1, 253.6685f, 1e-4f},  // a preset's heading, brought into range
        {350, 400, 390, 0},                  // more than a turn: above 360 until a later step
        {-10, -400, -50, 0},
        {340, 20, 360, 0},                   // on the bound: stands
        {20, -20, 0, 0},
        {350, 10.5f, 0.5f, 0},               // just past either bound: brought back
        {5, -5.5f, 359.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << " turned by " << c.turn);
        place(0, 0, 7, c.heading);
        app->motion = ofPoint(c.turn, 0, 0);
        stepAt(16);
        EXPECT_NEAR(app->view.x, c.expected, c.tolerance);
        EXPECT_EQ(app->position.x, 0);
        EXPECT_EQ(app->position.y, 0);
        EXPECT_EQ(app->view.z, c.turn / -10);
    }
}

TEST_F(TravelTest, StepFollowsTheHeadingAndTheMotionsDirection) {
    // At altitude 8000 a forward motion of 1000 steps 0.016 degrees.
    struct Case {
        float heading, mx, my;
        double bearing;  // 0 north, 90 east
        double length;
    };
    const Case cases[] = {
        {0, 0, -1000, 0, 0.016},      // motion up in the image: straight ahead
        {0, 0, 1000, 180, 0.016},     // down: backwards
        {90, 0, -1000, 90, 0.016},    //
        {200, 0, -1000, 200, 0.016},  //
        {0, 1000, -1000, 45, 0.016},  // bent to the right by lateral motion to the right
        {0, -1000, -1000, -45, 0.016},
        {0, 1000, 0, 0, 0},           // purely lateral: no step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << ", motion " << c.mx << ", " << c.my);
        place(0, 0, 8000, c.heading);
        app->motion = ofPoint(c.mx, c.my, 0);
        stepAt(16);
        const double east = app->position.x, north = app->position.y;
        EXPECT_NEAR(std::hypot(east, north), c.length, 1e-6);
        if (c.length > 0) {
            EXPECT_NEAR(std::remainder(std::atan2(east, north) * 180 / kPi - c.bearing, 360), 0, 1e-3);
        }
    }
}

TEST_F(TravelTest, LongitudeAndLatitudeStopAtTheirBounds) {
    // Steps of 0.5 degrees: altitude 8000, forward motion 31250.
    struct Case {
        float heading, longitude, latitude, expectedLongitude, expectedLatitude;
    };
    const Case cases[] = {
        {90, 179.9f, 0, 180, 0},     // east past the 180th meridian: held, not wrapped
        {270, -179.9f, 0, -180, 0},  // west
        {0, 0, 89.9f, 0, 90},        // north past the pole
        {180, 0, -89.9f, 0, -90},
        {90, 179.5f, 0, 180, 0},     // exactly onto the bound
        {90, 179.25f, 0, 179.75f, 0},  // within the last degree: stands
        {270, -179.25f, 0, -179.75f, 0},
        {0, 0, 89.25f, 0, 89.75f},
        {180, 0, -89.25f, 0, -89.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " from " << c.longitude << ", " << c.latitude);
        place(c.longitude, c.latitude, 8000, c.heading);
        app->motion = ofPoint(0, -31250, 0);
        stepAt(16);
        EXPECT_NEAR(app->position.x, c.expectedLongitude, 1e-5);
        EXPECT_NEAR(app->position.y, c.expectedLatitude, 1e-5);
        if (std::fabs(c.expectedLongitude) == 180) {
            EXPECT_EQ(std::fabs(app->position.x), 180);
        }
        if (std::fabs(c.expectedLatitude) == 90) {
            EXPECT_EQ(std::fabs(app->position.y), 90);
        }
    }
}

TEST_F(TravelTest, MaximumBelowTheMinimumHoldsTheAltitudeAtTheMaximum) {
    app->maxAltitude = 5;
    place(0, 0, 0, 0);
    for (const int moving : {0, 5000, 50000, 0}) {
        app->movingArea = moving;
        app->motion = ofPoint(3, -40, 0);
        stepAt(16 * (moving + 1));
        EXPECT_EQ(app->position.z, 5) << "moving area " << moving;
    }
}

TEST_F(TravelTest, FirstStepAfterAPresetLiftsTheTravellerToTheMinimumAltitude) {
    // Preset 0 as it stands after the jump: altitude 0, roll 0, a negative heading.
    place(kHomeLongitude, kHomeLatitude, 0, -107.33149f, 74.17237f);
    app->motion = ofPoint(0, 0, 0);
    stepAt(16);
    EXPECT_EQ(app->position.z, 7);
    EXPECT_EQ(app->view.y, 74.895f);  // -75 * 7 / 5000 + 75
    EXPECT_NEAR(app->view.x, 252.66851f, 1e-4);
}

TEST_F(TravelTest, TiltFallsWithTheAltitudeWithinItsBounds) {
    struct Case {
        int maxAltitude, tiltAltitudeScale;
        float startAltitude, altitude, tilt;
    };
    const Case cases[] = {
        {2500, 5000, 2600, 2500, 37.5f},  // held at a maximum of 2500: halfway down
        {8000, 5000, 8100, 8000, 0},      // -45, raised to the lower bound
        {8000, 5000, 8010.9443f, 7999.5f, 0},  // the altitude falls to just below its maximum: stands
        {8000, -10, 7, 7, 90},            // a negative scale: 127.5, down to the upper bound
        {8000, 7900, 8100, 8000, 0},      // -0.95, just below the lower bound
        {8000, 8100, 8100, 8000, 0.92592591f},  // just above it: stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maxAltitude << ", scale " << c.tiltAltitudeScale);
        app->maxAltitude = c.maxAltitude;
        app->tiltAltitudeScale = c.tiltAltitudeScale;
        place(0, 0, c.startAltitude, 0);
        stepAt(16);
        EXPECT_EQ(app->position.z, c.altitude);
        EXPECT_EQ(app->view.y, c.tilt);
    }
}

TEST_F(TravelTest, ConstantMovingAreaSettlesTheAltitudeAtSevenHundredAreaSquaredOverTheDivisor) {
    // 700 * 1000 * 1000 / 1500000 = 466.67 m.
    place(0, 0, 7, 0);
    app->motion = ofPoint(0, 0, 0);
    app->movingArea = 1000;
    for (int i = 1; i <= 30000; ++i) stepAt(16 * i);
    EXPECT_NEAR(app->smoothedArea, 1000, 1e-3);
    EXPECT_NEAR(app->position.z, 466.67, 0.02);
}

TEST_F(TravelTest, DisplayedSpeedIsTheStepOverTheTimeSinceThePreviousStep) {
    // Altitude 8000 and |m.y| 1000: 0.016 degrees, about 1.7778 km; each step starts there.
    struct Case {
        int millis;
        float altitude;
        float speed;
        float tolerance;
    };
    const Case cases[] = {
        {16, 8000, 399999.625f, 0},       // 16 ms after the clock's start
        {16, 8000, 399999.625f, 0},       // the same millisecond: the previous speed stands
        {60016, 8000, 106.66657f, 1e-4f},  // after a pause of a minute
        {60032, 8000, 399999.625f, 0},
        {60048, 7, 349.99963379f, 0},     // km kept as a float first: a double would give 349.99966
    };
    app->motion = ofPoint(0, 1000, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.millis << " ms from " << c.altitude << " m");
        place(0, 0, c.altitude, 0);
        stepAt(c.millis);
        EXPECT_NEAR(app->speedKmh, c.speed, c.tolerance);
        EXPECT_TRUE(std::isfinite(app->speedKmh));
        EXPECT_EQ(app->lastStepTime, c.millis);
    }
}

TEST_F(TravelTest, SpeedIsTimedFromThePreviousStepsSecondClockReading) {
    app->motion = ofPoint(0, -1000, 0);
    place(0, 0, 8000, 0);
    testClock.app = app.get();
    // First step: read at 100, then 105. Second: read at 121, 16 ms after 105.
    testClock.readings = {100, 105, 121, 130};
    app->stepTravel();
    EXPECT_EQ(app->lastStepTime, 105);
    place(0, 0, 8000, 0);
    app->stepTravel();
    EXPECT_EQ(app->speedKmh, 399999.625f);
    EXPECT_EQ(app->lastStepTime, 130);
    EXPECT_EQ(testClock.readingsTotal, 4);
    EXPECT_EQ(testClock.readingsUnderLock, 4) << "the step reads the clock under the application lock";
}

TEST_F(TravelTest, NoTravelValueBecomesNotANumberWhateverTheSettingsFileHolds) {
    // Indices 4, 5, 6 and 7: maximum altitude, speed factor, gain divisor, tilt scale.
    const char* files[] = {
        "a=230\nb=70\nc=80\nd=0\nmax=0\nspeed=30\ndivisor=0\nscale=0\n",
        "a=230\nb=70\nc=80\nd=0\nmax=-5\nspeed=-30\ndivisor=-1\nscale=-1\n",
        "a=230\nb=70\nc=80\nd=0\nmax=2147483647\nspeed=2147483647\ndivisor=1\nscale=2147483647\n",
        "a=230\nb=70\nc=80\nd=0\nmax=-2147483648\nspeed=-2147483648\ndivisor=-2147483648\nscale=-2147483648\n",
        "a=230\nb=70\nc=80\nd=0\nmax=1\nspeed=1\ndivisor=99999999999\nscale=1\n",
    };
    const float motions[][2] = {{0, 0}, {1e12f, -1e12f}, {-3e9f, 0}, {0, 2e12f}, {-1, 1}};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        writeFile("data/preferences.txt", file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app->loadPreferences();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        place(kHomeLongitude, kHomeLatitude, 0, -107.33149f, 74.17237f);
        app->smoothedArea = 0;
        int millis = 0;
        for (int i = 0; i < 2000; ++i) {
            const float* m = motions[(i / 50) % 5];
            app->motion = ofPoint(m[0], m[1], 0);
            app->movingArea = i % 3 == 0 ? 0 : 20 * 153599;
            millis += i % 4 == 0 ? 0 : 16;
            stepAt(millis);
            for (const float value : {app->position.x, app->position.y, app->position.z, app->view.x, app->view.y,
                                      app->view.z, app->smoothedArea, app->speedKmh})
                ASSERT_TRUE(std::isfinite(value)) << "step " << i;
        }
    }
}
}  // namespace
