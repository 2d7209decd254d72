// The kit's small utilities.
#include "ofUtils.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point& startTime() {
    // The start is taken at the first call of any clock function; ofResetElapsedTimeCounter then
    // overwrites it in place through this reference.
    static Clock::time_point start = Clock::now();
    return start;
}
std::atomic<ofElapsedTimeSource> elapsedTimeSource{nullptr};
}  // namespace

int ofGetElapsedTimeMillis() {
    // An installed source replaces the clock entirely, and the start time is not consulted while
    // it is set.
    if (const ofElapsedTimeSource source = elapsedTimeSource.load(std::memory_order_relaxed)) return source();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime()).count());
}

void ofResetElapsedTimeCounter() { startTime() = Clock::now(); }

void ofSetElapsedTimeSource(ofElapsedTimeSource source) { elapsedTimeSource.store(source); }

void ofSleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

std::vector<std::string> ofSplitString(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    // Leading delimiters are skipped here, and runs after a piece are skipped below, so "a,,b,"
    // cut at "," gives "a" and "b".
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        size_t end = text.find_first_of(delimiters, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

bool ofScanInt(const std::string& text, int& value, bool* outOfRange) {
    // Written out rather than sscanf: "%d" on digits beyond the int range is undefined.
    if (outOfRange) *outOfRange = false;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A sign with no digit after it, or an empty string, returns false and leaves value untouched.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    // The negative limit is one larger: "-2147483648" reaches 2147483648 and fits, while
    // "2147483648" stops at 2147483647 and sets over.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    bool over = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // magnitude is at most limit before each multiply, so long long never overflows however
        // many digits follow.
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) {
            over = true;
            magnitude = limit;
        }
    }
    // Reading stops at the first non-digit, so "12abc" gives 12 and returns true.
    value = static_cast<int>(negative ? -magnitude : magnitude);
    if (outOfRange) *outOfRange = over;
    return true;
}

int ofToInt(const std::string& text) {
    int value = 0;
    ofScanInt(text, value);
    return value;
}

std::string ofToString(double value, int precision) {
    char buffer[512];
    // snprintf returns the full length it needed, so a result over 511 characters is formatted
    // again into a string of exactly that size.
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    if (n >= 0 && n < static_cast<int>(sizeof buffer)) return std::string(buffer, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", precision, value);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string ofToString(int value) { return std::to_string(value); }
