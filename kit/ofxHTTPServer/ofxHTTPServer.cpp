// The kit's HTTP server over libmicrohttpd.
#include "ofxHTTPServer.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
// The kit's single server: built before main, so it outlives the runner's exit handler,
// which stops it through the application.
ofxHTTPServer theServer;

constexpr unsigned kHighestPort = 65535;
const char* const kDataFolder = "data";
const char* const kNotFoundPage = "/404.html";  // inside the data folder
const char* const kBusyPage = "503.html";       // in the working directory
const char* const kNotFoundBody = "error 404 - page not found";
const char* const kBusyBody = "error 503 - server too busy";
const char* const kRefusedBody = "error 405 - method not allowed";
const char* const kInternalErrorBody = "error 500 - internal server error";

MHD_Result queueResponse(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    if (!response) return MHD_NO;
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result queueText(MHD_Connection* connection, unsigned status, const std::string& body) {
    // The library copies the body and adds no Content-Type of its own.
    return queueResponse(connection, status,
                         MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                         MHD_RESPMEM_MUST_COPY));
}

// Streams the file from its descriptor, which the response closes; nothing is held in memory.
MHD_Result queueFile(MHD_Connection* connection, unsigned status, int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return MHD_NO;
    }
    MHD_Response* response = MHD_create_response_from_fd64(static_cast<uint64_t>(info.st_size), fd);
    if (!response) close(fd);
    return queueResponse(connection, status, response);
}

// The file's bytes when it can be read, else the fixed text.
MHD_Result queuePage(MHD_Connection* connection, unsigned status, int fd, const char* fallback) {
    return fd >= 0 ? queueFile(connection, status, fd) : queueText(connection, status, fallback);
}

// A blocking read descriptor of a regular file, or -1. The open itself never waits: a FIFO
// would block a plain open until a writer came, stalling every connection on this thread.
int openRegularFile(const char* path, int extraFlags) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Writes text in runs between its control bytes, each of those as "\x" and two hex digits. The
// caller holds the stream's lock.
void writeVisible(std::FILE* out, std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte != 0x7F) continue;
        fwrite_unlocked(text.data() + run, 1, at - run, out);
        const char escaped[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
        fwrite_unlocked(escaped, 1, sizeof escaped, out);
        run = at + 1;
    }
    fwrite_unlocked(text.data() + run, 1, text.size() - run, out);
}

MHD_Result printHeader(void*, MHD_ValueKind, const char* key, const char* value) {
    ofxHTTPServer::printRequestLine(stdout, key ? key : "", " = ", value ? value : "");
    return MHD_YES;
}

MHD_Result collectField(void* fields, MHD_ValueKind, const char* key, const char* value) {
    if (key) (*static_cast<std::map<std::string, std::string>*>(fields))[key] = value ? value : "";
    return MHD_YES;
}

// Whether the library waits for a body after these headers. It decides from the same two
// headers: a Transfer-Encoding of any kind, or a Content-Length other than zero (one it cannot
// read it answers 400 itself, before any call here).
bool announcesBody(MHD_Connection* connection) {
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)) return true;
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return length && length[std::strspn(length, "0")] != '\0';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

// What one request keeps from the arrival of its headers to its completion.
struct ofxHTTPServer::Request {
    ofxHTTPServerResponse record;
    Route route = Route::busy;
    bool admitted = false;  // counted in requestsInProgress until completion
    bool answered = false;  // its answer queued: it gets no second one
};

