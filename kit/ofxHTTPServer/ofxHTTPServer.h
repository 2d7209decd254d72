// The kit's HTTP server over libmicrohttpd: one internal thread serves every connection in
// turn. GET requests for paths ending in the callback extension go to getEvent; POST, and any
// other method on such a path, is refused; everything else is served from the files of data/.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "ofEvents.h"
#include "ofxHTTPServerResponse.h"

struct MHD_Daemon;
struct MHD_Connection;

class ofxHTTPServer {
public:
    // At most this many requests are in progress at once; a further one is answered 503.
    static constexpr int kMaxRequestsInProgress = 9;
    // One address may hold at most this many connections at once (a viewer needs a few);
    // further ones are closed as soon as they are accepted, so that one client cannot fill the
    // server's connection table and shut every other out.
    static constexpr unsigned kMaxConnectionsPerAddress = 64;
    // A connection with no traffic for this long is closed, so a client that stalls halfway
    // through a request (or stops reading its answer) frees its place for the others.
    static constexpr unsigned kConnectionTimeoutSeconds = 5;

    // What the server does with a request, decided once its headers are in. None waits for a
    // body: a request that has one is answered at once, and its connection closed after.
    enum class Route {
        busy,        // too many in progress: 503 at once, not counted
        refused,     // POST, or not a GET on a callback path: 405, its body never read
        callback,    // handed to getEvent
        filesystem,  // answered from a file inside data/, or 404
    };

    ofxHTTPServer() = default;
    ofxHTTPServer(const ofxHTTPServer&) = delete;
    ofxHTTPServer& operator=(const ofxHTTPServer&) = delete;
    // Stops the server first, so no listener is called once it is gone.
    ~ofxHTTPServer();

    // The kit's single server object, which lives until the very end of the process.
    static ofxHTTPServer* getServer();

    // A GET whose path ends in these characters (and is at least as long) goes to getEvent;
    // an empty extension sends every GET there.
    void setCallbackExtension(const std::string& extension);

    // Listens on port on every IPv4 address. When the port cannot be bound, or lies beyond
    // 65535, the server simply does not run. Does nothing while the server already runs.
    void start(unsigned port);
    // Stops the daemon and waits for its thread, so a listener call in progress has finished
    // when this returns. Does nothing when the server does not run.
    void stop();

    // Notified on the server's thread with a fresh record for each request handed over; the
    // record's response text is sent back with status 200 and no Content-Type.
    ofEvent<ofxHTTPServerResponse> getEvent;

    // The steps below touch no socket, so they can be driven with any bytes.

    // Writes one console line about a request to out: first, middle and second, then a line
    // end. first and second come from the request, so each control byte in them (below 0x20,
    // and 0x7F) is written as "\x" and two upper-case hex digits: a request can then neither
    // start a line of its own nor send terminal codes. Every other byte stays as it came.
    // Allocates nothing; the caller flushes.
    static void printRequestLine(std::FILE* out, std::string_view first, const char* middle, std::string_view second);
    // Decodes a request path in place and returns its new length: "%" and two hex digits give
    // that byte, "+" a space, anything else stays; a decoded zero byte ends the path.
    static size_t decodePath(char* text);
    // The route of a request with this method and decoded path, while requestsInProgress
    // admitted requests are still being served.
    static Route routeRequest(const std::string& method, const std::string& path,
                              const std::string& callbackExtension, int requestsInProgress);
    // The path relative to data/ that a request path names, or false when it may not name a
    // file there at all (a ".." component, or nothing but the data folder itself). Looks at
    // the text only; openDataFile still checks where the path leads.
    static bool dataRelativePath(const std::string& path, std::string& relative);
    // A read descriptor of the regular file that the request path names inside data/ of the
    // working directory, or -1. Links are followed only while they stay inside data/;
    // directories, devices and FIFOs are refused, and opening never blocks.
    static int openDataFile(const std::string& path);

private:
    friend struct ofxHTTPServerCallbacks;
    struct Request;

    std::string extension();
    // False when the answer could not be queued.
    bool serveFromCallback(MHD_Connection* connection, Request& request, const std::string& method,
                           const std::string& path);

    // Guards the daemon between start, stop and the destructor.
    std::mutex daemonLock;
    MHD_Daemon* daemon = nullptr;
    // Set from the main thread, read on the server's for every request.
    std::mutex extensionLock;
    std::string callbackExtension;
    // Admitted requests not yet completed. The server's thread alone touches it while the
    // daemon runs; start resets it before the thread exists.
    int requestsInProgress = 0;
};
