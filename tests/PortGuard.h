// Tests that bind the program's own port say so plainly when another program already holds it,
// instead of failing later on answers that come from someone else, or on none at all.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// True when something accepts connections on the loopback port, or holds the port so that the
// server, which binds it on every IPv4 address, could not: a listener on another address, or a
// socket bound to it without listening. Connections of an earlier test still closing do not
// count, as they do not stop the server either.
inline bool portIsTaken(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0) return false;
    const bool answers = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(client);
    if (answers) return true;

    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0) return false;
    const int yes = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return !bound;
}

// For a fixture's SetUp: stops the test with a message naming the port.
#define REQUIRE_FREE_PORT(port)                                                                  \
    ASSERT_FALSE(portIsTaken(port)) << "port " << (port)                                         \
                                    << " is already taken by another program; these tests need " \
                                       "it free: stop that program and run them again"
