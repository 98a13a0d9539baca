/*
 * Offers one undo at a time in a bar that hides itself. show() stores the callback, numbers the
 * offer and schedules the hide through m_later; undoPressed() hides the bar and runs the callback
 * at most once.
 */
#include "window/UndoBar.h"

#include "app/views/SymbolView.h"
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/motion/QNMotion.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

UndoBar::UndoBar(QWidget* parent, Later later)
    : QNGlassView(QNRadius::small, true, parent)
    , m_later(std::move(later))
{
    if (!m_later)
        m_later = [this](double seconds, std::function<void()> fire) {
            // With the bar as context object, Qt drops the call if the bar is destroyed first; 8.0
            // seconds become 8000 ms.
            QTimer::singleShot(int(seconds * 1000), this, std::move(fire));
        };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(QNSpace::m), int(QNSpace::xs), int(QNSpace::xs), int(QNSpace::xs));
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("arrow.uturn.backward"), 13, QN::text2(), this));
    m_message = new QNLabel(QString(), QNType::font(QNType::Role::footnote, QFont::Medium), QN::text(), this);
    m_message->setTextFormat(Qt::PlainText);
    row->addWidget(m_message);
    m_button = new QNButton(VaultL::t(QStringLiteral("Undo"), QStringLiteral("تراجع")), QNButton::Kind::quiet,
        QNButton::Size::small, {}, this);
    connect(m_button, &QPushButton::clicked, this, &UndoBar::undoPressed);
    row->addWidget(m_button);
    setVisible(false);
}

void UndoBar::show(const QString& message, std::function<void()> undo)
{
    m_message->setText(message);
    m_undo = std::move(undo);
    setVisible(true);
    adjustSize();
    QNMotion::popIn(this, {0.5, 0});
    const quint64 offer = ++m_offers;
    QPointer<UndoBar> self(this);
    // With a second offer 5 seconds after the first, the first hide fires at 8 seconds, finds
    // number 2 instead of 1 and leaves the bar up until 13.
    m_later(shownFor, [self, offer] {
        if (self && self->m_offers == offer)
            self->setVisible(false);
    });
}

void UndoBar::undoPressed()
{
    setVisible(false);
    // Taken out before it runs, so a callback that calls show() keeps its new offer.
    std::function<void()> undo = std::move(m_undo);
    // A moved-from std::function has an unspecified value; hasPending() needs it empty.
    m_undo = nullptr;
    if (undo)
        undo();
}
