#pragma once

#include "Murlowe/base/GlossaryEntry.h"

#include <QWidget>
#include <functional>
#include <optional>

class GlossaryManager;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class CapsuleButton;

// One term with its variants, over the glossary screen: add and remove variants, delete the term
// after a confirmation. It keeps no glossary of its own and follows the manager's entries.
class TermDetailSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{480, 540};

    TermDetailSheet(GlossaryManager& manager, GlossaryEntry entry, std::function<void()> onClose,
                    QWidget* parent = nullptr);

    // The manager's entry with the snapshot's id or, ignoring case, its term.
    std::optional<GlossaryEntry> live() const;
    QStringList variants() const;
    QString currentId() const;
    QString provenanceLabel() const;
    bool canAdd() const;
    bool isDeleteConfirmShown() const { return m_deleteConfirmShown; }

    void addVariant();
    void removeVariant(const QString& variant);
    void deleteTerm();
    void setDeleteConfirmShown(bool shown);

private:
    QWidget* buildHeader();
    QWidget* buildTermCard();
    QWidget* buildVariantsSection();
    QWidget* buildConfirmation();
    void refresh();
    void retranslate();

    GlossaryManager& m_manager;
    const GlossaryEntry m_entry;
    std::function<void()> m_onClose;
    bool m_deleteConfirmShown = false;

    QWidget* m_back = nullptr;
    QLabel* m_backLabel = nullptr;
    QWidget* m_deleteButton = nullptr;
    QWidget* m_closeButton = nullptr;
    QLabel* m_termCaption = nullptr;
    QLabel* m_provenance = nullptr;
    QLabel* m_variantsHeader = nullptr;
    QLabel* m_variantsCount = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_newVariant = nullptr;
    CapsuleButton* m_addButton = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_confirmation = nullptr;
    QLabel* m_confirmTitle = nullptr;
    QPushButton* m_confirmDelete = nullptr;
    QPushButton* m_confirmCancel = nullptr;
};
