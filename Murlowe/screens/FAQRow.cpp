#include "Murlowe/screens/FAQRow.h"

#include "Murlowe/base/Theme.h"
#include "Murlowe/glossary/GlossaryWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTransform>
#include <QVBoxLayout>

using namespace GlossaryWidgets;

namespace {

// The whole padded header takes the click, the gap between text and chevron included.
class ClickableHeader : public QWidget {
public:
    ClickableHeader(std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

} // namespace

FAQRow::FAQRow(const QString& question, const QString& answer, bool isExpanded, std::function<void()> toggle,
               QWidget* parent)
    : RoundedPanel(10, Theme::cardBackground(), Theme::hairline(), parent), m_expanded(isExpanded)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ClickableHeader(std::move(toggle), this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    QLabel* questionLabel = label(question, 13, QFont::DemiBold, Theme::navy(), m_header);
    questionLabel->setWordWrap(true);
    row->addWidget(questionLabel, 1);
    row->addSpacing(8);
    auto* chevron = new QLabel(m_header);
    const QPixmap down =
        Theme::symbol(QStringLiteral("chevron.down"), Theme::textSecondary(), 10, devicePixelRatioF());
    chevron->setPixmap(isExpanded ? down.transformed(QTransform().rotate(180)) : down);
    chevron->setFixedSize(10, 10);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    if (isExpanded) {
        m_answer = label(answer, 12, QFont::Normal, Theme::textSecondary(), this);
        m_answer->setWordWrap(true);
        m_answer->setContentsMargins(14, 0, 14, 12);
        column->addWidget(m_answer);
    }
}
