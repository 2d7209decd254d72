// The kit's HTTP server over libmicrohttpd.
#include "ofxHTTPServer.h"

#include <microhttpd.h>

#include <cstdio>
#include <string>

namespace {
// The kit's single server: built before main, so it outlives the runner's exit handler,
// which stops it through the application.
ofxHTTPServer theServer;

constexpr unsigned kHighestPort = 65535;
const char* const kNotFoundBody = "error 404 - page not found";
const char* const kInternalErrorBody = "error 500 - internal server error";

MHD_Result queueText(MHD_Connection* connection, unsigned status, const std::string& body) {
    // The library copies the body and adds no Content-Type of its own.
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result printHeader(void*, MHD_ValueKind, const char* key, const char* value) {
    std::printf("%s = %s\n", key ? key : "", value ? value : "");
    return MHD_YES;
}

MHD_Result collectField(void* fields, MHD_ValueKind, const char* key, const char* value) {
    if (key) (*static_cast<std::map<std::string, std::string>*>(fields))[key] = value ? value : "";
    return MHD_YES;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// What one request keeps from the arrival of its headers to its completion.
struct ofxHTTPServer::Request {
    ofxHTTPServerResponse record;
};

// The library's C callbacks, let into the server's private parts.
struct ofxHTTPServerCallbacks {
    static MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, size_t* uploadDataSize, void** requestState) {
        ofxHTTPServer* server = static_cast<ofxHTTPServer*>(cls);
        // An exception must not cross the library's C frames: the request gets a 500 instead.
        try {
            // 1. Headers are in: trace them and open the request's state, freed in requestCompleted.
            if (*requestState == nullptr) {
                MHD_get_connection_values(connection, MHD_HEADER_KIND, printHeader, nullptr);
                std::fflush(stdout);
                *requestState = new ofxHTTPServer::Request;
                return MHD_YES;
            }
            // 2. A body is read and dropped: nothing here takes one.
            if (*uploadDataSize != 0) {
                *uploadDataSize = 0;
                return MHD_YES;
            }
            // 3. The whole request is in: answer it.
            auto* request = static_cast<ofxHTTPServer::Request*>(*requestState);
            const std::string verb = method ? method : "";
            const std::string path = url ? url : "";
            if (server->isCallbackRequest(verb, path))
                return server->serveFromCallback(connection, *request, verb, path) ? MHD_YES : MHD_NO;
            return queueText(connection, MHD_HTTP_NOT_FOUND, kNotFoundBody);
        } catch (...) {
            return queueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, kInternalErrorBody);
        }
    }

    static void requestCompleted(void*, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
        delete static_cast<ofxHTTPServer::Request*>(*requestState);
        *requestState = nullptr;
    }

    // Decodes in place: "%" and two hex digits give that byte, "+" a space, anything else
    // stays; a decoded zero byte ends the text.
    static size_t unescape(void*, MHD_Connection*, char* text) {
        char* out = text;
        for (const char* in = text; *in;) {
            if (*in == '+') {
                *out++ = ' ';
                ++in;
            } else if (*in == '%' && hexValue(in[1]) >= 0 && hexValue(in[2]) >= 0) {
                const char byte = static_cast<char>(hexValue(in[1]) * 16 + hexValue(in[2]));
                if (byte == '\0') break;
                *out++ = byte;
                in += 3;
            } else {
                *out++ = *in++;
            }
        }
        *out = '\0';
        return static_cast<size_t>(out - text);
    }
};

ofxHTTPServer::~ofxHTTPServer() { stop(); }

ofxHTTPServer* ofxHTTPServer::getServer() { return &theServer; }

void ofxHTTPServer::setCallbackExtension(const std::string& extension) {
    std::lock_guard<std::mutex> guard(extensionLock);
    callbackExtension = extension;
}

void ofxHTTPServer::start(unsigned port) {
    std::lock_guard<std::mutex> guard(daemonLock);
    if (daemon) return;
    // The library takes a 16-bit port: a larger number would quietly bind another one.
    if (port > kHighestPort) return;
    // One internal select thread serves every connection in turn, so listeners never run
    // twice at once. No error log: a port that cannot be bound leaves the server off, quietly.
    daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, static_cast<uint16_t>(port), nullptr, nullptr,
                              &ofxHTTPServerCallbacks::answer, this,
                              MHD_OPTION_NOTIFY_COMPLETED, &ofxHTTPServerCallbacks::requestCompleted, this,
                              MHD_OPTION_UNESCAPE_CALLBACK, &ofxHTTPServerCallbacks::unescape, this,
                              MHD_OPTION_END);
}

void ofxHTTPServer::stop() {
    // Held across the join: a second stop must not return while a listener still runs. The
    // server's thread never takes this lock.
    std::lock_guard<std::mutex> guard(daemonLock);
    if (!daemon) return;
    MHD_stop_daemon(daemon);
    daemon = nullptr;
}

bool ofxHTTPServer::isCallbackRequest(const std::string& method, const std::string& path) {
    if (method != MHD_HTTP_METHOD_GET) return false;
    std::string extension;
    {
        std::lock_guard<std::mutex> guard(extensionLock);
        extension = callbackExtension;
    }
    return path.size() >= extension.size() &&
           path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
}

bool ofxHTTPServer::serveFromCallback(MHD_Connection* connection, Request& request, const std::string& method,
                                     const std::string& path) {
    std::printf("%s serving from callback: %s\n", method.c_str(), path.c_str());
    std::fflush(stdout);
    ofxHTTPServerResponse& record = request.record;
    record.url = path;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectField, &record.requestFields);
    // Listeners run here, on the server's thread, after the event has let go of its own lock.
    getEvent.notify(this, record);
    return queueText(connection, MHD_HTTP_OK, record.response) == MHD_YES;
}
