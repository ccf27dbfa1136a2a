#include "core/Http.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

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
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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

// State shared between the reply's signal handlers and the awaiting coroutine.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = -1;
    bool exceeded = false;
    bool timedOut = false;
};

} // namespace

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request)
{
    if (!manager)
        throw TransportError(QStringLiteral("The network session is no longer available."));

    QNetworkRequest netRequest(request.url);
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    netRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : sessionSettings.extraHeaders)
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

    const auto idle = request.idleTimeout.value_or(sessionSettings.idleTimeout);
    const auto total = request.totalTimeout.value_or(sessionSettings.totalTimeout);

    auto* idleTimer = new QTimer(reply);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(idle);
    auto* totalTimer = new QTimer(reply);
    totalTimer->setSingleShot(true);
    totalTimer->setInterval(total);

    QPointer<QNetworkReply> guard(reply);
    auto onTimeout = [transfer, guard]() {
        if (guard && guard->isRunning()) {
            transfer->timedOut = true;
            guard->abort();
        }
    };
    QObject::connect(idleTimer, &QTimer::timeout, reply, onTimeout);
    QObject::connect(totalTimer, &QTimer::timeout, reply, onTimeout);

    auto readAvailable = [transfer, guard, idleTimer]() {
        if (!guard)
            return;
        idleTimer->start();
        if (transfer->exceeded)
            return;
        // Only the bytes of the final response count: a redirect's body is not kept.
        const QByteArray chunk = guard->readAll();
        if (transfer->maxBytes < 0) {
            transfer->body.append(chunk);
            return;
        }
        const qint64 room = transfer->maxBytes - transfer->body.size();
        if (chunk.size() > room) {
            transfer->body.append(chunk.constData(), qsizetype(std::max<qint64>(room, 0)));
            transfer->exceeded = true;
            // Aborting from inside readyRead upsets Qt's reply; stop on the next turn of the loop
            // (nothing more is kept meanwhile).
            QTimer::singleShot(0, guard, [guard]() {
                if (guard && guard->isRunning())
                    guard->abort();
            });
            return;
        }
        transfer->body.append(chunk);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readAvailable);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [transfer, idleTimer]() {
        transfer->body.clear();
        idleTimer->start();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [idleTimer]() { idleTimer->start(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [idleTimer]() { idleTimer->start(); });

    idleTimer->start();
    totalTimer->start();

    if (reply->isRunning())
        co_await qCoro(reply, &QNetworkReply::finished);

    // The reply (and its timers) is released later: this coroutine resumes inside its signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> release(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    idleTimer->stop();
    totalTimer->stop();

    if (!transfer->exceeded && reply->isOpen())
        readAvailable();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    if (transfer->timedOut)
        throw TransportError(timedOutDescription());

    // An error status (400 and up) comes with Qt's matching error code and is a normal response
    // here. Any other error (connection, TLS, redirects, a body cut short or refused while
    // inflating) is a transport failure, even after a status line arrived.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (!transfer->exceeded && reply->error() != QNetworkReply::NoError && status < 400)
        throw TransportError(reply->errorString());

    HttpResponse response;
    response.isHttp = statusAttr.isValid();
    response.status = response.isHttp ? statusAttr.toInt() : 0;
    response.url = reply->url();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    response.body = std::move(transfer->body);
    response.exceededCap = transfer->exceeded;
    co_return response;
}

} // namespace larkspire
