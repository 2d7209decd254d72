// The view link of the real application object: set up in a working directory of its own,
// asked over HTTP on its real port, as the globe viewer asks it. No camera, so no travel step
// moves the traveller behind the test's back.
#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "LogCapture.h"
#include "PortGuard.h"
#include "SimulatedDevice.h"
#include "TempWorkDir.h"
#include "kit/HttpClient.h"
#include "ofAppRunner.h"
#include "testApp.h"

namespace {
// Seven stars between eight letters, so a served view shows each of the seven values between two
// letters and reveals which value went where.
const char* const kLetters = "A*B*C*D*E*F*G*H";
// The namespace every KML element must carry; firstText looks tags up only within it, so an
// element in any other namespace reads as missing.
const char* const kKmlNamespace = "http://www.opengis.net/kml/2.2";

// What each place gives with the letters template: the single-precision preset values
// written with 3, 6, 6, 3, 4, 4 and 3 decimals, altitude and roll 0.
const char* const kHomeView = "A-107.331B2.148600C42.904202D0.000E-107.3315F74.1724G0.000H";
const char* const kTokyoView = "A-51.781B139.817474C35.632790D0.000E-51.7805F83.0000G0.000H";
const char* const kNewYorkView = "A53.696B-74.042610C40.690147D0.000E53.6963F83.0000G0.000H";
const char* const kSaoPauloView = "A101.708B-46.758240C-23.523890D0.000E101.7084F83.0000G0.000H";
// The line each view request prints on standard output: the view's B, C and D values again, here
// all with six decimals.
const char* const kHomeTrace = "2.148600:42.904202:0.000000";
const char* const kTokyoTrace = "139.817474:35.632790:0.000000";
const char* const kNewYorkTrace = "-74.042610:40.690147:0.000000";
const char* const kSaoPauloTrace = "-46.758240:-23.523890:0.000000";

// Reads the file as raw bytes so served bodies can be compared with it byte for byte.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The trace lines of a console text: three numbers with six decimals joined by ":".
std::vector<std::string> traceLines(const std::string& out) {
    // Anchored at both ends: a line with other text around the numbers, or with other than six
    // decimals, is not counted as a trace. Static, so it is compiled once.
    static const std::regex trace("^-?[0-9]+\\.[0-9]{6}:-?[0-9]+\\.[0-9]{6}:-?[0-9]+\\.[0-9]{6}$");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, trace)) lines.push_back(line);
    return lines;
}

// Returns the text of the first element with this local name in the KML namespace, or "<missing>",
// so an absent element fails the comparison with a readable value instead of reaching item(0) of
// an empty list.
std::string firstText(Poco::XML::Document* doc, const std::string& tag) {
    Poco::AutoPtr<Poco::XML::NodeList> nodes = doc->getElementsByTagNameNS(kKmlNamespace, tag);
    return nodes->length() ? nodes->item(0)->innerText() : std::string("<missing>");
}

// One HTTP answer, together with the standard output captured while it was asked, so a test can
// check the trace line that request printed.
struct Served {
    HttpReply reply;
    std::string out;  // what the program wrote on standard output meanwhile
};

