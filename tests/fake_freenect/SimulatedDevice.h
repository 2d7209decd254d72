// Test-side access to the simulated Kinect: finding its control interface in the process and
// reading its call log as lines.
#pragma once

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_freenect_control.h"

// Null when the real libfreenect was loaded instead of the simulation.
inline const fake_freenect_api* findSimulatedDevice() {
    void* entry = dlsym(RTLD_DEFAULT, FAKE_FREENECT_API_SYMBOL);
    return entry ? reinterpret_cast<fake_freenect_api_fn>(entry)() : nullptr;
}

// The device calls so far, one a line.
inline std::vector<std::string> simulatedCalls(const fake_freenect_api* fake) {
    std::string text(static_cast<size_t>(fake->call_log(nullptr, 0)) + 1, '\0');
    text.resize(static_cast<size_t>(fake->call_log(text.data(), static_cast<int>(text.size()))));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
