#include "sharing/SharingParts.h"

#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/Sheet.h"
#include "app/views/SheetChange.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "core/records/VaultEntry.h"
#include "text/VaultL.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SharingParts {

QWidget* mainWindow()
{
    AppDelegate* app = AppDelegate::shared();
    return app ? app->mainWindow() : nullptr;
}

MainViewHost* mainView()
{
    AppDelegate* app = AppDelegate::shared();
    WindowController* controller = app ? app->controller() : nullptr;
    return controller ? controller->mainView() : nullptr;
}

QWidget* windowOf(QWidget* view)
{
    return view ? view->window() : mainWindow();
}

QString failure(const std::exception& error)
{
    return UI::failure(error);
}

Qt::Alignment leading()
{
    // A label mirrors the leading edge in a right-to-left pane; a fixed right edge would be
    // mirrored to the left there.
    return Qt::AlignLeading | Qt::AlignVCenter;
}

QLabel* plain(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(leading());
    return label;
}

QString safetyLine(const VaultPerson& person)
{
    return VaultL::t(QStringLiteral("Their safety words: "), QStringLiteral("كلمات الأمان لديهم: "))
        + person.safetyWords().join(QLatin1Char(' '));
}

QString days(int count)
{
    if (!VaultL::isArabic())
        return QString::number(count) + (count == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
    return VaultL::count(count, QStringLiteral("day"), QStringLiteral("days"),
        {QStringLiteral("يوم واحد"), QStringLiteral("يومان"), QStringLiteral("أيام"), QStringLiteral("يومًا")});
}

QWidget* rows(qreal spacing)
{
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return list;
}

QWidget* pickerRow(const QList<QWidget*>& views)
{
    QWidget* row = UI::stack(views, 10, false, Qt::AlignTop);
    if (auto* box = qobject_cast<QBoxLayout*>(row->layout()))
        box->setStretch(0, 1);
    return row;
}

VaultError missingEmail()
{
    return VaultError::server(0, VaultL::t(QStringLiteral("Enter the email of their Quenor Rariv."),
                                     QStringLiteral("أدخل البريد الإلكتروني لحسابهم في Quenor Rariv.")));
}

void empty(QWidget* rows)
{
    QLayout* layout = rows->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
}

QWidget* spacer()
{
    auto* view = new QWidget;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

QWidget* undoStrip(const QString& text, std::function<void()> undo)
{
    auto* strip = UI::stack({plain(UI::label(text, QNType::Role::body, QFont::Normal, QN::text2())), spacer(),
                                UI::button(VaultL::t(QStringLiteral("Undo"), QStringLiteral("تراجع")), false,
                                    QNButton::Size::small, std::move(undo))},
        10, false);
    strip->setObjectName(QStringLiteral("undoStrip"));
    return strip;
}

QNButton* doneButton(Sheet* sheet)
{
    auto* done = UI::button(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), true, QNButton::Size::regular,
        [sheet] { sheet->dismiss(); });
    done->setDefault(true);
    Sheet::markCancel(done);
    return done;
}

QCoro::Task<bool> change(Sheet* sheet, std::function<QCoro::Task<void>()> work, QObject* button)
{
    QPointer<QAbstractButton> pressed = qobject_cast<QAbstractButton*>(button);
    if (pressed)
        pressed->setEnabled(false);
    const bool done = co_await SheetChange::run(sheet, VaultSession::shared(), std::move(work));
    if (!done && pressed)
        pressed->setEnabled(true);
    co_return done;
}

QWidget* personCard(const QString& email, const QStringList& lines, const QList<QWidget*>& buttons, bool highlighted)
{
    auto* card = new Card(highlighted ? QN::warn().withAlpha(0.08) : QN::fill(), QNRadius::small);
    if (highlighted)
        card->setBorder(QN::warn().withAlpha(0.35));
    QList<QWidget*> column {plain(UI::label(email, QNType::Role::body, QFont::DemiBold, QN::text()))};
    for (const QString& line : lines)
        column << plain(UI::label(line, QNType::Role::caption, QFont::Normal,
            highlighted && column.size() == 1 ? QN::warnText() : QN::text3(), 2));
    QList<QWidget*> row {UI::symbol(QStringLiteral("person.crop.circle.fill"), 22, QN::cyanText()),
        UI::stack(column, 2, true)};
    row << spacer();
    row << buttons;
    auto* inner = UI::stack(row, 10, false);
    // The e-mail column takes the width the buttons leave.
    if (auto* box = qobject_cast<QBoxLayout*>(inner->layout()))
        box->setStretch(1, 1);
    UI::pin(inner, card, QNSpace::m);
    return card;
}

} // namespace SharingParts
