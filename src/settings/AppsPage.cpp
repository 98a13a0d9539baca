// The Apps and tools page: the Trash backup, the connected apps, the always-allowed Quenor apps,
// the drive sign-ins and the tools (Family, the browser connection, activity, the command line and
// the setup steps), with the actions of its buttons.
#include "app/launch/AppConfig.h"
#include "app/main/MainViewHost.h"
#include "app/main/Shelf.h"
#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/KnownCaller.h"
#include "bridge/gate/VaultAlwaysAllow.h"
#include "platform/Clock.h"
#include "text/RawEnum.h"
#include "design/tokens/AppLogo.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsPagesKit.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace SettingsPagesKit;

namespace {

// Shifts a session date to Unix time with Clock::unixOffset, then lets UI::when word it. The cast
// to qint64 drops any fraction of a second first, so 10.9 counts as 10.
QString whenOf(double since)
{
    // The session's dates count seconds from 2001.
    return UI::when(QDateTime::fromSecsSinceEpoch(qint64(since) + qint64(Clock::unixOffset)));
}

// Closes Settings and hands the window it was attached to on to `then`.
void closeThen(SettingsWindow* sheet, const std::function<void(QWidget*)>& then)
{
    // The owner has to be read before dismiss(), while the sheet is still there to ask. The
    // QPointer turns null if that window is destroyed in the meantime, and then `then` is not run.
    // An empty `then` is also allowed: Settings just closes.
    QPointer<QWidget> parent = sheet->owner();
    sheet->dismiss();
    if (parent && then)
        then(parent);
}

// Disconnects the grants, refreshes the session, closes Settings and offers an undo on the main
// view. It takes its arguments by value because it is a coroutine that outlives the call in
// disconnect(), and `sheet` is a QPointer because the window can close during any of the awaits.
QCoro::Task<void> disconnectTask(QPointer<SettingsWindow> sheet, QString tag, QStringList grants)
{
    // A copy of the hook, because the undo closure keeps it and may run long after this window has
    // gone.
    const auto disconnect = SettingsPages::seams().disconnect;
    try {
        // The grants go one after the other, each awaited before the next. The second argument is
        // false to disconnect and true in the undo below, which walks the same list.
        for (const QString& grant : grants)
            co_await disconnect(grant, false);
        // Refreshed once, after the last grant, and inside the try, so a failed refresh is
        // reported like a failed disconnect and no undo is offered.
        co_await SettingsWindow::services().session->refresh();
    } catch (const std::exception& error) {
        // The window may have closed during an await, in which case there is nowhere to show the
        // error.
        if (sheet)
            sheet->fail(error);
        co_return;
    }
    if (!sheet)
        co_return;
    // The mainView hook may be unset, or may return null; either way Settings still closes, but
    // without an undo offer.
    MainViewHost* main = SettingsWindow::services().mainView ? SettingsWindow::services().mainView() : nullptr;
    sheet->dismiss();
    if (!main)
        co_return;
    const QString name = AppConfig::appName(tag);
    // The offer belongs to the main view and not to the sheet, which has just been dismissed. The
    // closure holds its own copies of the hook and the grants, so it needs nothing from this
    // window.
    main->offerUndo(
        lt("", "فُصل ") + name + lt(" is disconnected. What it saved stays in your Rariv.", ". ما حفظه يبقى في خزنتك."),
        [disconnect, grants]() -> QCoro::Task<void> {
            for (const QString& grant : grants)
                co_await disconnect(grant, true);
        });
}

// Turns an app's tag into the list of its grants and starts disconnectTask on them. One app can
// hold several grants: if three entries in the snapshot carry this tag, one press disconnects all
// three.
void disconnect(SettingsWindow* sheet, const QString& tag)
{
    // Checked at the press and not only when the page was built, since the session may have been
    // locked in between.
    if (tag.isEmpty() || !SettingsWindow::services().session || !SettingsWindow::services().session->isUnlocked()
        || !SettingsPages::seams().disconnect)
        return;
    QStringList grants;
    // Reads the snapshot as it is now, so a grant that was added after the row was drawn is
    // included.
    for (const SessionTypes::ConnectedApp& app : SettingsWindow::services().session->snapshot().apps)
        if (app.app == tag)
            grants.append(app.grant);
    // Started and not awaited: the task shows its own errors on the sheet.
    disconnectTask(sheet, tag, grants);
}

// Without the backup's own status line, only the off state has something to say.
QString trashStatus()
{
    using namespace SettingsPages;
    // When this hook is set, its text is used for both the on and the off state, and an empty text
    // hides the line.
    if (seams().trashLine)
        return seams().trashLine();
    // The empty text for the on state is what makes trashCard() hide the status label.
    return trashBackupOn()
        ? QString()
        : lt("Backing up this computer's Trash is off.", "النسخ الاحتياطي لسلة مهملات هذا الحاسوب متوقف.");
}

// Builds the Trash card and keeps it in step with the backup. Two closures share the `following`
// flag: the switch's handler, which passes on a person's choice, and the watch callback, which
// moves the switch to a choice made elsewhere.
QWidget* trashCard()
{
    using namespace SettingsPages;
    // True while the switch is set to what the backup follows: that is no new choice.
    const auto following = std::make_shared<bool>(false);
    QNSwitch* on = toggle(trashBackupOn(),
        lt("Back up this computer's Trash to your Rariv", "انسخ سلة مهملات هذا الحاسوب احتياطياً إلى خزنتك"),
        lt("Back up this computer's Trash", "انسخ سلة مهملات هذا الحاسوب احتياطياً"), [following](bool state) {
            if (*following)
                return;
            // The backup stores the choice itself and follows it; without it, only the choice is kept.
            if (seams().trashChanged)
                seams().trashChanged(state);
            else
                setTrashBackupOn(state);
        });
    on->setObjectName(QStringLiteral("trashBackup"));
    WrapLabel* status = UI::label(trashStatus(), QNType::Role::caption, QFont::Normal, QN::text2(), 2);
    status->setObjectName(QStringLiteral("trashStatus"));
    // With nothing to say the label is hidden, so it leaves no blank line in the card. The watch
    // callback below repeats this whenever the text changes.
    status->setVisible(!status->text().isEmpty());
    QList<QWidget*> texts {UI::label(lt("Back up this computer's Trash", "انسخ سلة مهملات هذا الحاسوب احتياطياً"),
                               QNType::Role::body, QFont::DemiBold),
        UI::label(lt("Locked on this computer, kept 90 days, then cleared. Rariv empties from the Trash only what it "
                     "has checked.",
                      "مقفلة على هذا الحاسوب، تُحفظ 90 يوماً ثم تُمسح. لا تُفرغ الخزنة من سلة المهملات إلا ما فحصته."),
            QNType::Role::caption, QFont::Normal, QN::text3(), 2),
        status};
    // The switch and the line follow the backup while the page is open, whoever changed it.
    if (seams().trashWatch)
        seams().trashWatch(status, [following, on = QPointer<QNSwitch>(on), status = QPointer<WrapLabel>(status)] {
            // Example: the backup is turned on elsewhere while the switch shows off. The two
            // differ, the flag goes up, setChecked(true) moves the switch, a handler run by that
            // change sees the flag and returns, and the flag comes down. Without the flag the
            // change would be sent back to trashChanged as if someone had just chosen it.
            if (on && on->isChecked() != trashBackupOn()) {
                *following = true;
                on->setChecked(trashBackupOn());
                *following = false;
            }
            // The label is checked apart from the switch, because either may already be destroyed
            // when the callback runs.
            if (status) {
                status->setText(trashStatus());
                status->setVisible(!status->text().isEmpty());
            }
        });
    // The button exists only if the hook was set when the card was built. Its handler looks the
    // hook up again at the press.
    if (seams().trashNow) {
        QNButton* now = UI::button(lt("Back up Trash now", "انسخ سلة المهملات الآن"), false, QNButton::Size::small,
            [] { seams().trashNow(); });
        now->setToolTip(lt("Back up what's in the Trash now, and empty what's checked",
            "انسخ ما في سلة المهملات الآن، وأفرغ ما تم فحصه"));
        now->setObjectName(QStringLiteral("trashNow"));
        texts.append(now);
    }
    return card(QStringLiteral("trash.square"), UI::stack(texts, QNSpace::xs), on, Qt::AlignTop);
}

// Adds one row for each app, however many computers it is connected from, by grouping the
// snapshot's entries by tag. The session must be set before this is called, as it is read here
// without a check.
void connectedApps(SettingsWindow& sheet)
{
    QMap<QString, QList<SessionTypes::ConnectedApp>> groups; // ordered by tag
    for (const SessionTypes::ConnectedApp& app : SettingsWindow::services().session->snapshot().apps)
        groups[app.app].append(app);
    // The explanation takes the place of the rows, so the heading added by appsSection() is not
    // left with nothing under it.
    if (groups.isEmpty()) {
        sheet.add(UI::label(lt("None yet. Quenor Morrel and Quenor Drisk ask to connect the first time they save here.",
                                "لا شيء بعد. يطلب Quenor Morrel وQuenor Drisk الاتصال في أول مرة يحفظان فيها هنا."),
                      QNType::Role::footnote, QFont::Normal, QN::text3(), 2),
            std::nullopt, true);
        return;
    }
    QPointer<SettingsWindow> guard(&sheet);
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // A group comes into being only when an entry is appended to it, so this list has at least
        // one element and first() below is valid.
        QList<SessionTypes::ConnectedApp> grants = it.value();
        // Oldest first, so that first() gives the earliest date. For dates 300, 100 and 200 the
        // row reads "on 3 computers, since" followed by the date of 100. Entries with equal dates
        // keep the order of the snapshot.
        std::stable_sort(grants.begin(), grants.end(), [](const auto& a, const auto& b) { return a.since < b.since; });
        const QString tag = it.key();
        const QString name = AppConfig::appName(tag);
        const int n = int(grants.size());
        const QString when = whenOf(grants.first().since);
        // A single grant shows only its date, while two or more also show their number. The number
        // is that of the grants, which the text calls computers.
        const QString detail = n == 1 ? lt("since ", "منذ ") + when
                                      : lt("on ", "على ")
                + VaultL::count(n, QStringLiteral("computer"), QStringLiteral("computers"),
                    {QStringLiteral("حاسوب واحد"), QStringLiteral("حاسوبين"), QStringLiteral("حواسيب"),
                        QStringLiteral("حاسوباً")})
                + lt(", since ", "، منذ ") + when;
        QWidget* button = nullptr;
        // Without the hook the row is still shown, with a null button in the place of Disconnect.
        if (SettingsPages::seams().disconnect) {
            QNButton* off = quietButton(
                lt("Disconnect", "افصل"), lt("Disconnect ", "افصل ") + name + lt(" from your Rariv", " عن خزنتك"));
            off->setObjectName(QStringLiteral("disconnect"));
            // Every Disconnect button has the same object name, so the tag property is what tells
            // them apart.
            off->setProperty("tag", tag);
            // Only the tag is captured, not the sorted grants: disconnect() collects them afresh
            // at the press.
            QObject::connect(off, &QAbstractButton::clicked, off, [guard, tag] {
                if (guard)
                    disconnect(guard, tag);
            });
            button = off;
        }
        QWidget* row = line({AppLogo::view(tag, 22), UI::label(name, QNType::Role::body, QFont::Medium),
                                UI::label(detail, QNType::Role::footnote, QFont::Normal, QN::text3())},
            button);
        row->setObjectName(QStringLiteral("connectedApp"));
        sheet.add(row, std::nullopt, true);
    }
}

