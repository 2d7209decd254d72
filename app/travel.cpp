// The travel model: one step of the traveller over the globe per tracked frame, from the
// smoothed motion and the moving area that tracking has just produced.
//
// Precision: the motion angle a, the bearing w, the step and km are floats, as every member
// is; every other expression is evaluated in double and rounded to float where it is stored.

// The C library's single-precision atan2f, cosf and sinf: the model's angles are floats.
#include <math.h>

#include <cmath>
#include <mutex>

#include "ofMath.h"
#include "ofUtils.h"
#include "testApp.h"

namespace {
// Altitude times forward motion that makes one degree of arc.
constexpr double kStepScale = 500000000;
constexpr double kKilometresPerDegree = 111.111;
constexpr double kMillisPerHour = 3600000;
// The moving area's smoothing, and the altitude's decay of one seven-hundredth a step
// together with minAltitude 7.
constexpr double kAreaSmoothing = 7;
constexpr double kAltitudeDecay = -0.01;
// The heading's turn is divided by altitude * 1800 / maxAltitude.
constexpr double kTurnScale = 1800;
constexpr double kTiltAtGround = 75;
constexpr double kMaxTilt = 90;
constexpr double kRollDivisor = -10;
}  // namespace

void testApp::stepTravel() {
    // The whole step under the lock, so a preset from the server lands wholly before or after
    // it and a served view holds one step's values; inside it only arithmetic and the clock.
    std::lock_guard<std::mutex> hold(appLock);
    ofPoint& p = position;
    ofPoint& v = view;
    const ofPoint m = motion;

    // 1. Motion angle, from the y axis toward the x axis.
    const float a = ofRadToDeg(::atan2f(m.x, m.y));

    // 2. Smoothed area.
    smoothedArea = static_cast<float>(smoothedArea + (movingArea - static_cast<double>(smoothedArea)) / kAreaSmoothing);

    // 3. Bearing, with the heading before this step's turn.
    const float w = static_cast<float>(v.x - 90.0 - a);

    // 4. Step length, with the altitude before this step's change; only forward motion moves.
    const float step = static_cast<float>(p.z / kStepScale * std::fabs(m.y));

    // 5. Displayed speed over the time since the previous step's second clock reading. Two
    // steps within one millisecond keep the previous speed rather than show an infinity.
    const int t1 = ofGetElapsedTimeMillis();
    const int dt = t1 - lastStepTime;
    const float km = static_cast<float>(step * kKilometresPerDegree);
    if (dt > 0) speedKmh = static_cast<float>(km * kMillisPerHour / dt);
    lastStepTime = ofGetElapsedTimeMillis();

    // 6. Longitude, clamped rather than wrapped: the traveller stops at the 180th meridian.
    p.x = static_cast<float>(p.x - static_cast<double>(step) * ::cosf(ofDegToRad(w)));
    if (p.x > 180) p.x = 180;
    else if (p.x < -180) p.x = -180;

    // 7. Latitude.
    p.y = static_cast<float>(p.y + static_cast<double>(step) * ::sinf(ofDegToRad(w)));
    if (p.y > 90) p.y = 90;
    else if (p.y < -90) p.y = -90;

    // 8. Altitude: gain from the smoothed area, decay from the old altitude; two separate
    // bounds, so a maximum below the minimum wins.
    const double area = smoothedArea;
    p.z = static_cast<float>(p.z + (area * area / altitudeGainDivisor + (kAltitudeDecay * p.z) / minAltitude));
    if (p.z < minAltitude) p.z = static_cast<float>(minAltitude);
    if (p.z > maxAltitude) p.z = static_cast<float>(maxAltitude);

    // 9. Heading, turned with the new altitude; each correction at most once.
    v.x = static_cast<float>(v.x + m.x / (p.z * kTurnScale / maxAltitude));
    if (v.x > 360) v.x = static_cast<float>(v.x - 360.0);
    if (v.x < 0) v.x = static_cast<float>(v.x + 360.0);

    // 10. Tilt, from the new altitude.
    v.y = static_cast<float>(-kTiltAtGround * p.z / tiltAltitudeScale + kTiltAtGround);
    if (v.y > kMaxTilt) v.y = static_cast<float>(kMaxTilt);
    else if (v.y < 0) v.y = 0;

    // 11. Roll: a negative zero when there is no lateral motion.
    v.z = static_cast<float>(m.x / kRollDivisor);
}
