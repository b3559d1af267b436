// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_domain_resolver.h"

#include <sys/socket.h>

#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <unordered_map>

#include "dns_message.h"
#include "public_address.h"

namespace verdalix::dns {

namespace {

// An MX target with more names than this is no real one's; the rest are
// not asked.
constexpr std::size_t kMostTargets = 16;
constexpr int kMostAddresses = 64;

// A host name an answer may name: letters, digits, "-", "_" and dots, at
// most 253 bytes. Anything else in an answer makes it a broken one.
bool isHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.';
    });
}

std::string lowered(std::string_view name)
{
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

// "HOST" or "HOST:PORT" as c-ares's "ADDRESS:PORT" list; a name is looked
// up by the system first.
std::string serverList(const std::string& server)
{
    std::string host = server;
    std::string port = "53";
    if (!server.empty() && server.front() == '[') {
        const std::size_t close = server.find(']');
        if (close == std::string::npos)
            throw ResolverError("the DNS server " + server + " is no HOST[:PORT]");
        host = server.substr(1, close - 1);
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':')
                throw ResolverError("the DNS server " + server + " is no HOST[:PORT]");
            port = server.substr(close + 2);
        }
    } else if (std::count(server.begin(), server.end(), ':') == 1) {
        host = server.substr(0, server.find(':'));
        port = server.substr(server.find(':') + 1);
    }
    if (host.empty() || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(port) == 0 ||
        std::stoi(port) > 65535)
        throw ResolverError("the DNS server " + server + " is no HOST[:PORT]");
    addrinfo hints {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        throw ResolverError("the DNS server " + host + " cannot be found");
    char text[INET6_ADDRSTRLEN] = {};
    const bool v6 = found->ai_family == AF_INET6;
    const void* address = v6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
                             : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
    inet_ntop(found->ai_family, address, text, sizeof text);
    freeaddrinfo(found);
    std::string list;
    if (v6)
        list.append("[").append(text).append("]");
    else
        list.append(text);
    return list.append(":").append(port);
}

void initializeLibrary()
{
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    if (status != ARES_SUCCESS)
        throw ResolverError(std::string("c-ares cannot start: ") + ares_strerror(status));
}

}  // namespace

