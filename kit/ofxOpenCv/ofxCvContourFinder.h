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
    // Outlines of the blobs in (221, 0, 204) and their contours in (0, 255, 255), scaled from
    // the image last searched to the rectangle; the drawing style is left as it was. Nothing
    // without blobs (ofxCvDraw.cpp).
    void draw(float x, float y, float w, float h);

    // Blobs of the last search, largest area first.
    std::vector<ofxCvBlob> blobs;
    int nBlobs = 0;
    // Size of the image last searched; 0 before any search.
    int searchedWidth = 0, searchedHeight = 0;
};
