#include "Murlowe/ui/SheetFrame.h"

#include "Murlowe/ui/Theme.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>

namespace {

const QColor kBorder = colorFromHex(0x13205A, 0.28);

class SheetChrome : public QObject {
public:
    explicit SheetChrome(QDialog& dialog) : QObject(&dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_dialog)
            return false;
        if (event->type() == QEvent::Show)
            centre();
        if (event->type() == QEvent::Paint) {
            // Painted before the dialog's own content, which keeps clear of its edge.
            QPainter painter(&m_dialog);
            painter.setPen(kBorder);
            painter.drawRect(m_dialog.rect().adjusted(0, 0, -1, -1));
        }
        return false;
    }

private:
    void centre()
    {
        const QWidget* owner = m_dialog.parentWidget() ? m_dialog.parentWidget()->window() : nullptr;
        if (!owner)
            return;
        // Not QRect::center(): it rounds down a pixel, which puts a sheet as tall as its window
        // one pixel above it.
        const QRect place = owner->geometry();
        m_dialog.move(place.x() + (place.width() - m_dialog.width()) / 2,
                      place.y() + (place.height() - m_dialog.height()) / 2);
    }

    QDialog& m_dialog;
};

} // namespace

namespace SheetFrame {

void adopt(QDialog& dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog.installEventFilter(new SheetChrome(dialog));
}

} // namespace SheetFrame