// The library's C callbacks, let into the server's private parts.
struct ofxHTTPServerCallbacks {
    static MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, size_t* uploadDataSize, void** requestState) {
        ofxHTTPServer* server = static_cast<ofxHTTPServer*>(cls);
        // An exception must not cross the library's C frames: the request gets a 500 instead.
        try {
            const std::string verb = method ? method : "";
            const std::string path = url ? url : "";
            // 1. Headers are in: trace them, admit or refuse the request, and open its state,
            // freed in requestCompleted.
            if (*requestState == nullptr) {
                MHD_get_connection_values(connection, MHD_HEADER_KIND, printHeader, nullptr);
                std::fflush(stdout);
                auto* request = new ofxHTTPServer::Request;
                *requestState = request;
                const std::string extension = server->extension();
                request->route =
                    ofxHTTPServer::routeRequest(verb, path, extension, server->requestsInProgress);
                if (request->route == ofxHTTPServer::Route::busy) {
                    request->answered = true;
                    std::printf("httpServer: error max clients\n");
                    std::fflush(stdout);
                    return queuePage(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                                     openRegularFile(kBusyPage, 0), kBusyBody);
                }
                request->admitted = true;
                ++server->requestsInProgress;
                if (request->route == ofxHTTPServer::Route::refused) {
                    request->answered = true;
                    return refuse(connection, endsWith(path, extension));
                }
                // 2. A request with a body is answered now, as nothing here uses a body: waiting
                // for it would let a client that sends it a byte at a time hold a place for as
                // long as it likes. The library then closes the connection after the answer,
                // reading no more of it.
                if (announcesBody(connection)) return serve(server, connection, *request, verb, path);
                // Without a body the next call comes at once. Answering there, not here, keeps
                // the connection alive: an answer queued on this first call always closes it.
                return MHD_YES;
            }
            // 3. No body was announced, so this call means the whole request is in: answer it,
            // once. An answer queued while the daemon stops is dropped by the library, which
            // then reads on (a body too) and calls again: such a request is closed instead.
            auto* request = static_cast<ofxHTTPServer::Request*>(*requestState);
            if (request->answered || *uploadDataSize != 0) return MHD_NO;
            return serve(server, connection, *request, verb, path);
        } catch (...) {
            return queueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, kInternalErrorBody);
        }
    }

    static MHD_Result serve(ofxHTTPServer* server, MHD_Connection* connection, ofxHTTPServer::Request& request,
                            const std::string& method, const std::string& path) {
        request.answered = true;
        if (request.route == ofxHTTPServer::Route::callback)
            return server->serveFromCallback(connection, request, method, path) ? MHD_YES : MHD_NO;
        return serveFromFiles(connection, method, path);
    }

    // Answered before any of the body is read, so none of it is ever kept.
    static MHD_Result refuse(MHD_Connection* connection, bool callbackPath) {
        MHD_Response* response =
            MHD_create_response_from_buffer(std::char_traits<char>::length(kRefusedBody),
                                            const_cast<char*>(kRefusedBody), MHD_RESPMEM_PERSISTENT);
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, callbackPath ? "GET" : "GET, HEAD");
        return queueResponse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    }

    static MHD_Result serveFromFiles(MHD_Connection* connection, const std::string& method, const std::string& path) {
        ofxHTTPServer::printRequestLine(stdout, method, " serving from filesystem: ", path);
        std::fflush(stdout);
        const int fd = ofxHTTPServer::openDataFile(path);
        if (fd >= 0) return queueFile(connection, MHD_HTTP_OK, fd);
        std::fprintf(stderr, "Error: file could not be opened trying to serve 404.html\n");
        return queuePage(connection, MHD_HTTP_NOT_FOUND, ofxHTTPServer::openDataFile(kNotFoundPage), kNotFoundBody);
    }

    // Called once a request's answer has been sent or its connection has closed.
    static void requestCompleted(void* cls, MHD_Connection*, void** requestState, MHD_RequestTerminationCode) {
        auto* request = static_cast<ofxHTTPServer::Request*>(*requestState);
        if (request && request->admitted) --static_cast<ofxHTTPServer*>(cls)->requestsInProgress;
        delete request;
        *requestState = nullptr;
    }

    static size_t unescape(void*, MHD_Connection*, char* text) { return ofxHTTPServer::decodePath(text); }
};

