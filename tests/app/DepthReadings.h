// Raw readings for scenes of the simulated Kinect: what a chosen depth-image value comes from.
#pragma once

#include <cstdlib>

#include "ofxDepthCameraCalibration.h"

// The raw reading whose depth-image byte (near white, as the camera starts) is nearest to
// value; the conversion tables reach only some of the 256 bytes.
inline int rawForDepth(int value) {
    ofxDepthCameraCalibration::buildLookupTables();
    const unsigned char* table = ofxDepthCameraCalibration::getInvertedDepthTable();
    int best = 0;
    for (int raw = 0; raw < ofxDepthCameraCalibration::kNoReading; ++raw)
        if (std::abs(table[raw] - value) < std::abs(table[best] - value)) best = raw;
    return best;
}
