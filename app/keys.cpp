// The keyboard commands. ESC has none here: the kit ends the run after this handler returns.
#include <algorithm>
#include <cstdint>

#include "testApp.h"

namespace {
constexpr int kKeyUp = 357;    // 256 + the window system's code 101, which the e key also has
constexpr int kKeyDown = 359;
constexpr int kMaxLimit = 255;
constexpr int kMaxTilt = 30;
constexpr int kMaxSpeedFactor = 255;

// A step that clamps only at the end it moves toward, in 64 bits: a value from the settings
// file may sit at the edge of the int range.
int raised(int value, int upper) { return static_cast<int>(std::min<int64_t>(int64_t{value} + 1, upper)); }
int lowered(int value, int lower) { return static_cast<int>(std::max<int64_t>(int64_t{value} - 1, lower)); }
}  // namespace

void testApp::onKeyPress(int key) {
    switch (key) {
        case ' ': useOpenCvMask = !useOpenCvMask; break;
        case '+':
        case '=': nearLimit = raised(nearLimit, kMaxLimit); break;
        case '-': nearLimit = lowered(nearLimit, 0); break;
        case ',':
        case '<': farLimit = lowered(farLimit, 0); break;
        case '.':
        case '>': farLimit = raised(farLimit, kMaxLimit); break;
        case '1': sensitivity = lowered(sensitivity, 0); break;
        case '4': sensitivity = raised(sensitivity, kMaxLimit); break;
        // Tested before the step, so a value from the settings file outside 1..255 moves
        // toward the range by one, or not at all.
        case 'j':
            if (speedFactor > 1) --speedFactor;
            break;
        case 'k':
            if (speedFactor < kMaxSpeedFactor) ++speedFactor;
            break;
        case 'a': goToPreset(0); break;
        case 'z': goToPreset(1); break;
        case 'e': goToPreset(2); break;
        case 'r': goToPreset(3); break;
        // Levelled first, so the ending worker sends 0 as its last motor command; close
        // returns once the worker has ended.
        case 'c':
            kinect.setTiltAngle(0);
            kinect.close();
            break;
        // The new worker moves the motor to the operator's tilt on its first pass.
        case 'o':
            kinect.setTiltAngle(static_cast<float>(cameraTilt));
            kinect.open();
            break;
        case 'w': kinect.setNearWhite(!kinect.isNearWhite()); break;
        // Sent on every press, also when the value stays at its bound.
        case kKeyUp:
            cameraTilt = raised(cameraTilt, kMaxTilt);
            kinect.setTiltAngle(static_cast<float>(cameraTilt));
            break;
        case kKeyDown:
            cameraTilt = lowered(cameraTilt, -kMaxTilt);
            kinect.setTiltAngle(static_cast<float>(cameraTilt));
            break;
        default: break;
    }
}
