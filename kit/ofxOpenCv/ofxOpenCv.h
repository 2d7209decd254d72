// The image add-on over OpenCV.
#pragma once

#include "ofxCvContourFinder.h"
#include "ofxCvGrayscaleImage.h"
