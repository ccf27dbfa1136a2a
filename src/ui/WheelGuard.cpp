#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace larkspire {

WheelGuard* WheelGuard::instance()
{
    static WheelGuard* shared = new WheelGuard(QCoreApplication::instance());
    return shared;
}

void WheelGuard::guard(QWidget* picker)
{
    // The wheel alone must not focus it either, or the second notch would change it.
    picker->setFocusPolicy(Qt::StrongFocus);
    picker->installEventFilter(instance());
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* picker = qobject_cast<QWidget*>(watched);
        if (picker && !picker->hasFocus()) {
            // Handed straight to the view that scrolls around the picker (Qt would hand on only
            // the window system's own events, never a synthesised one).
            for (QWidget* above = picker->parentWidget(); above; above = above->parentWidget()) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
                    QCoreApplication::sendEvent(area->viewport(), event);
                    return true;
                }
            }
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace larkspire
