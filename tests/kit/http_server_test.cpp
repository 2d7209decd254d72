// The kit's HTTP server, driven with real requests over loopback sockets, in a working
// directory of its own whose data folder it serves.
#include <gtest/gtest.h>

#include <Poco/Delegate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "HttpClient.h"
#include "LogCapture.h"
#include "app/TempWorkDir.h"
#include "ofxHTTPServer.h"

namespace {
using Route = ofxHTTPServer::Route;

// Listens on a server's GET event: keeps what reached it and answers with a set text.
class Listener {
public:
    void handle(ofxHTTPServerResponse& request) {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(request);
        request.response = answer;
        if (throwIt) throw std::runtime_error("listener failed");
    }
    std::vector<ofxHTTPServerResponse> requests() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    void setAnswer(const std::string& text, bool fail = false) {
        std::lock_guard<std::mutex> guard(lock);
        answer = text;
        throwIt = fail;
    }

private:
    std::mutex lock;
    std::vector<ofxHTTPServerResponse> seen;
    std::string answer = "answer";
    bool throwIt = false;
};

// A file in data/ far larger than what loopback sockets buffer (a few MB each way), so that its
// answer stays unsent while the client does not read. Sparse: it takes no room on disk, and
// reading it touches no page until it is copied.
const char* const kHeldPath = "/held.bin";
constexpr size_t kHeldFileSize = size_t(64) << 20;

// The head of the answer on the connection, and the number of body bytes that come until the
// server closes it, read without keeping them: for answers too large to hold.
std::pair<HttpReply, size_t> readLargeAnswer(HttpConnection& connection) {
    if (!connection.readUntil("\r\n\r\n")) return {HttpReply(), 0};
    const size_t headEnd = connection.text().find("\r\n\r\n") + 4;
    const size_t body = connection.text().size() - headEnd + connection.skipToEnd();
    return {parseReply(connection.text().substr(0, headEnd)), body};
}

// What printRequestLine writes for these pieces.
std::string requestLine(std::string_view first, const char* middle, std::string_view second) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out) return "no stream";
    ofxHTTPServer::printRequestLine(out, first, middle, second);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
    return -1;
}

class HttpServerTest : public TempWorkDir {
protected:
    void SetUp() override {
        TempWorkDir::SetUp();
        writeFile(std::string("data") + kHeldPath, "");
        std::filesystem::resize_file(dir / "data" / (kHeldPath + 1), kHeldFileSize);
        server.setCallbackExtension("kml");
        server.getEvent += Poco::Delegate<Listener, ofxHTTPServerResponse, false>(&listener, &Listener::handle);
        server.start(port);
    }
    void TearDown() override {
        server.stop();
        TempWorkDir::TearDown();
    }

