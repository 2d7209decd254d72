// The image add-on's blob finder and its blob record.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "ofTypes.h"
#include "ofxCvGrayscaleImage.h"

struct ofxCvBlob {
    // The absolute area of the outline polygon, in pixels.
    float area = 0;
    // The closed outline's length.
    float length = 0;
    ofRectangle boundingRect;
    // The polygon's first moments over its area, in the searched image's pixels.
    ofPoint centroid;
    // The outline is the border of a hole in a region.
    bool hole = false;
    std::vector<ofPoint> pts;
    int nPts = 0;
};

class ofxCvContourFinder {
public:
    // Traces the outlines of the non-zero regions of image, on a copy of its own: outer
    // outlines only, or with findHoles the borders of holes too. Keeps the outlines with
    // minArea < area < maxArea, largest first (equal areas in the order they were traced), at
    // most nConsidered of them; approximate keeps only the end points of straight runs.
    // Returns nBlobs.
    int findContours(const ofxCvGrayscaleImage& image, int minArea, int maxArea, int nConsidered, bool findHoles,
                     bool approximate = true);

    // Outlines of the blobs in (221, 0, 204) and their contours in (0, 255, 255), scaled from
    // the image last searched to the rectangle; the drawing style is left as it was. Nothing
    // without blobs (ofxCvDraw.cpp).
    void draw(float x, float y, float w, float h);

    // Blobs of the last search, largest area first.
    std::vector<ofxCvBlob> blobs;
    int nBlobs = 0;
    // The size of the image last searched, for drawing the blobs at another scale.
    int searchedWidth = 0, searchedHeight = 0;

private:
    struct Candidate {
        double area;
        int contour;
    };
    void resizeBlobs(size_t n);

    // Every buffer below lives across searches: after the first frames a search allocates
    // nothing of its own.
    cv::Mat searched;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    std::vector<Candidate> accepted;
    // Point lists of blobs that left the list, kept for the blobs of later searches.
    std::vector<std::vector<ofPoint>> spareOutlines;
};
