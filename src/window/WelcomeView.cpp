#include "window/WelcomeView.h"

#include "app/launch/AppConfig.h"
#include "app/views/InitialTile.h"
#include "app/session/SecretKeyStore.h"
#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/session/VaultSession.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "core/VaultL.h"
#include "core/VaultText.h"
#include "design/QNBlend.h"
#include "design/QNMotion.h"
#include "design/QNOrbLoader.h"
#include "design/QNSurface.h"
#include "design/QNToast.h"
#include "design/QNViews.h"
#include "design/VaultList.h"
#include "window/EmergencyKit.h"
#include "window/ForgotPasswordSheet.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>
#include <chrono>

namespace {

QString tr2(const char* en, const char* ar)
{
    return VaultL::t(QString::fromUtf8(en), QString::fromUtf8(ar));
}

std::optional<qint64>& roundsSetting()
{
    static std::optional<qint64> rounds;
    return rounds;
}

SecretKeyStore*& keyStoreSetting()
{
    static SecretKeyStore* store = nullptr;
    return store;
}

// One row of a card: the view, the room after it, and whether it spans the card.
struct Row {
    QWidget* view;
    qreal after = QNSpace::m;
    bool full = true;
};

// Wrapped labels lay their text out with the alignment as given, so a right-to-left door asks
// for the right edge itself.
void alignNaturally(QWidget* root)
{
    const bool rtl = root->layoutDirection() == Qt::RightToLeft;
    for (WrapLabel* label : root->findChildren<WrapLabel*>()) {
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        label->setAlignment(vertical | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    }
}

QString unlockingText()
{
    return tr2("Unlocking…", "جارٍ الفتح…");
}

} // namespace

// ---- settings ----

qint64 WelcomeView::rounds()
{
    return roundsSetting().value_or(VaultCrypto::defaultRounds);
}

void WelcomeView::setRounds(std::optional<qint64> rounds)
{
    roundsSetting() = rounds;
}

SecretKeyStore& WelcomeView::keyStore()
{
    return keyStoreSetting() ? *keyStoreSetting() : SecretKeyStore::shared();
}

void WelcomeView::setKeyStore(SecretKeyStore* store)
{
    keyStoreSetting() = store;
}

QString WelcomeView::probeAddress()
{
    return AppConfig::defaults()
        .value(QStringLiteral("door.probe"), QStringLiteral("service-check@quenor.invalid"))
        .toString();
}

std::function<std::optional<QString>()>& WelcomeView::makerEmail()
{
    static std::function<std::optional<QString>()> email = [] { return std::optional<QString>(); };
    return email;
}

// ---- building ----

WelcomeView::WelcomeView()
{
    // Takes the keys itself on cards without fields, so that Return still reaches the main button.
    setFocusPolicy(Qt::ClickFocus);
    // The door is drawn dark whatever the desktop's appearance.
    QN::setLook(this, QNLook::dark);
    buildFrame();

    m_message = UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::warnText(), 3);
    m_message->hide();

    m_understood = new QCheckBox;
    m_understood->setAccessibleName(
        tr2("I understand nobody can reset my password.", "أفهم أن أحدًا لا يستطيع إعادة تعيين كلمة سري."));
    m_understoodRow = new QWidget(this);
    auto* tick = new QHBoxLayout(m_understoodRow);
    tick->setContentsMargins(0, 0, 0, 0);
    tick->setSpacing(8);
    tick->addWidget(m_understood, 0, Qt::AlignTop);
    WrapLabel* tickText
        = UI::label(m_understood->accessibleName(), QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    tickText->setFont(QNType::small());
    tickText->installEventFilter(this);
    tick->addWidget(tickText, 1);
    QPalette tint = m_understood->palette();
    tint.setColor(QPalette::Highlight, QN::accent().resolve(QNLook::dark));
    m_understood->setPalette(tint);
    m_understoodRow->hide();

    m_strength = new UsageBar(this);
    m_strength->setProgress(true);
    m_strength->setFixedHeight(4);
    m_strength->hide();

    chooseFirstStep();
}

WelcomeView::~WelcomeView() = default;

void WelcomeView::buildFrame()
{
    setAttribute(Qt::WA_StyledBackground, false);
    QNBlendBackdrop::fill(this);

    m_toolbar = new VaultToolbar(QString(), this);
    m_lockedChip = new VaultChip(tr2("Locked", "مقفلة"), QStringLiteral("lock"), VaultChip::Tone::neutral);
    m_toolbar->trailing()->addWidget(m_lockedChip, 0, Qt::AlignVCenter);
    m_lockedChip->hide();

    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QNSpace::xl);
    m_name = new QNLabel(AppConfig::appName(), QNType::brandName(AppConfig::appName(), 30), QNBlend::text2());
    m_name->setTextFormat(Qt::PlainText);
    column->addWidget(m_name, 0, Qt::AlignLeading);
    m_card = new QWidget;
    auto* holder = new QVBoxLayout(m_card);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    column->addWidget(m_card);
    m_card->installEventFilter(this);

