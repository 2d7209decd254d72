// Start-up and the end of the run of the real application object, in its own X server, over
// the simulated Kinect, with the server on its real port.
#include <Poco/Delegate.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "AppWindowTest.h"

namespace {
// How long to wait for the simulated Kinect's worker to make a call, in milliseconds.
constexpr int kWaitMillis = 20000;

// True only when something listens on the loopback port and accepts the connection.
bool portAccepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Sends one GET and returns the whole answer, or "" when no connection was made.
std::string httpGet(const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kViewPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive lets the server close the connection after its answer, which
        // ends the read loop below.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Reads until end of stream (0) or an error (-1), keeping the status line, headers and
            // body.
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

class StartupTest : public AppWindowTest {
protected:
    // Setup's messages go to both streams; they are kept in out and err for the checks.
    void runSetup() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app->setup();
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    // The simulated device's recorded calls, oldest first.
    std::vector<std::string> calls() const { return simulatedCalls(fake); }
    // Searches from index from onward and returns the first match, or -1. Passing a later from
    // checks the order of calls.
    static int indexOf(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
        for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    std::string out, err;
};

// Compares exactly, with no tolerance, since the expected values are the same float literals setup
// stores.
void expectPoint(const ofPoint& p, float x, float y, float z) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

TEST_F(StartupTest, FillsThePresetsAndPlacesTheTravellerAtHome) {
    fake->set_device_count(0);
    runSetup();
    // Each row holds a preset's longitude and latitude, then its view pair. Row 0 is home.
    const float table[4][4] = {
        {kHomeLongitude, kHomeLatitude, -107.33149f, 74.17237f},
        {139.81747f, 35.63279f, -51.78052f, 83},
        {-74.04261f, 40.690147f, 53.69631f, 83},
        {-46.75824f, -23.52389f, 101.70837f, 83},
    };
    ASSERT_EQ(app->presetPositions.size(), 4u);
    ASSERT_EQ(app->presetViews.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectPoint(app->presetPositions[i], table[i][0], table[i][1], 0);
        expectPoint(app->presetViews[i], table[i][2], table[i][3], 0);
    }
    expectPoint(app->position, kHomeLongitude, kHomeLatitude, 0);
    expectPoint(app->view, -107.33149f, 74.17237f, 0);

    // Going to preset 1 replaces both the position and the view with that row.
    app->goToPreset(1);
    expectPoint(app->position, 139.81747f, 35.63279f, 0);
    expectPoint(app->view, -51.78052f, 83, 0);
    // Each test ends with exit so the camera and the port are free for the next one.
    app->exit();
}

TEST_F(StartupTest, SetsEveryDefaultAndReadsTheThreeFiles) {
    fake->set_device_count(0);
    runSetup();
    // The three files are read in this order: the start link, the refresh template and then the
    // settings.
    EXPECT_EQ(err,
              "succed to read File - data/Tavik.kml - \nsucced to read File - data/refresh.kml - \n"
              "succed to read File - data/preferences.txt - \n");
    // With no device the camera reports the failure on standard output, and setup goes on.
    EXPECT_NE(out.find("OF_ERROR: ofxDepthCamera: Did not find a device\n"), std::string::npos) << out;
    EXPECT_TRUE(app->useOpenCvMask);
    EXPECT_EQ(ofGetFrameRate(), 60) << "the measure starts from the rate set";
    EXPECT_EQ(app->minAltitude, 7);
    EXPECT_EQ(app->speedKmh, 0);
    EXPECT_EQ(app->smoothedArea, 0);
    EXPECT_EQ(app->startFile.find("<NetworkLink>") != std::string::npos, true);
    EXPECT_EQ(app->viewTemplate.find("<Camera>") != std::string::npos, true);
    // Each working image is allocated at 640 by 480 and starts all black.
    for (ofxCvGrayscaleImage* image :
         {&app->bandMask, &app->previousMask, &app->movementImage, &app->nearCopy, &app->farCopy}) {
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, 480);
        EXPECT_EQ(cv::countNonZero(image->getCvImage()), 0);
    }
    EXPECT_TRUE(portAccepts(kViewPort));
    app->exit();
    // Exit stops the server, so the port no longer accepts connections.
    EXPECT_FALSE(portAccepts(kViewPort));
}

// Start-up sets each of these itself, whatever the object held before.
void scramble(testApp& app) {
    // 12345 is none of start-up's values, so a member that start-up did not set would show it.
    app.useOpenCvMask = false;
    for (int* member : {&app.nearLimit, &app.farLimit, &app.sensitivity, &app.cameraTilt, &app.lastStepTime,
                        &app.minAltitude, &app.maxAltitude, &app.speedFactor, &app.altitudeGainDivisor,
                        &app.tiltAltitudeScale})
        *member = 12345;
    app.smoothedArea = 12345;
    app.speedKmh = 12345;
}

// Same slot order as the settings file's entries.
std::vector<int> settingsMembers(const testApp& app) {
    return {app.nearLimit,   app.farLimit,    app.sensitivity,         app.cameraTilt,
            app.maxAltitude, app.speedFactor, app.altitudeGainDivisor, app.tiltAltitudeScale};
}

TEST_F(StartupTest, WithoutASettingsFileEveryDefaultHolds) {
    std::filesystem::remove(dir / "data" / "preferences.txt");
    fake->set_device_count(0);
    scramble(*app);
    runSetup();
    EXPECT_EQ(settingsMembers(*app), (std::vector<int>{230, 70, 80, 0, 8000, 30, 1500000, 5000}));
    EXPECT_TRUE(app->useOpenCvMask);
    EXPECT_EQ(app->minAltitude, 7);
    EXPECT_EQ(app->lastStepTime, 0);
    EXPECT_EQ(app->smoothedArea, 0);
    EXPECT_EQ(app->speedKmh, 0);
    app->exit();
}

// The entry names a to h mean nothing: slot position alone decides, so the file overrides all
// eight defaults.
TEST_F(StartupTest, SettingsFileIsReadAfterTheDefaultsAndWins) {
    writeFile("data/preferences.txt", "a=1\nb=2\nc=3\nd=4\ne=5\nf=6\ng=7\nh=8\n");
    fake->set_device_count(0);
    scramble(*app);
    runSetup();
    EXPECT_EQ(settingsMembers(*app), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The values it has no entry for are start-up's own.
    EXPECT_TRUE(app->useOpenCvMask);
    EXPECT_EQ(app->minAltitude, 7);
    app->exit();
}

TEST_F(StartupTest, CameraStartsInColourWithTextures) {
    fake->set_device_count(1);
    runSetup();
    ASSERT_TRUE(app->kinect.isConnected());
    EXPECT_FALSE(app->kinect.isInfrared());
    EXPECT_EQ(app->kinect.getBytesPerPixel(), 3);
    EXPECT_TRUE(app->kinect.getUseTextures());
    EXPECT_TRUE(app->kinect.getTextureReference().isAllocated());
    EXPECT_TRUE(app->kinect.getDepthTextureReference().isAllocated());
    // The worker sends its calls on its own thread, so the test waits for the video start before
    // reading the log.
    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_START_VIDEO, 1, kWaitMillis));
    const std::vector<std::string> log = calls();
    EXPECT_GE(indexOf(log, "video_mode RGB MEDIUM"), 0);
    app->exit();
}

// The tilt from the settings is stored but not sent. The only tilt sent at start is 0.
TEST_F(StartupTest, CameraTiltFromTheSettingsIsNotSentAtStart) {
    writeFile("data/preferences.txt", "a=1\nb=2\nc=3\ntilt=10\n");
    fake->set_device_count(1);
    runSetup();
    EXPECT_EQ(app->cameraTilt, 10);
    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_TILT, 1, kWaitMillis));
    // Start-up's own tilt request, before exit sends 0 again.
    const std::vector<std::string> started = calls();
    EXPECT_GE(indexOf(started, "tilt 0"), 0);
    app->exit();
    EXPECT_EQ(indexOf(calls(), "tilt 10"), -1);
}

