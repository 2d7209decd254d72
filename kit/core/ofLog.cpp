// The kit's log.
#include "ofLog.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> logThreshold{OF_LOG_WARNING};

const char* prefixOf(int level) {
    switch (level) {
        case OF_LOG_VERBOSE: return "OF_VERBOSE: ";
        case OF_LOG_NOTICE: return "OF_NOTICE: ";
        case OF_LOG_WARNING: return "OF_WARNING: ";
        case OF_LOG_ERROR: return "OF_ERROR: ";
        default: return "OF_FATAL_ERROR: ";
    }
}
}  // namespace

void ofLog(int level, const std::string& message) {
    if (level < logThreshold.load(std::memory_order_relaxed)) return;
    // One write per line so lines from the camera worker never interleave with the main thread's.
    std::string line = prefixOf(level);
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void ofSetLogLevel(int level) { logThreshold.store(level, std::memory_order_relaxed); }

int ofGetLogLevel() { return logThreshold.load(std::memory_order_relaxed); }