    m_fan = buildFan();
    m_fan->setParent(this);
    QNKit::notifyTree(this);
    alignNaturally(m_fan);

    placeFrame();
    QList<QWidget*> entrance {m_name};
    entrance += m_fanPieces;
    QNMotion::stagger(entrance, 8, 0);
}

QWidget* WelcomeView::buildFan()
{
    struct Feature {
        const char* symbol;
        QString title;
        QString detail;
        qreal fraction;
    };
    const QList<Feature> features = {
        {"exclamationmark.shield", tr2("Leak watch", "مراقبة التسريبات"),
            tr2("Spots weak, reused and leaked passwords, privately.",
                "يكشف كلمات السر الضعيفة والمكرّرة والمسرّبة، بسرّية تامة."),
            0.05},
        {"touchid", tr2("Password check", "التحقق بكلمة السر"),
            tr2("Your password, checked on this computer.", "كلمة سرك، يُتحقق منها على هذا الحاسوب."),
            0.06},
        {"key.horizontal", tr2("Two keys, both yours", "مفتاحان، كلاهما لك"),
            tr2("Your password plus a Secret Key nobody else has.", "كلمة سرك ومعها مفتاح سري لا يملكه أحد غيرك."),
            0.08},
        {"lock.shield", tr2("Zero-knowledge", "دون أي اطّلاع"),
            tr2("Locked on your computer before it's saved. Quenor can't open it.",
                "تُقفل على حاسوبك قبل حفظها. لا تستطيع Quenor فتحها."),
            0.10},
    };
    auto* fan = new QWidget;
    const QColor ink = QNBlend::ink().resolve(QNLook::dark);
    const QColor text = QNBlend::text().resolve(QNLook::dark);
    for (int n = 0; n < features.size(); ++n) {
        const Feature& f = features[n];
        const bool front = n == features.size() - 1;
        const qreal t = f.fraction;
        const QColor fill = QColor::fromRgbF(ink.redF() + (text.redF() - ink.redF()) * t,
            ink.greenF() + (text.greenF() - ink.greenF()) * t, ink.blueF() + (text.blueF() - ink.blueF()) * t);
        auto* card = new QNTintedView(QNColor(fill), QNRadius::card, QNBlend::glassEdge(), fan);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(QNSpace::l, QNSpace::l, QNSpace::l, QNSpace::l);
        stack->setSpacing(QNSpace::s);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(UI::symbol(QString::fromLatin1(f.symbol), 16, front ? QN::accentText() : QN::text3()));
        auto* title = new QNLabel(f.title, QNType::bodyStrong(), front ? QN::text() : QN::text2());
        title->setTextFormat(Qt::PlainText);
        row->addWidget(title, 1);
        stack->addLayout(row);
        if (front) {
            stack->addWidget(UI::label(f.detail, QNType::Role::footnote, QFont::Normal, QN::text2(), 3));
            auto* bars = new QVBoxLayout;
            bars->setSpacing(8);
            auto* first = new QNTintedView(QN::line2(), 3);
            first->setFixedSize(150, 8);
            auto* second = new QNTintedView(QN::line(), 3);
            second->setFixedSize(96, 8);
            bars->addWidget(first);
            bars->addWidget(second);
            stack->addLayout(bars);
        }
        stack->addStretch(1);
        card->setAccessibleName(f.title + QStringLiteral(". ") + f.detail);
        card->setToolTip(f.title + QStringLiteral(": ") + f.detail);
        card->setGeometry(36 * n, 48 * n, 260, 164);
        card->setObjectName(QStringLiteral("featureCard"));
        m_fanPieces << card;
    }
    auto* footer = UI::label(tr2("AES-256  ·  Security chip  ·  End-to-end sharing\u2028Undo for everything",
                                 "AES-256  ·  شريحة الأمان  ·  مشاركة مشفّرة من طرف إلى طرف\u2028تراجع عن كل شيء"),
        QNType::Role::caption, QFont::Normal, QN::text3(), 2);
    footer->setParent(fan);
    footer->setObjectName(QStringLiteral("fanFooter"));
    m_fanPieces << footer;
    return fan;
}

