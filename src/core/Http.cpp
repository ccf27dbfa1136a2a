#include "core/Http.h"

#include "core/Memory.h"

#include "core/Error.h"
#include "core/PageAddress.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <exception>
#include <memory>
#include <unordered_map>

namespace larkspire {

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

bool HttpResponse::hasHeader(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString timedOutDescription()
{
    return QStringLiteral("The request timed out.");
}

QString privateAddressDescription()
{
    return QStringLiteral("The server redirected to an address on a private network.");
}

namespace {

// The IPv4 blocks of the IANA special-purpose registry that are not globally reachable, plus
// multicast and the reserved 240.0.0.0/4 (broadcast included): none of them is a public web site.
bool isPrivateIPv4(const unsigned char* a)
{
    const quint32 v = quint32(a[0]) << 24 | quint32(a[1]) << 16 | quint32(a[2]) << 8 | quint32(a[3]);
    struct Block
    {
        quint32 prefix;
        int length;
    };
    static constexpr Block blocks[] = {
        {0x00000000, 8}, // "this network", unspecified
        {0x0A000000, 8}, // private (RFC 1918)
        {0x64400000, 10}, // shared address space, carrier-grade NAT
        {0x7F000000, 8}, // loopback
        {0xA9FE0000, 16}, // link-local, cloud metadata services
        {0xAC100000, 12}, // private (RFC 1918)
        {0xC0000000, 24}, // IETF protocol assignments
        {0xC0000200, 24}, // documentation (TEST-NET-1)
        {0xC0586300, 24}, // 6to4 relay anycast
        {0xC0A80000, 16}, // private (RFC 1918)
        {0xC6120000, 15}, // benchmarking
        {0xC6336400, 24}, // documentation (TEST-NET-2)
        {0xCB007100, 24}, // documentation (TEST-NET-3)
        {0xE0000000, 4}, // multicast
        {0xF0000000, 4}, // reserved, limited broadcast
    };
    return std::any_of(std::begin(blocks), std::end(blocks), [v](const Block& block) {
        return (v >> (32 - block.length)) == (block.prefix >> (32 - block.length));
    });
}

bool hasPrefix(const unsigned char* address, std::initializer_list<unsigned char> bytes, int bits)
{
    Q_ASSERT(qsizetype(bytes.size()) * 8 >= bits);
    const unsigned char* prefix = bytes.begin();
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((address[i] & mask) != (prefix[i] & mask))
            return false;
    }
    return true;
}

bool isPrivateIPv6(const unsigned char* a)
{
    static constexpr unsigned char zeros[16] = {};
    // Forms that carry an IPv4 address are judged by that address: IPv4-mapped (::ffff:0:0/96),
    // IPv4-compatible (::/96, "[::127.0.0.1]") and NAT64 (64:ff9b::/96) in the last four bytes,
    // 6to4 (2002::/16) in bytes 2 to 5.
    const bool upperZero = std::memcmp(a, zeros, 10) == 0;
    if (upperZero && a[10] == 0xff && a[11] == 0xff)
        return isPrivateIPv4(a + 12);
    if (std::memcmp(a, zeros, 12) == 0)
        return isPrivateIPv4(a + 12); // "::" and "::1" fall in 0.0.0.0/8
    if (hasPrefix(a, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}, 96))
        return isPrivateIPv4(a + 12);
    if (hasPrefix(a, {0x20, 0x02}, 16))
        return isPrivateIPv4(a + 2);
    return hasPrefix(a, {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48) // local-use IPv4/IPv6 translation
        || hasPrefix(a, {0x01, 0x00, 0, 0, 0, 0, 0, 0}, 64) // discard-only
        || hasPrefix(a, {0x20, 0x01, 0x00}, 23) // IETF protocol assignments, Teredo included
        || hasPrefix(a, {0x20, 0x01, 0x0d, 0xb8}, 32) // documentation
        || hasPrefix(a, {0x3f, 0xff, 0x00}, 20) // documentation
        || hasPrefix(a, {0x5f, 0x00}, 16) // segment routing identifiers
        || hasPrefix(a, {0xfc}, 7) // unique local
        || hasPrefix(a, {0xfe, 0x80}, 10) // link-local
        || hasPrefix(a, {0xfe, 0xc0}, 10) // site-local, deprecated
        || a[0] == 0xff; // multicast
}

} // namespace

bool isPrivateAddress(QByteArrayView address)
{
    const std::string text(address.data(), size_t(address.size()));
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.c_str(), v4) == 1)
        return isPrivateIPv4(v4);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.c_str(), v6) == 1)
        return isPrivateIPv6(v6);
    return true;
}

