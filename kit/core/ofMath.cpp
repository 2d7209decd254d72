// The kit's number helpers.
#include "ofMath.h"

#include <cfloat>
#include <cmath>

#include "ofLog.h"

// Clamping applies only when clamp is set; otherwise a value outside the input range extrapolates
// past the output bounds.
double ofMapPrecise(double value, double inputMin, double inputMax, double outputMin, double outputMax, bool clamp) {
    // The threshold is float's epsilon even here in double, so ofMap and ofMapPrecise turn away
    // the same input ranges.
    if (std::fabs(inputMin - inputMax) < FLT_EPSILON) {
        ofLog(OF_LOG_WARNING, "ofMap: avoiding possible divide by zero, check inputMin and inputMax\n");
        return outputMin;
    }
    // For example, value 5 in [0, 10] onto [100, 200] gives 5 / 10 * 100 + 100 = 150.
    double out = (value - inputMin) / (inputMax - inputMin) * (outputMax - outputMin) + outputMin;
    if (clamp) {
        // A reversed output range such as [1, 0] swaps which bound caps which side: out = -0.5
        // becomes 0 and 1.5 becomes 1.
        if (outputMax < outputMin) {
            if (out < outputMax) out = outputMax;
            else if (out > outputMin) out = outputMin;
        } else {
            if (out > outputMax) out = outputMax;
            else if (out < outputMin) out = outputMin;
        }
    }
    return out;
}

float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp) {
    return static_cast<float>(ofMapPrecise(value, inputMin, inputMax, outputMin, outputMax, clamp));
}

namespace {
constexpr double kPi = 3.14159265358979323846;
}

float ofRadToDeg(float radians) { return static_cast<float>(radians * (180.0 / kPi)); }

float ofDegToRad(float degrees) { return static_cast<float>(degrees * (kPi / 180.0)); }

float ofClamp(float value, float min, float max) {
    return value < min ? min : value > max ? max : value;
}

float ofDist(float x1, float y1, float x2, float y2) {
    // Differences are taken in double, so (0, 0) to (3, 4) gives exactly 5 and large coordinates
    // keep their precision when squared.
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