void WelcomeView::placeFrame()
{
    if (!m_column)
        return;
    m_toolbar->setGeometry(0, 0, width(), int(DoorRules::toolbarHeight));
    auto* footer = m_fanPieces.isEmpty() ? nullptr : m_fanPieces.last();
    const qreal footerHeight = footer ? footer->heightForWidth(int(DoorRules::fanWidth)) : 0;
    const qreal fanHeight = 308 + QNSpace::l + std::max<qreal>(0, footerHeight);
    QLayout* column = m_column->layout();
    const DoorRules::Frame frame = DoorRules::place(
        size(),
        [column](qreal cardWidth) {
            return column->hasHeightForWidth() ? qreal(column->totalHeightForWidth(int(cardWidth)))
                                               : qreal(column->totalSizeHint().height());
        },
        fanHeight);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto mirrored = [this, rtl](const QRectF& r) {
        return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r;
    };
    m_column->setGeometry(mirrored(frame.column).toRect());
    m_fan->setGeometry(mirrored(frame.fan).toRect());
    for (int n = 0; n + 1 < m_fanPieces.size(); ++n) {
        const QRectF card(36 * n, 48 * n, 260, 164);
        m_fanPieces[n]->setGeometry(
            (rtl ? QRectF(DoorRules::fanWidth - card.right(), card.top(), card.width(), card.height()) : card)
                .toRect());
    }
    if (footer)
        footer->setGeometry(0, 308 + int(QNSpace::l), int(DoorRules::fanWidth), int(std::max<qreal>(0, footerHeight)));
    m_fan->setVisible(frame.fanShown);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFrame();
}

void WelcomeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        alignNaturally(this);
        placeFrame();
    }
}

bool WelcomeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        placeFrame();
    // The check box's words tick it too.
    if (event->type() == QEvent::MouseButtonRelease && watched != m_card && !m_busy)
        m_understood->toggle();
    return QWidget::eventFilter(watched, event);
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the card's main button, from any field or from the card itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_mainButton && m_mainButton->isEnabled() && !m_busy)
            m_mainButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> WelcomeView::chooseFirstStep()
{
    QPointer<WelcomeView> self(this);
    std::optional<QString> last = VaultSession::email();
    if (last && last->isEmpty())
        last.reset();
    std::optional<SecretKey> key;
    if (last) {
        const std::optional<QByteArray> bytes = co_await keyStore().load(*last);
        if (bytes)
            key = SecretKey::fromBytes(*bytes);
    }
    if (!self)
        co_return;
    m_lastEmail = last;
    m_storedKey = key;
    m_ready = true;
    const bool maker = makerEmail()().has_value();
    show(DoorRules::firstStep(m_storedKey.has_value(), maker), true);
    if (!AppConfig::isDemo())
        checkService();
}

QString WelcomeView::prefilledEmail() const
{
    const QString maker = makerEmail()().value_or(QString()).toLower();
    if (m_lastEmail && m_storedKey)
        return *m_lastEmail;
    if (!maker.isEmpty())
        return maker;
    return m_lastEmail.value_or(QString());
}

QNButton* WelcomeView::link(const QString& title, void (WelcomeView::*action)())
{
    QNButton* button = linkButton(title, QNType::Role::footnote);
    connect(button, &QPushButton::clicked, this, action);
    m_links << button;
    return button;
}