class MailDomainResolver::Run {
public:
    Run(const ResolverOptions& options, const std::optional<std::string>& servers,
        const std::vector<std::string>& domains)
        : options_(options)
    {
        ares_options o {};
        o.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_STAYOPEN;
        o.timeout = static_cast<int>(options.firstTimeout.count());
        o.tries = options.tries;
        const int rc = ares_init_options(&channel_, &o, ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
        if (rc != ARES_SUCCESS)
            throw ResolverError(std::string("c-ares cannot start: ") + ares_strerror(rc));
        if (servers) {
            if (const int set = ares_set_servers_ports_csv(channel_, servers->c_str()); set != ARES_SUCCESS) {
                ares_destroy(channel_);
                throw ResolverError("the DNS server " + *options.server + " cannot be used: " + ares_strerror(set));
            }
        }
        domains_.resize(domains.size());
        for (std::size_t i = 0; i < domains.size(); ++i) {
            domains_[i].name = domains[i];
            ask(domains[i], ns_t_mx, Query::Mx, i);
        }
    }
    ~Run() { ares_destroy(channel_); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::vector<DomainAnswer> run(const Progress& progress, const std::atomic<bool>* cancel)
    {
        const auto start = std::chrono::steady_clock::now();
        std::size_t reported = 0;
        while (true) {
            if (cancel && cancel->load()) {
                cancelled_ = true;
                ares_cancel(channel_);
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(now - start).count();
            const auto allowed = [&] {
                return options_.queriesPerSecond <= 0 ||
                    static_cast<double>(started_) < options_.queriesPerSecond * seconds + 1;
            };
            while (!queue_.empty() && inFlight_ < static_cast<std::size_t>(options_.maxInFlight) && allowed()) {
                const Query q = queue_.front();
                queue_.pop_front();
                send(q);
            }
            if (progress && decided_ != reported) {
                reported = decided_;
                progress(decided_, domains_.size());
            }
            if (inFlight_ == 0 && queue_.empty())
                break;
            wait(queue_.empty() || inFlight_ >= static_cast<std::size_t>(options_.maxInFlight)
                     ? 100
                     : std::max(1, static_cast<int>(1000 / std::max(1, options_.queriesPerSecond))));
        }
        std::vector<DomainAnswer> answers;
        answers.reserve(domains_.size());
        for (const Domain& d : domains_)
            answers.push_back(d.decided ? DomainAnswer {d.verdict, seconds(d.ttl)} : DomainAnswer {});
        if (progress && decided_ != reported)
            progress(decided_, domains_.size());
        return answers;
    }

    std::size_t queriesSent() const { return started_; }

private:
    struct Query {
        enum Kind { Mx, A, Aaaa } kind;
        std::string name;
        int type;
        std::size_t target;  // the domain's index (Mx) or the host's (A, Aaaa)
    };
    struct Sent {
        Run* run;
        Query query;
    };
    enum class HostState { Pending, Public, Reserved, NoAddress, NoAnswer };
    struct Host {
        std::string name;
        HostState state = HostState::Pending;
        bool reserved = false, noAnswer = false, nonexistent = false;
        std::optional<std::uint32_t> ttl;
        std::vector<std::size_t> waiting;  // domains
    };
    struct Domain {
        std::string name;
        bool implicit = false;  // no MX: its own address is the mail server
        std::vector<std::size_t> hosts;
        std::size_t hostsLeft = 0;
        std::optional<std::uint32_t> ttl;
        bool decided = false;
        MailVerdict verdict = MailVerdict::NoAnswer;
    };

    static std::optional<std::chrono::seconds> seconds(std::optional<std::uint32_t> ttl)
    {
        if (!ttl)
            return std::nullopt;
        return std::chrono::seconds(*ttl);
    }
    static void lower(std::optional<std::uint32_t>& ttl, std::optional<std::uint32_t> other)
    {
        if (other)
            ttl = std::min(ttl.value_or(*other), *other);
    }

    void ask(const std::string& name, int type, Query::Kind kind, std::size_t target)
    {
        if (!cancelled_)
            queue_.push_back(Query {kind, name, type, target});
    }

    void send(const Query& q)
    {
        ++inFlight_;
        ++started_;
        auto* sent = new Sent {this, q};
        ares_query(channel_, q.name.c_str(), ns_c_in, q.type, &Run::answered, sent);
    }

    static void answered(void* arg, int status, int, unsigned char* answer, int length)
    {
        std::unique_ptr<Sent> sent(static_cast<Sent*>(arg));
        Run& run = *sent->run;
        --run.inFlight_;
        if (status == ARES_EDESTRUCTION)
            return;
        const std::string_view message(reinterpret_cast<const char*>(answer),
                                       answer ? static_cast<std::size_t>(length) : 0);
        switch (sent->query.kind) {
        case Query::Mx:
            run.mxAnswered(sent->query.target, status, message);
            break;
        case Query::A:
        case Query::Aaaa:
            run.addressAnswered(sent->query, status, message);
            break;
        }
    }

    void mxAnswered(std::size_t index, int status, std::string_view message)
    {
        Domain& d = domains_[index];
        if (status == ARES_ENOTFOUND) {
            lower(d.ttl, smallestTtl(message));
            decide(index, MailVerdict::DoesNotExist);
            return;
        }
        if (status == ARES_ENODATA) {
            lower(d.ttl, smallestTtl(message));
            implicitServer(index);
            return;
        }
        if (status != ARES_SUCCESS) {
            decide(index, MailVerdict::NoAnswer);
            return;
        }
        ares_mx_reply* reply = nullptr;
        const int parsed = ares_parse_mx_reply(reinterpret_cast<const unsigned char*>(message.data()),
                                               static_cast<int>(message.size()), &reply);
        std::unique_ptr<ares_mx_reply, decltype(&ares_free_data)> owned(reply, &ares_free_data);
        lower(d.ttl, smallestTtl(message));
        if (parsed == ARES_ENODATA) {  // a CNAME to a name without MX
            implicitServer(index);
            return;
        }
        if (parsed != ARES_SUCCESS) {
            decide(index, MailVerdict::NoAnswer);
            return;
        }
        std::vector<std::pair<unsigned short, std::string>> targets;
        bool nullMx = false;
        for (const ares_mx_reply* mx = reply; mx; mx = mx->next) {
            const std::string host = lowered(mx->host ? mx->host : "");
            if (host.empty()) {
                nullMx = true;
                continue;
            }
            if (!isHostName(host)) {
                decide(index, MailVerdict::NoAnswer);
                return;
            }
            targets.emplace_back(mx->priority, host);
        }
        if (targets.empty()) {
            decide(index, nullMx ? MailVerdict::AcceptsNoMail : MailVerdict::NoAnswer);
            return;
        }
        std::stable_sort(targets.begin(), targets.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        targets.resize(std::min(targets.size(), kMostTargets));
        // The public addresses the server added of the targets spare their
        // queries.
        const Glue glue = publicGlue(message);
        for (const auto& target : targets) {
            const bool glued =
                std::find(glue.publicHosts.begin(), glue.publicHosts.end(), target.second) != glue.publicHosts.end();
            attach(index, glued ? publicHost(target.second, glue.ttl) : hostFor(target.second));
        }
        settleIfDone(index);
    }

    void implicitServer(std::size_t index)
    {
        domains_[index].implicit = true;
        if (!isHostName(domains_[index].name)) {
            decide(index, MailVerdict::NoAnswer);
            return;
        }
        attach(index, hostFor(domains_[index].name));
        settleIfDone(index);
    }

    std::size_t hostFor(const std::string& name)
    {
        const auto [it, fresh] = hostIds_.try_emplace(name, hosts_.size());
        if (fresh) {
            Host host;
            host.name = name;
            hosts_.push_back(std::move(host));
            ask(name, ns_t_a, Query::A, it->second);
        }
        return it->second;
    }

    // A host whose public address is known already: asked nothing.
    std::size_t publicHost(const std::string& name, std::optional<std::uint32_t> ttl)
    {
        const auto [it, fresh] = hostIds_.try_emplace(name, hosts_.size());
        if (fresh) {
            Host host;
            host.name = name;
            host.state = HostState::Public;
            host.ttl = ttl;
            hosts_.push_back(std::move(host));
        }
        return it->second;
    }

    void attach(std::size_t domain, std::size_t host)
    {
        Domain& d = domains_[domain];
        if (std::find(d.hosts.begin(), d.hosts.end(), host) != d.hosts.end())
            return;
        d.hosts.push_back(host);
        if (hosts_[host].state == HostState::Pending) {
            ++d.hostsLeft;
            hosts_[host].waiting.push_back(domain);
        }
    }

    void addressAnswered(const Query& q, int status, std::string_view message)
    {
        Host& h = hosts_[q.target];
        const bool v6 = q.kind == Query::Aaaa;
        if (status == ARES_SUCCESS) {
            readAddresses(h, v6, message);
        } else if (status == ARES_ENOTFOUND) {
            h.nonexistent = true;
            lower(h.ttl, smallestTtl(message));
        } else if (status == ARES_ENODATA) {
            lower(h.ttl, smallestTtl(message));
        } else {
            h.noAnswer = true;
        }
        if (h.state == HostState::Public)
            return settleHost(q.target);
        // An AAAA query is needed only where the A records found no public
        // address, and a name that does not exist has neither.
        if (!v6 && !h.nonexistent && !cancelled_) {
            ask(h.name, ns_t_aaaa, Query::Aaaa, q.target);
            return;
        }
        h.state = h.noAnswer ? HostState::NoAnswer : h.reserved ? HostState::Reserved : HostState::NoAddress;
        settleHost(q.target);
    }

    void readAddresses(Host& h, bool v6, std::string_view message)
    {
        const int parsed = v6 ? readAddresses<ares_addr6ttl, 16>(h, message, ares_parse_aaaa_reply)
                              : readAddresses<ares_addrttl, 4>(h, message, ares_parse_a_reply);
        if (parsed != ARES_SUCCESS && parsed != ARES_ENODATA)
            h.noAnswer = true;
    }

    // c-ares's A or AAAA records of the answer, each public or not.
    template <class Record, std::size_t Bytes, class Parse>
    static int readAddresses(Host& h, std::string_view message, Parse parse)
    {
        Record found[kMostAddresses];
        int n = kMostAddresses;
        const int parsed = parse(reinterpret_cast<const unsigned char*>(message.data()),
                                 static_cast<int>(message.size()), nullptr, found, &n);
        for (int i = 0; parsed == ARES_SUCCESS && i < n; ++i) {
            std::array<std::uint8_t, Bytes> a {};
            std::memcpy(a.data(), &found[i], Bytes);  // the address comes first in both records
            see(h, isPublicAddress(a), found[i].ttl);
        }
        return parsed;
    }

    static void see(Host& h, bool isPublic, int ttl)
    {
        lower(h.ttl, static_cast<std::uint32_t>(std::max(0, ttl)));
        if (isPublic)
            h.state = HostState::Public;
        else
            h.reserved = true;
    }

    void settleHost(std::size_t host)
    {
        std::vector<std::size_t> waiting;
        waiting.swap(hosts_[host].waiting);
        for (const std::size_t d : waiting) {
            --domains_[d].hostsLeft;
            settleIfDone(d);
        }
    }

    void settleIfDone(std::size_t index)
    {
        Domain& d = domains_[index];
        if (d.decided || d.hostsLeft > 0)
            return;
        bool anyPublic = false, anyNoAnswer = false, anyReserved = false, anyNonexistent = false;
        for (const std::size_t h : d.hosts) {
            const Host& host = hosts_[h];
            lower(d.ttl, host.ttl);
            anyPublic = anyPublic || host.state == HostState::Public;
            anyNoAnswer = anyNoAnswer || host.state == HostState::NoAnswer || host.state == HostState::Pending;
            anyReserved = anyReserved || host.state == HostState::Reserved;
            anyNonexistent = anyNonexistent || host.nonexistent;
        }
        if (anyPublic)
            decide(index, MailVerdict::TakesMail);
        else if (anyNoAnswer)
            decide(index, MailVerdict::NoAnswer);
        else if (anyReserved)
            decide(index, MailVerdict::MailServerNotPublic);
        else if (!d.implicit)
            decide(index, MailVerdict::MailServerMissing);
        else
            // Without MX the domain exists; its own name not existing is an
            // answer that contradicts that one.
            decide(index, anyNonexistent ? MailVerdict::NoAnswer : MailVerdict::NoMailServer);
    }

    void decide(std::size_t index, MailVerdict verdict)
    {
        Domain& d = domains_[index];
        if (d.decided)
            return;
        d.decided = true;
        d.verdict = verdict;
        ++decided_;
    }

    void wait(int mostMs)
    {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int mask = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        nfds_t n = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            const bool readable = ARES_GETSOCK_READABLE(mask, i);
            const bool writable = ARES_GETSOCK_WRITABLE(mask, i);
            if (!readable && !writable)
                continue;
            fds[n++] = pollfd {sockets[i], static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0)), 0};
        }
        timeval most {mostMs / 1000, (mostMs % 1000) * 1000};
        timeval until {};
        const timeval* t = ares_timeout(channel_, &most, &until);
        const int ms = static_cast<int>(t->tv_sec * 1000 + (t->tv_usec + 999) / 1000);
        const int ready = poll(fds, n, ms);
        if (ready <= 0) {
            ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            return;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            const bool in = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
            const bool out = fds[i].revents & POLLOUT;
            ares_process_fd(channel_, in ? fds[i].fd : ARES_SOCKET_BAD, out ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }

    const ResolverOptions& options_;
    ares_channel channel_ = nullptr;
    std::vector<Domain> domains_;
    std::vector<Host> hosts_;
    std::unordered_map<std::string, std::size_t> hostIds_;
    std::deque<Query> queue_;
    std::size_t inFlight_ = 0;
    std::size_t started_ = 0;
    std::size_t decided_ = 0;
    bool cancelled_ = false;
};

MailDomainResolver::MailDomainResolver(ResolverOptions options) : options_(std::move(options))
{
    initializeLibrary();
    // A wrong server is told now, not at the first query; a name is looked
    // up once.
    if (options_.server)
        servers_ = serverList(*options_.server);
}

MailDomainResolver::~MailDomainResolver() = default;

std::vector<DomainAnswer> MailDomainResolver::resolve(const std::vector<std::string>& domains, const Progress& progress,
                                                      const std::atomic<bool>* cancel)
{
    Run run(options_, servers_, domains);
    std::vector<DomainAnswer> answers = run.run(progress, cancel);
    queriesSent_ = run.queriesSent();
    return answers;
}

std::size_t MailDomainResolver::queriesSent() const
{
    return queriesSent_;
}

}  // namespace verdalix::dns
