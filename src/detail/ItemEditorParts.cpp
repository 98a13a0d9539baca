/*
 * Supplies the pieces an editor form is built from, and the path that stores what it holds. The
 * styling functions register callbacks with QNKit::followLook, which build their colours afresh at
 * each run. On the saving side saveAndClose waits for store, which writes the record and reloads
 * the session, and only after both succeed closes the sheet, runs the callback and shows the
 * toast. The shared SaveState links one press to the next: it marks a save as running and
 * remembers an entry that was written although its reload failed.
 */
#include "detail/ItemEditorParts.h"

#include "app/launch/AppDelegate.h"
#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/Sheet.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "design/tokens/QNColor.h"
#include "design/surfaces/QNKitView.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace EditorParts {

namespace {

QString css(const QColor& c)
{
    // Red, green and blue are whole numbers to 255 but alpha is a fraction, so opaque white
    // becomes "rgba(255,255,255,1)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The sunken ground and border of the kit's fields, for a control of another class.
QString fieldSheet(const QString& selector)
{
    // The first call fills %1 to %4 in one pass, and each later one takes the lowest marker left:
    // the radius %5, the accent %6. The colours end up as fixed text, so the sheet must be built
    // again when the look changes.
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px; }"
                          " %1:focus { border-color: %6; }")
        .arg(selector, css(QN::fill().resolved()), css(QN::text().resolved()), css(QN::line().resolved()))
        .arg(QNRadius::control)
        .arg(css(QN::accent().resolved()));
}

// Outside text inside a sentence of the other direction keeps its own direction.
QString isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace

QWidget* caption(const QString& text)
{
    return UI::label(text.toUpper(), QNType::Role::caption, QFont::DemiBold, QN::text3());
}

QWidget* labelled(const QString& text, QWidget* view)
{
    // The column takes over the view but has no parent itself until the caller puts it in a
    // layout.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // On the leading edge, the right in Arabic.
    layout->addWidget(caption(text), 0, Qt::AlignLeading);
    layout->addWidget(view);
    // Height to spare stays below the control, never between it and its caption.
    layout->addStretch(1);
    return column;
}

// The buttons keep both callbacks, so whatever these capture must live as long as the row.
QWidget* passwordRow(QLineEdit* input, std::function<void()> make, std::function<void()> check)
{
    QWidget* row = UI::stack({input,
                                 UI::iconButton(QStringLiteral("wand.and.stars"),
                                     VaultL::t(QStringLiteral("Make a strong password"),
                                         QStringLiteral("أنشئ كلمة مرور قوية")),
                                     std::move(make)),
                                 UI::iconButton(QStringLiteral("checkmark.shield"),
                                     VaultL::t(QStringLiteral("Check this password: strength, reuse and known leaks"),
                                         QStringLiteral("افحص كلمة المرور هذه: قوتها، وتكرارها، والتسريبات المعروفة")),
                                     std::move(check))},
        QNSpace::s, false);
    // The input takes what the two buttons leave.
    static_cast<QBoxLayout*>(row->layout())->setStretch(0, 1);
    return row;
}

void makePassword(QLineEdit* input, QWidget* over)
{
    const QString made = PasswordMaker::make();
    // Replaces what was typed, but nothing is stored until the sheet is saved. The clipboard gets
    // the same string, ready to paste where the password is being changed.
    input->setText(made);
    SafeClipboard::shared().copy(
        made, VaultL::t(QStringLiteral("New password"), QStringLiteral("كلمة المرور الجديدة")), over);
}

// The arguments are taken by value because the coroutine outlives the call that starts it. Only
// the session is a reference, and it must last until the save ends.
QCoro::Task<std::optional<VaultEntry>> store(QPointer<Sheet> sheet, std::shared_ptr<SaveState> state,
    VaultSession& session, QString space, VaultRecord record, std::optional<VaultEntry> existing)
{
    // An entry from an earlier press goes before `existing`. If a new item is written but the
    // reload fails, the sheet stays open; the next press then replaces that entry and does not add
    // a second one.
    const std::optional<VaultEntry> replacing = state->stored ? state->stored : existing;
    // Set before the first await, so a press that arrives while this one waits already finds it.
    state->busy = true;
    std::optional<VaultEntry> stored;
    try {
        const VaultSpace opened = co_await session.space(space);
        stored = co_await opened.save(std::move(record), replacing);
        // Must stand between the save and the refresh: if the refresh throws, this is the only
        // record that the item was written.
        state->stored = stored;
        co_await session.refresh();
    } catch (const std::exception& error) {
        state->busy = false;
        // The sheet may have been closed during the wait. The failure is then not shown, but the
        // state is still released.
        if (sheet)
            sheet->fail(error);
        co_return std::nullopt;
    }
    state->busy = false;
    co_return stored;
}

