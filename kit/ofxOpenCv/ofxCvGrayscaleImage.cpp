// The image add-on's grey image.
#include "ofxCvGrayscaleImage.h"

void ofxCvGrayscaleImage::allocate(int w, int h) {
    image.create(h, w, CV_8UC1);
    image.setTo(0);
    width = w;
    height = h;
    bAllocated = true;
}

void ofxCvGrayscaleImage::set(float value) { image.setTo(value); }
