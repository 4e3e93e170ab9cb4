/*
 * Builds the profile form, fills it from the session's user and sends the edits back as a
 * ProfilePatch. Birth dates live in the field in display form and are converted to the wire form
 * on the way in and out; whatever changes that field, be it typing, load or the calendar, passes
 * through onBirthTextChanged, which masks it and tracks its length in m_prevBirthLen. save checks
 * the input before anything is sent, then m_saving locks the form until the answer arrives. The
 * widgets are created without text, so retranslate has to follow their construction.
 */
#include "Murlowe/account_screens/ProfileEditSheet.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account_screens/BirthdayCalendar.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ProfilePatch.h"
#include "Murlowe/base/TextUnits.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/ui/SheetFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kSheetWidth = 380;
constexpr int kNameFieldWidth = 200;
constexpr int kBirthFieldWidth = 120;
constexpr int kButtonHeight = 32;
constexpr int kCalendarGap = 8;
constexpr int kBirthDigits = 8;
// Dates are read from the user and put in the patch in the wire format. The display format has to
// agree with the pattern in parseBirthText and the dots set by maskBirth; changing one alone makes
// save refuse the dates the sheet itself wrote.
const QString kWireFormat = QStringLiteral("yyyy-MM-dd");
const QString kDisplayFormat = QStringLiteral("dd.MM.yyyy");

// Trims a name and turns a blank one into no value: " Ann " gives "Ann", while spaces alone leave
// the patch field unset.
std::optional<QString> clean(const QString& text)
{
    const QString trimmed = Unicode::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isNumber(QStringView character)
{
    // Decoded to whole scalars because a digit outside the basic plane takes two QChars, neither
    // of which is a number by itself.
    const auto scalars = character.toUcs4();
    return !scalars.isEmpty() && QChar::isNumber(scalars.first());
}

QLabel* rowLabel(QWidget* parent)
{
    QLabel* label = Widgets::label(QString(), 13, QFont::DemiBold, Theme::navy(), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* borderedField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFont(Widgets::pixelFont(13));
    // The read-only rule gives the fields their greyed look while setSaving has them locked.
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: white; border: 1px solid %2; "
                                        "border-radius: 5px; padding: 4px 6px; } "
                                        "QLineEdit:read-only { color: %3; background: %4; }")
                             .arg(Theme::navy().name(), Theme::hairline().name(),
                                  Theme::textSecondary().name(), Theme::windowBackground().name()));
    return field;
}

} // namespace

// Services holds the session by reference, so the session must outlive the sheet.
ProfileEditSheet::ProfileEditSheet(Services services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);
    SheetFrame::adopt(*this);
    Widgets::fillBackground(*this, Theme::cardBackground());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    m_title = Widgets::label(QString(), 16, QFont::Bold, Theme::navy(), this);
    stack->addWidget(m_title);
    stack->addWidget(buildField(m_firstNameLabel, m_firstName));
    stack->addWidget(buildField(m_lastNameLabel, m_lastName));
    stack->addWidget(buildBirthRow());
    m_error = Widgets::label(QString(), 11, QFont::Normal, colorFromHex(0xDC2626), this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("profile.error"));
    m_error->hide();
    stack->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = Widgets::plainTextButton(this);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take the Enter key.
    // With that off here and on the calendar button, Enter goes to Save.
    m_cancel->setAutoDefault(false);
    m_cancel->setFixedHeight(kButtonHeight);
    connect(m_cancel, &QPushButton::clicked, this, &ProfileEditSheet::reject);
    m_save = new QPushButton(this);
    m_save->setDefault(true);
    m_save->setFont(Widgets::pixelFont(13, QFont::DemiBold));
    m_save->setMinimumWidth(90);
    m_save->setFixedHeight(kButtonHeight);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; background: %1;"
                                         " border-radius: %2px; padding: 0 16px; }"
                                         "QPushButton:focus { border: 2px solid %3; }"
                                         "QPushButton:disabled { background: %4; }")
                              .arg(Theme::brandBlue().name())
                              .arg(kButtonHeight / 2)
                              .arg(Theme::navy().name(), Theme::hairline().name()));
    auto* saveInside = new QHBoxLayout(m_save);
    saveInside->setContentsMargins(12, 0, 12, 0);
    m_saveProgress = new QProgressBar(m_save);
    // An empty range makes the bar a busy indicator, as the request reports no progress.
    m_saveProgress->setRange(0, 0);
    m_saveProgress->setTextVisible(false);
    m_saveProgress->setFixedHeight(6);
    m_saveProgress->hide();
    saveInside->addWidget(m_saveProgress);
    connect(m_save, &QPushButton::clicked, this, &ProfileEditSheet::save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);

    followLanguage(this, &ProfileEditSheet::retranslate);
    retranslate();
    load();
}

ProfileEditSheet::~ProfileEditSheet() = default;

// The pointers are taken by reference so that one builder can set both the label and the field
// member of the caller; neither needs a value beforehand.
QWidget* ProfileEditSheet::buildField(QLabel*& label, QLineEdit*& field)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    label = rowLabel(row);
    field = borderedField(row);
    field->setFixedWidth(kNameFieldWidth);
    // The label names the field for a screen reader too.
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(field);
    return row;
}