void WelcomeView::show(Step step, bool animated)
{
    const QString maker = makerEmail()().value_or(QString()).toLower();
    const QString signature = DoorRules::rawValue(step) + QLatin1Char('|') + maker + QLatin1Char('|')
        + (m_serviceLive ? QStringLiteral("true") : QStringLiteral("false"));
    if (!animated && m_shownSignature == signature && m_content)
        return;
    const bool changed = step != m_step || !m_content;
    m_shownSignature = signature;
    m_step = step;

    // The pieces that outlive a card leave the old one before it goes.
    for (QWidget* kept : {static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_strength), m_understoodRow}) {
        kept->hide();
        kept->setParent(this);
    }
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_message->clear();
    m_links.clear();
    m_mainButton = nullptr;

    const QString prefill = prefilledEmail();
    const bool down = !m_serviceLive && (step == Step::signIn || step == Step::make);

    QString title;
    QString subtitle;
    QList<QWidget*> fields;
    QList<QWidget*> buttons;
    auto field = [&fields](const QString& placeholder, bool secure, const QString& value) {
        QLineEdit* made = UI::field(placeholder, secure, value);
        fields << made;
        return made;
    };
    auto mainButton = [this, &buttons](const QString& text, void (WelcomeView::*action)()) {
        QNButton* button = UI::button(text, true, QNButton::Size::large);
        connect(button, &QPushButton::clicked, this, action);
        m_mainButton = button;
        buttons << button;
    };
    auto emailPlaceholder = [] { return tr2("Email", "البريد الإلكتروني"); };
    auto passwordPlaceholder = [] { return tr2("Password", "كلمة السر"); };

    switch (step) {
    case Step::signIn: {
        title = tr2("Sign in", "تسجيل الدخول");
        subtitle = tr2("Your password and Secret Key.", "كلمة سرك ومفتاحك السري.");
        m_emailField = field(emailPlaceholder(), false, prefill);
        m_passwordField = field(passwordPlaceholder(), true, QString());
        const bool known = m_storedKey && m_lastEmail && *m_lastEmail == prefill;
        m_secretField = field(tr2("Secret Key", "المفتاح السري"), false, known ? m_storedKey->text() : QString());
        m_secretField->setLayoutDirection(Qt::LeftToRight);
        mainButton(tr2("Sign in", "تسجيل الدخول"), &WelcomeView::signIn);
        buttons << link(tr2("New here? Make a Rariv, free", "جديد هنا؟ أنشئ خزنة مجانًا"), &WelcomeView::goMake);
        buttons << link(tr2("Forgot your password?", "نسيت كلمة السر؟"), &WelcomeView::forgotPassword);
        break;
    }
    case Step::make: {
        title = tr2("Make your Rariv", "أنشئ خزنتك");
        subtitle = maker.isEmpty()
            ? tr2("12 characters or more. It never leaves this computer.", "12 حرفًا أو أكثر. لا تغادر هذا الحاسوب أبدًا.")
            : tr2("Now give your Rariv its own password: 12 characters or more. Only you hold it, so not even Quenor "
                  "can open your Rariv.",
                "والآن امنح خزنتك كلمة سر خاصة بها: 12 حرفًا أو أكثر. أنت وحدك تملكها، فلا تستطيع حتى Quenor فتح "
                "خزنتك.");
        m_emailField = field(emailPlaceholder(), false, prefill);
        m_passwordField = field(passwordPlaceholder(), true, QString());
        fields << m_strength;
        m_strength->setFraction(0);
        m_repeatField = field(tr2("Password again", "كلمة السر مرة أخرى"), true, QString());
        m_understood->setChecked(false);
        fields << m_understoodRow;
        mainButton(tr2("Make my Rariv", "أنشئ خزنتي"), &WelcomeView::make);
        buttons << link(tr2("I already have a Rariv", "لديّ خزنة بالفعل"), &WelcomeView::goSignIn);
        break;
    }
    case Step::code: {
        title = tr2("Check your email", "تحقّق من بريدك");
        subtitle = m_pending ? tr2("We sent a code to ", "أرسلنا رمزًا إلى ") + m_pending->email + QStringLiteral(".")
                             : tr2("We sent a code to you.", "أرسلنا رمزًا إلى بريدك.");
        m_codeField = field(tr2("6-digit code", "رمز من 6 أرقام"), false, QString());
        mainButton(tr2("Confirm", "تأكيد"), &WelcomeView::confirm);
        buttons << link(tr2("Start again", "ابدأ من جديد"), &WelcomeView::goMake);
        break;
    }
    case Step::kit: {
        title = tr2("Your Emergency Kit", "مجموعة الطوارئ");
        subtitle = tr2("Your key and password are the only way in. Keep the kit safe.",
            "مفتاحك وكلمة سرك هما الطريق الوحيد للدخول. احفظ المجموعة في مكان آمن.");
        auto* box = new QNCard(QNRadius::small);
        box->setTone(QNCard::Tone::sunken);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(QNSpace::m, QNSpace::m, QNSpace::m, QNSpace::m);
        inside->setSpacing(6);
        inside->addWidget(UI::overline(tr2("Secret Key", "المفتاح السري")));
        auto* key = new QLabel(m_pending ? m_pending->secretKey.text() : QString());
        key->setTextFormat(Qt::PlainText);
        key->setFont(QNType::mono(QNType::Role::callout));
        key->setLayoutDirection(Qt::LeftToRight);
        key->setTextInteractionFlags(Qt::TextSelectableByMouse);
        key->setStyleSheet(QStringLiteral("color: %1;").arg(QN::text().resolve(QNLook::dark).name()));
        key->setObjectName(QStringLiteral("kitKey"));
        inside->addWidget(key);
        fields << box;
        mainButton(tr2("Save Emergency Kit", "حفظ مجموعة الطوارئ"), &WelcomeView::saveKit);
        buttons << link(tr2("I've saved it. Open my Rariv", "حفظتها. افتح خزنتي"), &WelcomeView::finishKit);
        break;
    }
    case Step::unlock: {
        title = tr2("Locked on this computer.", "مقفلة على هذا الحاسوب.");
        // Fingerprint and PIN unlocking need hardware this computer does not offer, so the unlock
        // card always asks for the password.
        subtitle = tr2("Your passwords, cards, PINs, keys and files open only for you, with your finger, your PIN or "
                       "your password.",
            "كلمات سرك وبطاقاتك ورموزك ومفاتيحك وملفاتك لا تُفتح إلا لك، ببصمتك أو رمزك أو كلمة سرك.");
        m_passwordField = field(passwordPlaceholder(), true, QString());
        mainButton(tr2("Unlock", "فتح"), &WelcomeView::unlock);
        buttons << link(tr2("Forgot your password?", "نسيت كلمة السر؟"), &WelcomeView::forgotPassword);
        buttons << link(tr2("Use another account", "استخدم حسابًا آخر"), &WelcomeView::goSignIn);
        break;
    }
    }

    QList<QWidget*> chips;
    if (down) {
        title = tr2("Back in a moment.", "نعود بعد قليل.");
        subtitle = tr2("The Rariv service isn't answering right now. Nothing of yours is lost.",
            "خدمة الخزنة لا تستجيب الآن. لم يضع شيء من بياناتك.");
        for (QWidget* made : fields)
            if (made != m_strength && made != m_understoodRow)
                made->deleteLater();
        for (QWidget* made : buttons)
            made->deleteLater();
        buttons.clear();
        m_links.clear();
        m_mainButton = nullptr;
        auto* box = new QNCard(QNRadius::small);
        box->setTone(QNCard::Tone::sunken);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(QNSpace::l, QNSpace::l, QNSpace::l, QNSpace::l);
        rows->setSpacing(QNSpace::l);
        auto checkRow = [](bool done, const QString& name, const QString& detail) {
            auto* row = new QWidget;
            auto* across = new QHBoxLayout(row);
            across->setContentsMargins(0, 0, 0, 0);
            across->setSpacing(12);
            across->addWidget(
                UI::symbol(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dotted"), 16,
                    done ? QN::ok() : QN::accentText()),
                0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(2);
            lines->addWidget(UI::label(name, QNType::Role::body, QFont::DemiBold, QN::text()));
            lines->addWidget(UI::label(detail, QNType::Role::footnote, QFont::Normal, QN::text2(), 2));
            across->addLayout(lines, 1);
            return row;
        };
        rows->addWidget(checkRow(!maker.isEmpty(), tr2("Quenor Account", "حساب Quenor"),
            maker.isEmpty()
                ? tr2("Sign in from Quenor Tavio, or in Settings.", "سجّل الدخول من Quenor Tavio أو من الإعدادات.")
                : tr2("Signed in as ", "مسجّل الدخول باسم ") + maker));
        rows->addWidget(checkRow(false, tr2("Rariv service", "خدمة الخزنة"),
            tr2("Not answering right now. Rariv asks again every few seconds, and this screen opens by itself.",
                "لا تستجيب الآن. تسأل الخزنة مجددًا كل بضع ثوانٍ، وتُفتح هذه الشاشة من تلقاء نفسها.")));
        fields = {box};
        m_emailField = m_passwordField = m_repeatField = m_secretField = nullptr;
    } else if ((step == Step::signIn || step == Step::make) && !maker.isEmpty()) {
        chips << new VaultChip(tr2("Signed in with Quenor as ", "مسجّل الدخول في Quenor باسم ") + maker,
            QStringLiteral("checkmark.circle"), VaultChip::Tone::ok);
    }
    m_lockedChip->setVisible(step == Step::unlock);

    auto* titleLabel
        = new WrapLabel(QNBlend::headline(title), QNBlend::serif(QNBlend::pageSize, title), QNBlend::text());
    auto* subtitleLabel = new WrapLabel(subtitle, QNType::lede(), QNBlend::lede());
    QWidget* identity = nullptr;
    if (step == Step::unlock && !prefill.isEmpty()) {
        identity = new QWidget;
        auto* across = new QHBoxLayout(identity);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(8);
        auto* tile = new InitialTile(prefill.left(2).toUpper(), std::nullopt, std::nullopt, 28);
        tile->describe(prefill);
        across->addWidget(tile);
        auto* who = new QNLabel(prefill, QNType::font(QNType::Role::footnote), QN::text2());
        who->setTextFormat(Qt::PlainText);
        across->addWidget(who);
        across->addStretch(1);
    }

    QList<Row> rows;
    for (int n = 0; n < chips.size(); ++n)
        rows << Row {chips[n], n == 0 ? qreal(16) : QNSpace::m, false};
    rows << Row {titleLabel, QNSpace::xs};
    rows << Row {subtitleLabel, identity ? QNSpace::m : qreal(16)};
    if (identity)
        rows << Row {identity, 16};
    for (QWidget* made : fields)
        rows << Row {made};
    rows << Row {m_message};
    for (QWidget* made : buttons)
        rows << Row {made, QNSpace::m, !m_links.contains(static_cast<QNButton*>(made))};

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (int n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        stack->addWidget(row.view, 0, row.full ? Qt::Alignment() : Qt::AlignLeading);
        if (n + 1 < rows.size())
            stack->addSpacing(row.after);
    }
    for (QWidget* kept : {static_cast<QWidget*>(m_strength), m_understoodRow})
        kept->setVisible(fields.contains(kept));
    m_message->hide();
    m_content = content;
    m_card->layout()->addWidget(content);
    // Views made before they joined the door painted under the application's appearance.
    QNKit::notifyTree(content);
    // UI::style's own look watch does not take on fields here, so they are painted once more in
    // the door's appearance, which never changes.
    for (QLineEdit* edit : content->findChildren<QLineEdit*>())
        UI::paintField(edit);
    alignNaturally(content);
    placeFrame();

    // The first empty field takes the keys; with every field filled, the first one.
    QLineEdit* focus = nullptr;
    for (QWidget* made : fields)
        if (auto* edit = qobject_cast<QLineEdit*>(made)) {
            if (!focus)
                focus = edit;
            if (edit->text().isEmpty()) {
                focus = edit;
                break;
            }
        }
    if (window() && window() != this) {
        if (focus)
            focus->setFocus();
        else
            setFocus();
    }
    if (m_passwordField)
        connect(m_passwordField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_strength->setFraction(DoorRules::strength(text) * 0.25); });

    if (changed && animated) {
        QList<QWidget*> shown;
        for (const Row& row : rows)
            if (row.view != m_message)
                shown << row.view;
        QNMotion::stagger(shown, 8, 0);
    }
}

