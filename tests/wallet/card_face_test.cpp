// The card face: its sizes, what it masks, its inks, its turn, and pictures of every kind.
#include "core/cards/VaultCardKinds.h"
#include "text/VaultL.h"
#include "design/motion/QNLayer.h"
#include "design/tokens/QNColor.h"
#include "platform/Appearance.h"
#include "platform/WaitFor.h"
#include "support/English.h"
#include "support/Pictures.h"
#include "wallet/CardFace.h"

#include <QGridLayout>
#include <QLabel>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using CardFaceTest = test::English;

VaultRecord card(VaultCardKind kind, const QList<std::pair<QString, QString>>& values, bool upright = false)
{
    VaultRecord record = newRecord(kind);
    for (const auto& [label, value] : values) {
        bool set = false;
        for (VaultRecord::Field& field : record.fields)
            if (field.label == label) {
                field.value = value;
                set = true;
            }
        if (!set)
            record.fields.append(VaultRecord::Field(label, value));
    }
    if (upright)
        record.look->upright = true;
    return record;
}

// The turn a face has begun, paused so that a test can set the point it shows.
QVariantAnimation* heldTurn(CardFace& face)
{
    auto* turn = face.findChild<QVariantAnimation*>();
    if (turn)
        turn->pause();
    return turn;
}

} // namespace

TEST_F(CardFaceTest, SizesFollowTheCardsProportionsWideOrUpright)
{
    struct Case {
        qreal width;
        bool upright;
        QSizeF size;
    };
    for (const Case& c : {Case {340, false, {340, 214.49}}, Case {280, false, {280, 176.64}}, Case {300, true, {189.25, 300}}}) {
        const QSizeF size = CardFace::sizeFor(c.width, c.upright);
        EXPECT_NEAR(size.width(), c.size.width(), 0.01) << c.width;
        EXPECT_NEAR(size.height(), c.size.height(), 0.01) << c.width;
    }
    // The view takes that size, and turns upright with its look.
    CardFace face(card(VaultCardKind::idCard, {}, true), 300);
    EXPECT_TRUE(face.upright());
    EXPECT_EQ(face.size(), QSize(189, 300));
}

TEST_F(CardFaceTest, NumbersAndCodesAreMaskedUnlessRevealed)
{
    struct Case {
        QString number;
        bool reveal;
        QString shown;
    };
    const QList<Case> payment {
        {QStringLiteral("4242 4242 4242 4242"), false, QStringLiteral("•••• •••• •••• 4242")},
        {QStringLiteral("4242424242424242"), true, QStringLiteral("4242 4242 4242 4242")},
        {QStringLiteral("378282246310005"), false, QStringLiteral("•••• •••••• 10005")},
        {QStringLiteral("378282246310005"), true, QStringLiteral("3782 822463 10005")},
        {QStringLiteral("6011000990139424123"), true, QStringLiteral("6011 0009 9013 9424 123")},
        {QStringLiteral("123456"), false, QStringLiteral("•••• 56")},
        {QString(), true, QStringLiteral("•••• •••• •••• ••••")},
        {QStringLiteral("no digits"), false, QStringLiteral("•••• •••• •••• ••••")},
    };
    for (const Case& c : payment)
        EXPECT_EQ(CardFace::paymentNumber(c.number, c.reveal), c.shown) << c.number.toStdString();

    EXPECT_EQ(CardFace::documentNumber(QStringLiteral(" 12 345 6789 "), false), QStringLiteral("•••••6789"));
    EXPECT_EQ(CardFace::documentNumber(QStringLiteral("12 345 6789"), true), QStringLiteral("123456789"));
    EXPECT_EQ(CardFace::documentNumber(QStringLiteral("AB1"), false), QStringLiteral("AB1"));

    EXPECT_EQ(CardFace::backCode(card(VaultCardKind::gift, {{QStringLiteral("PIN"), QStringLiteral("4321")}}), false),
        QStringLiteral("••••"));
    EXPECT_EQ(CardFace::backCode(card(VaultCardKind::gift, {{QStringLiteral("PIN"), QStringLiteral("4321")}}), true),
        QStringLiteral("4321"));
    EXPECT_EQ(CardFace::backCode(card(VaultCardKind::bank, {{QStringLiteral("Security code"), QStringLiteral("123")}}), false),
        QStringLiteral("•••"));
    EXPECT_EQ(CardFace::backCode(card(VaultCardKind::loyalty, {}), true), QStringLiteral("···"));
}

