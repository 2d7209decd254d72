// The kit's small utilities: time, sleep, and the text helpers the application relies on.
#pragma once

#include <string>
#include <vector>

// Milliseconds since the runner reset the clock (or since the first call).
int ofGetElapsedTimeMillis();
void ofResetElapsedTimeCounter();
// For tests only: ofGetElapsedTimeMillis returns what source returns, so time-dependent code
// sees exact intervals; nullptr brings the real clock back. The program never calls it.
using ofElapsedTimeSource = int (*)();
void ofSetElapsedTimeSource(ofElapsedTimeSource source);

void ofSleepMillis(int millis);

// Cuts text at any of the delimiter characters; runs of delimiters cut once and no piece is empty.
std::vector<std::string> ofSplitString(const std::string& text, const std::string& delimiters);

// Reads an integer as a "%d" scan does: white space, optional sign, digits. 0 when no digit.
int ofToInt(const std::string& text);
// The same, telling whether any digit was found; digits beyond the int range give the
// nearest bound and set *outOfRange, which is false otherwise. value is kept when no digit.
bool ofScanInt(const std::string& text, int& value, bool* outOfRange = nullptr);

// Fixed notation with the given number of decimals.
std::string ofToString(double value, int precision);
std::string ofToString(int value);
