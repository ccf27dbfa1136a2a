#pragma once

#include <QObject>

class QWidget;

namespace larkspire {

// Keeps the mouse wheel from changing a picker that the user has not focused: over an unfocused
// picker the wheel scrolls the view beneath instead, so scrolling past a task's status never
// rewrites it. Focus by click or Tab, and the wheel works on the picker as usual.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    // Guards `picker` (a combo box, spin box or slider) for its whole life.
    static void guard(QWidget* picker);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static WheelGuard* instance();
};

} // namespace larkspire
