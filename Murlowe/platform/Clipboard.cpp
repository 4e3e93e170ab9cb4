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
};

} // namespace

std::unique_ptr<Clipboard> Clipboard::createSystem()
{
    return std::make_unique<SystemClipboard>();
}
