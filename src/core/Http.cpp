#include "core/Http.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <exception>
#include <memory>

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

HttpSession::HttpSession(Settings settings)
    : sessionSettings(std::move(settings))
    , manager(new QNetworkAccessManager)
{
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Qt's own transfer timeout stays off: the idle and whole-request limits are ours.
    manager->setTransferTimeout(0);
}

HttpSession::~HttpSession()
{
    // A coroutine may still be inside one of the manager's signals: release it later.
    if (manager)
        manager->deleteLater();
}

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

namespace {

// Qt's own limit for followed redirects, kept now that we follow them ourselves.
constexpr int maximumRedirects = 50;

// State shared between the reply's signal handlers and the awaiting coroutine.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = -1;
    bool exceeded = false;
    bool timedOut = false;
    bool finished = false; // the reply emitted `finished`
    bool cancelled = false;
    qint64 received = 0;             // body bytes seen, kept or handed on
    std::exception_ptr chunkFailure; // thrown by the request's chunk callback
    // Set when the response is a redirect to follow: its body is never read.
    std::optional<QUrl> redirectTo;
};

// One request and its answer, or the address it redirects to.
struct Exchange {
    HttpResponse response;
    std::optional<QUrl> redirectTo;
};

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

QCoro::Task<Exchange> exchangeOnce(QNetworkAccessManager* manager, const HttpSession::Settings& settings,
    const HttpRequest& request, std::chrono::milliseconds idle, std::chrono::steady_clock::time_point deadline)
{
    QNetworkRequest netRequest(request.url);
    // Redirects are followed by send(), never by Qt: Qt 6.4 crashes inflating the compressed bodies of
    // redirect responses it follows itself, and a redirect's body is of no use to anybody.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    netRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : settings.extraHeaders)
        netRequest.setRawHeader(name, value);
    for (const auto& [name, value] : request.headers)
        netRequest.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (request.method == "GET")
        reply = manager->get(netRequest);
    else if (request.method == "POST")
        reply = manager->post(netRequest, request.body);
    else
        reply = manager->sendCustomRequest(netRequest, request.method, request.body);

    auto transfer = std::make_shared<Transfer>();
    transfer->maxBytes = request.maxBytes;
    if (transfer->maxBytes >= 0)
        transfer->body.reserve(qsizetype(std::min<qint64>(transfer->maxBytes + 1, 1 << 20)));

    auto* idleTimer = new QTimer(reply);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(idle);
    auto* totalTimer = new QTimer(reply);
    totalTimer->setSingleShot(true);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    totalTimer->setInterval(std::max(left, std::chrono::milliseconds(0)));

    QPointer<QNetworkReply> guard(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer]() { transfer->finished = true; });
    // Aborting normally emits `finished` at once, but Qt 6.4 sometimes reports the reply's error
    // twice and never finishes it; the exchange must end all the same, so it is signalled here.
    auto abortNow = [transfer, guard]() {
        if (guard && guard->isRunning())
            guard->abort();
        if (guard && !transfer->finished)
            emit guard->finished();
    };
    auto onTimeout = [transfer, guard, abortNow]() {
        if (guard && !transfer->finished) {
            transfer->timedOut = true;
            abortNow();
        }
    };
    QObject::connect(idleTimer, &QTimer::timeout, reply, onTimeout);
    QObject::connect(totalTimer, &QTimer::timeout, reply, onTimeout);

    // Aborting from inside one of the reply's signals upsets Qt's reply: stop on the next turn of the loop.
    auto abortSoon = [guard, abortNow]() { QTimer::singleShot(0, guard, abortNow); };

    const auto& onChunk = request.onBodyChunk;
    auto readAvailable = [transfer, guard, idleTimer, abortSoon, &onChunk]() {
        if (!guard)
            return;
        idleTimer->start();
        if (transfer->exceeded || transfer->redirectTo || transfer->chunkFailure || transfer->cancelled)
            return;
        const QByteArray chunk = guard->readAll();
        if (onChunk) {
            qsizetype take = chunk.size();
            if (transfer->maxBytes >= 0 && transfer->received + chunk.size() > transfer->maxBytes) {
                take = qsizetype(std::max<qint64>(transfer->maxBytes - transfer->received, 0));
                transfer->exceeded = true;
            }
            transfer->received += take;
            try {
                if (take > 0)
                    onChunk(QByteArrayView(chunk.constData(), take));
            } catch (...) {
                transfer->chunkFailure = std::current_exception();
            }
            if (transfer->exceeded || transfer->chunkFailure)
                abortSoon();
            return;
        }
        if (transfer->maxBytes < 0) {
            transfer->body.append(chunk);
            return;
        }
        const qint64 room = transfer->maxBytes - transfer->body.size();
        if (chunk.size() > room) {
            transfer->body.append(chunk.constData(), qsizetype(std::max<qint64>(room, 0)));
            transfer->exceeded = true;
            abortSoon(); // nothing more is kept meanwhile
            return;
        }
        transfer->body.append(chunk);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readAvailable);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, guard, idleTimer, abortSoon]() {
        if (!guard)
            return;
        idleTimer->start();
        const QVariant status = guard->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray location = guard->rawHeader("Location");
        if (!transfer->redirectTo && status.isValid() && isRedirectStatus(status.toInt()) && !location.isEmpty()) {
            transfer->redirectTo = guard->url().resolved(QUrl(QString::fromUtf8(location)));
            abortSoon();
        }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [idleTimer]() { idleTimer->start(); });

    const auto cancelWatch = request.cancel.onCancel(reply, [transfer, abortNow]() {
        if (!transfer->finished) {
            transfer->cancelled = true;
            abortNow();
        }
    });

    idleTimer->start();
    totalTimer->start();

    if (!transfer->finished && reply->isRunning())
        co_await qCoro(reply, &QNetworkReply::finished);

    // The reply (and its timers) is released later: this coroutine resumes inside its signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> release(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    idleTimer->stop();
    totalTimer->stop();
    QObject::disconnect(cancelWatch);

    if (transfer->cancelled)
        throw CancelledError();
    if (transfer->chunkFailure)
        std::rethrow_exception(transfer->chunkFailure);
    if (transfer->timedOut)
        throw TransportError(timedOutDescription());

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Exchange exchange;
    exchange.response.isHttp = statusAttr.isValid();
    exchange.response.status = exchange.response.isHttp ? statusAttr.toInt() : 0;
    exchange.response.url = request.url;
    for (const auto& pair : reply->rawHeaderPairs())
        exchange.response.headers.append({pair.first, pair.second});
    if (transfer->redirectTo) {
        // Aborted on purpose once the head had arrived; the body was never wanted.
        exchange.redirectTo = transfer->redirectTo;
        co_return exchange;
    }

    if (!transfer->exceeded && reply->isOpen())
        readAvailable();
    if (transfer->chunkFailure)
        std::rethrow_exception(transfer->chunkFailure);

    // An error status (400 and up) comes with Qt's matching error code and is a normal response
    // here. Any other error (connection, TLS, a body cut short or refused while inflating) is a
    // transport failure, even after a status line arrived.
    const int status = exchange.response.status;
    if (!transfer->exceeded && reply->error() != QNetworkReply::NoError && status < 400)
        throw TransportError(reply->errorString());

    exchange.response.body = std::move(transfer->body);
    exchange.response.exceededCap = transfer->exceeded;
    co_return exchange;
}

} // namespace

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request)
{
    if (!manager)
        throw TransportError(QStringLiteral("The network session is no longer available."));

    const auto idle = request.idleTimeout.value_or(sessionSettings.idleTimeout);
    const auto deadline
        = std::chrono::steady_clock::now() + request.totalTimeout.value_or(sessionSettings.totalTimeout);

    for (int redirects = 0;; ++redirects) {
        request.cancel.throwIfCancelled();
        if (!manager)
            throw TransportError(QStringLiteral("The network session is no longer available."));
        Exchange exchange = co_await exchangeOnce(manager, sessionSettings, request, idle, deadline);
        if (!exchange.redirectTo)
            co_return std::move(exchange.response);

        // The same rules as Qt's own redirect handling: at most 50, never from https to http,
        // 307 and 308 repeat the request as it was, the others continue with a GET.
        const QUrl target = *exchange.redirectTo;
        if (redirects >= maximumRedirects)
            throw TransportError(QStringLiteral("Too many redirects"));
        const QString from = request.url.scheme().toLower();
        const QString to = target.scheme().toLower();
        if (!target.isValid() || (to != u"http" && to != u"https"))
            throw TransportError(QStringLiteral("The server redirected to an unsupported address."));
        if (from == u"https" && to == u"http")
            throw TransportError(QStringLiteral("Insecure redirect"));
        const int status = exchange.response.status;
        if (status != 307 && status != 308 && request.method != "HEAD") {
            request.method = "GET";
            request.body.clear();
        }
        request.url = target;
    }
}

} // namespace larkspire