    // A request in progress: its headers are in, and its answer, far larger than what loopback
    // sockets buffer, cannot be sent whole while nobody reads it. The head of the answer shows
    // whether it was admitted; reading to the end or hanging up ends it.
    HttpConnection askToHold() {
        HttpConnection connection(port);
        connection.send(requestHead("GET", kHeldPath) + "\r\n");
        connection.readUntil("\r\n\r\n");
        return connection;
    }
    static bool admitted(const HttpConnection& connection) {
        return connection.text().compare(0, 12, "HTTP/1.1 200") == 0;
    }
    HttpConnection holdRequest() {
        HttpConnection connection = askToHold();
        EXPECT_TRUE(admitted(connection)) << connection.text().substr(0, 200);
        return connection;
    }
    std::vector<HttpConnection> holdNine() {
        std::vector<HttpConnection> held;
        for (int i = 0; i < ofxHTTPServer::kMaxRequestsInProgress; ++i) held.push_back(holdRequest());
        return held;
    }
    // Holds requests as places come free until nine are held at once, for at most limit: every
    // place that was taken before has been given back then.
    std::vector<HttpConnection> holdNineWithin(std::chrono::seconds limit) {
        std::vector<HttpConnection> held;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (held.size() < size_t(ofxHTTPServer::kMaxRequestsInProgress) && std::chrono::steady_clock::now() < end) {
            HttpConnection connection = askToHold();
            if (admitted(connection))
                held.push_back(std::move(connection));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return held;
    }
    // Polls until a request (from sourceAddress, when one is given) is admitted again, for at
    // most the given time.
    bool admittedWithin(std::chrono::seconds limit, const char* sourceAddress = nullptr) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (httpGet(port, "/refresh.kml", sourceAddress).status == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ofxHTTPServer server;
    Listener listener;
    unsigned port = freeLoopbackPort();
};

TEST(HttpServerRoute, EachRequestIsRoutedByMethodPathAndLoad) {
    struct Case {
        const char* method;
        const char* path;
        int inProgress;
        Route route;
    } cases[] = {
        {"GET", "/refresh.kml", 0, Route::callback},
        {"GET", "/refresh.kml", 8, Route::callback},
        {"GET", "/refresh.kml", 9, Route::busy},
        {"GET", "/index.html", 9, Route::busy},
        {"POST", "/refresh.kml", 9, Route::busy},
        {"GET", "kml", 0, Route::callback},
        {"GET", "/kml", 0, Route::callback},
        {"GET", "ml", 0, Route::filesystem},
        {"GET", "", 0, Route::filesystem},
        {"GET", "/refresh.KML", 0, Route::filesystem},
        {"POST", "/refresh.kml", 0, Route::refused},
        {"POST", "/index.html", 0, Route::refused},
        {"PUT", "/refresh.kml", 0, Route::refused},
        {"HEAD", "/refresh.kml", 0, Route::refused},
        {"get", "/refresh.kml", 0, Route::refused},
        {"PUT", "/index.html", 0, Route::filesystem},
        {"post", "/index.html", 0, Route::filesystem},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ofxHTTPServer::routeRequest(c.method, c.path, "kml", c.inProgress), c.route)
            << c.method << " " << c.path << " with " << c.inProgress << " in progress";
}

TEST(HttpServerRoute, OnlyPathsWithoutParentComponentsNameAFileInData) {
    struct Case {
        const char* path;
        bool allowed;
        const char* relative;
    } cases[] = {
        {"/index.html", true, "index.html"},
        {"//sub//page.txt/", true, "sub/page.txt"},
        {"/./index.html", true, "index.html"},
        {"index.html", true, "index.html"},
        {"/...", true, "..."},
        {"/a..b", true, "a..b"},
        {"/", false, ""},
        {"", false, ""},
        {"/./.", false, ""},
        {"/../x", false, ""},
        {"/sub/..", false, ""},
        {"/sub/../index.html", false, ""},
        {"/data/../x", false, ""},
    };
    for (const Case& c : cases) {
        std::string relative = "stale";
        EXPECT_EQ(ofxHTTPServer::dataRelativePath(c.path, relative), c.allowed) << c.path;
        if (c.allowed) {
            EXPECT_EQ(relative, c.relative) << c.path;
        }
    }
}

TEST(HttpServerRoute, PathsAreDecodedInPlace) {
    struct Case {
        std::string encoded, decoded;
    } cases[] = {
        {"/refresh%2Ekml", "/refresh.kml"}, {"/two+words", "/two words"}, {"/%2e%2E/x", "/../x"},
        {"/cut%00off", "/cut"},             {"/bad%zz%4", "/bad%zz%4"},   {"%", "%"},
    };
    for (Case& c : cases) {
        std::string buffer = c.encoded;
        const size_t length = ofxHTTPServer::decodePath(buffer.data());
        EXPECT_EQ(std::string(buffer.c_str(), length), c.decoded) << c.encoded;
    }
}

TEST(HttpServerConsole, ControlBytesOfARequestAreWrittenEscapedAndEveryOtherByteAsItCame) {
    struct Case {
        std::string text, written;
    } cases[] = {
        {"/refresh.kml", "/refresh.kml"},
        {"", ""},
        {"\n", "\\x0A"},
        {"/x\n1.000000:2.000000:3.000000", "/x\\x0A1.000000:2.000000:3.000000"},
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {"\x1B[2J", "\\x1B[2J"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1F", "\\x01\\x1F"},
        {"\x7F", "\\x7F"},
        {"end\x1B", "end\\x1B"},
        {" ~!", " ~!"},
        {"caf\xC3\xA9 \x80\xFF", "caf\xC3\xA9 \x80\xFF"},
        {"back\\slash and \\x0A", "back\\slash and \\x0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(requestLine(c.text, " = ", "value"), c.written + " = value\n") << c.written;
        EXPECT_EQ(requestLine("GET", " serving from filesystem: ", c.text),
                  "GET serving from filesystem: " + c.written + "\n")
            << c.written;
    }
}

TEST_F(HttpServerTest, KmlGetReachesTheListenerWithTheDecodedPathAndNoQuery) {
    struct Case {
        const char* target;
        std::string path;
    } cases[] = {
        {"/refresh.kml", "/refresh.kml"},
        {"/refresh.kml?BBOX=1,2,3,4", "/refresh.kml"},
        {"/refresh%2Ekml", "/refresh.kml"},
        {"/refresh%2ekml?x=%41", "/refresh.kml"},
        {"/two+words.kml", "/two words.kml"},
        {"/caf%C3%A9.kml", "/caf\xC3\xA9.kml"},
        {"/Refresh.kml", "/Refresh.kml"},
        {"/kml", "/kml"},
        {"/bad%zz%4.kml", "/bad%zz%4.kml"},
    };
    for (const Case& c : cases) {
        const size_t before = listener.requests().size();
        const HttpReply reply = httpGet(port, c.target);
        EXPECT_EQ(reply.status, 200) << c.target;
        EXPECT_EQ(reply.body, "answer") << c.target;
        const auto requests = listener.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.target;
        EXPECT_EQ(requests.back().url, c.path) << c.target;
        EXPECT_EQ(requests.back().response, "") << "a fresh record for " << c.target;
    }
}

TEST_F(HttpServerTest, QueryArgumentsBecomeRequestFields) {
    ASSERT_EQ(httpGet(port, "/refresh.kml?BBOX=1,2,3,4&name=a+b%21&flag").status, 200);
    const auto requests = listener.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::map<std::string, std::string> expected{{"BBOX", "1,2,3,4"}, {"name", "a b!"}, {"flag", ""}};
    EXPECT_EQ(requests[0].requestFields, expected);
    EXPECT_TRUE(requests[0].uploadedFiles.empty());
}

TEST_F(HttpServerTest, TheListenersTextIsTheBodyWithStatus200AndNoContentType) {
    const std::string cases[] = {"ok", "", std::string("nul\0inside", 10), std::string(100000, 'k')};
    for (const std::string& text : cases) {
        listener.setAnswer(text);
        const HttpReply reply = httpGet(port, "/view.kml");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, text);
        EXPECT_EQ(reply.headers.count("content-type"), 0u);
        EXPECT_EQ(reply.headers.at("content-length"), std::to_string(text.size()));
    }
}

TEST_F(HttpServerTest, PostAndOtherMethodsOnKmlPathsAreRefusedWithoutReachingTheListener) {
    writeFile("data/index.html", "<p>index</p>");
    struct Case {
        const char* method;
        const char* target;
        const char* body;
        const char* allow;
    } cases[] = {
        {"POST", "/refresh.kml", "a=1", "GET"},
        {"POST", "/tokyo.kml", "", "GET"},
        {"POST", "/index.html", "a=1", "GET, HEAD"},
        {"POST", "/", "", "GET, HEAD"},
        {"PUT", "/refresh.kml", "data", "GET"},
        {"HEAD", "/refresh.kml", "", "GET"},
        {"DELETE", "/tokyo.kml", "", "GET"},
        {"get", "/refresh.kml", "", "GET"},
    };
    LogCapture out;
    for (const Case& c : cases) {
        HttpReply reply = httpRequest(port, c.method, c.target, "", c.body);
        EXPECT_EQ(reply.status, 405) << c.method << " " << c.target;
        EXPECT_EQ(reply.headers["allow"], c.allow) << c.method << " " << c.target;
    }
    const std::string text = out.text();
    EXPECT_EQ(text.find(" serving from "), std::string::npos) << text;
    EXPECT_TRUE(listener.requests().empty());
}

TEST_F(HttpServerTest, APostIsRefusedBeforeItsBodyIsRead) {
    // The client offers a large body and waits to be asked for it: the refusal comes first.
    HttpConnection connection(port);
    connection.send(requestHead("POST", "/refresh.kml", "Expect: 100-continue\r\nContent-Length: 100000000\r\n") +
                    "\r\n");
    const HttpReply reply = parseReply(connection.readToEnd());
    EXPECT_EQ(reply.status, 405) << connection.text();
    EXPECT_TRUE(listener.requests().empty());
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200) << "the server goes on";
}

TEST_F(HttpServerTest, RequestsWithABodyAreAnsweredOnceTheirHeadersAreInAndHoldNoPlace) {
    writeFile("data/index.html", "<p>index</p>");
    // Heads that announce a body of 1000 bytes, each followed by no more than its first byte.
    struct Case {
        const char* method;
        const char* target;
        const char* announced;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/refresh.kml", "Content-Length: 1000\r\n\r\n0", 200, "answer"},
        {"GET", "/refresh.kml", "Transfer-Encoding: chunked\r\n\r\n3e8\r\n0", 200, "answer"},
        {"GET", "/refresh.kml", "Expect: 100-continue\r\nContent-Length: 1000\r\n\r\n", 200, "answer"},
        {"GET", "/index.html", "Content-Length: 1000\r\n\r\n0", 200, "<p>index</p>"},
        {"PUT", "/index.html", "Transfer-Encoding: chunked\r\n\r\n3e8\r\n0", 200, "<p>index</p>"},
        {"DELETE", "/missing.html", "Content-Length: 1000\r\n\r\n0", 404, "error 404 - page not found"},
        {"POST", "/refresh.kml", "Content-Length: 1000\r\n\r\n0", 405, "error 405 - method not allowed"},
    };
    // Each twice, so that more of them are open at once than there are places.
    std::vector<HttpConnection> trickling;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            trickling.emplace_back(port);
            trickling.back().send(std::string(c.method) + " " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                  c.announced);
        }
    }
    testing::internal::CaptureStderr();
    // While they are all still connected, a viewer is served.
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);
    for (size_t i = 0; i < trickling.size(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        // Trickling on changes nothing: the answer is already on its way.
        trickling[i].send("1");
        const std::string& raw = trickling[i].readToEnd();
        const HttpReply reply = parseReply(raw);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << " " << c.announced << "\n" << raw;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target << " " << c.announced;
        EXPECT_EQ(raw.find("100 Continue"), std::string::npos) << raw;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(listener.requests().size(), 7u) << "the viewer and three of each round";
    // Exactly nine places again: none of them was left counted.
    std::vector<HttpConnection> held = holdNine();
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 503);
}

