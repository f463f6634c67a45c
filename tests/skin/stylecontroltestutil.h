#pragma once
// Helpers for the styled control tests: a message target that records what
// a control posts or sends, components with image resources written into a
// temporary skins folder, and synthetic mouse and key events.

#include "platform/windowmessage.h"
#include "skin/layout.h"
#include "tests/skin/skintestutil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

struct RecordedMessage {
    int message;
    std::intptr_t wParam;
    std::intptr_t lParam;
};

class CRecordingTarget : public CMessageTarget {
public:
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam,
                                  std::intptr_t lParam) override {
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    // Delivers the posted messages, then returns the recorded ones and
    // forgets them.
    std::vector<RecordedMessage> Take() {
        QCoreApplication::sendPostedEvents(this);
        std::vector<RecordedMessage> taken;
        taken.swap(messages);
        return taken;
    }
    std::vector<RecordedMessage> messages;
};

class StyleControlTest : public SkinDirTest {
protected:
    // A solid image written to the skins folder, as a resource of the
    // component under key.
    void AddImage(CComponentInfo &c, const QString &key, const QSize &size, const QColor &color) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        const QString relative = "img/" + key + QString::number(++m_images) + ".png";
        WritePng(relative, image);
        CResourceInfo resource;
        resource.id = key;
        resource.path = Root() + relative;
        c.resources.insert(key, resource);
    }

    int m_images = 0;
};

inline void SendMouse(QWidget *w, QEvent::Type type, const QPoint &pos,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

inline void SendKey(QWidget *w, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