namespace {

constexpr int maximumRedirects = 50;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

// The absolute address a Location value points to from `base`, as libcurl itself would follow it.
std::optional<QByteArray> resolveRedirect(const QUrl& base, const QByteArray& location)
{
    CURLU* url = curl_url();
    std::optional<QByteArray> resolved;
    const QByteArray from = base.toEncoded();
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, from.constData(), 0) == CURLUE_OK
        && curl_url_set(url, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK
        && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        resolved = QByteArray(text);
    }
    curl_free(text);
    curl_url_cleanup(url);
    return resolved;
}

// The client's text as a sentence: its error buffer when it says more, else the code's description.
QString describe(CURLcode code, const char* errorBuffer)
{
    QString text = QString::fromUtf8(errorBuffer).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    if (code == CURLE_BAD_CONTENT_ENCODING) {
        // libcurl's own prefix says what the new one says better.
        for (const QLatin1String prefix : {QLatin1String("Error while processing content unencoding: "),
                                           QLatin1String("Error while processing content unencoding")}) {
            if (text.startsWith(prefix, Qt::CaseInsensitive)) {
                text = text.mid(prefix.size()).trimmed();
                break;
            }
        }
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        text = QStringLiteral("Decompression failed: ") + text;
    }
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

class Transfer;

// Drives every libcurl transfer of the thread from its event loop: socket notifiers and one precise
// timer stand in for libcurl's own polling, so a silent connection costs no CPU.
class CurlDriver : public QObject
{
public:
    static CurlDriver& instance()
    {
        // Never destroyed: transfers may still be unwinding while the application quits.
        static CurlDriver* driver = new CurlDriver;
        return *driver;
    }

    CURLM* multi() const { return multiHandle; }
    bool insideCurl() const { return depth > 0; }

    void add(CURL* easy)
    {
        ++depth;
        curl_multi_add_handle(multiHandle, easy);
        --depth;
    }

    void remove(CURL* easy)
    {
        ++depth;
        curl_multi_remove_handle(multiHandle, easy);
        --depth;
    }

    // Runs `call` on a later turn of the event loop, never inside libcurl.
    template <typename F>
    void later(F call)
    {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    }

private:
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlDriver()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multiHandle = curl_multi_init();
        curl_multi_setopt(multiHandle, CURLMOPT_SOCKETFUNCTION, &CurlDriver::onSocket);
        curl_multi_setopt(multiHandle, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multiHandle, CURLMOPT_TIMERFUNCTION, &CurlDriver::onTimer);
        curl_multi_setopt(multiHandle, CURLMOPT_TIMERDATA, this);
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        static_cast<CurlDriver*>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* self)
    {
        auto* driver = static_cast<CurlDriver*>(self);
        if (milliseconds < 0)
            driver->timer.stop();
        else
            driver->timer.start(int(std::min<long>(milliseconds, 24L * 3600 * 1000)));
        return 0;
    }

    static void retire(QSocketNotifier*& notifier)
    {
        if (!notifier)
            return;
        // It may be the notifier whose signal is running right now.
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
        notifier = nullptr;
    }

    void watch(curl_socket_t socket, int what)
    {
        Watch& watch = sockets[socket];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (!wantRead)
            retire(watch.read);
        if (!wantWrite)
            retire(watch.write);
        if (wantRead && !watch.read) {
            watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            QObject::connect(watch.read, &QSocketNotifier::activated, this,
                             [this, socket] { act(socket, CURL_CSELECT_IN); });
        }
        if (wantWrite && !watch.write) {
            watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            QObject::connect(watch.write, &QSocketNotifier::activated, this,
                             [this, socket] { act(socket, CURL_CSELECT_OUT); });
        }
        if (what == CURL_POLL_REMOVE)
            sockets.erase(socket);
    }

    void act(curl_socket_t socket, int events);

    CURLM* multiHandle = nullptr;
    QTimer timer;
    std::unordered_map<curl_socket_t, Watch> sockets;
    int depth = 0;
};

} // namespace

