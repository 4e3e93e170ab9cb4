#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QWidget>
#include <optional>

class CapsuleButton;
class GlossaryManager;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QVBoxLayout;
class TermDetailSheet;

// The glossary list with its header, add-term form, tip and empty state. It shows the manager's
// entries as published and sends every change to the manager.
class GlossaryEditorView : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryEditorView(GlossaryManager& manager, QWidget* parent = nullptr);

    bool isAddingShown() const { return m_addingShown; }
    QString newTerm() const;
    void setNewTerm(const QString& text);
    bool canSave() const;
    const std::optional<GlossaryEntry>& selectedEntry() const { return m_selectedEntry; }
    TermDetailSheet* sheet() const { return m_sheet; }

    void showAddForm();
    void saveNew();
    void cancelAdd();
    void remove(const GlossaryEntry& entry);
    void select(const GlossaryEntry& entry);
    void closeSheet();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildAddForm();
    QWidget* buildTipBox();
    void rebuildList();
    void retranslate();
    // Opens or closes the add form by growing or shrinking its height, ease-in-out.
    void animateAddForm(bool open);

    static constexpr int kAddFormAnimationMs = 150;

    GlossaryManager& m_manager;
    bool m_addingShown = false;
    std::optional<GlossaryEntry> m_selectedEntry;

    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_subtitle = nullptr;
    CapsuleButton* m_addButton = nullptr;
    QWidget* m_addForm = nullptr;
    QPropertyAnimation* m_addFormAnimation = nullptr;
    QLabel* m_fieldTitle = nullptr;
    QLineEdit* m_field = nullptr;
    class QPushButton* m_cancel = nullptr;
    CapsuleButton* m_save = nullptr;
    QLabel* m_tip = nullptr;
    QVBoxLayout* m_list = nullptr;
    TermDetailSheet* m_sheet = nullptr;
};

// The glossary section of the main window.
class GlossaryView : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryView(GlossaryManager& manager, QWidget* parent = nullptr);

    GlossaryEditorView* editor() const { return m_editor; }

private:
    GlossaryEditorView* m_editor = nullptr;
};
