/*
 * Builds a fan of overlapping feature cards with a footer line. The features are listed from back
 * to front, and that order decides each card's place, its shade and whether it shows its detail.
 * The views belong to the returned widget, while the caller's list receives plain pointers to
 * them.
 */
#include "window/door/DoorFan.h"

#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/tokens/QNBlend.h"
#include "design/surfaces/QNViews.h"
#include "window/door/DoorCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Appends to `pieces` without clearing it: the cards from back to front, then the footer. The
// returned widget has no parent yet, so the caller must give it an owner.
QWidget* DoorFan::build(QList<QWidget*>& pieces)
{
    struct Feature {
        const char* symbol;
        QString title;
        QString detail;
        qreal fraction;
    };
    const QList<Feature> features = {
        {"exclamationmark.shield", VaultL::lt("Leak watch", "مراقبة التسريبات"),
            VaultL::lt("Spots weak, reused and leaked passwords, privately.",
                "يكشف كلمات السر الضعيفة والمكرّرة والمسرّبة، بسرّية تامة."),
            0.05},
        {"touchid", VaultL::lt("Fingerprint unlock", "فتح القفل بالبصمة"),
            VaultL::lt("Your fingerprint, checked by your desktop, or a PIN in this computer's TPM.",
                "بصمتك، يتحقق منها سطح المكتب، أو رقم سري في شريحة TPM في هذا الحاسوب."),
            0.06},
        {"key.horizontal", VaultL::lt("Two keys, both yours", "مفتاحان، كلاهما لك"),
            VaultL::lt("Your password plus a Secret Key nobody else has.", "كلمة سرك ومعها مفتاح سري لا يملكه أحد غيرك."),
            0.08},
        {"lock.shield", VaultL::lt("Zero-knowledge", "دون أي اطّلاع"),
            VaultL::lt("Locked on your computer before it's saved. Quenor can't open it.",
                "تُقفل على حاسوبك قبل حفظها. لا تستطيع Quenor فتحها."),
            0.10},
    };
    auto* fan = new QWidget;
    const QColor ink = QNBlend::ink().resolve(QNLook::dark);
    const QColor text = QNBlend::text().resolve(QNLook::dark);
    for (int n = 0; n < features.size(); ++n) {
        const Feature& f = features[n];
        // Later siblings are painted above earlier ones, so the last feature is the front card.
        const bool front = n == features.size() - 1;
        const qreal t = f.fraction;
        // Each channel moves from the ink towards the text colour by `t`. With ink at 0.10, text
        // at 0.90 and t at 0.05, the result is 0.14. The fractions grow along the list, so nearer
        // cards stand out more from the ink.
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
        // The cards behind are largely covered, so only the front one draws its detail and the two
        // bars.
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
        // Takes up the spare height so that the content stays at the top.
        stack->addStretch(1);
        // The name and the tip carry the detail for every card, including those that do not draw
        // it.
        card->setAccessibleName(f.title + QStringLiteral(". ") + f.detail);
        card->setToolTip(f.title + QStringLiteral(": ") + f.detail);
        // The fan has no layout, so places are fixed and not mirrored for right-to-left text. Each
        // card leaves 36 pixels at the left and 48 at the top of the one behind it in view; the
        // fourth starts at 108, 144.
        card->setGeometry(36 * n, 48 * n, 260, 164);
        card->setObjectName(QStringLiteral("featureCard"));
        pieces << card;
    }
    // The chip this build uses is the computer's TPM 2.0, which guards the PIN.
    auto* footer = UI::label(VaultL::lt("AES-256  ·  TPM 2.0  ·  End-to-end sharing\u2028Undo for everything",
                                 "AES-256، TPM 2.0، مشاركة مشفّرة من طرف إلى طرف\u2028تراجع عن كل شيء"),
        QNType::Role::caption, QFont::Normal, QN::text3(), 2);
    // With no layout to adopt it, the footer must be given its parent by hand.
    footer->setParent(fan);
    footer->setObjectName(QStringLiteral("fanFooter"));
    pieces << footer;
    return fan;
}