// What the exchanges of one session share: cookies, resolved names and open connections, and which
// host names were found to be on a public address.
struct HttpSession::Shared
{
    CURLSH* share = nullptr;
    QHash<QByteArray, bool> hostAllowsPrivate;

    Shared()
    {
        CurlDriver::instance(); // initialises libcurl first
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Shared() { curl_share_cleanup(share); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

namespace {

// The address rule of one send(): the first address it connects to (the page asked for) decides
// whether private addresses are allowed for the rest of it, redirects included.
struct AddressPolicy
{
    std::function<bool(QByteArrayView)> isPrivate;
    HttpSession::Shared* shared = nullptr;
    QByteArray firstHost;
    std::optional<bool> allowPrivate;

    bool allows(QByteArrayView ip)
    {
        const bool isPrivateAddress = isPrivate ? isPrivate(ip) : larkspire::isPrivateAddress(ip);
        if (!allowPrivate) {
            allowPrivate = isPrivateAddress;
            if (!firstHost.isEmpty())
                shared->hostAllowsPrivate.insert(firstHost, isPrivateAddress);
        }
        return *allowPrivate || !isPrivateAddress;
    }
};

// A body may take this many bytes on the wire per byte of content: chunks of a single byte take six.
constexpr qint64 wireBytesPerBodyByte = 8;
// Legitimate framing (a chunk's size line, a compressed stream's headers) is tiny; more than this
// without a single byte of content is a server that means to keep the client busy.
constexpr qint64 contentlessWireBytes = 1 << 20;

enum class Stop { none, cancelled, timedOut, capReached, redirect, chunkFailed, refused, privateAddress };

// One request and its answer on one easy handle. Lives in the awaiting coroutine's frame.
class Transfer : public QObject
{
public:
    Transfer(HttpSession::Shared& shared, const HttpSession::Settings& settings, const HttpRequest& request,
             AddressPolicy& policy, std::chrono::milliseconds idle, std::chrono::steady_clock::time_point deadline)
        : request(request)
        , policy(policy)
        , idle(idle)
    {
        easy = curl_easy_init();
        errorBuffer[0] = '\0';
        const QByteArray url = request.url.toEncoded();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy, CURLOPT_SHARE, shared.share);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Fewer, larger reads: a large body costs a sixteenth of the turns of the event loop.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // redirects are followed by send()
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // every decoding libcurl was built with
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies in memory, for this session only
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // talk to the site itself, as the environment may say otherwise
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        // libcurl drops chunk extensions and input its decoders turn into nothing without a callback;
        // its trace callback is the one place that sees every byte received.
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::onTrace);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        if (request.maxBytes >= 0)
            wireLimit = request.maxBytes * wireBytesPerBodyByte + maximumHeaderBytes + contentlessWireBytes;
        if (!settings.trustedCertificates.isEmpty()) {
            curl_blob blob{const_cast<char*>(settings.trustedCertificates.constData()),
                           size_t(settings.trustedCertificates.size()), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }

        if (request.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
            if (request.method != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
        }

        // Only the headers asked for: libcurl's own Accept, and the Content-Type and Expect it adds
        // to a body, are switched off unless given.
        bool hasAccept = false;
        bool hasContentType = false;
        bool hasUserAgent = false;
        auto addHeader = [&](const QByteArray& name, const QByteArray& value) {
            hasAccept = hasAccept || name.compare("Accept", Qt::CaseInsensitive) == 0;
            hasUserAgent = hasUserAgent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
            hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
            const QByteArray line = value.isEmpty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.constData());
        };
        for (const auto& [name, value] : settings.extraHeaders)
            addHeader(name, value);
        for (const auto& [name, value] : request.headers)
            addHeader(name, value);
        if (!hasAccept)
            headerList = curl_slist_append(headerList, "Accept:");
        // The User-Agent that requests without one of their own have always carried; some sites
        // refuse requests that carry none.
        if (!hasUserAgent)
            headerList = curl_slist_append(headerList, "User-Agent: Mozilla/5.0");
        if (!hasContentType)
            headerList = curl_slist_append(headerList, "Content-Type:");
        headerList = curl_slist_append(headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

        lastActivity = coarseNow();
        idleTimer.setSingleShot(true);
        idleTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&idleTimer, &QTimer::timeout, this, [this] { checkIdle(); });
        totalTimer.setSingleShot(true);
        totalTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&totalTimer, &QTimer::timeout, this, [this] { abort(Stop::timedOut); });
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        totalTimer.start(std::max(left, std::chrono::milliseconds(0)));
        idleTimer.start(idle);

        cancelWatch = request.cancel.onCancel(this, [this] { abort(Stop::cancelled); });
        if (!done)
            CurlDriver::instance().add(easy);
    }

    ~Transfer() override
    {
        QObject::disconnect(cancelWatch);
        if (easy) {
            if (!done)
                CurlDriver::instance().remove(easy);
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }

    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Ends the exchange early; libcurl is never re-entered from inside one of its callbacks.
    void abort(Stop why)
    {
        if (done || stop != Stop::none)
            return;
        stop = why;
        if (!CurlDriver::instance().insideCurl()) {
            finish(CURLE_ABORTED_BY_CALLBACK);
            return;
        }
        CurlDriver::instance().later([self = QPointer<Transfer>(this)] {
            if (self && !self->done)
                self->finish(CURLE_ABORTED_BY_CALLBACK);
        });
    }

    // Called once, outside libcurl's callbacks: the handle leaves the multi handle (closing the
    // connection of an unfinished transfer) and the coroutine resumes on a later turn of the loop.
    void finish(CURLcode code)
    {
        if (done)
            return;
        done = true;
        result = code;
        idleTimer.stop();
        totalTimer.stop();
        QObject::disconnect(cancelWatch);
        CurlDriver::instance().remove(easy);
        if (waiter) {
            const auto handle = std::exchange(waiter, nullptr);
            CurlDriver::instance().later([handle] { handle.resume(); });
        }
    }

    struct Awaiter
    {
        Transfer* transfer;
        bool await_ready() const noexcept { return transfer->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { transfer->waiter = handle; }
        void await_resume() const noexcept { }
    };
    Awaiter finished() { return Awaiter{this}; }

    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE];
    const HttpRequest& request;
    AddressPolicy& policy;
    std::chrono::milliseconds idle;

    bool done = false;
    CURLcode result = CURLE_OK;
    Stop stop = Stop::none;
    QString failure; // a framing rule of ours that the answer broke
    std::exception_ptr chunkFailure;

    bool sawStatusLine = false;
    std::chrono::steady_clock::time_point firstByteAt{};
    bool headersComplete = false; // the header section of a final response has ended
    int status = 0;
    HeaderList headers;
    QByteArray contentLength;
    qint64 headerBytes = 0;
    int headerFields = 0;
    std::optional<QByteArray> redirectTo;

    QByteArray body;
    bool bodyForCap = false; // its buffer was made for the cap, not for a known length
    qint64 received = 0;
    bool exceeded = false;

    qint64 wireBytes = 0; // header and body bytes as received, before any decoding
    qint64 wireLimit = -1;
    qint64 contentlessBytes = 0; // received since the last header line or body byte

private:
    void checkIdle()
    {
        const auto silent = coarseNow() - lastActivity;
        if (silent >= idle) {
            abort(Stop::timedOut);
            return;
        }
        idleTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(idle - silent)
                        + std::chrono::milliseconds(1));
    }

    bool stopped() const { return stop != Stop::none; }

    // Restarting a timer for every piece of a body sent in single bytes costs more than the piece;
    // the idle timer looks at this time when it fires instead. The coarse clock (a few milliseconds)
    // is cheap enough to read for every piece.
    static std::chrono::milliseconds coarseNow()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::chrono::milliseconds(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    }
    void touch() { lastActivity = coarseNow(); }

    static size_t onWrite(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        if (t->stopped())
            return CURL_WRITEFUNC_ERROR;
        t->touch();
        t->contentlessBytes = 0;
        const qint64 maxBytes = t->request.maxBytes;
        size_t take = length;
        if (maxBytes >= 0)
            take = size_t(std::min<qint64>(qint64(length), std::max<qint64>(maxBytes - t->received, 0)));
        if (take > 0) {
            if (t->request.onBodyChunk) {
                try {
                    t->request.onBodyChunk(QByteArrayView(data, qsizetype(take)));
                } catch (...) {
                    t->chunkFailure = std::current_exception();
                    t->stop = Stop::chunkFailed;
                    return CURL_WRITEFUNC_ERROR;
                }
                if (t->stopped()) // cancelled from inside the callback
                    return CURL_WRITEFUNC_ERROR;
            } else {
                if (t->received == 0 && maxBytes >= 0) {
                    // One buffer for the whole body, so growing it never copies it again. A buffer the
                    // size of the cap costs address space only: its pages are taken as bytes arrive.
                    curl_off_t expected = -1;
                    const bool decoded = !t->firstHeader("Content-Encoding").isNull();
                    const bool known = !decoded
                        && curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK
                        && expected >= 0;
                    // A body of known length fills its buffer up to the cap, so its pages can be huge ones; a
                    // buffer made for the cap may stay almost empty.
                    t->bodyForCap = !known;
                    if (known)
                        memory::reserveInHugePages(t->body, qsizetype(std::min<qint64>(expected, maxBytes)));
                    else
                        t->body.reserve(qsizetype(maxBytes));
                }
                t->body.append(data, qsizetype(take));
            }
            t->received += qint64(take);
        }
        if (take < length) {
            t->exceeded = true;
            t->stop = Stop::capReached;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        if (t->stopped())
            return CURL_WRITEFUNC_ERROR;
        t->touch();
        t->contentlessBytes = 0;
        t->headerBytes += qint64(length);
        if (t->headerBytes > maximumHeaderBytes) {
            t->failure = QStringLiteral("The server sent a header section that is too large.");
            t->stop = Stop::refused;
            return CURL_WRITEFUNC_ERROR;
        }
        QByteArrayView line(data, qsizetype(length));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);

        if (line.startsWith("HTTP/")) {
            // A new response begins (after an interim one, the headers start over).
            t->sawStatusLine = true;
            if (t->firstByteAt == std::chrono::steady_clock::time_point{})
                t->firstByteAt = std::chrono::steady_clock::now();
            t->headers.clear();
            t->contentLength.clear();
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            t->status = int(code);
            if (t->status == 0) {
                const qsizetype space = line.indexOf(' ');
                if (space > 0)
                    t->status = line.sliced(space + 1)
                                    .first(std::min<qsizetype>(3, line.size() - space - 1))
                                    .toByteArray()
                                    .toInt();
            }
            return length;
        }
        if (line.isEmpty()) {
            if (t->status >= 100 && t->status < 200)
                return length;
            t->headersComplete = true;
            if (isRedirectStatus(t->status)) {
                const QByteArray location = t->firstHeader("Location");
                if (location.isNull())
                    return length;
                t->redirectTo = resolveRedirect(t->request.url, location);
                if (!t->redirectTo) {
                    t->failure = QStringLiteral("The server redirected to an unsupported address.");
                    t->stop = Stop::refused;
                    return CURL_WRITEFUNC_ERROR;
                }
                // The redirect's body is of no use: stop before reading it.
                t->stop = Stop::redirect;
                return CURL_WRITEFUNC_ERROR;
            }
            return length;
        }
        if (++t->headerFields > maximumHeaderFields) {
            t->failure = QStringLiteral("The server sent too many header fields.");
            t->stop = Stop::refused;
            return CURL_WRITEFUNC_ERROR;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return length;
        const QByteArray name = line.first(colon).trimmed().toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Two lengths that disagree leave the body's end to guessing (RFC 9112, 6.3).
            if (!t->contentLength.isNull() && t->contentLength != value) {
                t->failure = QStringLiteral("The server sent two different Content-Length headers.");
                t->stop = Stop::refused;
                return CURL_WRITEFUNC_ERROR;
            }
            t->contentLength = value.isNull() ? QByteArray("") : value;
        }
        t->headers.append({name, value});
        return length;
    }

    QByteArray firstHeader(QByteArrayView name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value.isNull() ? QByteArray("") : value;
        }
        return QByteArray();
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* t = static_cast<Transfer*>(self);
        if (uploaded != t->lastUploaded) {
            t->lastUploaded = uploaded;
            t->touch();
        }
        return t->stopped() ? 1 : 0;
    }

    // Counts what the server sent against the cap (with room for framing, even one-byte chunks) and
    // against the bytes it may send without any content; returning from here cannot stop libcurl, so
    // the next callback does.
    static int onTrace(CURL*, curl_infotype type, char*, size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_IN && type != CURLINFO_DATA_IN)
            return 0;
        auto* t = static_cast<Transfer*>(self);
        if (t->stopped())
            return 0;
        t->touch();
        t->wireBytes += qint64(size);
        t->contentlessBytes += qint64(size);
        if (t->wireLimit >= 0 && t->wireBytes > t->wireLimit) {
            t->exceeded = true;
            t->stop = Stop::capReached;
        } else if (t->contentlessBytes > contentlessWireBytes) {
            t->failure = QStringLiteral("The server sent more than 1 MB without any content.");
            t->stop = Stop::refused;
        }
        return 0;
    }

    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        auto* t = static_cast<Transfer*>(self);
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (address->family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
        else if (address->family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
        if (!raw || !inet_ntop(address->family, raw, text, sizeof text) || !t->policy.allows(text)) {
            t->stop = Stop::privateAddress;
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype, address->protocol);
    }

    // Also called on a connection kept open from an earlier exchange, which opens no socket.
    static int onPrerequest(void* self, char* primaryAddress, char*, int, int)
    {
        auto* t = static_cast<Transfer*>(self);
        if (!t->policy.allows(primaryAddress)) {
            t->stop = Stop::privateAddress;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    curl_slist* headerList = nullptr;
    QTimer idleTimer;
    QTimer totalTimer;
    QMetaObject::Connection cancelWatch;
    std::chrono::milliseconds lastActivity{0};
    curl_off_t lastUploaded = 0;
    std::coroutine_handle<> waiter;
};

void CurlDriver::act(curl_socket_t socket, int events)
{
    int running = 0;
    ++depth;
    curl_multi_socket_action(multiHandle, socket, events, &running);
    --depth;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->finish(message->data.result);
    }
}

// One request and its answer, or the address it redirects to.
struct Exchange
{
    HttpResponse response;
    std::optional<QUrl> redirectTo;
    std::chrono::steady_clock::time_point firstByteAt{};
};

QCoro::Task<Exchange> exchangeOnce(HttpSession::Shared& shared, const HttpSession::Settings& settings,
                                   const HttpRequest& request, AddressPolicy& policy, std::chrono::milliseconds idle,
                                   std::chrono::steady_clock::time_point deadline)
{
    auto transfer = std::make_unique<Transfer>(shared, settings, request, policy, idle, deadline);
    co_await transfer->finished();

    switch (transfer->stop) {
    case Stop::cancelled:
        throw CancelledError();
    case Stop::timedOut:
        throw TransportError(timedOutDescription());
    case Stop::chunkFailed:
        std::rethrow_exception(transfer->chunkFailure);
    case Stop::privateAddress:
        throw TransportError(privateAddressDescription());
    case Stop::refused:
        throw TransportError(transfer->failure);
    case Stop::redirect: {
        Exchange exchange;
        exchange.response.isHttp = true;
        exchange.response.status = transfer->status;
        exchange.response.url = request.url;
        exchange.response.headers = std::move(transfer->headers);
        exchange.redirectTo = QUrl::fromEncoded(*transfer->redirectTo, QUrl::StrictMode);
        co_return exchange;
    }
    case Stop::capReached:
    case Stop::none:
        break;
    }

    Exchange exchange;
    exchange.response.url = request.url;
    exchange.firstByteAt = transfer->firstByteAt;
    if (transfer->result != CURLE_OK && !transfer->exceeded) {
        // No status line at all: not an HTTP answer, which callers judge for themselves.
        const bool notHttp = !transfer->sawStatusLine
            && (transfer->result == CURLE_WEIRD_SERVER_REPLY || transfer->result == CURLE_UNSUPPORTED_PROTOCOL);
        // libcurl refuses a header line over 100 KB as if memory had run out.
        if (transfer->result == CURLE_OUT_OF_MEMORY && !transfer->headersComplete)
            throw TransportError(QStringLiteral("The server sent a header line that is too long."));
        long osError = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &osError);
        // The text users of this application have always seen for the commonest failure.
        if (transfer->result == CURLE_COULDNT_CONNECT && osError == ECONNREFUSED)
            throw TransportError(QStringLiteral("Connection refused"));
        if (!notHttp)
            throw TransportError(describe(transfer->result, transfer->errorBuffer));
        co_return exchange;
    }
    exchange.response.isHttp = true;
    exchange.response.status = transfer->status;
    exchange.response.headers = std::move(transfer->headers);
    // A short body in a buffer made for the cap gives the rest back.
    if (transfer->bodyForCap && transfer->body.capacity() - transfer->body.size() > (1 << 20)
        && transfer->body.size() < transfer->body.capacity() / 2)
        transfer->body.squeeze();
    exchange.response.body = std::move(transfer->body);
    exchange.response.exceededCap = transfer->exceeded;
    co_return exchange;
}

} // namespace

