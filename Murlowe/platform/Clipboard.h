#pragma once

#include <QString>
#include <memory>

// The clipboard that Control+V pastes from, and the PRIMARY selection that Shift+Insert pastes
// from in some terminals.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held, without emptying it first: a clipboard manager takes an
    // empty clipboard back. False when the clipboard does not hold the text afterwards.
    virtual bool setText(const QString& text) = 0;
    // Replaces the PRIMARY selection. False when it does not hold the text afterwards.
    virtual bool setSelectionText(const QString& text) = 0;
    // Whether PRIMARY still holds what setSelectionText last put there. True where that cannot be told.
    virtual bool holdsSelectionText() = 0;

    enum class Selection { clipboard, primary };
    // What a selection holds compared with a text of this program's.
    enum class Held {
        theText,      // exactly the text: still ours, or a copy another program (a clipboard manager) took
        ourOtherText, // another text this program put there last (another dictation's), or a copy of it
        nothing,      // nobody holds it
        otherText,    // another program's text, or one that cannot be read
    };
    // What `selection` holds now against `text`; its holder is asked where it is another program.
    virtual Held held(Selection selection, const QString& text) = 0;

    // The desktop's CLIPBOARD selection through Qt; in a Wayland session whose compositor lets a
    // client set its own clipboard (wlr data-control), that clipboard alone, which the compositor hands
    // on to the X clients of its XWayland. Main thread only.
    static std::unique_ptr<Clipboard> createSystem();
};