TEST_F(HttpServerTest, AGetWithoutABodyKeepsItsConnectionForTheNext) {
    writeFile("data/index.html", "<p>index</p>");
    struct Case {
        const char* target;
        const char* headers;
        int status;
    } cases[] = {
        {"/refresh.kml", "", 200},
        {"/index.html", "", 200},
        {"/missing.html", "", 404},
        {"/refresh.kml", "Content-Length: 0\r\n", 200},
        {"/index.html", "Content-Length: 00\r\n", 200},
        {"/refresh.kml", "", 200},
    };
    HttpConnection connection(port);
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        ASSERT_TRUE(connection.send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers +
                                    "\r\n"));
        const HttpReply reply = parseReply(connection.takeReply());
        EXPECT_EQ(reply.status, c.status) << c.target << " " << c.headers;
        EXPECT_EQ(reply.headers.count("connection"), 0u) << c.target << " " << c.headers;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(listener.requests().size(), 3u);
}

TEST_F(HttpServerTest, OtherRequestsAreServedFromRegularFilesInsideData) {
    std::filesystem::create_directory(dir / "data/sub");
    writeFile("data/index.html", "<p>index</p>");
    writeFile("data/sub/page.txt", std::string("two\0lines\n", 10));
    writeFile("data/refresh.KML", "upper case");
    std::filesystem::create_symlink("sub/page.txt", dir / "data/inner-link");
    std::filesystem::create_symlink(dir / "data", dir / "data-link");
    struct Case {
        const char* method;
        const char* target;
        std::string body;
    } cases[] = {
        {"GET", "/index.html", "<p>index</p>"},
        {"GET", "/index.html?x=1", "<p>index</p>"},
        {"GET", "/%69ndex.html", "<p>index</p>"},
        {"GET", "/./index.html", "<p>index</p>"},
        {"GET", "//sub//page.txt", std::string("two\0lines\n", 10)},
        {"GET", "/inner-link", std::string("two\0lines\n", 10)},
        {"GET", "/refresh.KML", "upper case"},
        {"PUT", "/index.html", "<p>index</p>"},
        {"HEAD", "/index.html", ""},
    };
    for (const Case& c : cases) {
        LogCapture out;
        const HttpReply reply = httpRequest(port, c.method, c.target, "", c.method == std::string("PUT") ? "x" : "");
        EXPECT_EQ(reply.status, 200) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
        const std::string text = out.text();
        EXPECT_NE(text.find(std::string(c.method) + " serving from filesystem: /"), std::string::npos) << text;
    }
    EXPECT_EQ(httpGet(port, "/index.html").headers["content-length"], "12");
    EXPECT_TRUE(listener.requests().empty());
}

