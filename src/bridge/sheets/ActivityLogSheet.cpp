/*
 * Turns activity log lines into rows of a sheet, each with a time, an app, an action and how it
 * came about. openOver fetches the lines from the process's log and the constructor makes every
 * widget at once, so later log entries don't reach an open sheet. The action text is joined in
 * action and then goes through plain, as does the other text taken from a line, apart from its
 * time.
 */
#include "bridge/sheets/ActivityLogSheet.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/log/BridgeAccess.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>

namespace {

// Names, titles and the app's own words come from outside: shown as they are, never as markup.
WrapLabel* plain(const QString& text, QNType::Role role, QFont::Weight weight, const QNColor& color, int lines = 1)
{
    WrapLabel* label = UI::label(text, role, weight, color, lines);
    // Under automatic detection a title holding a bold tag could lose the tag and turn bold; as
    // plain text each character shows.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ActivityLogSheet::ActivityLogSheet(const QList<VaultActivity>& lines, const QDateTime& now)
    : Sheet(width, VaultL::t(QStringLiteral("Activity"), QStringLiteral("النشاط")),
          VaultL::t(QStringLiteral("What apps used from your Rariv, and when. Never what was in it."),
              QStringLiteral("ما استخدمته التطبيقات من خزنتك، ومتى. وليس محتواه أبداً.")))
{
    // The note for an empty log is not counted in m_rows, so rows() stays 0.
    if (lines.isEmpty()) {
        add(UI::label(VaultL::t(QStringLiteral("Nothing yet."), QStringLiteral("لا شيء بعد.")), QNType::Role::body,
                QFont::Normal, QN::text3()),
            std::nullopt, true);
    }
    // Takes lines from the front, so the list must come newest first for the newest to show. Of 55
    // lines, indexes 0 to 39 become rows and 15 are left out; a shorter list is used whole.
    for (const VaultActivity& line : lines.mid(0, most)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("activityRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(UI::label(UI::when(VaultTime::toDateTime(line.when), now), QNType::Role::footnote,
            QFont::Normal, QN::text3()));
        layout->addWidget(plain(line.app, QNType::Role::body, QFont::Medium, QN::text()));
        WrapLabel* what = plain(action(line), QNType::Role::body, QFont::Normal, QN::text2(), 2);
        what->setObjectName(QStringLiteral("activityWhat"));
        layout->addWidget(what, 1);
        layout->addStretch();
        WrapLabel* how = plain(VaultActivity::howShown(line.how), QNType::Role::caption, QFont::Normal, QN::text3());
        how->setObjectName(QStringLiteral("activityHow"));
        layout->addWidget(how);
        add(row, std::nullopt, true);
        ++m_rows;
    }
    QNButton* done = UI::button(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), true);
    connect(done, &QAbstractButton::clicked, this, &Sheet::dismiss);
    addButtons({done});
}

// With `what` as Read and the title Passport the result is Read “Passport”; without a title `what`
// stands alone.
QString ActivityLogSheet::action(const VaultActivity& line)
{
    // The lines are kept in English; in Arabic each is one isolate, so the words and the quoted
    // title keep their order inside the right-to-left sheet.
    const QString text = line.title ? line.what + QStringLiteral(" “") + *line.title + QStringLiteral("”") : line.what;
    // The script of `what` alone decides: a right-to-left one already runs the sheet's way and
    // stays unwrapped, whatever the title's script.
    return VaultL::isArabic() && !QNType::isRightToLeft(line.what) ? VaultL::isolated(text) : text;
}

ActivityLogSheet* ActivityLogSheet::openOver(QWidget* over)
{
    auto* sheet = new ActivityLogSheet(BridgeAccess::log().all());
    sheet->Sheet::present(over);
    return sheet;
}
