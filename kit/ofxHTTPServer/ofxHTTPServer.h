// The kit's HTTP server over libmicrohttpd: one internal thread serves every connection in
// turn and hands GET requests for paths ending in the callback extension to getEvent; every
// other request is answered with status 404.
#pragma once

#include <mutex>
#include <string>

#include "ofEvents.h"
#include "ofxHTTPServerResponse.h"

struct MHD_Daemon;
struct MHD_Connection;

class ofxHTTPServer {
public:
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
    // record's response text is sent back with status 200.
    ofEvent<ofxHTTPServerResponse> getEvent;

private:
    friend struct ofxHTTPServerCallbacks;
    struct Request;

    bool isCallbackRequest(const std::string& method, const std::string& path);
    // False when the answer could not be queued.
    bool serveFromCallback(MHD_Connection* connection, Request& request, const std::string& method,
                           const std::string& path);

    // Guards the daemon between start, stop and the destructor.
    std::mutex daemonLock;
    MHD_Daemon* daemon = nullptr;
    // Set from the main thread, read on the server's for every request.
    std::mutex extensionLock;
    std::string callbackExtension;
};