HttpSession::HttpSession(Settings settings)
    : sessionSettings(std::move(settings))
    , state(std::make_shared<Shared>())
{ }

HttpSession::~HttpSession() = default;

HttpSession& HttpSession::shared()
{
    static HttpSession* session = new HttpSession(Settings{});
    return *session;
}

QCoro::Task<HttpResponse> HttpSession::get(QUrl url, qint64 maxBytes)
{
    HttpRequest request;
    request.url = std::move(url);
    request.maxBytes = maxBytes;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request)
{
    // libcurl would send a password in the address as Basic authentication.
    if (!request.url.userInfo().isEmpty())
        throw CredentialsError();
    // Kept alive by this exchange even if the session goes away meanwhile.
    const std::shared_ptr<Shared> shared = state;
    const Settings settings = sessionSettings;
    const auto idle = request.idleTimeout.value_or(settings.idleTimeout);
    const auto deadline = std::chrono::steady_clock::now() + request.totalTimeout.value_or(settings.totalTimeout);

    AddressPolicy policy;
    policy.isPrivate = settings.isPrivate;
    policy.shared = shared.get();
    policy.firstHost = request.url.host(QUrl::FullyEncoded).toUtf8();
    if (const auto known = shared->hostAllowsPrivate.constFind(policy.firstHost);
        known != shared->hostAllowsPrivate.cend())
        policy.allowPrivate = *known;

    const auto started = std::chrono::steady_clock::now();
    for (int redirects = 0;; ++redirects) {
        request.cancel.throwIfCancelled();
        Exchange exchange = co_await exchangeOnce(*shared, settings, request, policy, idle, deadline);
        if (!exchange.redirectTo) {
            exchange.response.redirects = redirects;
            if (exchange.firstByteAt != std::chrono::steady_clock::time_point{})
                exchange.response.firstByteMilliseconds
                    = std::chrono::duration_cast<std::chrono::milliseconds>(exchange.firstByteAt - started).count();
            co_return std::move(exchange.response);
        }

        // At most 50, never from https to http; 307 and 308 repeat the request as it was, the
        // others continue with a GET.
        QUrl target = *exchange.redirectTo;
        if (redirects >= maximumRedirects)
            throw TransportError(QStringLiteral("Too many redirects"));
        const QString from = request.url.scheme().toLower();
        const QString to = target.scheme().toLower();
        if (!target.isValid() || (to != u"http" && to != u"https"))
            throw TransportError(QStringLiteral("The server redirected to an unsupported address."));
        if (from == u"https" && to == u"http")
            throw TransportError(QStringLiteral("Insecure redirect"));
        // Credentials named by the server are neither sent nor kept in the final address.
        target.setUserInfo(QString());
        const int status = exchange.response.status;
        if (status != 307 && status != 308 && request.method != "HEAD") {
            request.method = "GET";
            request.body.clear();
        }
        request.url = target;
    }
}

} // namespace larkspire
