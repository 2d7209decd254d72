// The vector-math add-on's 4 by 4 float matrix, row-major: _mat[row][column].
#pragma once

#include "ofxVec3f.h"

class ofxMatrix4x4 {
public:
    ofxMatrix4x4() { makeIdentityMatrix(); }

    void set(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13, float a20,
             float a21, float a22, float a23, float a30, float a31, float a32, float a33) {
        const float v[16] = {a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33};
        for (int i = 0; i < 16; ++i) _mat[i / 4][i % 4] = v[i];
    }

    void makeIdentityMatrix() {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) _mat[r][c] = r == c ? 1.0f : 0.0f;
    }

    float& operator()(int row, int col) { return _mat[row][col]; }
    float operator()(int row, int col) const { return _mat[row][col]; }

    // this = Translate(v) * this: row 3 gains v[k] times row k for each non-zero component.
    // Each sum is carried in long double and rounded to float once, at the end: the stored
    // values are the float nearest each exact sum, and a sum rounded to float after every step
    // can land one place off (the registration's translation in x does).
    void preMultTranslate(const ofxVec3f& v) {
        for (int c = 0; c < 4; ++c) {
            long double sum = _mat[3][c];
            for (int k = 0; k < 3; ++k)
                if (v[k] != 0.0f) sum += static_cast<long double>(v[k]) * _mat[k][c];
            _mat[3][c] = static_cast<float>(sum);
        }
    }

    static ofxMatrix4x4 getTransposedOf(const ofxMatrix4x4& m) {
        ofxMatrix4x4 t;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) t._mat[r][c] = m._mat[c][r];
        return t;
    }

    float _mat[4][4];
};
