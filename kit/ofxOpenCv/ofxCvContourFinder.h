// The image add-on's blob finder and its blob record.
#pragma once

#include <vector>

#include "ofTypes.h"

struct ofxCvBlob {
    float area = 0;
    float length = 0;
    ofRectangle boundingRect;
    ofPoint centroid;
    bool hole = false;
    std::vector<ofPoint> pts;
    int nPts = 0;
};

class ofxCvContourFinder {
public:
    // Blobs of the last search, largest area first.
    std::vector<ofxCvBlob> blobs;
    int nBlobs = 0;
};
