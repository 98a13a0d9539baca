/*
 * Shows the always-allow store as rows and writes each click straight back to it. A row's controls
 * carry only the app's raw identifier; the actions turn it back into an app, widen it to the apps
 * that row stands for, and change the store for each. Allowing again closes this sheet and opens a
 * new one, which reads the fresh state, while removing closes it and leaves an undo with the main
 * view. Toggling statements keeps the sheet open, since the tick already shows its new state.
 */
#include "bridge/sheets/QuenorAppsSheet.h"

#include "app/launch/AppDelegate.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/gate/VaultAlwaysAllow.h"
#include "bridge/log/BridgeAccess.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/tokens/AppLogo.h"
#include "design/surfaces/QNKitView.h"
#include "design/messages/QNToast.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace {

// The form of the name for Arabic sentences, where the isolate keeps its letters and any
// punctuation next to it in order. English sentences use KnownCallers::name directly.
QString named(KnownCaller app)
{
    const QString name = KnownCallers::name(app);
    return VaultL::isArabic() ? VaultL::isolated(name) : name;
}

// Name of the dynamic property that holds a row's raw app identifier on its tick box and button,
// which share their object names with the controls of other rows.
const char* idProperty = "appId";

// A tick box whose words follow the sheet's look.
class Tick : public QNKitView<QCheckBox> {
public:
    explicit Tick(const QString& text)
        : QNKitView<QCheckBox>(text)
    {
        setFont(QNType::body());
        ready();
    }

protected:
    void paintStep() override
    {
        // The colour is resolved anew at each paint step, so the words take the current look's
        // colour. A palette set once in the constructor would keep the old one after a change of
        // look.
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, QN::text().resolved());
        setPalette(pal);
    }
};

} // namespace

QuenorAppsSheet::QuenorAppsSheet(VaultAlwaysAllow& store, QWidget* over, MainViewHost* main)
    : Sheet(width, VaultL::t(QStringLiteral("Quenor apps"), QStringLiteral("تطبيقات Quenor")),
          VaultL::t(QStringLiteral("Always allowed while your Rariv is unlocked, once this computer's check says each is "
                                   "really Quenor's, installed by the system. Never passwords, numbers or codes."),
              QStringLiteral("مسموح بها دائماً ما دامت خزنتك مفتوحة، بعد أن يؤكد فحص هذا الحاسوب أن كلاً منها من "
                             "Quenor فعلاً، ثبّته النظام. وليس كلمات المرور أو الأرقام أو الرموز أبداً.")))
    , m_store(store)
    , m_over(over)
    , m_main(main)
{
    // Each row is built from the store as it stands now. Nothing here updates a row later, which
    // is why an action that changes a row's state or button must close the sheet.
    for (const KnownCaller app : rowApps())
        add(row(app), std::nullopt, true);
    QNButton* done = UI::button(VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), true);
    connect(done, &QAbstractButton::clicked, this, &Sheet::dismiss);
    addButtons({done});
}

// The git remote helper is left out because the git row acts for it through appsOf. An app added
// to the enum's cases gets its own row here without further change.
QList<KnownCaller> QuenorAppsSheet::rowApps()
{
    QList<KnownCaller> apps;
    for (const KnownCaller app : allCases<KnownCaller>()) {
        if (app != KnownCaller::gitRemote)
            apps.append(app);
    }
    return apps;
}

// Either git identifier gives both, so the two records are written together whichever one is
// passed. Any other app gives a list of itself alone. The git row shows only git's own record, so
// an action that wrote just one of the pair could leave the helper at odds with what the row says.
QList<KnownCaller> QuenorAppsSheet::appsOf(KnownCaller row)
{
    if (row == KnownCaller::git || row == KnownCaller::gitRemote)
        return {KnownCaller::git, KnownCaller::gitRemote};
    return {row};
}