// Sums up which Quenor apps are always allowed: a strip of logos, a line such as "3 of 5 always
// allowed", and a Manage button if there is a page to open. gitRemote is left out of the logos and
// of both numbers.
QWidget* alwaysAllowedRow(SettingsWindow& sheet)
{
    // Filled from the RawCases table, so a caller added there shows up in the row and in the total
    // without a change here.
    QList<KnownCaller> apps;
    for (const auto& entry : RawCases<KnownCaller>::cases)
        if (entry.value != KnownCaller::gitRemote)
            apps.append(entry.value);
    // The same store the bridge's always() reads, opened over the settings as they are now.
    const VaultAlwaysAllow always(AppConfig::defaults());
    // Counts callers, not names, to match `total` below. Both must be taken from the same list, or
    // the comparison that picks "All" would be wrong.
    const int allowed = int(std::count_if(apps.begin(), apps.end(), [&](KnownCaller app) { return always.isOn(app); }));
    QList<QWidget*> logos;
    QStringList names;
    for (const KnownCaller app : apps) {
        const QString name = KnownCallers::name(app);
        // Several callers may share a name; the first one supplies the logo and the rest are
        // skipped. They still count in the numbers: five callers, two of them with the same name,
        // give four logos but a total of 5.
        if (names.contains(name))
            continue;
        names.append(name);
        // A caller without a logo image gets a general app symbol. The fixed size below keeps both
        // kinds equally wide in the strip.
        QWidget* logo = AppLogo::image(KnownCallers::logo(app))
            ? AppLogo::view(KnownCallers::logo(app), 20)
            : static_cast<QWidget*>(UI::symbol(QStringLiteral("app.fill"), 20));
        logo->setFixedSize(20, 20);
        logo->setToolTip(name);
        logos.append(logo);
    }
    const int total = int(apps.size());
    // With a total of 5, five allowed gives the "All 5" wording and three allowed gives "3 of 5".
    const QString summary = allowed == total
        ? lt("All ", "الـ") + VaultL::n(total)
            + lt(" always allowed, statements included", " كلها مسموح بها دائماً، مع كشوف الحساب")
        : VaultL::n(allowed) + lt(" of ", " من ") + VaultL::n(total) + lt(" always allowed", " مسموح بها دائماً");
    WrapLabel* text = UI::label(summary, QNType::Role::body, QFont::Normal, QN::text2());
    text->setObjectName(QStringLiteral("alwaysSummary"));
    QWidget* manage = nullptr;
    if (SettingsPages::seams().quenorApps) {
        QNButton* button = quietButton(lt("Manage", "أدِر"),
            lt("Each Quenor app, its Statements tick, and Remove",
                "كل تطبيق من Quenor، وعلامة كشوف الحساب الخاصة به، وزر الإزالة"));
        QPointer<SettingsWindow> guard(&sheet);
        // closeThen() closes Settings first and opens the apps page over the window that Settings
        // was attached to. The hook is read again at the press.
        QObject::connect(button, &QAbstractButton::clicked, button, [guard] {
            if (guard)
                closeThen(guard, SettingsPages::seams().quenorApps);
        });
        manage = button;
    }
    return line({UI::stack(logos, 4, false), text}, manage);
}