void WelcomeView::unlocked()
{
    QWidget* target = m_content ? m_content.data() : m_card;
    QNMotion::fade(target, 0.08, QNMotion::base);
    QNMotion::success(m_card, 64);
}

// ---- the shared busy and error display ----

void WelcomeView::run(const QString& title, const QString& busyText, Work work)
{
    busy(true, busyText);
    runWork(title, std::move(work));
}

QCoro::Task<void> WelcomeView::runWork(QString title, Work work)
{
    QPointer<WelcomeView> self(this);
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (const VaultError& error) {
        failure = error.shown();
    } catch (const SecretKeyStore::NotSaved&) {
        failure = SecretKeyStore::NotSaved::shown();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!self)
        co_return;
    busy(false, title);
    if (failure)
        showMessage(*failure);
}

void WelcomeView::busy(bool on, const QString& text)
{
    m_busy = on;
    if (m_buttonOrb)
        delete m_buttonOrb.data();
    // Turning off restores the button that was busy, not a newer card's.
    if (on)
        m_busyButton = m_mainButton;
    QNButton* button = m_busyButton;
    if (!on)
        m_busyButton = nullptr;
    if (!button)
        return;
    button->setEnabled(!on);
    if (!text.isEmpty())
        button->setTitle(text);
    if (on) {
        auto* orb = new QNOrbLoader(16, QNOrbLoader::Mode::spin, button);
        orb->setOnAccent(true);
        orb->setToolTip(text.isEmpty() ? tr2("Working", "جارٍ العمل") : text);
        const int x = button->layoutDirection() == Qt::RightToLeft ? button->width() - 12 - 16 : 12;
        orb->setGeometry(x, (button->height() - 16) / 2, 16, 16);
        orb->show();
        m_buttonOrb = orb;
    }
}

