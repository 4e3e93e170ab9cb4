#include "Murlowe/platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(text, QClipboard::Clipboard);
    }

    void setSelectionText(const QString& text) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection())
            clipboard->setText(text, QClipboard::Selection);
    }
};

} // namespace

std::unique_ptr<Clipboard> Clipboard::createSystem()
{
    return std::make_unique<SystemClipboard>();
}
