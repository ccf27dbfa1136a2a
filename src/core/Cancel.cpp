/*
 * Gives each CancelToken a shared CancelState, so all its copies see one flag and one signal.
 */
#include "core/Cancel.h"

#include "core/Error.h"

namespace larkspire {

CancelToken::CancelToken()
    : state(std::make_shared<CancelState>())
{ }

void CancelToken::cancel() const
{
    // A second cancel returns early, so watchers are told once.
    if (state->cancelled)
        return;
    state->cancelled = true;
    emit state->cancelRequested();
}

bool CancelToken::isCancelled() const
{
    return state->cancelled;
}

QMetaObject::Connection CancelToken::onCancel(QObject* context, std::function<void()> callback) const
{
    // A watcher added after cancelling is called at once and gets an empty connection.
    if (state->cancelled) {
        callback();
        return {};
    }
    return QObject::connect(state.get(), &CancelState::cancelRequested, context, std::move(callback));
}

void CancelToken::throwIfCancelled() const
{
    if (state->cancelled)
        throw CancelledError();
}

QString CancelledError::description() const
{
    return QStringLiteral("Cancelled");
}

} // namespace larkspire