void WelcomeView::showMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setColor(QN::warnText());
    m_message->show();
    QNMotion::shake(m_card);
    placeFrame();
}

QString WelcomeView::shownMessage() const
{
    return m_message->isVisibleTo(const_cast<WelcomeView*>(this)) || !m_message->isHidden() ? m_message->text()
                                                                                            : QString();
}

// ---- moving between cards ----

void WelcomeView::goMake()
{
    if (!linksAllowed())
        return;
    m_pending.reset();
    show(Step::make, true);
}

void WelcomeView::goSignIn()
{
    if (!linksAllowed())
        return;
    show(Step::signIn, true);
}

void WelcomeView::forgotPassword()
{
    if (!linksAllowed())
        return;
    QPointer<WelcomeView> self(this);
    ForgotPasswordSheet::present(this, [self] {
        if (!self)
            return;
        self->m_pending.reset();
        self->show(Step::make, true);
    });
}

// ---- making a Rariv ----

void WelcomeView::make()
{
    if (m_busy || m_step != Step::make || !m_emailField || !m_passwordField || !m_repeatField)
        return;
    const QString email = m_emailField->text();
    const QString password = m_passwordField->text();
    if (const auto problem
        = DoorRules::makeProblem(email, password, m_repeatField->text(), m_understood->isChecked())) {
        showMessage(*problem);
        return;
    }
    run(tr2("Make my Rariv", "أنشئ خزنتي"), tr2("Making your keys…", "جارٍ إنشاء مفاتيحك…"),
        [this, email, password] { return makeWork(email, password); });
}