TEST_F(HttpServerTest, NothingOutsideDataNorAnyDirectoryOrFifoIsServed) {
    std::filesystem::create_directory(dir / "data/sub");
    writeFile("secret.txt", "secret");
    writeFile("data/sub/page.txt", "page");
    std::filesystem::create_symlink("../secret.txt", dir / "data/outside-link");
    std::filesystem::create_symlink(dir / "secret.txt", dir / "data/absolute-link");
    std::filesystem::create_symlink("/etc", dir / "data/etc");
    std::filesystem::create_symlink("sub", dir / "data/sub-link");
    ASSERT_EQ(mkfifo((dir / "data/fifo").c_str(), 0600), 0);
    const char* targets[] = {
        "/",          "/../secret.txt",     "/%2e%2e/secret.txt",  "/%2E%2E/secret.txt", "/data/../secret.txt",
        "/sub/../sub/page.txt", "/sub/..%2fsub/page.txt", "/outside-link", "/absolute-link", "/etc/passwd",
        "/sub",       "/sub-link",          "/sub/",               "/fifo",              "/missing.html",
        "/..",        "/%00/secret.txt",
    };
    const std::string pages[] = {"", "<html>not here</html>"};
    for (const std::string& page : pages) {
        if (!page.empty()) writeFile("data/404.html", page);
        for (const char* target : targets) {
            testing::internal::CaptureStderr();
            const HttpReply reply = httpGet(port, target);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(reply.status, 404) << target;
            EXPECT_EQ(reply.body, page.empty() ? "error 404 - page not found" : page) << target;
            EXPECT_EQ(err, "Error: file could not be opened trying to serve 404.html\n") << target;
        }
    }
}