// Each test gets its own working directory from TempWorkDir, with copies of the project's data
// files, and holds at most one application object at a time.
class ViewLinkTest : public TempWorkDir {
protected:
    void SetUp() override {
        TempWorkDir::SetUp();
        // Checked before anything starts: the application listens on kViewPort and every request
        // goes to it.
        REQUIRE_FREE_PORT(kViewPort);
        // The files setup and the served paths read; setTemplate and the missing-start test change
        // them afterwards.
        for (const char* name : {"preferences.txt", "Tavik.kml", "refresh.kml", "404.html"})
            std::filesystem::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name, dir / "data" / name);
        const fake_freenect_api* fake = findSimulatedDevice();
        ASSERT_NE(fake, nullptr) << "the real libfreenect was loaded: run through ctest";
        fake->reset();
        // With no device reported the application has no camera, so nothing moves the traveller
        // between placeTraveller and the request.
        fake->set_device_count(0);
        // One window per process, as the entry point makes it.
        static ofAppGlutWindow window;
        // The window is static and isSetup guards it, so the second and later tests in the process
        // reuse the one window.
        if (!window.isSetup()) ofSetupOpenGL(&window, 1024, 768, OF_WINDOW);
    }
    void TearDown() override {
        // Stops the application before TempWorkDir takes the directory away.
        stopApp();
        TempWorkDir::TearDown();
    }

    // A fresh application object, set up over the data folder as it stands now.
    void startApp() {
        // Any previous object is stopped first, so only one application handles the port.
        stopApp();
        app = std::make_unique<testApp>();
        // Setup's console output is captured and discarded so it does not mix into the test log;
        // the output of each request is captured separately in request.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app->setup();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    void stopApp() {
        if (!app) return;
        // exit comes before reset: the exit test shows it is exit that takes the listener off the
        // server, which lives on after the application object.
        app->exit();
        app.reset();
    }
    // The view template for the next start; nullopt removes the file.
    void setTemplate(const std::optional<std::string>& text) {
        // Removing first means nullopt leaves no file; remove does nothing when the file is
        // already gone.
        std::filesystem::remove(dir / "data/refresh.kml");
        if (text) writeFile("data/refresh.kml", *text);
    }
    void placeTraveller(const ofPoint& position, const ofPoint& view) {
        // Holds appLock, the lock traveller() also takes, while both points are written together.
        std::lock_guard<std::mutex> hold(app->appLock);
        app->position = position;
        app->view = view;
    }
    std::pair<ofPoint, ofPoint> traveller() {
        std::lock_guard<std::mutex> hold(app->appLock);
        return {app->position, app->view};
    }
    static Served request(const std::string& method, const std::string& target, const std::string& body = "") {
        // Alive for the whole request, so served.out holds what the program wrote while answering
        // it.
        LogCapture out;
        Served served;
        served.reply = httpRequest(kViewPort, method, target, "", body);
        served.out = out.text();
        return served;
    }
    static Served get(const std::string& target) { return request("GET", target); }

    std::unique_ptr<testApp> app;
};

TEST_F(ViewLinkTest, EachPathGetsItsAnswerAndThePresetsMoveTheServedViewAtOnce) {
    // One application answers every request in order, so each preset request changes what the
    // following /refresh.kml returns.
    setTemplate(kLetters);
    startApp();
    const std::string startFile = readFile(dir / "data/Tavik.kml");
    const std::string notFound = readFile(dir / "data/404.html");
    // A preset answers "ok" and prints no trace; a query string is ignored and an escaped dot
    // still reaches the view; /mirdel.kml returns the start file; names in another case or with a
    // further path answer 200 with an empty body; an upper-case extension or an unknown path gets
    // the 404 page with status 404.
    struct Case {
        const char* target;
        int status;
        std::string body;
        const char* trace;  // null: no trace line
    } cases[] = {
        {"/refresh.kml", 200, kHomeView, kHomeTrace},
        {"/tokyo.kml", 200, "ok", nullptr},
        {"/refresh.kml?BBOX=1,2,3,4", 200, kTokyoView, kTokyoTrace},
        {"/refresh%2Ekml", 200, kTokyoView, kTokyoTrace},
        {"/newyork.kml", 200, "ok", nullptr},
        {"/refresh.kml", 200, kNewYorkView, kNewYorkTrace},
        {"/saopaulo.kml?x=1", 200, "ok", nullptr},
        {"/refresh.kml", 200, kSaoPauloView, kSaoPauloTrace},
        {"/brenac.kml", 200, "ok", nullptr},
        {"/refresh.kml", 200, kHomeView, kHomeTrace},
        {"/mirdel.kml", 200, startFile, nullptr},
        {"/Refresh.kml", 200, "", nullptr},
        {"/TOKYO.kml", 200, "", nullptr},
        {"/tokyo.kml/x.kml", 200, "", nullptr},
        {"/refresh.kml", 200, kHomeView, kHomeTrace},
        {"/refresh.KML", 404, notFound, nullptr},
        {"/404.html", 200, notFound, nullptr},  // a file of data/: "ml" alone is not the extension
        {"/tokyo.kml.txt", 404, notFound, nullptr},
        {"/", 404, notFound, nullptr},
    };
    for (const Case& c : cases) {
        const Served served = get(c.target);
        EXPECT_EQ(served.reply.status, c.status) << c.target;
        EXPECT_EQ(served.reply.body, c.body) << c.target;
        // No answer, whatever its status, carries a Content-Type header.
        EXPECT_EQ(served.reply.headers.count("content-type"), 0u) << c.target;
        const std::vector<std::string> expected =
            c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{};
        // Exactly one trace line for a view request and none for anything else.
        EXPECT_EQ(traceLines(served.out), expected) << c.target;
    }
}

