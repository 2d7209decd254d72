// A small HTTP client over a loopback socket for the server's tests: one request per
// connection, read until the server closes it, or a connection driven step by step.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

struct HttpReply {
    int status = -1;  // -1: no connection or no status line
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Generous, so a loaded machine never fails a test; a healthy run never waits on it.
constexpr int kSocketTimeoutSeconds = 10;

inline sockaddr_in loopback(unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Makes the socket's connections come from sourceAddress (dotted, such as "127.0.0.2": every
// 127.x.y.z address is loopback), so a server sees several clients apart by their address.
// The port is left to connect to pick, so many short connections do not run out of ports at
// bind time. False when the address is not one of this machine's.
inline bool bindSource(int fd, const char* sourceAddress) {
    const int yes = 1;
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    sockaddr_in source = loopback(0);
    if (inet_pton(AF_INET, sourceAddress, &source.sin_addr) != 1) return false;
    return bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0;
}

// A port that was free a moment ago: the kernel's pick for a loopback socket, released again.
inline unsigned freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// One client connection: send a request in parts, read the answer as far as needed. It comes
// from sourceAddress when one is given; timeout bounds the connect and each send and read.
class HttpConnection {
public:
    explicit HttpConnection(unsigned port, const char* sourceAddress = nullptr,
                            std::chrono::milliseconds timeout = std::chrono::seconds(kSocketTimeoutSeconds))
        : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        if (fd < 0) return;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
        timeval limit{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // Bounds connect as well: a server whose queue of new connections is full never
        // completes one.
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (sourceAddress && !bindSource(fd, sourceAddress)) {
            hangUp();
            return;
        }
        sockaddr_in address = loopback(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) hangUp();
    }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    HttpConnection(HttpConnection&& other) noexcept : fd(other.fd), received(std::move(other.received)) {
        other.fd = -1;
    }
    ~HttpConnection() { hangUp(); }

    bool isOpen() const { return fd >= 0; }
    bool send(const std::string& bytes) {
        return isOpen() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until what has come so far holds marker, or the server closes, or the socket's
    // timeout passes; true when the marker came.
    bool readUntil(const std::string& marker) {
        while (received.find(marker) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    // Everything the server sends until it closes the connection.
    const std::string& readToEnd() {
        while (readSome()) {
        }
        return received;
    }
    // Reads until the server closes and returns how many bytes came, keeping none of them:
    // for answers too large to hold.
    size_t skipToEnd() {
        size_t count = 0;
        char buffer[65536];
        for (ssize_t n; isOpen() && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) count += static_cast<size_t>(n);
        return count;
    }
    // One whole answer of a kept-alive connection, its body as long as its Content-Length,
    // taken off what has been received; empty when the connection broke first.
    std::string takeReply() {
        if (!readUntil("\r\n\r\n")) return std::string();
        const size_t headEnd = received.find("\r\n\r\n") + 4;
        const std::string name = "\r\ncontent-length:";
        const auto at = std::search(received.begin(), received.begin() + headEnd, name.begin(), name.end(),
                                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        const size_t length =
            at == received.begin() + headEnd ? 0 : std::strtoul(&*at + name.size(), nullptr, 10);
        while (received.size() < headEnd + length)
            if (!readSome()) return std::string();
        std::string reply = received.substr(0, headEnd + length);
        received.erase(0, headEnd + length);
        return reply;
    }
    const std::string& text() const { return received; }
    void hangUp() {
        if (fd >= 0) close(fd);
        fd = -1;
    }

private:
    bool readSome() {
        if (!isOpen()) return false;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        received.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int fd;
    std::string received;
};

// Splits a whole answer into status, headers and body.
inline HttpReply parseReply(const std::string& raw) {
    HttpReply reply;
    const size_t headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    reply.body = raw.substr(headEnd + 4);
    size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const size_t value = colon == std::string::npos ? colon : line.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? "" : line.substr(value);
        at = end + 2;
    }
    return reply;
}

// The head of a request that closes its connection after the answer; extraHeaders are whole
// lines, each ending in "\r\n".
inline std::string requestHead(const std::string& method, const std::string& target,
                               const std::string& extraHeaders = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders;
}

// Sends method, target and the extra header lines (each ending in "\r\n"), then body, on a
// connection from sourceAddress when one is given.
inline HttpReply httpRequest(unsigned port, const std::string& method, const std::string& target,
                             const std::string& extraHeaders = "", const std::string& body = "",
                             const char* sourceAddress = nullptr) {
    HttpConnection connection(port, sourceAddress);
    std::string request = requestHead(method, target, extraHeaders);
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!connection.send(request + "\r\n" + body)) return HttpReply();
    return parseReply(connection.readToEnd());
}

inline HttpReply httpGet(unsigned port, const std::string& target, const char* sourceAddress = nullptr) {
    return httpRequest(port, "GET", target, "", "", sourceAddress);
}
