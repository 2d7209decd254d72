// Lookup tables, per-frame conversion and registration of the depth camera.
#include "ofxDepthCameraCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ofLog.h"
#include "ofMath.h"

namespace {
// Depth camera intrinsics (centres as float32, reciprocal focal lengths as double).
constexpr float kDepthCentreX = 339.3078f;
constexpr float kDepthCentreY = 242.73914f;
constexpr double kDepthInvFocalX = 0.00168289441892896;
constexpr double kDepthInvFocalY = 0.0016919313269589567;
// Colour camera intrinsics.
constexpr double kColourFocalX = 529.2150809829329;
constexpr double kColourFocalY = 525.5639363005744;
constexpr float kColourCentreX = 328.94272f;
constexpr float kColourCentreY = 267.48068f;

// The single-precision tangent, correctly rounded: the stored distances were made with one,
// and a platform tanf may differ from it in the last place. The double tangent rounded once
// to float is correctly rounded for every argument the table uses.
float tangentF(float a) { return static_cast<float>(std::tan(static_cast<double>(a))); }
}  // namespace

float ofxDepthCameraCalibration::nearClipping = 26.845995f;
float ofxDepthCameraCalibration::farClipping = 400.0f;
bool ofxDepthCameraCalibration::tablesBuilt = false;
float ofxDepthCameraCalibration::distanceTable[kRawValues];
unsigned char ofxDepthCameraCalibration::depthTable[kRawValues];
unsigned char ofxDepthCameraCalibration::invertedDepthTable[kRawValues];

ofxDepthCameraCalibration::ofxDepthCameraCalibration()
    : translation(0.019985242f, -0.0007442374f, -0.010916736f) {
    registrationMatrix.set(0.9998463f, 0.0012635359f, -0.017487234f, 0,   //
                           -0.0014779096f, 0.9999239f, -0.01225138f, 0,   //
                           0.017470421f, 0.012275342f, 0.999772f, 0,      //
                           0, 0, 0, 1);
    registrationMatrix.preMultTranslate(-translation);
    registrationMatrix = ofxMatrix4x4::getTransposedOf(registrationMatrix);
    buildLookupTables();
}

ofxDepthCameraCalibration::~ofxDepthCameraCalibration() = default;

void ofxDepthCameraCalibration::buildLookupTables() {
    if (tablesBuilt) return;
    fillTables();
}

void ofxDepthCameraCalibration::setClippingInCentimetres(float nearCm, float farCm) {
    tablesBuilt = false;
    nearClipping = nearCm;
    farClipping = farCm;
    fillTables();
}

void ofxDepthCameraCalibration::fillTables() {
    ofLog(OF_LOG_VERBOSE, "Setting up LUT for distance and depth values.");
    for (int r = 0; r < kNoReading; ++r) {
        const float a = static_cast<float>(r / static_cast<double>(2842.5f) + static_cast<double>(1.1863f));
        const float t = tangentF(a);
        const float distance = static_cast<float>(
            (static_cast<double>(t) * static_cast<double>(0.1236f) - static_cast<double>(0.037f)) *
            static_cast<double>(100.0f));
        distanceTable[r] = distance;
        // Truncated, not rounded: the clamped map lands on 255 only at or beyond far.
        const double mapped = ofMapPrecise(distance, nearClipping, farClipping, 0, 255, true);
        const unsigned char d = static_cast<unsigned char>(mapped);
        depthTable[r] = d;
        invertedDepthTable[r] = static_cast<unsigned char>(255 - d);
    }
    distanceTable[kNoReading] = 0;
    depthTable[kNoReading] = 0;
    invertedDepthTable[kNoReading] = 0;
    tablesBuilt = true;
}

void ofxDepthCameraCalibration::init(int bpp) {
    bytesPerPixel = bpp;
    depthImage = new unsigned char[kPixels]();
    distanceImage = new float[kPixels]();
    registeredColour = new unsigned char[static_cast<size_t>(bytesPerPixel) * kPixels];
}

void ofxDepthCameraCalibration::clear() {
    delete[] depthImage;
    depthImage = nullptr;
    delete[] distanceImage;
    distanceImage = nullptr;
    delete[] registeredColour;
    registeredColour = nullptr;
}