ofxHTTPServer::~ofxHTTPServer() { stop(); }

ofxHTTPServer* ofxHTTPServer::getServer() { return &theServer; }

void ofxHTTPServer::setCallbackExtension(const std::string& extension) {
    std::lock_guard<std::mutex> guard(extensionLock);
    callbackExtension = extension;
}

std::string ofxHTTPServer::extension() {
    std::lock_guard<std::mutex> guard(extensionLock);
    return callbackExtension;
}

void ofxHTTPServer::start(unsigned port) {
    std::lock_guard<std::mutex> guard(daemonLock);
    if (daemon) return;
    // The library takes a 16-bit port: a larger number would quietly bind another one.
    if (port > kHighestPort) return;
    requestsInProgress = 0;
    // One internal select thread serves every connection in turn, so listeners never run
    // twice at once. No error log: a port that cannot be bound leaves the server off, quietly.
    daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, static_cast<uint16_t>(port), nullptr, nullptr,
                              &ofxHTTPServerCallbacks::answer, this,
                              MHD_OPTION_NOTIFY_COMPLETED, &ofxHTTPServerCallbacks::requestCompleted, this,
                              MHD_OPTION_UNESCAPE_CALLBACK, &ofxHTTPServerCallbacks::unescape, this,
                              MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds,
                              MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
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

void ofxHTTPServer::printRequestLine(std::FILE* out, std::string_view first, const char* middle,
                                     std::string_view second) {
    // Locked for the whole line, so a line of another thread never lands inside it.
    flockfile(out);
    writeVisible(out, first);
    fputs_unlocked(middle, out);
    writeVisible(out, second);
    putc_unlocked('\n', out);
    funlockfile(out);
}

size_t ofxHTTPServer::decodePath(char* text) {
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

ofxHTTPServer::Route ofxHTTPServer::routeRequest(const std::string& method, const std::string& path,
                                                 const std::string& callbackExtension, int requestsInProgress) {
    if (requestsInProgress >= kMaxRequestsInProgress) return Route::busy;
    const bool callbackPath = endsWith(path, callbackExtension);
    if (method == MHD_HTTP_METHOD_POST || (callbackPath && method != MHD_HTTP_METHOD_GET)) return Route::refused;
    return callbackPath ? Route::callback : Route::filesystem;
}

bool ofxHTTPServer::dataRelativePath(const std::string& path, std::string& relative) {
    relative.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component == "..") return false;
        if (!component.empty() && component != ".") {
            if (!relative.empty()) relative += '/';
            relative += component;
        }
        start = end + 1;
    }
    return !relative.empty();
}

int ofxHTTPServer::openDataFile(const std::string& path) {
    std::string relative;
    if (!dataRelativePath(path, relative)) return -1;
    // Every link resolved first, then the whole path must still lie below the data folder
    // (which may itself be a link): a link inside data/ may point anywhere else inside it.
    std::string folder = resolvedPath(kDataFolder);
    const std::string target = resolvedPath(std::string(kDataFolder) + "/" + relative);
    if (folder.empty() || target.empty()) return -1;
    if (folder.back() != '/') folder += '/';
    if (target.compare(0, folder.size(), folder) != 0 || target.size() == folder.size()) return -1;
    // The resolved path holds no link; should one appear in its place meanwhile, refuse it.
    return openRegularFile(target.c_str(), O_NOFOLLOW);
}

bool ofxHTTPServer::serveFromCallback(MHD_Connection* connection, Request& request, const std::string& method,
                                     const std::string& path) {
    printRequestLine(stdout, method, " serving from callback: ", path);
    std::fflush(stdout);
    ofxHTTPServerResponse& record = request.record;
    record.url = path;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectField, &record.requestFields);
    // Listeners run here, on the server's thread, after the event has let go of its own lock.
    getEvent.notify(this, record);
    return queueText(connection, MHD_HTTP_OK, record.response) == MHD_YES;
}
