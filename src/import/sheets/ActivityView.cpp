/*
 * Shows a long job in one panel whose widgets are made up front and then hidden or shown. start()
 * brings up the orb and clears what the last job left, update() refills the detail and count lines
 * and drives the orb, and finish() swaps the orb for the tile with an optional total. stop() only
 * hides the view, so its texts stay until the next start(), and one view can serve several jobs in
 * turn.
 */
#include "import/sheets/ActivityView.h"

#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/motion/QNMotion.h"
#include "design/display/QNOrbLoader.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"

#include <QVBoxLayout>
#include <cmath>

ActivityView::ActivityView()
{
    setMinimumHeight(260);
    m_panel = QNCard::glass(QNRadius::card, this);
    m_panel->setTone(QNCard::Tone::sunken);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);

    m_orb = new QNOrbLoader(96, QNOrbLoader::Mode::assemble);
    m_tile = new IconTile(QStringLiteral("checkmark"), 64);
    m_tile->hide();
    m_symbol = QStringLiteral("checkmark");
    m_total = new QNLabel(QString(), QNType::number(QNType::Role::largeTitle, QFont::DemiBold), QN::text());
    m_total->setAlignment(Qt::AlignCenter);
    m_total->hide();
    m_title = UI::label({}, QNType::Role::headline, QFont::DemiBold);
    m_title->setAlignment(Qt::AlignCenter);
    m_detail = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2(), 0);
    m_detail->setAlignment(Qt::AlignCenter);
    m_count = new QNLabel(QString(), QNType::number(QNType::Role::caption, QFont::Medium), QN::text3());
    m_count->setAlignment(Qt::AlignCenter);

    auto* stack = new QVBoxLayout(m_panel);
    stack->setContentsMargins(32, int(QNSpace::l), 32, int(QNSpace::l));
    stack->setSpacing(int(QNSpace::s));
    stack->addStretch();
    stack->addWidget(m_orb, 0, Qt::AlignHCenter);
    stack->addSpacing(int(QNSpace::l - QNSpace::s));
    stack->addWidget(m_tile, 0, Qt::AlignHCenter);
    stack->addSpacing(int(QNSpace::l - QNSpace::s));
    stack->addWidget(m_total);
    stack->addWidget(m_title);
    stack->addWidget(m_detail);
    // The layout's own spacing of s comes on top of this, which makes the gap 10 in all.
    stack->addSpacing(10 - int(QNSpace::s));
    stack->addWidget(m_count);
    stack->addStretch();
}

void ActivityView::start(const QString& title, const QString& detail)
{
    show();
    m_total->hide();
    m_tile->hide();
    m_orb->show();
    // An earlier job may have left the orb in progress mode.
    m_orb->setMode(QNOrbLoader::Mode::assemble);
    m_title->setText(title);
    m_detail->setWrapsByCharacter(true);
    m_detail->setText(detail);
    m_count->clear();
    QNMotion::popIn(m_panel);
    setAccessibleName(title);
}

void ActivityView::update(int done, int of, const QString& on, const QString& verb)
{
    m_detail->setWrapsByCharacter(true);
    m_detail->setText(on);
    m_count->setText(of < 1 ? verb
                            : VaultL::t(QStringLiteral("%1 %2 of %3").arg(verb).arg(done).arg(of),
                                QStringLiteral("%1 %2 من %3").arg(verb).arg(done).arg(of)));
    // Without a total the orb keeps the mode it is in. With one it changes to progress mode once,
    // and 3 of 12 sets it to 0.25.
    if (of > 0) {
        if (m_orb->mode() != QNOrbLoader::Mode::progress)
            m_orb->setMode(QNOrbLoader::Mode::progress);
        m_orb->setProgress(qreal(done) / qreal(of));
    }
    // The orb carries the count line as its description, so that a screen reader gets the same
    // progress.
    m_orb->setAccessibleDescription(m_count->text());
}

void ActivityView::finish(const QString& title, std::optional<int> count, const QString& detail)
{
    m_orb->hide();
    m_tile->show();
    m_detail->setWrapsByCharacter(false);
    m_title->setText(title);
    m_detail->setText(detail);
    m_count->clear();
    if (m_symbol != QStringLiteral("checkmark")) {
        m_symbol = QStringLiteral("checkmark");
        m_tile->setSymbol(m_symbol);
    }
    QNMotion::success(m_tile, 64);
    // A missing count and a count of 0 both leave the total hidden.
    if (count && *count > 0) {
        m_total->show();
        // The big count is written in the interface's digits all the way up.
        m_total->setText(VaultL::n(0));
        // The steps on the way up arrive as doubles and are rounded: 41.6 is written as 42.
        QNMotion::countUp(m_total, *count, [](double value) { return VaultL::n(std::llround(value)); });
    } else {
        m_total->hide();
    }
}

void ActivityView::stop()
{
    hide();
}