TEST_F(HttpServerTest, ALargeFileIsStreamedWithoutBeingHeldInMemory) {
    constexpr size_t kSize = size_t(256) << 20;
    // Sparse: it takes no room on disk, and reading it touches no page until it is copied.
    writeFile("data/big.bin", "");
    std::filesystem::resize_file(dir / "data/big.bin", kSize);
    const long before = peakResidentKilobytes();
    HttpConnection connection(port);
    connection.send(requestHead("GET", "/big.bin") + "\r\n");
    auto [reply, body] = readLargeAnswer(connection);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-length"], std::to_string(kSize));
    EXPECT_EQ(body, kSize);
    EXPECT_LT(peakResidentKilobytes() - before, 64 * 1024) << "the file went through memory whole";
}

TEST_F(HttpServerTest, TheTenthRequestInProgressGets503UntilOthersFinish) {
    LogCapture out;
    std::vector<HttpConnection> held = holdNine();
    // Refused ones do not count: however many, they leave the nine where they were.
    for (int i = 0; i < 3; ++i) {
        const HttpReply refused = httpGet(port, "/refresh.kml");
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.body, "error 503 - server too busy");
    }
    writeFile("503.html", "<p>busy</p>");
    EXPECT_EQ(httpGet(port, "/index.html").body, "<p>busy</p>");
    EXPECT_TRUE(listener.requests().empty());

    // Their answers are read: each comes whole, and admission is back.
    for (HttpConnection& connection : held) {
        const auto [reply, body] = readLargeAnswer(connection);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(body, kHeldFileSize);
    }
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);
    EXPECT_EQ(listener.requests().size(), 1u);

    // Exactly nine again, not more: the refused requests took nothing from the count.
    held = holdNine();
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 503);
    // Clients that hang up free their places as well.
    for (HttpConnection& connection : held) connection.hangUp();
    EXPECT_TRUE(admittedWithin(std::chrono::seconds(10)));

    const std::string text = out.text();
    EXPECT_EQ(countOccurrences(text, "httpServer: error max clients\n"), 5) << text;
}