TEST_F(CardFaceTest, InkContrastsWithTheCard)
{
    EXPECT_EQ(CardFace::inks(0xF6E27A).first, QColor(0x14, 0x16, 0x1B));
    EXPECT_EQ(CardFace::inks(0x1D2A5B).first, QColor(Qt::white));
    EXPECT_NEAR(CardFace::inks(0x1D2A5B).second.alphaF(), 0.78, 0.01);
}

TEST_F(CardFaceTest, TurningSwapsSidesHalfWayOrAtOnceWhenMotionIsReduced)
{
    VaultRecord record = card(VaultCardKind::bank, {{QStringLiteral("Bank"), QStringLiteral("Monzo")}});
    record.title = QStringLiteral("Everyday");
    CardFace face(record, 300);
    EXPECT_EQ(face.description(), QStringLiteral("Everyday"));

    Appearance::shared().setReduceMotion(true);
    face.flip(true, true);
    EXPECT_TRUE(face.showsBack());
    EXPECT_EQ(face.accessibleName(), QStringLiteral("Back of Everyday"));
    Appearance::shared().setReduceMotion(false);

    face.flip(false, true);
    // The side changes only half-way through, after the card has narrowed. The turn is held at
    // each point, since a slow frame on a loaded machine can step over the narrow part.
    EXPECT_TRUE(face.showsBack());
    auto* turn = heldTurn(face);
    ASSERT_TRUE(turn);
    turn->setCurrentTime(100);
    EXPECT_TRUE(face.showsBack());
    EXPECT_LT(face.squeeze(), 1);
    turn->setCurrentTime(150);
    EXPECT_FALSE(face.showsBack());
    EXPECT_LT(face.squeeze(), 0.5);
    turn->resume();
    ASSERT_TRUE(test::waitFor([&] { return !face.turning(); }, 5000));
    EXPECT_FALSE(face.showsBack());
    EXPECT_EQ(face.squeeze(), 1);
    EXPECT_EQ(face.accessibleName(), QStringLiteral("Everyday"));
    // Asking for the side that shows does nothing.
    face.flip(false, true);
    EXPECT_FALSE(face.turning());
}

// A face turning inside a view that is fading in, whose picture is kept until it is told of a
// change, tells it at every step: the narrowed card shows, not the picture of the whole one.
TEST_F(CardFaceTest, ATurnInsideAFadingViewShowsAsItGoes)
{
    QWidget root;
    root.resize(400, 300);
    QPalette ground = root.palette();
    ground.setColor(QPalette::Window, Qt::white);
    root.setPalette(ground);
    root.setAutoFillBackground(true);
    auto* holder = new QWidget(&root);
    holder->setGeometry(0, 0, 400, 300);
    auto* face = new CardFace(card(VaultCardKind::bank, {{QStringLiteral("Bank"), QStringLiteral("Monzo")}}), 300, holder);
    face->move(50, 50);
    QNLayer* layer = QNLayer::ensure(holder);
    layer->reportsChanges = true;
    layer->add(QNAnimation::basic(QStringLiteral("opacity"), 0.9, 0.9, 60), QStringLiteral("fade"));
    root.show();
    QCoreApplication::processEvents();
    root.repaint();
    const QPoint nearEdge = face->geometry().topLeft() + QPoint(face->width() / 8, face->height() / 2);
    EXPECT_LT(root.grab().toImage().pixelColor(nearEdge).lightness(), 250) << "the card's edge shows";
    face->flip(true, true);
    // Held at the middle of the turn: a sample taken on the clock can miss the narrow part of a
    // 0.3 s turn when each frame is slow (a loaded machine, the sanitizers).
    auto* turn = heldTurn(*face);
    ASSERT_TRUE(turn);
    turn->setCurrentTime(150);
    ASSERT_LT(face->squeeze(), 0.5);
    root.repaint();
    EXPECT_GT(root.grab().toImage().pixelColor(nearEdge).lightness(), 240) << "the card narrowed away from its edge";
}

