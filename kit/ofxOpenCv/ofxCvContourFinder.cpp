// The image add-on's blob finder over OpenCV's border following.
#include "ofxCvContourFinder.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

int ofxCvContourFinder::findContours(const ofxCvGrayscaleImage& image, int minArea, int maxArea, int nConsidered,
                                     bool findHoles, bool approximate) {
    image.getCvImage().copyTo(searched);
    searchedWidth = searched.cols;
    searchedHeight = searched.rows;
    if (searched.empty()) {
        resizeBlobs(0);
        nBlobs = 0;
        return nBlobs;
    }

    // Two levels tell a hole's border (it has a parent) from a region's outer outline.
    cv::findContours(searched, contours, hierarchy, findHoles ? cv::RETR_CCOMP : cv::RETR_EXTERNAL,
                     approximate ? cv::CHAIN_APPROX_SIMPLE : cv::CHAIN_APPROX_NONE);

    accepted.clear();
    for (size_t i = 0; i < contours.size(); ++i) {
        const double area = cv::contourArea(contours[i]);
        if (minArea < area && area < maxArea) accepted.push_back({area, static_cast<int>(i)});
    }
    std::sort(accepted.begin(), accepted.end(), [](const Candidate& a, const Candidate& b) {
        return a.area > b.area || (a.area == b.area && a.contour < b.contour);
    });

    const size_t n = std::min(accepted.size(), static_cast<size_t>(std::max(nConsidered, 0)));
    resizeBlobs(n);
    for (size_t j = 0; j < n; ++j) {
        const std::vector<cv::Point>& outline = contours[static_cast<size_t>(accepted[j].contour)];
        ofxCvBlob& blob = blobs[j];
        blob.area = static_cast<float>(accepted[j].area);
        blob.length = static_cast<float>(cv::arcLength(outline, true));
        const cv::Rect box = cv::boundingRect(outline);
        blob.boundingRect = ofRectangle(box.x, box.y, box.width, box.height);
        const cv::Moments moments = cv::moments(outline);
        if (moments.m00 != 0) {
            blob.centroid.set(static_cast<float>(moments.m10 / moments.m00), static_cast<float>(moments.m01 / moments.m00));
        } else {
            // A line of pixels has no area to divide by (a negative minArea lets it through).
            blob.centroid.set(box.x + (box.width - 1) / 2.0f, box.y + (box.height - 1) / 2.0f);
        }
        blob.hole = findHoles && hierarchy[static_cast<size_t>(accepted[j].contour)][3] >= 0;
        blob.pts.resize(outline.size());
        for (size_t k = 0; k < outline.size(); ++k) blob.pts[k].set(outline[k].x, outline[k].y);
        blob.nPts = static_cast<int>(outline.size());
    }
    nBlobs = static_cast<int>(n);
    return nBlobs;
}

void ofxCvContourFinder::resizeBlobs(size_t n) {
    // Point lists move between the blob list and the spares instead of being freed, so a
    // steady scene reuses the same buffers frame after frame.
    while (blobs.size() > n) {
        spareOutlines.push_back(std::move(blobs.back().pts));
        blobs.pop_back();
    }
    while (blobs.size() < n) {
        blobs.emplace_back();
        if (!spareOutlines.empty()) {
            blobs.back().pts = std::move(spareOutlines.back());
            spareOutlines.pop_back();
        }
    }
}
