// Tests that bind the program's own port say so plainly when another program already listens
// on it, instead of failing later on answers that come from someone else.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// True when something accepts connections on the loopback port.
inline bool portIsTaken(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
}

// For a fixture's SetUp: stops the test with a message naming the port.
#define REQUIRE_FREE_PORT(port)                                                                  \
    ASSERT_FALSE(portIsTaken(port)) << "port " << (port)                                         \
                                    << " is already taken by another program; these tests need " \
                                       "it free: stop that program and run them again"