QWidget* QuenorAppsSheet::row(KnownCaller app)
{
    // Read once and captured by the button below: its label, object name, tooltip and action all
    // follow from this one value and can't disagree with each other.
    const bool on = m_store.isOn(app);
    const QString id = rawValue(app);
    const QString name = named(app);
    auto* row = new QWidget;
    row->setObjectName(id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // An app without a logo image gets a general symbol of the same size. The cast gives both
    // branches one pointer type, which the conditional needs.
    QWidget* logo = AppLogo::image(KnownCallers::logo(app)) ? AppLogo::view(KnownCallers::logo(app), 22)
                                                             : static_cast<QWidget*>(UI::symbol(QStringLiteral("app.fill"), 22));
    logo->setFixedSize(22, 22);
    logo->setToolTip(KnownCallers::name(app));
    layout->addWidget(logo);
    WrapLabel* title = UI::label(KnownCallers::name(app), QNType::Role::body, QFont::Medium);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    WrapLabel* state = UI::label(on ? VaultL::t(QStringLiteral("always allowed"), QStringLiteral("مسموح دائماً"))
                                    : VaultL::t(QStringLiteral("asks each time"), QStringLiteral("يسأل في كل مرة")),
        QNType::Role::footnote, QFont::Normal, QN::text3());
    state->setObjectName(QStringLiteral("state"));
    layout->addWidget(state);
    layout->addStretch(1);

    auto* statements = new Tick(VaultL::t(QStringLiteral("Statements"), QStringLiteral("كشوف الحساب")));
    statements->setObjectName(QStringLiteral("statements"));
    statements->setProperty(idProperty, id);
    // Set before the signal is connected below. The other way round, a stored tick would run
    // toggleStatements while the sheet is being built, writing to the store and showing a toast
    // nobody asked for.
    statements->setChecked(m_store.statementsOn(app));
    // The statements permission can be changed only while the app is always allowed; otherwise the
    // tick shows the stored value but takes no clicks.
    statements->setEnabled(on);
    statements->setToolTip(VaultL::t(QStringLiteral("Open locked bank statements for ") + KnownCallers::name(app)
            + QStringLiteral(" without asking. Rariv tries only what you marked Use for statements; the app never sees "
                             "a password."),
        QStringLiteral("افتح كشوف الحساب المصرفية المقفلة لـ ") + name
            + QStringLiteral(" دون سؤال. لا تجرّب الخزنة إلا ما علّمته للاستخدام مع الكشوف؛ ولا يرى التطبيق أي كلمة مرور "
                             "أبداً.")));
    connect(statements, &QCheckBox::toggled, this, [this, id](bool checked) { toggleStatements(id, checked); });
    layout->addWidget(statements);

    auto* button = new QNButton(on ? VaultL::t(QStringLiteral("Remove"), QStringLiteral("أزِل"))
                                   : VaultL::t(QStringLiteral("Always allow"), QStringLiteral("اسمح دائماً")),
        QNButton::Kind::quiet, QNButton::Size::small);
    button->setObjectName(on ? QStringLiteral("remove") : QStringLiteral("allowAlways"));
    button->setProperty(idProperty, id);
    button->setToolTip(on ? VaultL::t(QStringLiteral("Stop always allowing ") + KnownCallers::name(app)
                                    + QStringLiteral(". It asks again next time."),
                                QStringLiteral("أوقف السماح الدائم لـ ") + name
                                    + QStringLiteral(". سيسأل مجدداً في المرة القادمة."))
                          : VaultL::t(QStringLiteral("Always allow ") + KnownCallers::name(app)
                                    + QStringLiteral(", statements included"),
                                QStringLiteral("اسمح دائماً لـ ") + name + QStringLiteral("، بما في ذلك كشوف الحساب")));
    // The action is fixed by the state at building time, so a Remove button always removes and
    // never flips whatever the store holds by then. The identifier is captured by value because
    // the local goes away with this method.
    connect(button, &QAbstractButton::clicked, this, [this, id, on] {
        if (on)
            removeAlways(id);
        else
            allowAlways(id);
    });
    layout->addWidget(button);
    return row;
}

// Turns the row on with the present time and with statements included, even if they were off
// before. An identifier that matches no app returns before anything is written or closed.
void QuenorAppsSheet::allowAlways(const QString& id)
{
    const std::optional<KnownCaller> app = fromRaw<KnownCaller>(id);
    if (!app)
        return;
    for (const KnownCaller each : appsOf(*app))
        m_store.turnOn(each, VaultTime::now(), true);
    // Copied out before the sheet is dismissed, because both the new sheet and the toast belong
    // over the window underneath. The guarded pointer turns null if that window is destroyed.
    QPointer<QWidget> over = m_over;
    dismiss();
    openOver(over, m_store, m_main);
    Toast::show(VaultL::t(KnownCallers::name(*app) + QStringLiteral(" is always allowed again, statements included."),
                    named(*app) + QStringLiteral(" مسموح له دائماً مجدداً، بما في ذلك كشوف الحساب.")),
        QStringLiteral("checkmark.circle.fill"), over);
}

// Removes the row's records at once and keeps what the store gives back for each, so undo can
// restore them as they were instead of turning the app on with default values.
void QuenorAppsSheet::removeAlways(const QString& id)
{
    const std::optional<KnownCaller> app = fromRaw<KnownCaller>(id);
    if (!app)
        return;
    QList<std::pair<KnownCaller, VaultAlwaysAllow::Saved>> saved;
    // For the git row this saves two pairs, one per tool, each tied to its own app, so a restore
    // can't swap their records.
    for (const KnownCaller each : appsOf(*app))
        saved.append({each, m_store.remove(each)});
    MainViewHost* main = m_main;
    VaultAlwaysAllow* store = &m_store;
    dismiss();
    // Without a main view there is nowhere to offer undo: the removal stands and the saved records
    // are dropped.
    if (!main)
        return;
    // The undo may run long after the sheet has closed, so it captures the store's address and the
    // saved records by value, and not the sheet. The store must outlive the offer.
    main->offerUndo(VaultL::t(KnownCallers::name(*app) + QStringLiteral(" asks again next time."),
                        QStringLiteral("سيسأل ") + named(*app) + QStringLiteral(" مجدداً في المرة القادمة.")),
        [store, saved]() -> QCoro::Task<void> {
            for (const auto& [each, record] : saved)
                store->restore(each, record);
            co_return;
        });
}

void QuenorAppsSheet::toggleStatements(const QString& id, bool checked)
{
    const std::optional<KnownCaller> app = fromRaw<KnownCaller>(id);
    if (!app)
        return;
    // Only the statements setting changes here; whether the app is always allowed is left to the
    // other two actions.
    for (const KnownCaller each : appsOf(*app))
        m_store.setStatements(each, checked);
    Toast::show(checked ? VaultL::t(KnownCallers::name(*app) + QStringLiteral(" opens locked statements without asking."),
                              QStringLiteral("يفتح ") + named(*app) + QStringLiteral(" الكشوف المقفلة دون سؤال."))
                        : VaultL::t(QStringLiteral("Rariv asks each time ") + KnownCallers::name(*app)
                                  + QStringLiteral(" opens a locked statement."),
                              QStringLiteral("تسأل الخزنة في كل مرة يفتح فيها ") + named(*app)
                                  + QStringLiteral(" كشفاً مقفلاً.")),
        QStringLiteral("checkmark.circle.fill"), this);
}

QuenorAppsSheet* QuenorAppsSheet::openOver(QWidget* over, VaultAlwaysAllow& store, MainViewHost* main)
{
    auto* sheet = new QuenorAppsSheet(store, over, main);
    sheet->Sheet::present(over);
    return sheet;
}

QuenorAppsSheet* QuenorAppsSheet::openOver(QWidget* over)
{
    // Undo lives in the main view's bar: offered only when the sheet sits on the main window.
    MainViewHost* main = nullptr;
    // Each test guards the next: there may be no delegate, no window or no controller yet.
    // Comparing top-level windows lets any widget inside the main window count as sitting on it,
    // while a sheet over another window gets a null main view and so no undo.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        if (over && delegate->controller() && over->window() == delegate->mainWindow())
            main = delegate->controller()->mainView();
    }
    return openOver(over, BridgeAccess::always(), main);
}