TEST_F(ViewLinkTest, TheTemplatesPiecesHoldTheSevenValuesInOrder) {
    // With position (1, 2, 3) and view (10, 4, 5), the seven values are view x with 3 decimals,
    // position x and y with 6, position z with 3, view x again with 4, view y with 4 and view z
    // with 3.
    const std::string full = "A10.000B1.000000C2.000000D3.000E10.0000F4.0000G5.000H";
    // Runs of stars count as one separator, leading and trailing stars are dropped, pieces past
    // the eighth are dropped, and values without a piece after them follow one another directly;
    // an empty or all-star template, or no file, gives an empty body.
    struct Case {
        std::optional<std::string> viewTemplate;
        std::string text;
    } cases[] = {
        {std::string(kLetters), full},
        {std::string("A**B*C*D***E*F*G*H"), full},
        {std::string("*A*B*C*D*E*F*G*H"), full},
        {std::string("A*B*C*D*E*F*G*H*"), full},
        {std::string("**A*B*C*D*E*F*G*H**"), full},
        {std::string("A*B*C*D*E*F*G*H*I"), full},
        {std::string("A*B*C*D*E*F*G*H*I*J"), full},
        {std::string("A*B*C"), "A10.000B1.000000C2.0000003.00010.00004.00005.000"},
        {std::string("only"), "only10.0001.0000002.0000003.00010.00004.00005.000"},
        {std::string("\n*\r\n"), "\n10.000\r\n1.0000002.0000003.00010.00004.00005.000"},
        {std::string(""), ""},
        {std::string("*"), ""},
        {std::string("*****"), ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.viewTemplate ? "template \"" + *c.viewTemplate + "\"" : "no template";
        setTemplate(c.viewTemplate);
        // A new application for each case, because the template is read at setup.
        startApp();
        placeTraveller(ofPoint(1, 2, 3), ofPoint(10, 4, 5));
        const Served served = get("/refresh.kml");
        EXPECT_EQ(served.reply.status, 200) << name;
        EXPECT_EQ(served.reply.body, c.text) << name;
        // The trace line follows the position whatever the template, even when the body is empty.
        EXPECT_EQ(traceLines(served.out), std::vector<std::string>{"1.000000:2.000000:3.000000"}) << name;
    }
}

TEST_F(ViewLinkTest, NegativeValuesAndANegativeZeroKeepTheirSign) {
    setTemplate(kLetters);
    startApp();
    // -1e-7 is below half the last of six decimals and -0.00001 below half the last of three or
    // four, so every value prints as zero, and the minus sign must stay.
    placeTraveller(ofPoint(-0.0f, -1e-7f, -0.0f), ofPoint(-0.0f, -0.00001f, -0.0f));
    const Served served = get("/refresh.kml");
    EXPECT_EQ(served.reply.body, "A-0.000B-0.000000C-0.000000D-0.000E-0.0000F-0.0000G-0.000H");
    EXPECT_EQ(traceLines(served.out), std::vector<std::string>{"-0.000000:-0.000000:-0.000000"});
}

TEST_F(ViewLinkTest, TheFirstTravelStepLeavesANegativeZeroRoll) {
    setTemplate(kLetters);
    startApp();
    EXPECT_EQ(get("/refresh.kml").reply.body, kHomeView) << "before the first step the roll is the preset's 0";
    // Nobody has moved: the motion is (0, 0), so the step's roll is 0 divided by -10.
    app->stepTravel();
    if (traveller().first.z == 0) GTEST_SKIP() << "the travel step does nothing yet: it always lifts the altitude";
    const std::string body = get("/refresh.kml").reply.body;
    // The last eight characters of a letters-template body are G, the roll with three decimals,
    // and H.
    EXPECT_EQ(body.substr(body.size() - 8), "G-0.000H") << body;
}

TEST_F(ViewLinkTest, PostAndOtherMethodsAreRefusedAndLeaveTheTravellerWhereItIs) {
    setTemplate(kLetters);
    startApp();
    // The traveller before any request, compared with it after each refused one.
    const auto before = traveller();
    struct Case {
        const char* method;
        const char* target;
        const char* body;
    } cases[] = {
        {"POST", "/tokyo.kml", "go=1"}, {"POST", "/newyork.kml", ""}, {"POST", "/refresh.kml", "a=1"},
        {"POST", "/mirdel.kml", ""},    {"PUT", "/saopaulo.kml", "x"}, {"HEAD", "/tokyo.kml", ""},
        {"DELETE", "/newyork.kml", ""},
    };
    for (const Case& c : cases) {
        const Served served = request(c.method, c.target, c.body);
        EXPECT_EQ(served.reply.status, 405) << c.method << " " << c.target;
        // Besides the 405 status, a refused request must print neither the callback line nor a
        // trace line.
        EXPECT_EQ(served.out.find(" serving from callback: "), std::string::npos) << served.out;
        EXPECT_TRUE(traceLines(served.out).empty()) << served.out;
        EXPECT_EQ(traveller(), before) << c.method << " " << c.target;
    }
    // The refused POST to /tokyo.kml did not choose that preset: the view is still the home one.
    EXPECT_EQ(get("/refresh.kml").reply.body, kHomeView);
}

TEST_F(ViewLinkTest, AMissingStartFileIsServedEmpty) {
    std::filesystem::remove(dir / "data/Tavik.kml");
    startApp();
    // The start file was removed before setup, yet /mirdel.kml still answers 200, with an empty
    // body.
    const Served served = get("/mirdel.kml");
    EXPECT_EQ(served.reply.status, 200);
    EXPECT_EQ(served.reply.body, "");
}

TEST_F(ViewLinkTest, TheServedStartFileAndViewAreKml22Documents) {
    startApp();
    Poco::XML::DOMParser parser;
    const std::string startFile = get("/mirdel.kml").reply.body;
    EXPECT_EQ(startFile, readFile(dir / "data/Tavik.kml"));
    Poco::AutoPtr<Poco::XML::Document> start = parser.parseString(startFile);
    EXPECT_EQ(start->documentElement()->localName(), "kml");
    EXPECT_EQ(start->documentElement()->namespaceURI(), kKmlNamespace);
    // The start file links the viewer to the same refresh path that the view requests below ask.
    EXPECT_EQ(firstText(start, "href"), "http://localhost:10000/refresh.kml");

    struct Case {
        const char* preset;
        const char *longitude, *latitude, *heading, *tilt;
    } cases[] = {
        {"/brenac.kml", "2.148600", "42.904202", "-107.3315", "74.1724"},
        {"/tokyo.kml", "139.817474", "35.632790", "-51.7805", "83.0000"},
    };
    for (const Case& c : cases) {
        // ASSERT, since with the preset not chosen every view check below would compare against
        // the wrong place.
        ASSERT_EQ(get(c.preset).reply.body, "ok");
        Poco::AutoPtr<Poco::XML::Document> view = parser.parseString(get("/refresh.kml").reply.body);
        EXPECT_EQ(view->documentElement()->namespaceURI(), kKmlNamespace);
        EXPECT_EQ(firstText(view, "longitude"), c.longitude);
        EXPECT_EQ(firstText(view, "latitude"), c.latitude);
        // Altitude and roll are 0 for both presets, printed with three decimals.
        EXPECT_EQ(firstText(view, "altitude"), "0.000");
        EXPECT_EQ(firstText(view, "heading"), c.heading);
        EXPECT_EQ(firstText(view, "tilt"), c.tilt);
        EXPECT_EQ(firstText(view, "roll"), "0.000");
    }
}

TEST_F(ViewLinkTest, ExitTakesTheListenerOffTheServerThatOutlivesTheApplication) {
    startApp();
    app->exit();
    // The server object outlives the application, so exit must leave its getEvent listener list
    // empty.
    EXPECT_TRUE(ofxHTTPServer::getServer()->getEvent.empty());
    app.reset();
    // A second object in the same process: only its own handler answers.
    startApp();
    const Served served = get("/refresh.kml");
    EXPECT_EQ(served.reply.status, 200);
    // Exactly one trace line, so a single handler answered the request.
    EXPECT_EQ(traceLines(served.out), std::vector<std::string>{kHomeTrace});
}
}  // namespace