QWidget* ProfileEditSheet::buildBirthRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_birthLabel = rowLabel(row);
    m_birth = borderedField(row);
    // Spoken as its label; the placeholder's format stays its description.
    m_birthLabel->setBuddy(m_birth);
    m_birth->setFixedWidth(kBirthFieldWidth);
    m_birth->setAlignment(Qt::AlignCenter);
    // textChanged, unlike textEdited, also fires for setText, so dates written by load and the
    // calendar update the recorded length as well.
    connect(m_birth, &QLineEdit::textChanged, this, &ProfileEditSheet::onBirthTextChanged);
    m_calendarButton = new QPushButton(row);
    m_calendarButton->setFlat(true);
    m_calendarButton->setAutoDefault(false);
    m_calendarButton->setCursor(Qt::PointingHandCursor);
    m_calendarButton->setIcon(
        QIcon(Theme::symbol(QStringLiteral("calendar"), Theme::brandBlue(), 17, devicePixelRatioF())));
    m_calendarButton->setIconSize(QSize(17, 17));
    m_calendarButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_calendarButton, &QPushButton::clicked, this, &ProfileEditSheet::openCalendar);
    layout->addWidget(m_birthLabel);
    layout->addStretch(1);
    layout->addWidget(m_birth);
    layout->addWidget(m_calendarButton);
    return row;
}

void ProfileEditSheet::retranslate()
{
    m_title->setText(L(QStringLiteral("account.profile.edit.title")));
    m_firstNameLabel->setText(L(QStringLiteral("account.profile.firstName")));
    m_lastNameLabel->setText(L(QStringLiteral("account.profile.lastName")));
    m_birthLabel->setText(L(QStringLiteral("account.profile.birthDate")));
    m_birth->setPlaceholderText(L(QStringLiteral("account.profile.birthDate.placeholder")));
    m_calendarButton->setToolTip(L(QStringLiteral("account.profile.birthDate.pick")));
    m_calendarButton->setAccessibleName(m_calendarButton->toolTip());
    m_cancel->setText(L(QStringLiteral("common.cancel")));
    // A language change during a save must leave the caption empty, because the progress bar
    // occupies the button then.
    m_save->setText(m_saving ? QString() : L(QStringLiteral("account.profile.save")));
    setWindowTitle(m_title->text());
}

