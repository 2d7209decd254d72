// The settings file and whole-file reading; start-up only, on the main thread.
#include <climits>
#include <cstdio>

#include "ofUtils.h"
#include "testApp.h"

std::string testApp::readWholeFile(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) {
        std::fprintf(stderr, "File - %s - could not be opened.\n", path);
        return std::string();
    }
    std::string text;
    // Byte by byte: NUL, 255 and carriage returns are all part of the text.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    std::fclose(file);
    std::fprintf(stderr, "succed to read File - %s - \n", path);
    return text;
}

void testApp::loadPreferences() {
    const std::string text = readWholeFile("data/preferences.txt");
    int* const members[] = {&nearLimit,   &farLimit,   &sensitivity,         &cameraTilt,
                            &maxAltitude, &speedFactor, &altitudeGainDivisor, &tiltAltitudeScale};
    constexpr int kMembers = sizeof members / sizeof members[0];

    const std::vector<std::string> entries = ofSplitString(text, ";\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::vector<std::string> pieces = ofSplitString(entries[i], "=");
        if (pieces.size() < 2) continue;
        int value = 0;
        bool outOfRange = false;
        if (!ofScanInt(pieces[1], value, &outOfRange)) continue;
        const std::string& name = pieces[0];
        const int index = static_cast<int>(i);

        // A value the travel arithmetic divides by, or one that does not fit, would turn the
        // traveller's position into not-a-number for good: keep the default and say so.
        const bool divisor = index == 4 || index == 6 || index == 7;
        if (index < kMembers && (outOfRange || (divisor && value == 0))) {
            std::fprintf(stderr, "Setting %d (%s) refused: %s; keeping %d\n", index, name.c_str(),
                         outOfRange ? "beyond the integer range" : "must not be 0", *members[index]);
            continue;
        }

        std::string line = std::to_string(index) + "::" + name + " : " + std::to_string(value) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (index < kMembers) *members[index] = value;
    }
}