QCoro::Task<void> WelcomeView::makeWork(QString email, QString password)
{
    QPointer<WelcomeView> self(this);
    auto api = std::make_shared<VaultAPI>(AppConfig::server(), QString::fromLatin1("vault"));
    VaultAccount::Pending pending = co_await VaultAccount::registerAccount(email, password, api, rounds());
    if (!self)
        co_return;
    m_pending = std::move(pending);
    show(Step::code, true);
}

void WelcomeView::confirm()
{
    if (m_busy || m_step != Step::code)
        return;
    if (!m_pending) {
        show(Step::make, true);
        return;
    }
    const QString code = VaultText::digits(m_codeField ? m_codeField->text() : QString());
    run(tr2("Confirm", "تأكيد"), tr2("Checking…", "جارٍ التحقق…"),
        [this, pending = *m_pending, code] { return confirmWork(pending, code); });
}

QCoro::Task<void> WelcomeView::confirmWork(VaultAccount::Pending pending, QString code)
{
    QPointer<WelcomeView> self(this);
    const Account account = co_await pending.finish(code);
    bool keySaved = true;
    try {
        co_await keyStore().save(pending.secretKey.bytes().view().toByteArray(), account->email());
    } catch (const SecretKeyStore::NotSaved&) {
        keySaved = false;
    }
    if (!self)
        co_return;
    // The code is spent and the account exists: whatever the keyring said, the kit comes next,
    // since the printed key is then the only copy.
    m_opened = account;
    show(Step::kit, true);
    if (!keySaved)
        showMessage(SecretKeyStore::NotSaved::shown());
}

// ---- signing in and unlocking ----

void WelcomeView::signIn()
{
    if (m_busy || m_step != Step::signIn || !m_emailField || !m_passwordField || !m_secretField)
        return;
    const std::optional<SecretKey> key = SecretKey::fromText(m_secretField->text());
    if (!key) {
        showMessage(
            tr2("That Secret Key doesn't look right. It starts with QV1 and has 26 letters and numbers after it.",
                "لا يبدو هذا المفتاح السري صحيحًا. يبدأ بـ QV1 وبعده 26 حرفًا ورقمًا."));
        return;
    }
    run(tr2("Sign in", "تسجيل الدخول"), unlockingText(),
        [this, email = m_emailField->text(), password = m_passwordField->text(), typed = *key] {
            return signInWork(email, password, typed);
        });
}