// Rebuilds the text from its number characters alone, so dots already there are dropped and set
// anew: "12031990" becomes "12.03.1990", and a finished date comes out unchanged. Characters past
// the eighth number are ignored.
QString ProfileEditSheet::maskBirth(const QString& text, bool deleting)
{
    const TextUnits characters(text);
    QString result;
    int kept = 0;
    for (qsizetype i = 0; i < characters.size() && kept < kBirthDigits; ++i) {
        if (!isNumber(characters.at(i)))
            continue;
        result += characters.at(i);
        ++kept;
        // The dot comes with the second digit, not with the third: "12" becomes "12." at once, and
        // "1203" becomes "12.03.".
        if (kept == 2 || kept == 4)
            result += QLatin1Char('.');
    }
    // Without this the dot could not be erased: backspace on "12." leaves "12", and the loop above
    // would put the dot straight back.
    if (deleting && result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

bool ProfileEditSheet::filled(const std::optional<QString>& text)
{
    return text && !Unicode::trimmed(*text).isEmpty();
}

std::optional<QDate> ProfileEditSheet::parseBirthText(const QString& text)
{
    // The mask lets numbers of any script through, but this shape takes 0 to 9 alone, so toInt can
    // read each captured group.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The groups are day, month, year and QDate wants the reverse. The pattern checks just the
    // shape; "31.02.2000" matches it and is turned away by isValid.
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void ProfileEditSheet::load()
{
    const std::optional<User>& user = m_services.session.user();
    // With nobody signed in the fields stay as they are, and save reports the missing user.
    if (!user)
        return;
    m_firstName->setText(user->firstName.value_or(QString()));
    m_lastName->setText(user->lastName.value_or(QString()));
    // "1990-03-12" from the user shows as "12.03.1990"; a missing or unreadable date leaves the
    // field empty.
    const QDate birth = user->birthDate ? QDate::fromString(*user->birthDate, kWireFormat) : QDate();
    m_birth->setText(birth.isValid() ? birth.toString(kDisplayFormat) : QString());
    // setText emits nothing when the text stays the same, so the length is recorded here too and
    // not left to the handler.
    m_prevBirthLen = TextUnits(m_birth->text()).size();
}

void ProfileEditSheet::onBirthTextChanged(const QString& text)
{
    // Fewer characters than last time counts as deleting. The comparison uses the same units as
    // maskBirth, not QChars.
    const bool deleting = TextUnits(text).size() < m_prevBirthLen;
    const QString masked = maskBirth(text, deleting);
    // The length is recorded before the text is replaced: the replacement runs this handler again
    // and must compare against the masked text, so "12.0" minus a digit settles on "12.".
    m_prevBirthLen = TextUnits(masked).size();
    // The nested calls end because masking its own result without deleting changes nothing:
    // "12.03." gives "12.03." again, and no further text is set.
    if (masked != text)
        m_birth->setText(masked);
}

QFrame* ProfileEditSheet::calendarPopover() const
{
    return m_popover;
}

BirthdayCalendar* ProfileEditSheet::calendar() const
{
    return m_calendar;
}

void ProfileEditSheet::openCalendar()
{
    const QDate today = m_services.today();
    // No date typed: no day is selected and the calendar opens some decades back.
    const QDate selection = parseBirthText(Unicode::trimmed(m_birth->text())).value_or(QDate());
    if (m_popover)
        m_popover->deleteLater();
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setFrameShape(QFrame::StyledPanel);
    // Closing the popup deletes it together with the calendar, its child, and both QPointers then
    // become null by themselves.
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The limits handed over are the same two that save checks, the earliest birth date and today.
    m_calendar = new BirthdayCalendar(selection, minBirthDate(), today, m_popover);
    layout->addWidget(m_calendar);
    connect(m_calendar, &BirthdayCalendar::picked, this, [this](QDate day) {
        const QString text = day.toString(kDisplayFormat);
        // The new length is recorded first, so the handler does not take the replacement of a
        // longer text for a deletion.
        m_prevBirthLen = TextUnits(text).size();
        m_birth->setText(text);
        // Deletion on close is deferred to the event loop, so the calendar still exists while its
        // own signal is being handled.
        m_popover->close();
    });
    // calendarPlace works from the final size, so the popup is sized before it is moved.
    m_popover->adjustSize();
    m_popover->move(calendarPlace(m_popover->size()));
    m_popover->show();
}

QPoint ProfileEditSheet::calendarPlace(QSize size) const
{
    // Beside the sheet, level with the birth-date row, so Save and Cancel stay in sight; on the
    // other side when the screen ends first, and kept on the screen.
    const QRect sheet(mapToGlobal(QPoint(0, 0)), this->size());
    const int top = m_calendarButton->mapToGlobal(QPoint(0, 0)).y() - 16;
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(sheet.topLeft(), sheet.size() * 3);
    // QRect's right() is the last pixel inside, hence the + 1. A sheet 380 wide at x 400 has
    // right() 779, so the calendar starts at 788; if it is 250 wide and the screen ends at 1000,
    // 1038 is too far and it goes left, to 400 - 8 - 250 = 142.
    int x = sheet.right() + 1 + kCalendarGap;
    if (x + size.width() > area.right() + 1)
        x = sheet.left() - kCalendarGap - size.width();
    // The inner qMax keeps the upper bound from falling below the lower one when the calendar is
    // larger than the screen; its left and top edges stay visible then.
    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - size.width()));
    const int y = qBound(area.top(), top, qMax(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void ProfileEditSheet::save()
{
    // save is public and can be called without the button, so disabling the button alone would not
    // stop a second request.
    if (m_saving)
        return;
    if (!m_services.session.user()) {
        setError(L(QStringLiteral("account.profile.error.signed_out")));
        return;
    }
    ProfilePatch patch;
    patch.firstName = clean(m_firstName->text());
    patch.lastName = clean(m_lastName->text());
    const QString birth = Unicode::trimmed(m_birth->text());
    // An empty date is allowed and leaves birthDate unset in the patch; only text that is present
    // has to be a valid date.
    if (!birth.isEmpty()) {
        const std::optional<QDate> date = parseBirthText(birth);
        // Both limits are inclusive: 01.01.1900 and today itself pass. The test for no date comes
        // first, as the comparisons dereference it.
        if (!date || *date < minBirthDate() || *date > m_services.today()) {
            setError(L(QStringLiteral("account.profile.error.date")));
            return;
        }
        patch.birthDate = date->toString(kWireFormat);
    }
    setError(QString());
    // Locks the form before the request starts. Success leaves the lock on and closes through
    // accept, which does not look at m_saving; failure releases it so the user can try again.
    setSaving(true);
    // Bound to the sheet: an answer that comes after it closed touches nothing.
    guarded(this, m_services.session.saveProfile(patch)).then([this] { accept(); }).onFailed([this] {
        setError(L(QStringLiteral("account.profile.error.network")));
        setSaving(false);
    });
}

// QDialog also routes Escape and the window's close button here, so this one check holds them back
// along with Cancel.
void ProfileEditSheet::reject()
{
    if (!m_saving)
        QDialog::reject();
}

void ProfileEditSheet::setSaving(bool saving)
{
    m_saving = saving;
    for (QLineEdit* field : {m_firstName, m_lastName, m_birth})
        field->setReadOnly(saving);
    m_calendarButton->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_saveProgress->setVisible(saving);
    // The caption gives way to the progress bar inside the button and returns when the save ends.
    m_save->setText(saving ? QString() : L(QStringLiteral("account.profile.save")));
}

// An empty text clears the error and hides its line. The sheet is resized each time, since the
// line's appearance changes the height it needs while the width is fixed.
void ProfileEditSheet::setError(const QString& text)
{
    m_errorText = text;
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    adjustSize();
}