// Sets the browsers up, explains the steps that are left to do by hand, then shows the extension
// folder. The instructions get extra paragraphs according to what the setup found.
QCoro::Task<void> addToBrowser(QPointer<SettingsWindow> sheet)
{
    // Runs before the alert is built, because the text depends on its result. The window is
    // checked only afterwards, so the setup is done even if there is no window left to show the
    // alert in.
    const ToolLinks::BrowserSetup setup = ToolLinks::connectBrowsers();
    if (!sheet)
        co_return;
    QString detail = lt("1. In Chrome, open chrome://extensions\n2. Turn on Developer mode, top right\n3. Choose Load "
                        "unpacked, and pick the Chrome Extension folder that's opening now\n\nThen a Rariv button "
                        "appears in password fields. It works in Brave, Edge and Chromium the same way.",
        "1. في Chrome، افتح chrome://extensions\n2. شغّل Developer mode في الأعلى\n3. اختر Load unpacked، ثم اختر "
        "مجلد Chrome Extension الذي يُفتح الآن\n\nبعدها يظهر زر الخزنة في خانات كلمات المرور. ويعمل بالطريقة نفسها في "
        "Brave وEdge وChromium.");
    // A missing id is reported ahead of missing browser settings and in place of them: opening a
    // browser and trying again would not help while there is no id to register.
    if (setup.noIds)
        detail += lt("\n\nThis copy of Rariv knows no extension id, so no browser was told where to find it yet: the "
                     "extension can't reach Rariv until a build with the id is installed.",
            "\n\nلا تعرف هذه النسخة من الخزنة معرّف الإضافة، لذا لم يُخبَر أي متصفح بمكانها بعد: لن تصل الإضافة إلى "
            "الخزنة حتى تُثبَّت نسخة تعرف المعرّف.");
    else if (setup.manifests.isEmpty())
        detail += lt("\n\nNo Chrome, Brave, Edge, Chromium or Firefox settings were found on this computer. Open the "
                     "browser once, then choose Add to Chrome again.",
            "\n\nلم يُعثر على إعدادات Chrome أو Brave أو Edge أو Chromium أو Firefox على هذا الحاسوب. افتح المتصفح مرة، "
            "ثم "
            "اختر «أضف إلى Chrome» مجدداً.");
    // Independent of the two cases above, so this paragraph can follow either of them.
    if (setup.extension.isEmpty())
        detail += lt("\n\nThe extension folder isn't part of this copy of Rariv.",
            "\n\nمجلد الإضافة ليس جزءاً من هذه النسخة من الخزنة.");
    QNAlertDialog* alert = QNAlert::make(lt("Add Quenor Rariv to Chrome", "أضف Quenor Rariv إلى Chrome"), detail,
        lt("Show the folder", "أظهر المجلد"), std::nullopt, false, QNTone::info);
    alert->setObjectName(QStringLiteral("browserAlert"));
    // The answer is not looked at: however the alert is closed, the folder is shown next, provided
    // there is one and the reveal hook is set. Nothing after this await touches the sheet, so it
    // needs no new check.
    co_await QNAlert::answerOf(alert, sheet);
    if (!setup.extension.isEmpty() && SettingsPages::seams().reveal)
        SettingsPages::seams().reveal(setup.extension);
}

