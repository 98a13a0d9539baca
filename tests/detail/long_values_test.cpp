// Values far longer than a person reads (an import's or a share's, 64 KB and 1 MB, with spaces
// and without) shown in the detail pane: what it lays out is a bounded part ended with an
// ellipsis, wrapped within the pane, and the copy buttons still give the whole value.
#include "DetailFixture.h"

#include "app/views/WrapLabel.h"
#include "detail/ItemEditor.h"
#include "text/ShownText.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

// A namespace of this file's own: the suite's files may be compiled as one unit.
namespace longvalues {

using namespace detailtest;

namespace {

VaultSession& quietSession()
{
    static VaultSession session {VaultSession::Hooks {}};
    return session;
}

struct Long {
    const char* name;
    QString value;
};

QString worded(qsizetype size)
{
    QString out;
    out.reserve(size + 8);
    while (out.size() < size)
        out += QStringLiteral("parcel ");
    return out.left(size);
}

QList<Long> longValues()
{
    return {
        {"64 KB unbroken", QString(64 << 10, QLatin1Char('w'))},
        {"64 KB worded", worded(64 << 10)},
        {"1 MB unbroken", QString(1 << 20, QLatin1Char('w'))},
        {"1 MB worded", worded(1 << 20)},
    };
}

QString valueText(const Pane& p, const QString& label)
{
    QWidget* row = p.find(QStringLiteral("field:") + label);
    QLabel* value = row ? row->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    // A value that reads left to right stands in an isolate of that direction.
    return value ? value->text().remove(QChar(0x2066)).remove(QChar(0x2069)) : QStringLiteral("<none>");
}

} // namespace

using LongValues = English;

TEST_F(LongValues, ThePaneLaysOutABoundedPartAndCopiesTheWhole)
{
    for (const Long& v : longValues()) {
        SCOPED_TRACE(v.name);
        Table t;
        VaultEntry entry = login(v.value);
        entry.record.fields[0].value = v.value; // the user name
        entry.record.notes = v.value;
        VaultEntry file = item(Kind::file, QStringLiteral("Scan"));
        file.record.file = VaultRecord::FileInfo {v.value, 4096};
        t.entries = {entry, file};
        Pane p(quietSession(), t);
        p.show(entry);

        const QString line = v.value.left(ShownText::line - 1) + QChar(0x2026);
        auto* title = p.find<WrapLabel>(QStringLiteral("detailTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), v.value.left(ShownText::glance - 1) + QChar(0x2026));
        EXPECT_EQ(valueText(p, QStringLiteral("Username")), line);
        EXPECT_EQ(p.texts(QStringLiteral("notes")), QStringList {v.value.left(ShownText::body - 1) + QChar(0x2026)});
        // The title wraps within the pane, unbroken or not: a few lines, none wider than the pane.
        const int width = int(DetailView::panelWidth) - 100;
        EXPECT_GT(title->heightForWidth(width), 2 * QFontMetrics(title->font()).height());
        EXPECT_LE(title->textSize(width).width(), width);

        p.view->copyField(QStringLiteral("Username"));
        EXPECT_EQ(QApplication::clipboard()->text().size(), v.value.size());
        EXPECT_TRUE(QApplication::clipboard()->text() == v.value);

        p.show(file);
        EXPECT_EQ(valueText(p, QStringLiteral("File")), line);
        p.view->copyField(QStringLiteral("File"));
        EXPECT_TRUE(QApplication::clipboard()->text() == v.value);
    }
}

// The editor holds the whole values to change. Its notes wrap by word until a paragraph holds a
// run too long for that, loaded or typed, and then anywhere.
TEST_F(LongValues, TheEditorHoldsTheWholeValueAndWrapsALongRunAnywhere)
{
    for (const Long& v : longValues()) {
        SCOPED_TRACE(v.name);
        VaultRecord record(Kind::login, v.value);
        for (VaultRecord::Field& field : record.fields)
            if (field.label == QLatin1String("Username"))
                field.value = v.value;
        record.notes = v.value;
        EditorSheet editor(record, std::nullopt, {}, quietSession());
        EXPECT_TRUE(editor.titleField()->text() == v.value);
        EXPECT_TRUE(editor.input(QStringLiteral("Username"))->text() == v.value);
        EXPECT_TRUE(editor.notes()->toPlainText() == v.value);
        const bool unbroken = !v.value.contains(QLatin1Char(' '));
        EXPECT_EQ(editor.notes()->wordWrapMode(), unbroken ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    EditorSheet editor(VaultRecord(Kind::login, QStringLiteral("Mail")), std::nullopt, {}, quietSession());
    QPlainTextEdit* notes = editor.notes();
    notes->setPlainText(QStringLiteral("Recovery phone is the old one."));
    EXPECT_EQ(notes->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    notes->moveCursor(QTextCursor::End);
    notes->insertPlainText(QStringLiteral("\n") + QString(ShownText::wordRun + 1, QLatin1Char('k')));
    EXPECT_EQ(notes->wordWrapMode(), QTextOption::WrapAnywhere);
}

} // namespace longvalues
