// Fuzz target: the view text the globe viewer is served, over any template and any travel
// state. The first 24 bytes are the six floats of position and view, any bit pattern (not a
// number and the infinities included); the rest is the template.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testApp.h"

namespace {
// The longest a float can be written with six decimals: a sign, 39 digits, a point and six.
constexpr size_t kLongestValue = 47;
constexpr size_t kValues = 7;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    float values[6] = {};
    const size_t taken = std::min(size, sizeof values);
    std::memcpy(values, data, taken);
    const std::string viewTemplate(reinterpret_cast<const char*>(data) + taken, size - taken);
    const ofPoint position(values[0], values[1], values[2]);
    const ofPoint view(values[3], values[4], values[5]);

    const std::string text = testApp::buildViewText(viewTemplate, position, view);

    // Every asterisk is a cut: none reaches the viewer.
    if (text.find('*') != std::string::npos) std::abort();
    // Nothing but asterisks, or nothing at all: an empty answer.
    const size_t first = viewTemplate.find_first_not_of('*');
    if (first == std::string::npos) {
        if (!text.empty()) std::abort();
        return 0;
    }
    // Otherwise the answer opens with the template's first piece...
    const std::string piece = viewTemplate.substr(first, viewTemplate.find('*', first) - first);
    if (text.compare(0, piece.size(), piece) != 0) std::abort();
    // ...and holds nothing beyond the template's own bytes and the seven values.
    if (text.size() > viewTemplate.size() + kValues * kLongestValue) std::abort();
    return 0;
}
