#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class AuthSession;
class BirthdayCalendar;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The sheet in which the signed-in user edits first name, last name and birth date. The birth
// date is typed as day.month.year under a mask that adds the dots, or picked from the calendar.
// Save sends only what is filled in; while it runs the fields are read-only and both buttons
// disabled; success closes the sheet, failure shows a line and keeps the fields.
class ProfileEditSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        AuthSession& session;
        std::function<QDate()> today = &QDate::currentDate;
    };

    explicit ProfileEditSheet(Services services, QWidget* parent = nullptr);
    ~ProfileEditSheet() override;

    // Digits only (any script), at most eight, with a dot after the second and the fourth; a
    // trailing dot is dropped while deleting.
    static QString maskBirth(const QString& text, bool deleting);
    // Present and not blank.
    static bool filled(const std::optional<QString>& text);
    // "dd.MM.yyyy" with all eight digits, naming a real day; none otherwise.
    static std::optional<QDate> parseBirthText(const QString& text);
    static QDate minBirthDate() { return QDate(1900, 1, 1); }

    void load();
    void save();
    void openCalendar();
    // Where the calendar of that size opens, on the screen.
    QPoint calendarPlace(QSize size) const;
    bool isSaving() const { return m_saving; }
    const QString& errorText() const { return m_errorText; }

    QLineEdit* firstNameField() const { return m_firstName; }
    QLineEdit* lastNameField() const { return m_lastName; }
    QLineEdit* birthField() const { return m_birth; }
    QPushButton* calendarButton() const { return m_calendarButton; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    QFrame* calendarPopover() const;
    BirthdayCalendar* calendar() const;

public slots:
    // Nothing while a save runs: the sheet closes only by Cancel or by a successful save.
    void reject() override;

private:
    QWidget* buildField(QLabel*& label, QLineEdit*& field);
    QWidget* buildBirthRow();
    void onBirthTextChanged(const QString& text);
    void setSaving(bool saving);
    void setError(const QString& text);
    void retranslate();

    Services m_services;
    qsizetype m_prevBirthLen = 0;
    bool m_saving = false;
    QString m_errorText;

    QLabel* m_title = nullptr;
    QLabel* m_firstNameLabel = nullptr;
    QLabel* m_lastNameLabel = nullptr;
    QLabel* m_birthLabel = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_birth = nullptr;
    QPushButton* m_calendarButton = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QProgressBar* m_saveProgress = nullptr;
    QPointer<QFrame> m_popover;
    QPointer<BirthdayCalendar> m_calendar;
};
