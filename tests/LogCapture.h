// Captures what the kit's log writes on standard output during a scope of a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ofLog.h"

// Starts capturing standard output; text() stops and returns it. Restores the log threshold.
class LogCapture {
public:
    explicit LogCapture(int threshold = OF_LOG_WARNING) : saved(ofGetLogLevel()) {
        ofSetLogLevel(threshold);
        testing::internal::CaptureStdout();
    }
    ~LogCapture() {
        if (!taken) testing::internal::GetCapturedStdout();
        ofSetLogLevel(saved);
    }
    std::string text() {
        taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    int saved;
    bool taken = false;
};

inline int countOccurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
    return n;
}
