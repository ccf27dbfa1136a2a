#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace larkspire {

class CancelState : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;
signals:
    void cancelRequested();
};

// A cancel switch shared by its copies: a run keeps one and hands copies to every exchange it starts.
// A default-made token is a fresh switch that nobody has pulled. Event-loop thread only.
class CancelToken
{
public:
    CancelToken();

    // Idempotent; every watcher is told once.
    void cancel() const;
    bool isCancelled() const;

    // Calls `callback` when cancel() is called while `context` lives; at once (synchronously) when the
    // token is already cancelled. Disconnect the returned connection to stop watching.
    QMetaObject::Connection onCancel(QObject* context, std::function<void()> callback) const;

    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

private:
    std::shared_ptr<CancelState> state;
};

} // namespace larkspire
