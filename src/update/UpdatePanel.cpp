/*
 * Shows a small fixed window with a spinner and two lines of text while an update runs. The
 * constructor builds it once, and the text is not changed afterwards. Closing is refused until the
 * "closing" property has been set to true.
 */
#include "update/UpdatePanel.h"

#include "design/tokens/QNQtLook.h"
#include "text/VaultL.h"
#include "design/display/QNOrbLoader.h"
#include "update/QuenorUpdate.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// With CustomizeWindowHint the window gets just the hints listed, so its title bar has no close
// button. The labels start without a parent and get the panel as theirs through the layout.
UpdatePanel::UpdatePanel(QWidget* parent)
    : QNKitView<QWidget>(parent,
          Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_heading(new QLabel(VaultL::t(QStringLiteral("Updating…"), QStringLiteral("جارٍ التحديث…"))))
    , m_detail(new QLabel(VaultL::t(QStringLiteral("This takes a moment. The app reopens by itself."),
          QStringLiteral("يستغرق ذلك لحظة. سيُعاد فتح التطبيق تلقائيًا."))))
{
    setWindowTitle(QuenorUpdate::appName());
    setFixedSize(340, 96);
    setAutoFillBackground(true);
    setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);

    QFont bold = m_heading->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    m_heading->setFont(bold);
    QFont small = m_detail->font();
    small.setPixelSize(12);
    m_detail->setFont(small);
    m_detail->setWordWrap(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(12);
    row->addWidget(new QNOrbLoader(28, QNOrbLoader::Mode::spin), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_heading);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    ready();
}

QString UpdatePanel::heading() const
{
    return m_heading->text();
}

QString UpdatePanel::detail() const
{
    return m_detail->text();
}

void UpdatePanel::paintStep()
{
    QN::paintRaisedPanel(this, m_detail);
}

// Set "closing" to true before calling close(). A property that was never set reads as false, so
// the close is ignored.
void UpdatePanel::closeEvent(QCloseEvent* event)
{
    // Only the updater ends the panel, once the install has returned.
    if (property("closing").toBool())
        event->accept();
    else
        event->ignore();
}
