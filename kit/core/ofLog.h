// The kit's log: five levels, one threshold, one line on standard output per message.
// Kept apart so every layer, including the camera worker, logs through the same door.
#pragma once

#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE = 1,
    OF_LOG_WARNING = 2,
    OF_LOG_ERROR = 3,
    OF_LOG_FATAL_ERROR = 4,
};

// Prints the level's prefix, the message and a line feed when level >= threshold.
// Safe to call from any thread: each message is written with one stdio call.
void ofLog(int level, const std::string& message);

// The threshold starts at OF_LOG_WARNING.
void ofSetLogLevel(int level);
int ofGetLogLevel();
