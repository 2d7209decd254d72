// The settings file and whole-file reading; start-up only, on the main thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ofUtils.h"
#include "testApp.h"

namespace {
// Opens path for reading only when it is, or links to, a regular file. Opening does not wait:
// a FIFO would hold start-up until some writer came, and a device could feed it for ever.
std::FILE* openRegularFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The flag was for the open alone; reads of the file block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "r");
    if (!file) ::close(fd);
    return file;
}
}  // namespace

std::string testApp::readWholeFile(const char* path) {
    std::FILE* file = openRegularFile(path);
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

void testApp::loadPreferences() { applyPreferences(readWholeFile("data/preferences.txt")); }

void testApp::applyPreferences(const std::string& text, std::FILE* echo, std::FILE* errors) {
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
            std::fprintf(errors, "Setting %d (%s) refused: %s; keeping %d\n", index, name.c_str(),
                         outOfRange ? "beyond the integer range" : "must not be 0", *members[index]);
            continue;
        }

        std::string line = std::to_string(index) + "::" + name + " : " + std::to_string(value) + "\n";
        std::fwrite(line.data(), 1, line.size(), echo);
        std::fflush(echo);
        if (index < kMembers) *members[index] = value;
    }
}
