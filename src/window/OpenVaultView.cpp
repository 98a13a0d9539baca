/*
 * Shows an open vault as a heading with a count, a list of titles and a toolbar whose button locks
 * the session. The constructor builds the widgets once, and reload() then refills them from the
 * session's snapshot, so the view keeps no copy of the entries beyond the list's text. titles()
 * reads that text back. The session is held by reference and must outlive the view.
 */
#include "window/OpenVaultView.h"

#include "app/views/UI.h"
#include "app/session/VaultSession.h"
#include "app/views/WrapLabel.h"
#include "core/VaultL.h"
#include "design/QNBlend.h"
#include "design/QNMotion.h"
#include "design/VaultList.h"

#include <QListWidget>
#include <QVBoxLayout>

OpenVaultView::OpenVaultView(VaultSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_list(new QListWidget)
{
    QN::setLook(this, QNLook::dark);
    QNBlendBackdrop::fill(this);
    auto* toolbar = new VaultToolbar;
    m_lock = UI::button(VaultL::t(QStringLiteral("Lock"), QStringLiteral("قفل")), false, QNButton::Size::small,
        [this] { m_session.lock(); });
    m_lock->setToolTip(VaultL::t(QStringLiteral("Lock your Rariv"), QStringLiteral("أقفل خزنتك")));
    toolbar->trailing()->addWidget(m_lock);
    toolbar->setFixedHeight(46);

    m_heading = new WrapLabel(QString(), QNBlend::serif(QNBlend::cardSize, QString()), QNBlend::text());
    m_empty = UI::label(VaultL::t(QStringLiteral("Nothing here yet."), QStringLiteral("لا شيء هنا بعد.")),
        QNType::Role::body, QFont::Normal, QNBlend::text2());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The style sheet takes fixed colour strings, so both colours are resolved for the dark look
    // here, once; a later change of look would not reach them.
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: 14px; }"
                                         "QListWidget::item { padding: 8px 4px; border-bottom: 1px solid %2; }")
                              .arg(QNBlend::text().resolve(QNLook::dark).name(QColor::HexArgb),
                                  QNBlend::hairline().resolve(QNLook::dark).name(QColor::HexArgb)));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(12);
    column->addWidget(m_heading);
    column->addWidget(m_empty);
    // The list alone has a stretch factor, so it takes the height the heading and the empty note
    // leave.
    column->addWidget(m_list, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(toolbar);
    outer->addWidget(body, 1);
    QNKit::notifyTree(this);
    // Comes last because reload() writes to the heading, the empty note and the list, which must
    // exist by then.
    reload();
}

void OpenVaultView::reload()
{
    const QList<VaultEntry>& entries = m_session.snapshot().entries;
    QStringList titles;
    for (const VaultEntry& entry : entries)
        if (!entry.trashed)
            titles << (entry.record.title.isEmpty() ? VaultL::t(QStringLiteral("Untitled"), QStringLiteral("بلا عنوان"))
                                                    : entry.record.title);
    const QString heading = VaultL::t(QStringLiteral("Your Rariv"), QStringLiteral("خزنتك"));
    // The count covers listed titles, not all entries: five entries with two trashed add a 3 after
    // the dot, and with none left the heading stands alone.
    m_heading->setText(titles.isEmpty() ? heading : heading + QStringLiteral(" \u00B7 ") + VaultL::n(titles.size()));
    // The font is chosen again from the heading's words, since the constructor had only an empty
    // string to choose it by.
    m_heading->setFont(QNBlend::serif(QNBlend::cardSize, heading));
    // addItems() appends, so without clearing first each reload would repeat the list.
    m_list->clear();
    // Titles come from the person's items: plain text, never markup.
    m_list->addItems(titles);
    m_empty->setVisible(titles.isEmpty());
}

QStringList OpenVaultView::titles() const
{
    // Gives what is shown: trashed entries are absent and an empty title comes back as its
    // "Untitled" wording.
    QStringList shown;
    for (int n = 0; n < m_list->count(); ++n)
        shown << m_list->item(n)->text();
    return shown;
}

void OpenVaultView::arrive()
{
    QNMotion::stagger({m_heading, m_list}, 8, 0);
}