QCoro::Task<bool> saveAndClose(QPointer<Sheet> sheet, std::shared_ptr<SaveState> state, VaultSession& session,
    QString space, VaultRecord record, std::optional<VaultEntry> existing, std::function<void(const VaultEntry&)> done)
{
    // Taken before the await, since the sheet may be gone afterwards. The toast needs a window
    // that outlasts the sheet, and this pointer turns null if the parent goes too.
    QPointer<QWidget> parent = sheet ? sheet->parentWidget() : nullptr;
    // Copied here because the record is moved into store below.
    const QString title = record.title;
    const std::optional<VaultEntry> stored
        = co_await store(sheet, std::move(state), session, std::move(space), std::move(record), std::move(existing));
    if (!stored)
        co_return false;
    if (sheet)
        sheet->dismiss();
    // Runs even if the sheet was closed during the wait, because the item is stored either way.
    if (done)
        done(*stored);
    savedToast(title, parent);
    co_return true;
}

QString savedText(const QString& title)
{
    return VaultL::t(isolated(title) + QStringLiteral(" is locked in your Rariv."),
        isolated(title) + QStringLiteral(" مقفل الآن في Rariv الخاص بك."));
}

void savedToast(const QString& title, QWidget* parent)
{
    QWidget* over = parent;
    if (!over)
        if (AppDelegate* app = AppDelegate::shared())
            over = app->mainWindow();
    Toast::show(savedText(title), QStringLiteral("lock.fill"), over);
}

void style(QPlainTextEdit* notes)
{
    notes->setFont(QNType::font(QNType::Role::body));
    notes->setFrameShape(QFrame::NoFrame);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The style sheet below selects by this name, so the two must change together.
    notes->setObjectName(QStringLiteral("editorNotes"));
    // Wrapping by word lays a paragraph's unbroken run out again for each line it fills (a pasted
    // or imported megabyte froze the editor for minutes): once a paragraph that changes holds
    // such a run, the notes wrap anywhere. Seen before the change is laid out.
    QObject::connect(notes->document(), &QTextDocument::contentsChange, notes, [notes](int at, int, int added) {
        // The switch goes one way: deleting the long run later does not bring word wrapping back,
        // and further edits stop here without a scan.
        if (notes->wordWrapMode() == QTextOption::WrapAnywhere)
            return;
        const QTextDocument* document = notes->document();
        // Only paragraphs the change touched are scanned, so a key press costs one and a paste of
        // three lines costs three. A deletion adds nothing but still checks the paragraph at its
        // position, since joining two can make a long run. If the end lies past the text this
        // block is invalid and the loop stops at the last paragraph.
        const QTextBlock last = document->findBlock(at + added);
        for (QTextBlock block = document->findBlock(at); block.isValid(); block = block.next()) {
            if (ShownText::hasLongRun(block.text())) {
                notes->setWordWrapMode(QTextOption::WrapAnywhere);
                return;
            }
            if (block == last)
                break;
        }
    });
    QNKit::followLook(notes, [](QWidget* view) {
        auto* edit = static_cast<QPlainTextEdit*>(view);
        edit->setStyleSheet(fieldSheet(QStringLiteral("QPlainTextEdit#editorNotes"))
            + QStringLiteral(" QPlainTextEdit#editorNotes { padding: 8px 6px; }"));
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, QN::text().resolved());
        pal.setColor(QPalette::Base, QN::fill().resolved());
        edit->setPalette(pal);
    });
}

void style(QComboBox* box)
{
    box->setFont(QNType::body());
    box->setFixedHeight(36);
    box->setObjectName(QStringLiteral("editorProject"));
    QNKit::followLook(box, [](QWidget* view) {
        auto* combo = static_cast<QComboBox*>(view);
        combo->setStyleSheet(fieldSheet(QStringLiteral("QComboBox#editorProject"))
            + QStringLiteral(" QComboBox#editorProject { padding: 0px 12px; }"));
        // Only an editable box has a line edit, so setEditable(true) must come before this
        // styling, as in EditorSheet. The placeholder's colour is set through the palette because
        // the sheet above does not cover it.
        if (QLineEdit* line = combo->lineEdit()) {
            QPalette pal = line->palette();
            pal.setColor(QPalette::PlaceholderText, QN::text3().resolved());
            pal.setColor(QPalette::Text, QN::text().resolved());
            line->setPalette(pal);
        }
    });
}

void style(QCheckBox* box)
{
    box->setFont(QNType::body());
    // Only the words take the kit's colour; the tick box keeps the drawing of the platform's
    // style.
    QNKit::followLook(box, [](QWidget* view) {
        QPalette pal = view->palette();
        pal.setColor(QPalette::WindowText, QN::text().resolved());
        view->setPalette(pal);
    });
}

} // namespace EditorParts
