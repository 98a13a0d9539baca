// The Account page: the maker-account card, the open vault's safety words and the language
// shared by the maker's apps.
#include "app/account/AccountSignIn.h"
#include "app/session/VaultSession.h"
#include "app/views/Card.h"
#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/QNLanguage.h"
#include "text/Isolate.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"
#include "settings/QuenorSignInSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>

namespace {

using VaultL::lt;

} // namespace

// Builds the page from top to bottom, reading the sign-in and vault state once. Nothing here
// updates the card or the words later, so they show how things stood when the page was built.
void SettingsWindow::buildAccount()
{
    const Services& live = services();
    // A missing sign-in service and a service without an email both end as nullopt, so both show
    // the signed-out card.
    const std::optional<QString> email = live.signIn ? live.signIn->email() : std::nullopt;

    auto* card = new Card(QN::fill(), QNRadius::card);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(QNSpace::m));
    QNButton* button = nullptr;
    if (email) {
        layout->addWidget(new IconTile(QStringLiteral("person.crop.circle.fill"), 34));
        // The stretch of 1 gives the text all the spare width, which pushes the button to the
        // row's far end.
        layout->addWidget(
            UI::stack(
                {UI::label(lt("Signed in as ", "سجّلت الدخول باسم ") + *email, QNType::Role::body, QFont::DemiBold)}, 2),
            1);
        button = new QNButton(lt("Sign out", "تسجيل الخروج"), QNButton::Kind::secondary, QNButton::Size::small);
        button->setObjectName(QStringLiteral("signOut"));
        button->setToolTip(lt("Sign out of your Quenor Account on this computer. Your Rariv stays as it is",
            "سجّل الخروج من حساب Quenor على هذا الحاسوب. تبقى خزنتك كما هي"));
        // The click does not wait for the coroutine: signOut() runs on by itself after its first
        // suspension and has to guard its own use of the window.
        connect(button, &QAbstractButton::clicked, this, [this] { signOut(); });
    } else {
        layout->addWidget(new IconTile(QStringLiteral("person.crop.circle"), 34));
        layout->addWidget(
            UI::stack({UI::label(lt("Quenor Account", "حساب Quenor"), QNType::Role::body, QFont::DemiBold)}, 2), 1);
        button = UI::button(lt("Sign in with Quenor", "سجّل الدخول عبر Quenor"), false, QNButton::Size::regular,
            [this] { signInWithQuenor(); });
        button->setObjectName(QStringLiteral("signInWithQuenor"));
    }
    layout->addWidget(button);
    UI::pin(row, card, QNSpace::l);
    add(card, 18, true);

    // The null test must come first, and the unlocked test guards the account() dereference below.
    if (live.session && live.session->isUnlocked()) {
        add(UI::overline(lt("Your safety words", "كلمات الأمان")), QNSpace::xs, true);
        // The words are Latin: in Arabic each is isolated and they are joined by the Arabic comma,
        // and a right-to-left mark keeps the line on the page's reading side.
        const QStringList list = live.session->account()->safetyWords();
        // Without isolation, the bidirectional algorithm would take Latin words with commas
        // between them as one left-to-right run, and the list would read backwards in an Arabic
        // line.
        QStringList isolated;
        for (const QString& word : list)
            isolated << VaultL::isolated(word);
        const QString words = VaultL::isArabic() ? QChar(0x200F) + isolated.join(QStringLiteral("، "))
                                                 : list.join(QStringLiteral("  ·  "));
        WrapLabel* shown = UI::label(words, QNType::Role::callout, QFont::DemiBold, QN::cyanText());
        shown->setObjectName(QStringLiteral("safetyWords"));
        add(shown, std::nullopt, true);
        add(UI::label(lt("The same words show on the other person's screen when you share. If they match, it's "
                         "really you.",
                          "تظهر الكلمات نفسها على شاشة الشخص الآخر عند المشاركة. إن تطابقت، فهو أنت حقاً."),
                QNType::Role::footnote, QFont::Normal, QN::text2(), 2),
            QNSpace::l, true);
    }

    add(UI::overline(lt("Language", "اللغة")), QNSpace::xs, true);
    m_language = new QComboBox;
    const QList<QNLanguage::Choice> choices = allCases<QNLanguage::Choice>();
    // Items go in in the order of allCases, with nothing before them, so an item's index is also
    // its index in that list. languageChanged() relies on this to turn the index back into a
    // choice.
    for (const QNLanguage::Choice choice : choices)
        m_language->addItem(QNLanguage::title(choice));
    // indexOf gives -1 for a choice not in the list; the lower bound of 0 then selects the first
    // entry.
    m_language->setCurrentIndex(std::max<qsizetype>(0, choices.indexOf(QNLanguage::choice())));
    m_language->setToolTip(lt("The language Rariv shows its words in", "اللغة التي تظهر بها كلمات الخزنة"));
    m_language->setAccessibleName(lt("Language", "اللغة"));
    // The activated signal comes only from the user's pick, so setCurrentIndex above does not set
    // off the question about reopening. It also comes when the current entry is picked again.
    connect(m_language, &QComboBox::activated, this, [this] { languageChanged(m_language); });
    add(m_language);
    add(UI::label(lt("Every Quenor app uses this language. Rariv opens in it from now on.",
                      "كل تطبيقات Quenor تستخدم هذه اللغة. تفتح الخزنة بها من الآن."),
            QNType::Role::footnote, QFont::Normal, QN::text2(), 2),
        std::nullopt, true);
}