void ofxDepthCameraCalibration::convertDepthFrame(const uint16_t* raw) {
    const unsigned char* table = nearWhite ? invertedDepthTable : depthTable;
    float* distance = distanceImage;
    unsigned char* depth = depthImage;
    // Eight pixels a step with the depth bytes gathered into one 64-bit store: the loop is bound
    // by stores, and one byte store per pixel would be half of them.
    static_assert(kPixels % 8 == 0, "the frame is a whole number of 8-pixel steps");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte k of the word must be pixel i + k");
    for (int i = 0; i < kPixels; i += 8) {
        // The driver's word can hold 2048 or more, past the tables: such a reading counts as
        // none at all. The eight readings' bits together tell whether any of them needs it.
        const uint16_t* r = raw + i;
        uint16_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= r[k];
        uint16_t clamped[8];
        if (bits > kNoReading) {
            for (int k = 0; k < 8; ++k) clamped[k] = std::min(r[k], kNoReading);
            r = clamped;
        }
        uint64_t bytes = 0;
        for (int k = 0; k < 8; ++k) {
            distance[i + k] = distanceTable[r[k]];
            bytes |= static_cast<uint64_t>(table[r[k]]) << (8 * k);
        }
        std::memcpy(depth + i, &bytes, sizeof bytes);
    }
}

float ofxDepthCameraCalibration::distanceAt(int x, int y) const {
    // Before init and after clear: no reading, as a fresh distance image holds everywhere.
    return distanceImage ? distanceImage[y * kWidth + x] : 0.0f;
}

float ofxDepthCameraCalibration::distanceAt(const ofPoint& p) const {
    return distanceAt(static_cast<int>(p.x), static_cast<int>(p.y));
}

ofxVec3f ofxDepthCameraCalibration::worldPointAt(int x, int y) const {
    return worldPointAt(x, y, distanceAt(x, y) / 100.0);
}

ofxVec3f ofxDepthCameraCalibration::worldPointAt(int x, int y, double z) const {
    const double wx = (x - static_cast<double>(kDepthCentreX)) * z * kDepthInvFocalX;
    const double wy = (y - static_cast<double>(kDepthCentreY)) * z * kDepthInvFocalY;
    return ofxVec3f(static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(z));
}

void ofxDepthCameraCalibration::projectToColour(const ofxVec3f& p, double& column, double& row) const {
    const ofxMatrix4x4& m = registrationMatrix;
    const double X = p.x, Y = p.y, Z = p.z;
    const double w = m(3, 0) * X + m(3, 1) * Y + m(3, 2) * Z + m(3, 3);
    const double xp = (m(0, 0) * X + m(0, 1) * Y + m(0, 2) * Z + m(0, 3)) / w;
    const double yp = (m(1, 0) * X + m(1, 1) * Y + m(1, 2) * Z + m(1, 3)) / w;
    const double zp = (m(2, 0) * X + m(2, 1) * Y + m(2, 2) * Z + m(2, 3)) / w;
    column = xp * kColourFocalX / zp;
    row = yp * kColourFocalY / zp;
}

unsigned char* ofxDepthCameraCalibration::getRegisteredColourPixels(const unsigned char* colour) {
    // One byte a pixel in infrared mode, three in RGB: the pass copies bytesPerPixel bytes from
    // the mapped pixel, so it stays inside both buffers in either mode.
    if (!registeredColour) return nullptr;
    const int bpp = bytesPerPixel;
    unsigned char* out = registeredColour;
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c, out += bpp) {
            const ofxVec3f world = worldPointAt(c, r);
            if (world.z == 0) {
                std::memset(out, 0, bpp);
                continue;
            }
            double column, row;
            projectToColour(world, column, row);
            // Rounded before the centre is added, truncated after it.
            const float cx = ofClamp(static_cast<float>(std::round(column) + kColourCentreX), 0, kWidth - 1);
            const float cy = ofClamp(static_cast<float>(std::round(row) + kColourCentreY), 0, kHeight - 1);
            const int ix = static_cast<int>(cx);
            const int iy = static_cast<int>(cy);
            std::memcpy(out, colour + (static_cast<size_t>(iy) * kWidth + ix) * bpp, bpp);
        }
    }
    return registeredColour;
}

ofxVec2f ofxDepthCameraCalibration::colourCoordinateAt(int x, int y) const {
    double column, row;
    projectToColour(worldPointAt(x, y), column, row);
    return ofxVec2f(ofClamp(static_cast<float>(column + kColourCentreX), 0, kWidth - 1),
                    ofClamp(static_cast<float>(row + kColourCentreY), 0, kHeight - 1));
}

ofxVec2f ofxDepthCameraCalibration::colourCoordinateAt(const ofxVec2f& p) const {
    return colourCoordinateAt(static_cast<int>(p.x), static_cast<int>(p.y));
}
