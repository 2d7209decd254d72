// Fuzz target: the settings text, as start-up applies it from data/preferences.txt, over any
// bytes. Beyond the sanitizers' own checks, the values the travel arithmetic divides by must
// never become 0, whatever the text holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testApp.h"

namespace {
// Echoes and refusals are part of what runs, but nobody reads them here.
std::FILE* sink() {
    static std::FILE* file = std::fopen("/dev/null", "w");
    return file;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testApp* app = new testApp();
    // The defaults start-up sets before it reads the file.
    app->setMaskingDefaults();
    app->cameraTilt = 0;
    app->setTravelDefaults();
    app->applyPreferences(std::string(reinterpret_cast<const char*>(data), size), sink(), sink());
    if (app->maxAltitude == 0 || app->altitudeGainDivisor == 0 || app->tiltAltitudeScale == 0) std::abort();
    return 0;
}
