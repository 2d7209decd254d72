// The vector-math add-on's three-float vector: an ofPoint with vector meaning.
#pragma once

#include "ofTypes.h"

class ofxVec3f : public ofPoint {
public:
    ofxVec3f(float x = 0, float y = 0, float z = 0) : ofPoint(x, y, z) {}
    ofxVec3f(const ofPoint& p) : ofPoint(p) {}
    ofxVec3f operator-() const { return ofxVec3f(-x, -y, -z); }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
