// Fuzz target: a request as the server receives it, through the path's decoding, the choice of
// what the request gets, the console line that traces it, and where that choice leads: the
// application's handler for paths ending in "kml", the files of data/ for the rest. Byte 0
// picks the method, byte 1 the number of requests already in progress, and the rest is the path
// as it came in the request line (and, as it came, a header value).
//
// It runs in a working directory of its own whose data/ holds files, a folder, a FIFO and
// links leading inside and outside it, beside a file outside data/ that must never be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ofxHTTPServer.h"
#include "testApp.h"

namespace {
const char* const kMethods[] = {"GET", "POST", "PUT", "HEAD", "DELETE", "OPTIONS", "get", ""};
constexpr int kMethodCount = sizeof kMethods / sizeof kMethods[0];

std::string dataRoot;
std::string workplace;

void removeWorkplace() { std::filesystem::remove_all(workplace); }

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The working directory, made once per process.
void makeWorkplace() {
    char pattern[] = "/tmp/globe-request-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    workplace = pattern;
    std::atexit(removeWorkplace);
    mkdir("data", 0755);
    mkdir("data/sub", 0755);
    writeFile("secret.txt", "outside the data folder");
    writeFile("data/page.html", "<p>page</p>");
    writeFile("data/refresh.kml", "<a>*</a>*<b>*</b>*<c>*</c>*<d>*</d>");
    writeFile("data/sub/inner.txt", "inner");
    if (symlink("page.html", "data/inside") != 0 || symlink("../secret.txt", "data/outside") != 0 ||
        symlink("/etc/passwd", "data/system") != 0 || symlink("loop", "data/loop") != 0 ||
        symlink("..", "data/up") != 0 || mkfifo("data/pipe", 0644) != 0)
        std::abort();
    char resolved[PATH_MAX];
    if (!realpath("data", resolved)) std::abort();
    dataRoot = std::string(resolved) + "/";
    // The handler's trace lines and the server's notes are not read here.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

testApp& application() {
    static testApp* app = [] {
        auto* made = new testApp();
        made->startFile = "<kml>start</kml>";
        made->viewTemplate = "<a>*</a>*<b>*</b>*<c>*</c>*<d>*</d>";
        for (int i = 0; i < 4; ++i) {
            made->presetPositions.push_back(ofPoint(10.0f * i, -5.0f * i, 0));
            made->presetViews.push_back(ofPoint(-20.0f * i, 83, 0));
        }
        made->goToPreset(0);
        return made;
    }();
    return *app;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The console line the server writes about a request holds no control byte but its line end:
// each one of the request's took four visible bytes instead.
void checkConsoleLine(std::string_view first, const char* middle, std::string_view second) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out) std::abort();
    ofxHTTPServer::printRequestLine(out, first, middle, second);
    std::fclose(out);
    const std::string line(buffer, size);
    std::free(buffer);
    const size_t controls = static_cast<size_t>(std::count_if(first.begin(), first.end(), isControl) +
                                                std::count_if(second.begin(), second.end(), isControl));
    if (line.size() != first.size() + std::strlen(middle) + second.size() + 3 * controls + 1) std::abort();
    if (line.back() != '\n' || std::count_if(line.begin(), line.end(), isControl) != 1) std::abort();
}

void checkHandler(const std::string& path) {
    testApp& app = application();
    ofxHTTPServerResponse record;
    record.url = path;
    app.handleViewRequest(record);
    const std::string& answer = record.response;
    const bool known = answer.empty() || answer == "ok" || answer == app.startFile ||
                       answer == testApp::buildViewText(app.viewTemplate, app.position, app.view);
    if (!known) std::abort();
}

void checkFile(const std::string& path) {
    const int fd = ofxHTTPServer::openDataFile(path);
    if (fd < 0) return;
    // Whatever is opened is a regular file that lies below data/.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) std::abort();
    char resolved[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), resolved, sizeof resolved - 1);
    if (n <= 0) std::abort();
    if (std::string(resolved, static_cast<size_t>(n)).compare(0, dataRoot.size(), dataRoot) != 0) std::abort();
    close(fd);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeWorkplace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string method = kMethods[data[0] % kMethodCount];
    const int inProgress = data[1] % (ofxHTTPServer::kMaxRequestsInProgress + 3);
    // The request line holds no zero byte: the path ends at the first one.
    std::vector<char> raw(data + 2, data + size);
    raw.push_back('\0');
    const size_t given = std::strlen(raw.data());

    // Decoding only shortens the path and leaves no zero byte inside it.
    const size_t length = ofxHTTPServer::decodePath(raw.data());
    if (length > given || std::strlen(raw.data()) != length) std::abort();
    const std::string path(raw.data(), length);

    checkConsoleLine("X-Value", " = ", std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
    const ofxHTTPServer::Route route = ofxHTTPServer::routeRequest(method, path, "kml", inProgress);
    if ((route == ofxHTTPServer::Route::busy) != (inProgress >= ofxHTTPServer::kMaxRequestsInProgress)) std::abort();
    switch (route) {
        case ofxHTTPServer::Route::busy:
        case ofxHTTPServer::Route::refused: break;
        case ofxHTTPServer::Route::callback:
            if (method != "GET" || !endsWith(path, "kml")) std::abort();
            checkConsoleLine(method, " serving from callback: ", path);
            checkHandler(path);
            break;
        case ofxHTTPServer::Route::filesystem:
            if (method == "POST" || endsWith(path, "kml")) std::abort();
            checkConsoleLine(method, " serving from filesystem: ", path);
            checkFile(path);
            break;
    }
    return 0;
}
