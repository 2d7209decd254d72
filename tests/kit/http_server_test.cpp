// The kit's HTTP server, driven with real requests over loopback sockets.
#include <gtest/gtest.h>

#include <Poco/Delegate.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "LogCapture.h"
#include "ofxHTTPServer.h"

namespace {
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

class HttpServerTest : public testing::Test {
protected:
    void SetUp() override {
        server.setCallbackExtension("kml");
        server.getEvent += Poco::Delegate<Listener, ofxHTTPServerResponse, false>(&listener, &Listener::handle);
        server.start(port);
    }
    void TearDown() override { server.stop(); }

    ofxHTTPServer server;
    Listener listener;
    unsigned port = freeLoopbackPort();
};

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

TEST_F(HttpServerTest, EverythingElseGets404AndNeverReachesTheListener) {
    struct Case {
        const char* method;
        const char* target;
        const char* body;
    } cases[] = {
        {"GET", "/refresh.KML", ""},
        {"GET", "/", ""},
        {"GET", "/index.html", ""},
        {"GET", "/refresh.kml.txt", ""},
        {"GET", "/cut%00off.kml", ""},  // the decoded zero byte ends the path at "/cut"
        {"GET", "/refresh.km?l", ""},
        {"POST", "/refresh.kml", "a=1"},
        {"PUT", "/refresh.kml", "data"},
        {"HEAD", "/refresh.kml", ""},
        {"DELETE", "/tokyo.kml", ""},
    };
    for (const Case& c : cases) {
        const HttpReply reply = httpRequest(port, c.method, c.target, "", c.body);
        EXPECT_EQ(reply.status, 404) << c.method << " " << c.target;
    }
    EXPECT_TRUE(listener.requests().empty());
}

TEST_F(HttpServerTest, EachRequestHeaderIsPrintedAndAHandedOverRequestIsTraced) {
    LogCapture out;
    ASSERT_EQ(httpRequest(port, "GET", "/refresh%2Ekml?q=1", "X-Probe: forty two\r\n").status, 200);
    ASSERT_EQ(httpRequest(port, "GET", "/missing.html", "X-Other: 7\r\n").status, 404);
    const std::string text = out.text();
    EXPECT_NE(text.find("Host = 127.0.0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Probe = forty two\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Other = 7\n"), std::string::npos) << text;
    EXPECT_EQ(countOccurrences(text, "Connection = close\n"), 2) << text;
    EXPECT_EQ(countOccurrences(text, " serving from callback: "), 1) << text;
    EXPECT_NE(text.find("\nGET serving from callback: /refresh.kml\n"), std::string::npos) << text;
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
    server.getEvent += Poco::Delegate<Slow, ofxHTTPServerResponse, false>(&slow, &Slow::handle);

    std::thread client([&] { httpGet(port, "/slow.kml"); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    stopping = true;
    server.stop();
    EXPECT_TRUE(finished);
    client.join();

    EXPECT_EQ(httpGet(port, "/slow.kml").status, -1) << "nobody listens any more";
    EXPECT_EQ(calls, 1);
    server.getEvent -= Poco::Delegate<Slow, ofxHTTPServerResponse, false>(&slow, &Slow::handle);
}

TEST_F(HttpServerTest, StopTwiceIsHarmlessAndStartServesAgain) {
    server.stop();
    server.stop();
    EXPECT_EQ(httpGet(port, "/refresh.kml").status, -1);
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