TEST_F(HttpServerTest, StalledClientsHoldTheServerNoLongerThanTheTimeout) {
    // Half a request line holds nothing: those clients are not even in progress.
    std::vector<HttpConnection> halfLines;
    for (int i = 0; i < 20; ++i) {
        halfLines.emplace_back(port);
        halfLines.back().send("GET /refresh.kml HT");
    }
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);

    // Nine that asked and then stall without reading their answers fill the server, until
    // the timeout drops them without the clients doing anything.
    std::vector<HttpConnection> held = holdNine();
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 503);
    ASSERT_EQ(holdNineWithin(std::chrono::seconds(4 * ofxHTTPServer::kConnectionTimeoutSeconds)).size(), 9u);
    for (HttpConnection& connection : held) {
        EXPECT_LT(readLargeAnswer(connection).second, kHeldFileSize) << "closed before the whole answer went";
    }
    EXPECT_EQ(listener.requests().size(), 1u) << "the one admitted request alone";
}

TEST_F(HttpServerTest, OneAddressHoldsNoMoreConnectionsThanItsLimitWhileAnotherIsServed) {
    // Connections that have asked nothing yet; the server takes them in the order they came.
    std::vector<HttpConnection> quiet;
    for (unsigned i = 0; i < ofxHTTPServer::kMaxConnectionsPerAddress; ++i) quiet.emplace_back(port, "127.0.0.1");
    // One more from the same address is closed before it gets any answer.
    HttpConnection extra(port, "127.0.0.1");
    extra.send(requestHead("GET", "/refresh.kml") + "\r\n");
    EXPECT_EQ(extra.readToEnd(), "");
    // Another address is served meanwhile.
    EXPECT_EQ(httpGet(port, "/refresh.kml", "127.0.0.2").status, 200);
    // Every one of the quiet connections was taken: each is answered now.
    for (HttpConnection& connection : quiet) {
        ASSERT_TRUE(connection.send(requestHead("GET", "/refresh.kml") + "\r\n"));
        EXPECT_EQ(parseReply(connection.readToEnd()).status, 200);
    }
    // Once they are closed the address is served again: a limit, not a ban.
    quiet.clear();
    EXPECT_TRUE(admittedWithin(std::chrono::seconds(10), "127.0.0.1"));
}

TEST_F(HttpServerTest, EachRequestHeaderIsPrintedAndEachRequestsRouteIsTraced) {
    LogCapture out;
    ASSERT_EQ(httpRequest(port, "GET", "/refresh%2Ekml?q=1", "X-Probe: forty two\r\n").status, 200);
    ASSERT_EQ(httpRequest(port, "GET", "/missing.html", "X-Other: 7\r\n").status, 404);
    ASSERT_EQ(httpRequest(port, "POST", "/refresh.kml", "X-Third: 3\r\n", "a").status, 405);
    const std::string text = out.text();
    EXPECT_NE(text.find("Host = 127.0.0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Probe = forty two\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Other = 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Third = 3\n"), std::string::npos) << text;
    EXPECT_EQ(countOccurrences(text, "Connection = close\n"), 3) << text;
    EXPECT_EQ(countOccurrences(text, " serving from callback: "), 1) << text;
    EXPECT_NE(text.find("\nGET serving from callback: /refresh.kml\n"), std::string::npos) << text;
    EXPECT_EQ(countOccurrences(text, " serving from filesystem: "), 1) << text;
    EXPECT_NE(text.find("\nGET serving from filesystem: /missing.html\n"), std::string::npos) << text;
}

