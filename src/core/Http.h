#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "core/Cancel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace larkspire {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpResponse
{
    bool isHttp = false; // false when the answer carried no HTTP status
    int status = 0; // 0 when not an HTTP response
    QUrl url; // the final URL after redirects
    HeaderList headers; // as received
    QByteArray body; // at most `maxBytes` bytes when a cap was set
    bool exceededCap = false; // the body was longer than the cap; reading stopped there
    int redirects = 0; // redirects followed to reach `url`
    // From the start of the request to the first byte of the final response, redirects included; -1 when unknown.
    qint64 firstByteMilliseconds = -1;

    // Value of the first header with this name (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

struct HttpRequest
{
    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    HeaderList headers;
    // Reading stops as soon as the body is longer than this many bytes; -1 for no cap.
    qint64 maxBytes = -1;
    // Overrides of the session's limits for this request only.
    std::optional<std::chrono::milliseconds> idleTimeout;
    std::optional<std::chrono::milliseconds> totalTimeout;
    // When set, every body byte of the final response is handed to this callback as it arrives (redirect
    // bodies never are) and the response's `body` stays empty; `maxBytes` still caps the total, and the
    // idle limit is the longest silence between two pieces. An exception thrown by the callback ends the
    // exchange and reaches the caller of send().
    std::function<void(QByteArrayView)> onBodyChunk;
    // Cancelling this token ends the exchange at once, closing the connection; send() then throws
    // CancelledError.
    CancelToken cancel;
};

// One HTTP client session on libcurl: its own cookies, DNS cache and connections, kept in memory
// only, so nothing outlives the session. Redirects are followed (at most 50, never from https to
// http, http and https only); a redirect or a later resolution to a private address is refused
// unless the page asked for is itself on one. Transport failures, framing the client refuses
// and failed decompression throw TransportError with the client's text; an HTTP error status is
// a normal response.
class HttpSession
{
public:
    struct Settings
    {
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)}; // longest wait for the next data
        std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)}; // longest whole request, redirects included
        HeaderList extraHeaders; // sent with every request
        // When set, only these PEM certificates are trusted instead of the system's.
        QByteArray trustedCertificates;
        // Decides which numeric addresses count as private; isPrivateAddress when empty.
        std::function<bool(QByteArrayView address)> isPrivate;
    };

    struct Shared; // the libcurl state every exchange of the session shares

    explicit HttpSession(Settings settings);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // The process-wide shared session (used where one session serves every operation).
    static HttpSession& shared();

    const Settings& settings() const { return sessionSettings; }

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QUrl url, qint64 maxBytes = -1);

private:
    Settings sessionSettings;
    std::shared_ptr<Shared> state;
};

// The description used when a request runs out of time.
QString timedOutDescription();

// The description of a redirect, or a later resolution, to an address that isPrivateAddress refuses.
QString privateAddressDescription();

// True for an address no public web site has, given as numeric text ("10.1.2.3", "fd00::1"):
// loopback, private (RFC 1918, fc00::/7), shared (100.64.0.0/10), link-local, unspecified,
// documentation, benchmarking, multicast and the other special-purpose blocks that are not
// globally reachable. An IPv4 address carried in an IPv6 one (IPv4-mapped, IPv4-compatible,
// NAT64, 6to4) is judged as that IPv4 address. Text that is no address counts as private.
bool isPrivateAddress(QByteArrayView address);

// Largest header section (all lines of all responses of one exchange, interim ones included) and
// number of header fields accepted.
inline constexpr qint64 maximumHeaderBytes = 256 * 1024;
inline constexpr int maximumHeaderFields = 1000;

} // namespace larkspire
