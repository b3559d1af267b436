// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real DNS servers on the loopback for the tests that ask DNS, never one
// off the machine: LocalDns runs dnsmasq on a free port, answering from the
// records it is given only (no upstream server); SilentDns is a UDP socket
// that takes every query and never answers.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace verdalix::testing {

class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("no UDP socket on the loopback");
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~UdpSocket() { ::close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_;
    int port_ = 0;
};

// Takes queries on the loopback and answers none.
class SilentDns {
public:
    std::string server() const { return "127.0.0.1:" + std::to_string(socket_.port()); }

private:
    UdpSocket socket_;
};

class LocalDns {
public:
    // dnsmasq's record options: "--mx-host=okmail.com,mx1.okmail.com,10", ...
    explicit LocalDns(const std::vector<std::string>& records)
    {
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = UdpSocket().port();  // free a moment ago
            std::vector<std::string> args = {"dnsmasq",
                                             "--keep-in-foreground",
                                             "--port=" + std::to_string(port_),
                                             "--listen-address=127.0.0.1",
                                             "--bind-interfaces",
                                             "--no-resolv",
                                             "--no-hosts",
                                             "--no-poll",
                                             "--conf-file=/dev/null",
                                             "--pid-file=",
                                             "--user=" + userName(),
                                             "--local-ttl=7200",
                                             "--local=/com/",
                                             "--local=/net/",
                                             "--local=/org/"};
            args.insert(args.end(), records.begin(), records.end());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            for (const char* path : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq"})
                if (::access(path, X_OK) == 0 && ::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ) == 0)
                    break;
            if (pid <= 0)
                throw std::runtime_error("dnsmasq cannot be started");
            pid_ = pid;
            if (!answers()) {
                stop();
                pid_ = 0;
            }
        }
        if (pid_ <= 0)
            throw std::runtime_error("dnsmasq did not answer");
    }
    ~LocalDns() { stop(); }
    LocalDns(const LocalDns&) = delete;
    LocalDns& operator=(const LocalDns&) = delete;

    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    // dnsmasq runs as the user the tests run as.
    static std::string userName()
    {
        const passwd* p = ::getpwuid(::getuid());
        return p && p->pw_name ? p->pw_name : "root";
    }
    // Whether it answers a query within five seconds.
    bool answers() const
    {
        const UdpSocket s;
        timeval t {0, 100000};
        ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port_));
        static const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01x\x03"
                                    "com\x00\x00\x0f\x00\x01";
        for (int i = 0; i < 50; ++i) {
            ::sendto(s.fd(), query, sizeof query - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            char answer[512];
            if (::recv(s.fd(), answer, sizeof answer, 0) > 0)
                return true;
        }
        return false;
    }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace verdalix::testing
