/*
 * Shared helpers for the import sheets: building rows, emptying layouts, cutting file values to
 * one line, and saving. The save path hands the caller's work to SheetChange::run(), and the leak
 * check follows only when that returns true. Nothing here keeps state between calls.
 */
#include "import/sheets/ImportViews.h"

#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "app/views/SheetChange.h"
#include "app/views/UI.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "design/surfaces/QNSurface.h"

#include <QLayout>
#include <QPointer>
#include <algorithm>

namespace ImportViews {

QString shown(const QString& value, qsizetype most)
{
    // A value of exactly `most` characters is shown whole; one more and it is cut.
    const bool cut = value.size() > most;
    // Whole characters only: the bound's own cut, without its ellipsis.
    QString text = cut ? ShownText::bounded(value, most + 1).chopped(1) : value;
    // Each break becomes one space, so the length just bounded doesn't grow.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return cut ? text.trimmed() + QChar(0x2026) : text;
}

QNCard* glassRow(const QList<QWidget*>& views, qreal radius, qreal inset, qreal spacing)
{
    QNCard* card = QNCard::glass(radius);
    UI::pin(UI::stack(views, spacing, false, Qt::AlignVCenter), card, inset);
    return card;
}

void clear(QLayout* layout)
{
    // The layout gives up each item here, and deleting an item doesn't delete its widget, hence
    // the separate deleteLater().
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
        delete item;
    }
}

QCoro::Task<void> checkLeaks(VaultSession& session)
{
    try {
        co_await session.checkLeaks();
    } catch (const std::exception&) {
    }
}

QCoro::Task<bool> save(Sheet* sheet, VaultSession& session, std::function<QCoro::Task<void>()> saves,
    std::function<void()> undoBusy)
{
    if (!co_await SheetChange::run(sheet, session, std::move(saves), std::move(undoBusy), [sheet] { sheet->fit(); }))
        co_return false;
    co_await checkLeaks(session);
    co_return true;
}

VaultError failure(const QString& en, const QString& ar)
{
    return VaultError::server(0, VaultL::t(en, ar));
}

MainViewHost* mainViewOf(QWidget* window)
{
    AppDelegate* delegate = AppDelegate::shared();
    // Compares top-level windows, so a child widget of the main window matches too.
    if (!delegate || !delegate->controller() || !window || delegate->controller()->window() != window->window())
        return nullptr;
    return delegate->controller()->mainView();
}

} // namespace ImportViews
