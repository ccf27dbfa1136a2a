#pragma once

#include <QString>

#include <string>

namespace larkspire::test {

// What every local server of the tests shares: the loopback address it listens on and the addresses of its
// paths. Port 0 picks a free port; port 80 on an address of 127.0.0.0/8 lets a test serve the site root that
// robots.txt and sitemap look-ups use (needs root; `ok()` tells).
class LocalServer
{
public:
    bool ok() const { return listening; }
    const std::string& host() const { return hostName; }
    int port() const { return boundPort; }

    // "http://HOST[:PORT]" + path; the port is left out when it is 80. `hostOverride` lets a test
    // name the same server differently (localhost instead of 127.0.0.1).
    QString url(const std::string& path = "/", const std::string& hostOverride = {}) const
    {
        const std::string& name = hostOverride.empty() ? hostName : hostOverride;
        QString text = QStringLiteral("http://") + QString::fromStdString(name);
        if (boundPort != 80)
            text += QLatin1Char(':') + QString::number(boundPort);
        return text + QString::fromStdString(path);
    }

protected:
    explicit LocalServer(std::string host)
        : hostName(std::move(host))
    { }
    ~LocalServer() = default;
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::string hostName;
    int boundPort = 0;
    bool listening = false;
};

} // namespace larkspire::test
