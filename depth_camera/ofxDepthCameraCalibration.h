// Raw depth readings to centimetres and to the 8-bit depth image, through lookup tables
// built once per run, plus the fixed depth-to-colour registration offered on request.
#pragma once

#include <cstdint>

#include "ofTypes.h"
#include "ofxMatrix4x4.h"
#include "ofxVec2f.h"
#include "ofxVec3f.h"

class ofxDepthCameraCalibration {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kPixels = kWidth * kHeight;
    static constexpr int kRawValues = 2048;
    static constexpr uint16_t kNoReading = 2047;

    ofxDepthCameraCalibration();
    // Releases nothing: the owner calls clear() first.
    virtual ~ofxDepthCameraCalibration();

    ofxDepthCameraCalibration(const ofxDepthCameraCalibration&) = delete;
    ofxDepthCameraCalibration& operator=(const ofxDepthCameraCalibration&) = delete;

    // Allocates the three images; the owner calls clear() before each init().
    void init(int bytesPerPixel);
    void clear();

    // raw: 640 by 480 readings; one of 2048 or more is taken as 2047, no reading.
    void convertDepthFrame(const uint16_t* raw);

    unsigned char* getDepthImagePixels() { return depthImage; }
    float* getDistancePixels() { return distanceImage; }

    // No bounds test: 0 <= x <= 639 and 0 <= y <= 479 are the caller's to keep. Without a
    // distance image (before init, after clear) every pixel is at distance 0.
    float distanceAt(int x, int y) const;
    float distanceAt(const ofPoint& p) const;
    ofxVec3f worldPointAt(int x, int y) const;
    ofxVec3f worldPointAt(int x, int y, double z) const;

    // colour: 640 by 480 pixels of bytesPerPixel bytes each. Null before init and after clear.
    unsigned char* getRegisteredColourPixels(const unsigned char* colour);
    ofxVec2f colourCoordinateAt(int x, int y) const;
    ofxVec2f colourCoordinateAt(const ofxVec2f& p) const;

    bool isNearWhite() const { return nearWhite; }
    void setNearWhite(bool white) { nearWhite = white; }

    const ofxMatrix4x4& getRegistrationMatrix() const { return registrationMatrix; }

    static void buildLookupTables();
    static void setClippingInCentimetres(float nearCm, float farCm);
    static float getNearClippingInCentimetres() { return nearClipping; }
    static float getFarClippingInCentimetres() { return farClipping; }

    static const float* getDistanceTable() { return distanceTable; }
    static const unsigned char* getDepthTable() { return depthTable; }
    static const unsigned char* getInvertedDepthTable() { return invertedDepthTable; }

private:
    static void fillTables();
    // Registration transform and projection of one world point into the colour image,
    // before rounding; shared by the pass and the single-pixel lookup.
    void projectToColour(const ofxVec3f& world, double& column, double& row) const;

    ofxVec3f translation;
    ofxMatrix4x4 registrationMatrix;
    float* distanceImage = nullptr;
    unsigned char* depthImage = nullptr;
    unsigned char* registeredColour = nullptr;
    bool nearWhite = true;
    int32_t bytesPerPixel = 3;

    static float nearClipping;
    static float farClipping;
    static bool tablesBuilt;
    static float distanceTable[kRawValues];
    static unsigned char depthTable[kRawValues];
    static unsigned char invertedDepthTable[kRawValues];
};
