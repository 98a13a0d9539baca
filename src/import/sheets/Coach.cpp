/*
 * Keeps one frameless panel above the other windows and refills it for each step. The constructor
 * builds the window once; show() then sets the texts, fits the height to them, moves the panel to
 * the top of the primary screen and raises it. show() and hide() stand in front of QWidget's own,
 * which aren't virtual, so they have to be called through Coach.
 */
#include "import/sheets/Coach.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/tokens/AppLogo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

// Made at the first call and kept until the program ends; the application object must already
// exist.
Coach& Coach::shared()
{
    static Coach* coach = new Coach;
    return *coach;
}

Coach::Coach()
    : QWidget(nullptr,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
              | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // 420 by 110 points, taller when a source's steps need more lines.
    setFixedWidth(420);
    QNCard* glass = m_glass = QNCard::glass(QNRadius::card, this);
    // Opaque: behind the panel is another program's window, whatever its colours.
    glass->setTone(QNCard::Tone::raised);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(glass);

    m_step = UI::overline(QString());
    m_text = UI::label({}, QNType::Role::body, QFont::Medium, QN::text(), 3);
    m_text->setMaximumWidth(340);
    QWidget* words = UI::stack({m_step, m_text}, 3);
    QWidget* logo = AppLogo::view(QStringLiteral("vault"), 28);
    auto* row = new QHBoxLayout(glass);
    row->setContentsMargins(int(QNSpace::l), int(QNSpace::l), int(QNSpace::l), int(QNSpace::l));
    row->setSpacing(int(QNSpace::m));
    row->addWidget(logo, 0, Qt::AlignTop);
    row->addWidget(words, 1, Qt::AlignTop);
}

void Coach::show(const QString& step, const QString& text)
{
    // The product's name is the same in every language.
    m_step->setText((QStringLiteral("Quenor Rariv · ") + step).toUpper());
    m_text->setText(text);
    // What the margins, the logo (28 wide) and the gap leave for the text. These numbers have to
    // match the constructor's, or the height is reckoned for the wrong width.
    const int textWidth = 420 - 2 * int(QNSpace::l) - 28 - int(QNSpace::m);
    setFixedHeight(std::max(110, 2 * int(QNSpace::l) + m_step->sizeHint().height() + 3 + m_text->heightForWidth(textWidth)));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        move(free.center().x() - width() / 2, free.top() + 12);
    }
    // Asked before showing, so that only a hidden panel pops in and a change of step doesn't play
    // the motion again.
    const bool wasVisible = isVisible();
    QWidget::show();
    raise();
    if (!wasVisible)
        QNMotion::popIn(m_glass, {0.5, 1.0}); // from its top centre
}

void Coach::hide()
{
    QWidget::hide();
}
