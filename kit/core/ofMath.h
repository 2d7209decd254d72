// The kit's number helpers: linear map with clamp, clamp and distance.
#pragma once

// Maps value from [inputMin, inputMax] onto [outputMin, outputMax], evaluated in double
// precision. When the input range is narrower than FLT_EPSILON it warns and gives outputMin.
double ofMapPrecise(double value, double inputMin, double inputMax, double outputMin, double outputMax,
                    bool clamp = false);
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp = false);

// Angle conversions: the float times 180 / pi (or pi / 180), the product rounded to float.
float ofRadToDeg(float radians);
float ofDegToRad(float degrees);

// The lower bound below it, the upper bound above it, the value otherwise.
float ofClamp(float value, float min, float max);

// The Euclidean distance of (x1, y1) and (x2, y2), evaluated in double precision.
float ofDist(float x1, float y1, float x2, float y2);
