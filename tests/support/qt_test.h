// What the Qt tests share: a std::string as a QString, and an answer to the next
// message box with what it said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <string>

#include "app/qt/qt_text.h"

namespace veltrano::test {

using veltrano::qt;

// What a message box said, and whether the pointer was back to normal while it showed.
struct SeenBox {
    bool seen = false;
    QString name;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool pointer_normal = false;
};

// Answers the next modal message box with `button`; looks for it every 10 ms while
// `owner` lives, so a box that comes late is answered too.
inline void answer_next_box(QMessageBox::StandardButton button, SeenBox& box, QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button, &box] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (shown == nullptr) return;
        box.seen = true;
        box.name = shown->objectName();
        box.title = shown->windowTitle();
        box.text = shown->text();
        box.icon = shown->icon();
        box.pointer_normal = QApplication::overrideCursor() == nullptr;
        timer->stop();
        shown->button(button)->click();
    });
    timer->start();
}

}  // namespace veltrano::test