// Explains qv and offers two ways to link it: Rariv does it for this account, or the person copies
// a command that does it for every account.
QCoro::Task<void> showCommandLine(QPointer<SettingsWindow> sheet)
{
    const QString qv = ToolLinks::qvPath();
    // This command is for the shared folder and is only shown and copied here, never run. The Link
    // button uses userBin() instead.
    const QString command = ToolLinks::linkCommand(qv, QStringLiteral("/usr/local/bin"), true);
    const QString detail
        = lt("qv list, qv get <name>, qv otp <name>, qv env <project>, and qv run <project> -- <command> to start "
             "anything with a project's keys set. Rariv asks you before handing anything over, and only while it's "
             "unlocked.\n\nRariv can link qv into ~/.local/bin for you, with no administrator password. For every "
             "account on this computer instead, paste this into the Terminal once:",
            "qv list وqv get <name> وqv otp <name> وqv env <project>، وqv run <project> -- <command> لتشغيل أي "
            "شيء مع مفاتيح مشروع. تسألك الخزنة قبل أن تسلّم أي شيء، وفقط وهي مفتوحة.\n\nتستطيع الخزنة ربط qv في "
            "⁦~/.local/bin⁩ لك، دون كلمة مرور المسؤول. ولكل الحسابات على هذا الحاسوب، الصق هذا في "
            "Terminal "
            "مرة "
            "واحدة:");
    QNAlertDialog* alert = QNAlert::make(lt("Use your Rariv from the Terminal", "استخدم خزنتك من Terminal"), detail,
        lt("Link in ~/.local/bin", "اربط في ⁦~/.local/bin⁩"), lt("Close", "أغلق"), false, QNTone::info);
    alert->setObjectName(QStringLiteral("commandLineAlert"));
    // The command stands apart, left to right and selectable, so it reads and copies as it is.
    QLabel* shown = UI::label(command, QNType::Role::footnote, QFont::Normal, QN::text(), 3);
    shown->setObjectName(QStringLiteral("linkCommand"));
    shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    shown->setLayoutDirection(Qt::LeftToRight);
    shown->setAlignment(Qt::AlignLeft);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    alert->setAccessory(shown);
    // Added after the two buttons given to make(), which makes it the third one, firstButton + 2
    // in the test below. Another button added before it would shift that number.
    alert->addButton(lt("Copy the command", "انسخ الأمر"));
    const int answer = co_await QNAlert::answerOf(alert, sheet);
    // Link is firstButton, Close is firstButton + 1 and Copy is firstButton + 2. Copying comes
    // before the check of the sheet because it needs no window.
    if (answer == QNAlertDialog::firstButton + 2) {
        SafeClipboard::shared().keep(command);
        co_return;
    }
    // Close ends here, as does any other answer but Link. Linking also needs the window, to show
    // either the error or the toast.
    if (answer != QNAlertDialog::firstButton || !sheet)
        co_return;
    const QString folder = ToolLinks::userBin();
    // linkInto() returns a text when it fails and nothing when it succeeds. fail() is given an
    // exception, so the text is wrapped in one.
    if (const std::optional<QString> failure = ToolLinks::linkInto(qv, folder)) {
        sheet->fail(std::runtime_error(failure->toStdString()));
        co_return;
    }
    // Splits PATH at the colons and compares whole entries, so a longer path that merely contains
    // the folder does not count. This is the PATH that Rariv itself was started with.
    const bool onPath = qEnvironmentVariable("PATH").split(QLatin1Char(':')).contains(folder);
    QNToast::show(onPath
            ? lt("qv is ready in ~/.local/bin.", "qv جاهز في ⁦~/.local/bin⁩.")
            : lt("qv is in ~/.local/bin. Add that folder to your PATH to type qv anywhere.",
                "qv في ⁦~/.local/bin⁩. أضف هذا المجلد إلى PATH لتكتب qv من أي مكان."),
        QNTone::ok, sheet);
}

