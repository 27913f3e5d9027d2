// Unix sockets for the tests that stand in for a display server, or pass
// its bytes on: one that takes connections and never answers hangs.
#pragma once

#include <cstddef>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The address of a socket by path, or by abstract name (a leading NUL),
// and its length; 0 for a name that does not fit.
inline socklen_t UnixAddress(const std::string &name, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return 0;
    name.copy(address.sun_path, name.size());
    return offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '\0' ? 0 : 1);
}

// A connection to a socket by path or abstract name; -1 where nothing
// listens there.
inline int ConnectToUnixSocket(const std::string &name)
{
    sockaddr_un address;
    const socklen_t length = UnixAddress(name, address);
    const int fd = length ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0)
        return fd;
    close(fd);
    return -1;
}

// Sends all of `size` bytes; false where the peer has gone (no SIGPIPE).
inline bool SendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// A listening socket by path or abstract name; -1 where the name is taken.
inline int ListenOnUnixSocket(const std::string &name)
{
    sockaddr_un address;
    const socklen_t length = UnixAddress(name, address);
    const int fd = length ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket listening where X clients look for display N (its abstract
// name), at an unused N stored in `number`; -1 where none is free. The
// numbers lie above those UnusedXDisplay gives, so that a test running
// beside finds none of these there.
inline int ListenAsXDisplay(int &number)
{
    for (number = 5000; number < 6000; ++number) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (stat(socket.c_str(), &st) == 0 || stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &st) == 0)
            continue;
        const int fd = ListenOnUnixSocket(std::string(1, '\0') + socket);
        if (fd >= 0)
            return fd;
    }
    return -1;
}
