// The kit's log, linear map, clamp and distance.
#include <gtest/gtest.h>

#include <cfloat>

#include "LogCapture.h"
#include "ofMath.h"

namespace {
// The threshold starts at warning, so verbose and notice print nothing while higher levels print
// their name prefix, the message and a newline; under a capture given OF_LOG_VERBOSE, both lower
// levels print as well.
TEST(KitLog, PrintsPrefixedLinesAtOrAboveTheThreshold) {
    struct Case {
        int level;
        const char* expected;
    } cases[] = {
        {OF_LOG_VERBOSE, ""},
        {OF_LOG_NOTICE, ""},
        {OF_LOG_WARNING, "OF_WARNING: m\n"},
        {OF_LOG_ERROR, "OF_ERROR: m\n"},
        {OF_LOG_FATAL_ERROR, "OF_FATAL_ERROR: m\n"},
    };
    // Checked first, because each case below relies on this default threshold.
    EXPECT_EQ(ofGetLogLevel(), OF_LOG_WARNING);
    for (const Case& c : cases) {
        LogCapture log;
        ofLog(c.level, "m");
        EXPECT_EQ(log.text(), c.expected) << c.level;
    }
    LogCapture log(OF_LOG_VERBOSE);
    ofLog(OF_LOG_VERBOSE, "v");
    ofLog(OF_LOG_NOTICE, "n");
    EXPECT_EQ(log.text(), "OF_VERBOSE: v\nOF_NOTICE: n\n");
}

// Worked numbers: 5 in 0..10 maps to 127.5, and unclamped -5 extrapolates to -127.5. With the
// input range reversed as 10..0, 15 clamps to 0 and 0 gives 255, so clamping holds whichever way
// the input runs.
TEST(KitMath, MapIsLinearAndClampsBothWays) {
    struct Case {
        float value, inMin, inMax;
        bool clamp;
        float expected;
    } cases[] = {
        {5, 0, 10, false, 127.5f}, {-5, 0, 10, false, -127.5f}, {-5, 0, 10, true, 0},
        {15, 0, 10, true, 255},    {15, 10, 0, true, 0},        {0, 10, 0, true, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(ofMap(c.value, c.inMin, c.inMax, 0, 255, c.clamp), c.expected);
}

// Equal bounds give the output minimum 7 whatever the value, and the expected log text ends in two
// newlines.
TEST(KitMath, MapOfAnEmptyRangeWarnsAndGivesTheOutputMinimum) {
    LogCapture log;
    EXPECT_EQ(ofMap(3, 1, 1, 7, 9, true), 7);
    EXPECT_EQ(log.text(), "OF_WARNING: ofMap: avoiding possible divide by zero, check inputMin and inputMax\n\n");
}

// A width of exactly FLT_EPSILON must not count as empty: the value at inMax maps to 9 and nothing
// is logged.
TEST(KitMath, MapOfARangeExactlyTheFloatEpsilonWideIsNotEmpty) {
    LogCapture log;
    EXPECT_EQ(ofMap(1 + FLT_EPSILON, 1, 1 + FLT_EPSILON, 7, 9, true), 9);
    EXPECT_EQ(log.text(), "");
}

TEST(KitMath, ClampGivesTheNearestBound) {
    EXPECT_EQ(ofClamp(-1, 0, 639), 0);
    EXPECT_EQ(ofClamp(700, 0, 639), 639);
    EXPECT_EQ(ofClamp(12.5f, 0, 639), 12.5f);
}

// (-2, 7) to (4, -1) differs by 6 and 8, giving 10; 3e30 squared exceeds the float maximum, yet
// 5e30 must come back exact.
TEST(KitMath, DistanceIsEuclidean) {
    EXPECT_EQ(ofDist(0, 0, 3, 4), 5);
    EXPECT_EQ(ofDist(1, 1, 1, 1), 0);
    EXPECT_EQ(ofDist(0, 0, -12.9f, 0), 12.9f);
    EXPECT_EQ(ofDist(-2, 7, 4, -1), 10);
    // No overflow in the squares of large coordinates.
    EXPECT_EQ(ofDist(0, 0, 3e30f, 4e30f), 5e30f);
}
}  // namespace