QCoro::Task<void> WelcomeView::signInWork(QString email, QString password, SecretKey key)
{
    QPointer<WelcomeView> self(this);
    auto api = std::make_shared<VaultAPI>(AppConfig::server(), QString::fromLatin1("vault"));
    const Account account = co_await VaultAccount::signIn(email, password, key, api);
    std::optional<QString> notSaved;
    try {
        co_await keyStore().save(key.bytes().view().toByteArray(), account->email());
    } catch (const SecretKeyStore::NotSaved&) {
        // The account is open; the key only has to be typed again next time.
        notSaved = SecretKeyStore::NotSaved::shown();
    }
    if (!self)
        co_return;
    QWidget* over = window();
    if (onOpen)
        onOpen(account);
    if (notSaved)
        Toast::warn(*notSaved, over);
}

void WelcomeView::unlock()
{
    if (m_busy || m_step != Step::unlock || !m_passwordField)
        return;
    run(tr2("Unlock", "فتح"), unlockingText(),
        [this, password = m_passwordField->text()] { return unlockWork(password); });
}

QCoro::Task<void> WelcomeView::unlockWork(QString password)
{
    QPointer<WelcomeView> self(this);
    // The unlocking account is the last one opened here, never what a field says.
    std::optional<QString> email = VaultSession::email();
    std::optional<SecretKey> key;
    if (email && !email->isEmpty()) {
        const std::optional<QByteArray> bytes = co_await keyStore().load(*email);
        if (bytes)
            key = SecretKey::fromBytes(*bytes);
    }
    if (!self)
        co_return;
    if (!key) {
        m_storedKey.reset();
        show(Step::signIn, true);
        co_return;
    }
    auto api = std::make_shared<VaultAPI>(AppConfig::server(), QString::fromLatin1("vault"));
    const Account account = co_await VaultAccount::signIn(*email, password, *key, api);
    if (!self)
        co_return;
    if (onOpen)
        onOpen(account);
}

// ---- the Emergency Kit ----

void WelcomeView::saveKit()
{
    if (m_busy || !m_pending || !window())
        return;
    EmergencyKit::save(m_pending->email, m_pending->secretKey, window());
}

void WelcomeView::finishKit()
{
    if (!linksAllowed())
        return;
    if (!m_opened) {
        show(Step::signIn, true);
        return;
    }
    m_pending.reset();
    const Account account = m_opened;
    if (onOpen)
        onOpen(account);
}

// ---- the service check ----

QCoro::Task<void> WelcomeView::checkService()
{
    QPointer<WelcomeView> self(this);
    while (self) {
        const QString email = makerEmail()().value_or(probeAddress());
        auto api = std::make_shared<VaultAPI>(AppConfig::server(), QString::fromLatin1("vault"));
        VaultAPI::Json body = VaultAPI::Json::object();
        body["email"] = email.toStdString();
        bool live = true;
        try {
            co_await api->call(QString::fromLatin1("salt"), std::move(body));
        } catch (const VaultError& error) {
            // Only a service that says it is away counts as down; a network that cannot reach it is
            // reported by the actions themselves.
            live = !(error.kind() == VaultError::Case::server && (error.status() == 503 || error.status() == 404));
        } catch (const std::exception&) { }
        if (!self)
            co_return;
        if (live != m_serviceLive) {
            m_serviceLive = live;
            show(m_step, false);
        }
        if (live)
            co_return;
        co_await QCoro::sleepFor(std::chrono::seconds(20));
    }
}

// ---- hooks of the demonstration run ----

void WelcomeView::demoFill(const QString& email, const QString& password)
{
    if (m_emailField)
        m_emailField->setText(email);
    if (m_passwordField)
        m_passwordField->setText(password);
    if (m_repeatField)
        m_repeatField->setText(password);
    m_strength->setFraction(DoorRules::strength(password) * 0.25);
    m_understood->setChecked(true);
}

void WelcomeView::demoFillCode(const QString& code)
{
    if (m_codeField)
        m_codeField->setText(code);
}

void WelcomeView::demoFillSecretKey(const QString& text)
{
    if (m_secretField)
        m_secretField->setText(text);
}

void WelcomeView::demoPress()
{
    if (m_mainButton)
        m_mainButton->click();
}
