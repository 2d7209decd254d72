// The image add-on's 8-bit grey image over an OpenCV matrix that lives from allocate() on,
// so per-frame work reuses one buffer.
#pragma once

#include <opencv2/core.hpp>

class ofxCvGrayscaleImage {
public:
    // Allocates width by height pixels, all 0 (black).
    void allocate(int w, int h);
    // Every pixel to value.
    void set(float value);

    unsigned char* getPixels() { return image.data; }
    cv::Mat& getCvImage() { return image; }
    const cv::Mat& getCvImage() const { return image; }

    int width = 0;
    int height = 0;
    bool bAllocated = false;

private:
    cv::Mat image;
};