// Gives the tool buttons one look and sets their tip and object name. The name is read as Latin-1,
// so keep it to plain ASCII.
QWidget* toolButton(const QString& title, const QString& tip, const char* name, std::function<void()> action)
{
    QNButton* button = UI::button(title, false, QNButton::Size::regular, std::move(action));
    button->setToolTip(tip);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Lays the tools out in two lines. Family and Activity appear only when their hooks are set; the
// other three buttons are always there.
QWidget* toolButtons(SettingsWindow& sheet)
{
    QPointer<SettingsWindow> guard(&sheet);
    // Used only to decide which buttons to build. The handlers call SettingsPages::seams() again,
    // so they don't hold on to this local reference.
    const SettingsPages::Seams& seams = SettingsPages::seams();
    QList<QWidget*> first;
    QList<QWidget*> second;
    if (seams.family)
        first.append(toolButton(lt("Family…", "العائلة…"),
            lt("Share chosen things with your family", "شارك ما تختاره مع عائلتك"), "family", [guard] {
                if (guard)
                    closeThen(guard, SettingsPages::seams().family);
            }));
    // The guard is handed over unchecked, because addToBrowser() tests it itself.
    first.append(toolButton(lt("Add to Chrome…", "أضف إلى Chrome…"),
        lt("Fill passwords in Chrome, Brave, Edge and Firefox", "املأ كلمات المرور في Chrome وBrave وEdge وFirefox"),
        "addToBrowser", [guard] { addToBrowser(guard); }));
    if (seams.activity)
        first.append(toolButton(lt("Activity…", "النشاط…"),
            lt("What apps used from your Rariv, and when", "ما استخدمته التطبيقات من خزنتك، ومتى"), "activity",
            [guard] {
                if (guard)
                    closeThen(guard, SettingsPages::seams().activity);
            }));
    second.append(toolButton(lt("Command line…", "سطر الأوامر…"),
        lt("Use your Rariv from the Terminal with qv", "استخدم خزنتك من Terminal عبر qv"), "commandLine",
        [guard] { showCommandLine(guard); }));
    second.append(toolButton(lt("Show Get set up", "أظهر ابدأ الإعداد"),
        lt("Show the setup steps on the overview again", "أظهر خطوات الإعداد في نظرة عامة مجدداً"), "showGuide",
        [guard] {
            if (!guard)
                return;
            // Stored before the main view changes shelf, so the overview can find the new value
            // when it is chosen. Without a main view the choice is still kept and Settings still
            // closes.
            AppConfig::defaults().setValue(QStringLiteral("setup.hidden"), false);
            if (MainViewHost* main = SettingsWindow::services().mainView ? SettingsWindow::services().mainView() : nullptr)
                main->choose(Shelf::fixed(Shelf::Case::overview));
            guard->dismiss();
        }));
    return UI::stack({line(first), line(second)}, 10);
}

} // namespace