// Every kind, wide and upright, front and back, in both languages and looks. Each sheet shows the
// thirteen kinds in rows: wide front, wide back, upright front.
TEST_F(CardFaceTest, PicturesOfEveryKind)
{
    const QList<std::pair<VaultCardKind, QList<std::pair<QString, QString>>>> kinds {
        {VaultCardKind::bank,
            {{"Bank", "Monzo"}, {"Name on card", "Jane Doe"}, {"Card number", "4242424242424242"}, {"Expires", "09/29"},
                {"Security code", "123"}}},
        {VaultCardKind::drivingLicence,
            {{"Full name", "Jane Doe"}, {"Number", "DOE99 801 JD9AB"}, {"Date of birth", "01/02/1990"},
                {"Issued by", "DVLA"}, {"Expires", "01/02/2031"}}},
        {VaultCardKind::idCard, {{"Full name", "Layla Haddad"}, {"Number", "784-1990-1234567-1"}, {"Issued by", "ICP"}}},
        {VaultCardKind::passport,
            {{"Full name", "Jane Doe"}, {"Number", "925076473"}, {"Nationality", "GBR"}, {"Expires", "12/2030"}}},
        {VaultCardKind::residence, {{"Full name", "Omar Ali"}, {"Number", "RP 1234 5678"}}},
        {VaultCardKind::health, {{"Programme", "Bupa"}, {"Member", "Jane Doe"}, {"Number", "BUP-0042-17"}, {"Phone", "0800 600 500"}}},
        {VaultCardKind::travel, {{"Programme", "Oyster"}, {"Number", "0123 4567 8901"}}},
        {VaultCardKind::flyer, {{"Programme", "Emirates Skywards"}, {"Member", "Jane Doe"}, {"Number", "EK 123 456 789"}, {"Tier", "Gold"}}},
        {VaultCardKind::loyalty, {{"Programme", "Clubcard"}, {"Member", "Jane Doe"}, {"Number", "634004 1234 5678"}}},
        {VaultCardKind::membership, {{"Programme", "City Gym"}, {"Member", "Jane Doe"}, {"Number", "M-2291"}}},
        {VaultCardKind::gift, {{"Programme", "Amazon"}, {"Number", "GC-8891-2231"}, {"PIN", "4455"}, {"Balance", "£25"}}},
        {VaultCardKind::pass, {{"Programme", "Quenor HQ"}, {"Member", "Jane Doe"}, {"Number", "P-0042"}, {"Access PIN", "9911"}}},
        {VaultCardKind::other, {{"Programme", "Library"}, {"Number", "LIB-77"}}},
    };
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        QWidget sheet;
        sheet.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::appLookForTesting(look);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, QN::background().resolve(look));
        sheet.setPalette(palette);
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        grid->setSpacing(18);
        grid->setContentsMargins(18, 18, 18, 18);
        QList<CardFace*> faces;
        int column = 0;
        for (const auto& [kind, values] : kinds) {
            const VaultRecord wide = card(kind, values);
            auto* front = new CardFace(wide, 200);
            auto* back = new CardFace(wide, 200);
            back->setShowsBack(true);
            back->update(wide);
            auto* upright = new CardFace(card(kind, values, true), 200);
            // The wallet masks; the back and the upright show what the editor shows.
            upright->setReveal(true);
            upright->update(upright->record());
            grid->addWidget(front, 0, column, Qt::AlignTop);
            grid->addWidget(back, 1, column, Qt::AlignTop);
            grid->addWidget(upright, 2, column, Qt::AlignTop);
            faces << front << back << upright;
            ++column;
        }
        sheet.resize(sheet.sizeHint());
        sheet.show();
        test::settle(50);
        // A person sees each card at its size, in its colour at the middle of the card.
        for (CardFace* face : faces) {
            EXPECT_EQ(face->size(), CardFace::sizeFor(200, face->upright()).toSize());
            EXPECT_EQ(face->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        }
        const QImage shot = sheet.grab().toImage();
        CardFace* passport = faces[3 * 3];
        const QPoint middle = passport->mapTo(&sheet, QPoint(passport->width() / 2, passport->height() - 8));
        const QColor seen = shot.pixelColor(middle * shot.devicePixelRatio());
        // The passport's red (0x7A1F2B), darkened towards its lower edge, never the ground's grey.
        EXPECT_GT(seen.red(), seen.blue()) << seen.name().toStdString();
        EXPECT_GT(seen.red(), seen.green()) << seen.name().toStdString();
        test::picture(&sheet, QStringLiteral("card-faces") + suffix);
    });
}