TEST_F(HttpServerTest, ARequestCanNeitherForgeAConsoleLineNorSendTerminalCodes) {
    LogCapture out;
    testing::internal::CaptureStderr();
    // Decoded paths holding a line feed before a line in the shape of a trace line, then an
    // escape code and a DEL, or a carriage return; a header value with ESC, CR and TAB, which the library
    // lets through as they came.
    ASSERT_EQ(httpRequest(port, "GET", "/x%0A1.000000:2.000000:3.000000%1B[2J%7F", "X-Forged: a\x1B[31m\rb\tc\r\n").status,
              404);
    ASSERT_EQ(httpGet(port, "/y%0A4.000000:5.000000:6.000000%0Dz.kml").status, 200);
    testing::internal::GetCapturedStderr();
    const std::string text = out.text();
    EXPECT_NE(text.find("\nGET serving from filesystem: /x\\x0A1.000000:2.000000:3.000000\\x1B[2J\\x7F\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nX-Forged = a\\x1B[31m\\x0Db\\x09c\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nGET serving from callback: /y\\x0A4.000000:5.000000:6.000000\\x0Dz.kml\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\n1.000000:2.000000:3.000000"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n4.000000:5.000000:6.000000"), std::string::npos) << text;
    // No byte of the console is a control byte but the line ends.
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char c) { return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F); }),
              0)
        << text;
    // The listener still gets the path as it decoded.
    ASSERT_EQ(listener.requests().size(), 1u);
    EXPECT_EQ(listener.requests()[0].url, "/y\n4.000000:5.000000:6.000000\rz.kml");
}

TEST_F(HttpServerTest, AListenerThatThrowsGets500AndTheServerGoesOn) {
    listener.setAnswer("broken", true);
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 500);
    listener.setAnswer("fine");
    const HttpReply reply = httpGet(port, "/refresh.kml");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "fine");
}

TEST_F(HttpServerTest, StopWaitsForTheListenerInProgressAndNoneRunsAfterIt) {
    // Without a body the listener runs once the whole request is in; with one, as soon as its
    // headers are, while the body waits unread.
    const char* const bodies[] = {"", "hello"};
    for (const char* body : bodies) {
        std::promise<void> entered;
        std::atomic<bool> stopping{false}, finished{false};
        std::atomic<int> calls{0};
        struct Slow {
            std::promise<void>* entered;
            std::atomic<bool>*stopping, *finished;
            std::atomic<int>* calls;
            void handle(ofxHTTPServerResponse&) {
                if (calls->fetch_add(1) == 0) entered->set_value();
                // Hold the server's thread until stop has been called, then a little longer, so
                // stop is surely waiting on it.
                for (int i = 0; i < 10000 && !*stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                *finished = true;
            }
        } slow{&entered, &stopping, &finished, &calls};
        server.start(port);
        server.getEvent += Poco::Delegate<Slow, ofxHTTPServerResponse, false>(&slow, &Slow::handle);

        std::thread client([&] { httpRequest(port, "GET", "/slow.kml", "", body); });
        ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << body;
        stopping = true;
        server.stop();
        EXPECT_TRUE(finished) << body;
        client.join();

        EXPECT_EQ(httpGet(port, "/slow.kml").status, -1) << "nobody listens any more";
        EXPECT_EQ(calls, 1) << "with the body \"" << body << "\"";
        server.getEvent -= Poco::Delegate<Slow, ofxHTTPServerResponse, false>(&slow, &Slow::handle);
    }
}

TEST_F(HttpServerTest, StopTwiceIsHarmlessAndStartServesAgain) {
    server.stop();
    server.stop();
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, -1);
    server.start(port);
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);
}

TEST_F(HttpServerTest, AStopWithRequestsInProgressLeavesNoneCountedAfterARestart) {
    std::vector<HttpConnection> held = holdNine();
    server.stop();
    server.start(port);
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);
}

TEST(HttpServer, StopBeforeAnyStartDoesNothing) {
    ofxHTTPServer server;
    server.stop();
    server.stop();
}

TEST(HttpServer, StartOnABoundPortRunsSilentlyAndStopThenDoesNothing) {
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(blocker, 4), 0);
    socklen_t length = sizeof address;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);

    ofxHTTPServer server;
    server.setCallbackExtension("kml");
    testing::internal::CaptureStderr();
    {
        LogCapture out;
        server.start(port);
        server.stop();
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The port is still the other socket's alone; once it is given up the server can have it.
    close(blocker);
    server.start(port);
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, 200);
    server.stop();
}

TEST(HttpServer, APortBeyondSixteenBitsIsNotWrappedOntoAnother) {
    const unsigned port = freeLoopbackPort();
    ofxHTTPServer server;
    server.start(65536 + port);
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, -1);
    server.stop();
}

}  // namespace
