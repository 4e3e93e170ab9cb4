#pragma once

#include <QString>
#include <memory>

// The clipboard that Control+V pastes from, and the PRIMARY selection that Shift+Insert pastes
// from in some terminals.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held.
    virtual void setText(const QString& text) = 0;
    // Replaces the PRIMARY selection.
    virtual void setSelectionText(const QString& text) = 0;

    // The desktop's CLIPBOARD selection through Qt and, in a Wayland session, the compositor's own
    // clipboard as well where it lets a client set it (wlr data-control). Main thread only.
    static std::unique_ptr<Clipboard> createSystem();
};