namespace SettingsPages {

// Off until someone turns it on, as the default for a missing setting is false. The switch, the
// status line and the watch callback all read the choice through here.
bool trashBackupOn()
{
    return storedBool(QStringLiteral("macTrashBackup"), false);
}

// Writes the setting and nothing more: it does not call trashChanged. It must use the same key as
// trashBackupOn(), or the switch would not show what was stored.
void setTrashBackupOn(bool on)
{
    AppConfig::defaults().setValue(QStringLiteral("macTrashBackup"), on);
}

// Puts the page together from top to bottom, each heading just before the block it names. A
// session must be set, since connectedApps() reads its snapshot.
void appsSection(SettingsWindow& sheet)
{
    sheet.add(UI::overline(lt("This computer's Trash", "سلة مهملات هذا الحاسوب")), 6, true);
    sheet.add(trashCard(), 14, true);
    sheet.add(UI::overline(lt("Connected apps", "التطبيقات المتصلة")), 6, true);
    connectedApps(sheet);
    sheet.add(UI::overline(lt("Quenor apps", "تطبيقات Quenor")), 6, true);
    sheet.add(alwaysAllowedRow(sheet), std::nullopt, true);
    drivesSection(sheet);
    sheet.add(UI::overline(lt("More", "المزيد")), 6, true);
    sheet.add(toolButtons(sheet));
}

} // namespace SettingsPages