TEST_F(StartupTest, ExitSendsTiltZeroClosesTheCameraThenStopsTheServer) {
    fake->set_device_count(1);
    runSetup();
    std::atomic<int> handled{0};
    // Counts GET events. The delegate is removed at the end because the counter lives on this
    // test's stack.
    struct Counter {
        std::atomic<int>* handled;
        void onGet(ofxHTTPServerResponse&) { ++*handled; }
    } counter{&handled};
    app->server->getEvent += Poco::Delegate<Counter, ofxHTTPServerResponse, false>(&counter, &Counter::onGet);

    ASSERT_TRUE(app->kinect.isConnected());
    // The first tilt call is setup's 0, so the 20 requested next is the second.
    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_TILT, 1, kWaitMillis));  // setup's 0
    app->kinect.setTiltAngle(20);
    ASSERT_TRUE(fake->wait_for_count(FAKE_FREENECT_TILT, 2, kWaitMillis));
    // One request is served while running, and the handler sees it once.
    EXPECT_NE(httpGet("/refresh.kml").find("200 OK"), std::string::npos);
    EXPECT_EQ(handled.load(), 1);

    app->exit();
    EXPECT_FALSE(app->kinect.isConnected());
    const std::vector<std::string> log = calls();
    const int twenty = indexOf(log, "tilt 20");
    // Searching only after the 20 skips setup's own tilt 0 earlier in the log.
    const int zero = indexOf(log, "tilt 0", twenty + 1);
    ASSERT_GE(twenty, 0);
    ASSERT_GT(zero, twenty) << "exit asks for tilt 0 before the worker ends";
    // Stopping depth, setting the LED and closing all come after exit's tilt 0.
    EXPECT_GT(indexOf(log, "stop_depth", zero), zero);
    EXPECT_GT(indexOf(log, "led 3", zero), zero);
    EXPECT_GT(indexOf(log, "close", zero), zero);

    // After exit the connection fails, httpGet returns "" and the handler count stays at 1.
    EXPECT_EQ(httpGet("/refresh.kml"), "") << "the server still answers after exit";
    EXPECT_EQ(handled.load(), 1);
    app->server->getEvent -= Poco::Delegate<Counter, ofxHTTPServerResponse, false>(&counter, &Counter::onGet);
}

TEST_F(StartupTest, WithoutACameraOrServerExitStillCompletes) {
    fake->set_device_count(0);
    // Another program holds the port: the server does not run, and nothing is said.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // SO_REUSEADDR lets the bind succeed even if an earlier test left the port in TIME_WAIT.
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kViewPort);
    // Binding every address also covers loopback, where the application would listen.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 4), 0);
    runSetup();
    // No server message appears on standard output when the port is taken.
    EXPECT_EQ(out.find("ofxHTTP"), std::string::npos) << out;
    app->exit();
    EXPECT_FALSE(app->kinect.isConnected());
    // The holder closes only after exit, so the port stays taken for the whole run.
    close(holder);
}
}  // namespace
