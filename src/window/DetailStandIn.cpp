/*
 * Draws two plain placeholders: a title over a subtitle for the chosen row, and a symbol with
 * words on an otherwise empty view. The row's words are worked out when showRow is called and the
 * row itself is not kept, so a changed row needs a new call.
 */
#include "window/DetailStandIn.h"

#include "design/messages/QNToast.h"
#include "design/surfaces/QNViews.h"
#include "design/tokens/QNBlend.h"
#include "window/WalletLook.h"

#include <QPainter>
#include <QVBoxLayout>

DetailStandIn::DetailStandIn(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 40, 32, 32);
    column->setSpacing(8);
    m_title = new QNLabel(QString(), QNBlend::serif(QNBlend::cardSize, QString()), QNBlend::text(), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_sub = new QNLabel(QString(), QNType::body(), QNBlend::text2(), this);
    m_sub->setTextFormat(Qt::PlainText);
    m_sub->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_sub);
    column->addStretch(1);
}

void DetailStandIn::showRow(const std::optional<Row>& row, double now)
{
    if (!row) {
        m_title->setText(QString());
        m_sub->setText(QString());
        return;
    }
    const WalletLook::Words words = WalletLook::words(*row, false, {}, now);
    // The serif font is asked for with the title itself, so it is set again with each new title;
    // the constructor had only an empty string to ask with.
    m_title->setFont(QNBlend::serif(QNBlend::cardSize, words.title));
    m_title->setText(words.title);
    m_sub->setText(words.subtitle);
}

void DetailStandIn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QNBlend::sheet().resolve(QNLook::dark));
}

QWidget* standInView(const QString& symbol, const QString& title, const QString& message, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    // Spare height is shared one part above to two below: 300 spare pixels put 100 over the empty
    // state and 200 under it.
    column->addStretch(1);
    column->addWidget(new QNEmptyState(symbol, title, message, nullptr, view), 0, Qt::AlignHCenter);
    column->addStretch(2);
    return view;
}
