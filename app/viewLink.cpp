// The globe viewer's requests, on the HTTP server's thread: the start file, the live view
// and the preset jumps.
#include <cstdio>

#include "ofUtils.h"
#include "testApp.h"

namespace {
// The template's eight pieces hold seven values between them.
constexpr size_t kViewPieces = 8;

// Decimals of the seven values, in the order they go between the pieces.
constexpr int kViewDecimals[kViewPieces - 1] = {3, 6, 6, 3, 4, 4, 3};

struct PresetPath {
    const char* path;
    int preset;
};
constexpr PresetPath kPresetPaths[] = {
    {"/tokyo.kml", 1},
    {"/brenac.kml", 0},
    {"/newyork.kml", 2},
    {"/saopaulo.kml", 3},
};
}  // namespace

std::string testApp::buildViewText(const std::string& viewTemplate, const ofPoint& position, const ofPoint& view) {
    // Cut anew on every call: the template costs nothing to split next to a network round trip.
    const std::vector<std::string> pieces = ofSplitString(viewTemplate, "*");
    if (pieces.empty()) return std::string();
    // The heading comes twice: first with 3 decimals, then with 4.
    const float values[kViewPieces - 1] = {view.x, position.x, position.y, position.z, view.x, view.y, view.z};
    std::string text = pieces[0];
    for (size_t i = 0; i < kViewPieces - 1; ++i) {
        text += ofToString(values[i], kViewDecimals[i]);
        // Missing pieces count as empty; a ninth and later ones are left out.
        if (i + 1 < pieces.size()) text += pieces[i + 1];
    }
    return text;
}

void testApp::handleViewRequest(ofxHTTPServerResponse& response) {
    const std::string& path = response.url;
    if (path == "/mirdel.kml") {
        // Read before the server started and never written again: no lock.
        response.response = startFile;
        return;
    }
    if (path == "/refresh.kml") {
        // One moment's values for the trace and the text; the lock is let go before either is
        // written, so the frame loop never waits on the console or the network.
        ofPoint here, looking;
        {
            std::lock_guard<std::mutex> hold(appLock);
            here = position;
            looking = view;
        }
        std::printf("%s:%s:%s\n", ofToString(here.x, 6).c_str(), ofToString(here.y, 6).c_str(),
                    ofToString(here.z, 6).c_str());
        std::fflush(stdout);
        response.response = buildViewText(viewTemplate, here, looking);
        return;
    }
    for (const PresetPath& preset : kPresetPaths) {
        if (path == preset.path) {
            // goToPreset takes the lock itself.
            goToPreset(preset.preset);
            response.response = "ok";
            return;
        }
    }
    // Any other path ending in "kml": an empty answer.
}
