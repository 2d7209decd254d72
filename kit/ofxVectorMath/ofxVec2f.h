// The vector-math add-on's two-float vector.
#pragma once

class ofxVec2f {
public:
    ofxVec2f(float x = 0, float y = 0) : x(x), y(y) {}
    bool operator==(const ofxVec2f& o) const { return x == o.x && y == o.y; }
    float x, y;
};
