#pragma once

#include "Murlowe/base/HistoryEntry.h"
#include "Murlowe/ui/RoundedPanel.h"

#include <functional>

class CapsuleButton;
class Clipboard;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SymbolButton;

// One stored dictation in the history: its age, its whole text and its length, with edit, copy
// and delete offered while the pointer is over the card or the keyboard focus is in it. Editing
// happens in place. The card owns no data: a delete and a saved edit go out through the callbacks
// with the entry the card shows at that moment (the list hands a reused card newer entries);
// copying writes the clipboard.
class EntryCard : public RoundedPanel {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const HistoryEntry& entry)> onDelete;
        std::function<void(const HistoryEntry& entry, const QString& newText)> onSaveEdit;
    };

    EntryCard(const HistoryEntry& entry, Callbacks callbacks, Clipboard& clipboard,
              std::function<QDateTime()> now, QWidget* parent = nullptr);

    // "now", minutes or hours within a day, then the date ("5 Mar, 09:07").
    static QString format(const QDateTime& date, const QDateTime& now);
    // About the height of a card in view mode at `width`, without building one or laying its
    // text out: lines are counted from the font's average character width.
    static int estimatedHeight(const QString& text, int width);
    // The height this card takes at `width`, in view or edit mode.
    int heightAt(int width) const;

    const HistoryEntry& entry() const { return m_entry; }
    // The entry as the list holds it now; an edit in progress keeps its draft.
    void setEntry(const HistoryEntry& entry);

    bool isEditing() const { return m_editing; }
    bool isHovering() const { return m_hovering; }
    bool actionsOffered() const;
    // What Tab visits in this card, in order: the card, then its actions or its editor.
    QList<QWidget*> focusOrder() const;
    QString draft() const;
    void setDraft(const QString& text);
    bool canSave() const;
    QString timeText() const;
    QString footerText() const;

    void beginEdit();
    void cancelEdit();
    void saveEdit();
    void copy();
    void deleteEntry();

signals:
    // Entering or leaving edit mode, or the editor grew.
    void heightChanged();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setEditing(bool editing);
    void focusChanged(QWidget* now);
    void refreshTime();
    void refreshFooter();
    void refreshActions();
    void retranslate();
    void fitEditor();
    // A draft that differs from the stored text would be lost by a restart.
    void markUnsaved();

    HistoryEntry m_entry;
    Callbacks m_callbacks;
    Clipboard& m_clipboard;
    std::function<QDateTime()> m_now;
    bool m_editing = false;
    bool m_hovering = false;
    bool m_focusWithin = false;

    QLabel* m_time = nullptr;
    QWidget* m_actions = nullptr;
    QLabel* m_text = nullptr;
    QWidget* m_editor = nullptr;
    QPlainTextEdit* m_draft = nullptr;
    QPushButton* m_cancel = nullptr;
    CapsuleButton* m_save = nullptr;
    QLabel* m_footer = nullptr;
};