QCoro::Task<void> SettingsWindow::signOut()
{
    // The window can be deleted while the sign-out is awaited. After that point only this guarded
    // pointer is used, never the bare this.
    QPointer<SettingsWindow> self(this);
    AccountSignIn* signIn = services().signIn;
    if (signIn)
        co_await signIn->signOut();
    // The owner is fetched before dismiss(), because the toast is shown over it and not over the
    // closing window. It is null when the window has already gone.
    QWidget* over = self ? self->owner() : nullptr;
    if (self)
        self->dismiss();
    Toast::show(lt("Signed out of your Quenor Account. Your Rariv is unchanged.",
                    "سجّلت الخروج من حساب Quenor. لم تتغيّر خزنتك."),
        QStringLiteral("checkmark.circle.fill"), over);
    // Tested afresh, since the window may have been deleted since the last check.
    if (self)
        Q_EMIT self->settled();
}

void SettingsWindow::signInWithQuenor()
{
    // Taken before the window is dismissed, as the sheet is presented over the owner.
    QWidget* over = owner();
    dismiss();
    QuenorSignInSheet::present(over);
}

QCoro::Task<void> SettingsWindow::languageChanged(QComboBox* popUp)
{
    const QList<QNLanguage::Choice> choices = allCases<QNLanguage::Choice>();
    const int index = popUp ? popUp->currentIndex() : -1;
    // Covers a null box and one with no selection, both of which give -1.
    if (index < 0 || index >= choices.size())
        co_return;
    // Set before the question is asked, so answering Later does not undo the choice.
    VaultL::setChoice(rawValue(choices[index]));
    const bool arabic = VaultL::willBeArabic();
    // Compares the language to come with the one on screen: a different choice that leads to the
    // same language needs no reopening.
    if (arabic == VaultL::isArabic())
        co_return;
    QPointer<SettingsWindow> self(this);
    const QString title = arabic ? lt("Open Rariv again in Arabic?", "إعادة فتح الخزنة بالعربية؟")
                                 : lt("Open Rariv again in English?", "إعادة فتح الخزنة بالإنجليزية؟");
    const QString detail
        = lt("Your Rariv locks, and opens again in the new language.", "تُقفل خزنتك ثم تفتح من جديد باللغة الجديدة.");
    const QString action = lt("Open again", "أعِد الفتح");
    const QString later = lt("Later", "لاحقاً");
    QCoro::Task<bool> asked = QNAlert::confirmed(title, detail, action, later, false, this);
    const bool again = co_await std::move(asked);
    if (again && services().relaunch)
        services().relaunch();
    // Emitted after either answer; the early returns above emit nothing.
    if (self)
        Q_EMIT self->settled();
}
