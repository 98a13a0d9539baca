/*
 * Lays out one page at fixed coordinates and sends it to a PDF or to a widget; both go through
 * draw, so screen and paper match. Saving runs from save, which asks for a path, to saveTo, which
 * reports the outcome, to write, which gets the bytes from pdf and stores them. Places are written
 * for a left-to-right page and mirrored for Arabic by at(). The device must count 72 dots to the
 * inch, or type and places no longer agree in size.
 */
#include "window/EmergencyKit.h"

#include "app/launch/AppConfig.h"
#include "text/Isolate.h"
#include "text/QNLanguage.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/tokens/AppLogo.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"
#include "platform/SharedSettings.h"
#include "platform/files/SafeWrite.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTextLayout>

namespace EmergencyKit {

namespace {

QColor light(const QNColor& token)
{
    return token.resolve(QNLook::light);
}

// How a text on the page is set. Letter spacing is dropped in Arabic, whose letters join.
struct Style {
    qreal size;
    QFont::Weight weight = QFont::Normal;
    // Must be set: text() follows this pointer without a check, so the null default is no usable
    // value.
    const QNColor* color = nullptr;
    // Taken as it stands by fontOf. Words that may be Arabic pass their spacing through kern()
    // first, which turns it to 0 there.
    qreal kern = 0;
    bool centred = false;
    bool mono = false;
    bool latin = false; // an address or a key: always left to right, on the page's reading side
};

// In Arabic the page reads from the right: every place on it is mirrored across the page, and
// texts start at their rectangle's right edge.
bool rightToLeft()
{
    return VaultL::isArabic();
}

QRectF at(qreal x, qreal y, qreal width, qreal height)
{
    // at(48, 36, 60, 60) becomes x = 595 - 48 - 60 = 487 in Arabic. The right edge then lies at
    // 595 - x whatever the width, so widening a text's rectangle does not move the side it starts
    // from.
    return QRectF(rightToLeft() ? pageWidth - x - width : x, y, width, height);
}

QFont fontOf(const Style& style)
{
    QFont font;
    font.setFamilies(style.mono ? QNType::monoFamilies() : QNType::systemFamilies());
    // The page is drawn in points (72 to the inch), so point sizes are used as they stand.
    font.setPointSizeF(style.size);
    font.setWeight(style.weight);
    // Absolute spacing is in pixels, which equal points only because both devices the page is
    // drawn on count 72 to the inch.
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.kern);
    return font;
}

// Draws a text into a rectangle: from its top, wrapping at its width, 2.5 points between lines,
// in the text's natural alignment (its own direction decides the side) unless centred.
void text(QPainter& painter, const QString& string, const QRectF& rect, const Style& style)
{
    // Given the painter's device so that lines are measured at its resolution; with the screen's,
    // they would break in other places than on the page.
    QTextLayout layout(string, fontOf(style), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // An address or key in an Arabic page keeps left-to-right order but is still aligned right,
    // since the alignment below looks at the page and not at this flag.
    const bool rtl = rightToLeft() && !style.latin;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute keeps left and right as written; without it Qt swaps the two in right-to-left
    // text, and Arabic would land on the left.
    option.setAlignment(
        style.centred ? Qt::AlignHCenter : ((rightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute));
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine gives an invalid line once the text is used up. The width is set before the
    // height is read, as it decides what the line holds. The rectangle's height is not enforced:
    // text with too many lines runs on below it.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + 2.5;
    }
    layout.endLayout();
    painter.setPen(light(*style.color));
    layout.draw(&painter, rect.topLeft());
}

qreal kern(qreal english)
{
    return VaultL::isArabic() ? 0 : english;
}

void label(QPainter& painter, const QString& string, QPointF from)
{
    // The fixed width of 400 is room for one line. In Arabic a label from x = 66 starts at the
    // right edge 595 - 66 = 529, in line with the text under it.
    text(painter, string.toUpper(), at(from.x(), from.y(), 400, 12), {8.5, QFont::DemiBold, &QN::text3(), kern(1.2)});
}

QPainterPath boxPath(const QRectF& rect)
{
    // Shared by box() and by the clip around the key box's accent bar, so the bar is cut to the
    // same rounded corners as the outline.
    QPainterPath path;
    path.addRoundedRect(rect, QNRadius::card, QNRadius::card);
    return path;
}

void box(QPainter& painter, const QRectF& rect, const QColor& fill, const QNColor& stroke)
{
    const QPainterPath path = boxPath(rect);
    painter.fillPath(path, fill);
    painter.setPen(QPen(light(stroke), 1));
    // drawPath also fills with the painter's brush. The numbered discs leave an accent brush
    // behind, which would otherwise cover the fill of the two boxes drawn after them.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fill(QPainter& painter, const QRectF& rect, const QNColor& color)
{
    painter.fillRect(rect, light(color));
}

} // namespace

QString fileName()
{
    return QStringLiteral("Quenor Rariv Emergency Kit.pdf");
}

QString productAddress()
{
    // A value under "kit.address" in the settings takes the place of the built-in one, both in the
    // first step and in the foot of the page.
    return AppConfig::defaults().value(QStringLiteral("kit.address"), QStringLiteral("quenor.com/rariv")).toString();
}

QString company()
{
    return AppConfig::defaults().value(QStringLiteral("kit.company"), QStringLiteral("Quenor Ltd")).toString();
}

void draw(QPainter& painter, const QString& email, const SecretKey& secretKey, const QDateTime& madeOn)
{
    // Pen, brush and hints change throughout; the matching restore at the end gives the caller's
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Covers the whole page first. KitPage relies on this, because its image starts with undefined
    // pixels.
    painter.fillRect(at(0, 0, pageWidth, pageHeight), Qt::white);
    fill(painter, at(0, 0, 595, 132), QN::sunken());
    fill(painter, at(0, 132, 595, 1), QN::line2());
    // Without a logo the space stays empty and the title keeps its place.
    if (const auto logo = AppLogo::image(QStringLiteral("vault")))
        painter.drawImage(at(48, 36, 60, 60), *logo);
    text(painter, QStringLiteral("Quenor Rariv"), at(124, 40, 300, 32), {24, QFont::DemiBold, &QN::text()});
    text(painter, VaultL::t(QStringLiteral("EMERGENCY KIT"), QStringLiteral("مجموعة الطوارئ")), at(125, 74, 300, 14),
        {10, QFont::DemiBold, &QN::accentText(), kern(2)});

    text(painter, VaultL::t(QStringLiteral("Your way back in"), QStringLiteral("طريقك للعودة")), at(48, 170, 499, 30),
        {22, QFont::DemiBold, &QN::text()});
    const QString date = QNLanguage::locale().toString(madeOn.date(), QStringLiteral("d MMMM yyyy"));
    text(painter, VaultL::t(QStringLiteral("Made on "), QStringLiteral("أُعدّت في ")) + date, at(48, 202, 499, 16),
        {10.5, QFont::Normal, &QN::text3()});
    text(painter,
        VaultL::t(
            QStringLiteral("With your Rariv password, this page opens your Rariv on a new computer. Nobody at Quenor "
                           "can see inside your Rariv or reset your password, so keep this page safe."),
            QStringLiteral("مع كلمة سر خزنتك، تفتح هذه الصفحة خزنتك على حاسوب جديد. لا أحد في Quenor يستطيع رؤية ما "
                           "في خزنتك أو إعادة تعيين كلمة سرك، فاحفظ هذه الصفحة في مكان آمن.")),
        at(48, 230, 499, 34), {11.5, QFont::Normal, &QN::text2()});

    box(painter, at(48, 290, 499, 58), light(QN::background()), QN::line2());
    label(painter, VaultL::t(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني")), {66, 302});
    // Marked latin, so the address reads left to right in an Arabic page too.
    text(painter, email, at(66, 318, 460, 22), {15, QFont::DemiBold, &QN::text(), 0, false, false, true});

    // Not passed through at(): with 48 points left on both sides (595 - 48 - 499 = 48) it mirrors
    // onto itself. The accent bar inside does move, from x = 48 to x = 542.
    const QRectF keyBox(48, 362, 499, 96);
    box(painter, keyBox, light(QN::background()), QN::accent());
    // The inner save and restore confine the clip to the accent bar; without them the rest of the
    // page would be cut to the key box.
    painter.save();
    painter.setClipPath(boxPath(keyBox));
    fill(painter, at(48, 362, 5, 96), QN::accent());
    painter.restore();
    label(painter, VaultL::t(QStringLiteral("Secret Key"), QStringLiteral("المفتاح السري")), {70, 376});
    // The 0.6 spacing skips kern() because the key is set left to right in a monospaced face in
    // Arabic as well.
    text(painter, secretKey.text(), at(70, 396, 470, 28), {19.5, QFont::DemiBold, &QN::text(), 0.6, false, true, true});
    text(painter,
        VaultL::t(QStringLiteral("Type it exactly as shown, dashes and all. It's also saved on this computer."),
            QStringLiteral("اكتبه كما هو تمامًا، بشرطاته كلها. وهو محفوظ أيضًا على هذا الحاسوب.")),
        at(70, 430, 460, 14), {9.5, QFont::Normal, &QN::text3()});

    box(painter, at(48, 472, 499, 74), Qt::white, QN::line2());
    label(painter, VaultL::t(QStringLiteral("Rariv password"), QStringLiteral("كلمة سر الخزنة")), {66, 484});
    text(painter,
        VaultL::t(QStringLiteral("Write it only if this page stays somewhere safe."),
            QStringLiteral("لا تكتبها إلا إذا بقيت هذه الصفحة في مكان آمن.")),
        at(66, 498, 460, 14), {9.5, QFont::Normal, &QN::text3()});
    // The line to write the password on, 14 points above the foot of its box (472 + 74 = 546).
    fill(painter, at(66, 532, 463, 1), QN::line2());

    text(painter, VaultL::t(QStringLiteral("How to get back in"), QStringLiteral("كيف تعود إلى خزنتك")),
        at(48, 570, 499, 20), {14, QFont::DemiBold, &QN::text()});
    const QStringList steps = {
        VaultL::t(QStringLiteral("Download Quenor Rariv from "), QStringLiteral("نزّل Quenor Rariv من "))
            + VaultL::isolated(productAddress())
            + VaultL::t(QStringLiteral(" and open it."), QStringLiteral(" وافتحه.")),
        VaultL::t(QStringLiteral("Choose \u201CI already have a Rariv\u201D, then Sign in."),
            QStringLiteral("اختر \u201Cلديّ خزنة بالفعل\u201D، ثم سجّل الدخول.")),
        VaultL::t(QStringLiteral("Enter your email, your Rariv password and the Secret Key above."),
            QStringLiteral("أدخل بريدك الإلكتروني وكلمة سر خزنتك والمفتاح السري أعلاه.")),
    };
    // Discs start at 600, 630 and 660. The count is fixed to the three steps above; a fourth would
    // end at 710 and run into the boxes that start at 704.
    for (int n = 1; n <= 3; ++n) {
        const qreal y = 600 + 30 * (n - 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(light(QN::accent()));
        painter.drawEllipse(at(48, y, 20, 20));
        // The number has the disc's own rectangle, moved down 3.5 points, and is centred across
        // it.
        text(painter, VaultL::n(n), at(48, y + 3.5, 20, 20), {10.5, QFont::Bold, &QN::onAccent(), 0, true});
        text(painter, steps[n - 1], at(80, y + 2.5, 460, 18), {11.5, QFont::Normal, &QN::text2()});
    }

    box(painter, at(48, 704, 240, 76), light(QN::background()), QN::line2());
    fill(painter, at(64, 718, 3, 10), QN::ok());
    text(painter, VaultL::t(QStringLiteral("KEEP IT"), QStringLiteral("احتفظ بها")), at(72, 716, 200, 12),
        {8.5, QFont::Bold, &QN::okText(), kern(1.2)});
    text(painter,
        VaultL::t(QStringLiteral("Printed, at home or in a safe. Tell someone you trust where it is."),
            QStringLiteral("مطبوعة، في البيت أو في خزانة. أخبر شخصًا تثق به بمكانها.")),
        at(64, 734, 210, 40), {10.5, QFont::Normal, &QN::text2()});
    box(painter, at(307, 704, 240, 76), light(QN::background()), QN::line2());
    fill(painter, at(323, 718, 3, 10), QN::danger());
    text(painter, VaultL::t(QStringLiteral("DON'T"), QStringLiteral("لا تفعل")), at(331, 716, 200, 12),
        {8.5, QFont::Bold, &QN::dangerText(), kern(1.2)});
    text(painter,
        VaultL::t(QStringLiteral("Email it, photograph it, or keep it in notes or cloud files."),
            QStringLiteral("لا ترسلها بالبريد، ولا تصوّرها، ولا تحفظها في الملاحظات أو ملفات السحابة.")),
        at(323, 734, 210, 40), {10.5, QFont::Normal, &QN::text2()});

    text(painter, productAddress() + QStringLiteral("  \u00B7  ") + company(), at(48, 808, 499, 14),
        {9, QFont::Normal, &QN::text3(), 0, true});
    painter.restore();
}

QByteArray pdf(const QString& email, const SecretKey& secretKey, const QDateTime& madeOn)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before `data` is returned; the PDF
        // is complete only once they have finished writing to the buffer.
        QPdfWriter writer(&buffer);
        writer.setTitle(VaultL::t(QStringLiteral("Quenor Rariv Emergency Kit"), QStringLiteral("مجموعة الطوارئ لـ Quenor Rariv")));
        writer.setCreator(AppConfig::appName());
        // At 72 dots to the inch one painter unit is one point, which is what draw expects. With
        // the zero margins below, the origin is the paper's own corner.
        writer.setResolution(72);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        QPainter painter(&writer);
        // A4 is 595.28 × 841.89 points; the page is laid out on whole points from the top left.
        draw(painter, email, secretKey, madeOn);
    }
    return data;
}

std::optional<QString> write(const QString& path, const QString& email, const SecretKey& secretKey)
{
    // The whole PDF is made in memory before the path is touched. No date is passed, so the page
    // carries the moment of saving.
    const QByteArray data = pdf(email, secretKey);
    // The page carries the Secret Key: only the owner may read it, from the first byte on.
    if (const auto failed = SafeWrite::write(path, data))
        return VaultError::fileFailed(failed->error).shown();
    return std::nullopt;
}

bool saveTo(const QString& path, const QString& email, const SecretKey& secretKey, QWidget* over)
{
    if (const auto failure = write(path, email, secretKey)) {
        Toast::warn(
            VaultL::t(QStringLiteral("Couldn't save the kit: "), QStringLiteral("تعذّر حفظ المجموعة: ")) + *failure,
            over);
        return false;
    }
    // Set only after the file is written; a failed save returns above and leaves an earlier value
    // alone.
    AppConfig::defaults().setValue(QStringLiteral("setup.kit"), true);
    Toast::show(VaultL::t(QStringLiteral("Emergency Kit saved. Print it and keep it safe."),
                    QStringLiteral("حُفظت مجموعة الطوارئ. اطبعها واحفظها في مكان آمن.")),
        QStringLiteral("checkmark.circle.fill"), over);
    return true;
}

QString saveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a Documents folder that does not exist, so the path is checked as well
    // as the name.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void save(const QString& email, const SecretKey& secretKey, QWidget* over)
{
    QWidget* window = over ? over->window() : nullptr;
    auto* dialog = new QFileDialog(
        window, VaultL::t(QStringLiteral("Save Emergency Kit"), QStringLiteral("حفظ مجموعة الطوارئ")));
    // The dialog outlives this function, since open() below does not wait. It deletes itself when
    // closed, whether a file was chosen or not.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(VaultL::t(QStringLiteral("PDF document (*.pdf)"), QStringLiteral("مستند PDF (*.pdf)")));
    // A name typed without an ending gets one: "kit" is saved as "kit.pdf".
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(saveFolder());
    dialog->selectFile(QDir(saveFolder()).filePath(fileName()));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Cancelling does not send fileSelected. The lambda holds its own copies of the e-mail and
    // key, because the caller's references may be gone by the time a file is chosen; they go with
    // the dialog.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
        [email, secretKey, target = QPointer<QWidget>(window)](const QString& path) {
            if (!path.isEmpty())
                saveTo(path, email, secretKey, target);
        });
    dialog->open();
}

KitPage::KitPage(QString email, SecretKey secretKey, QWidget* parent)
    : QWidget(parent)
    , m_email(std::move(email))
    , m_secretKey(std::move(secretKey))
{
    setFixedSize(int(pageWidth), int(pageHeight));
}

void KitPage::paintEvent(QPaintEvent*)
{
    // The page counts in points and sets its type in points. A screen counts more pixels to the
    // inch than a page has points, so the page is drawn on an image that counts 72 points to the
    // inch, scaled up twice for sharpness, and that image fills the view.
    constexpr int sharp = 2;
    // 1190 × 1684 pixels for a page of 595 × 842 points.
    QImage image(int(pageWidth) * sharp, int(pageHeight) * sharp, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMetre = qRound(72 / 0.0254); // the painter scales to the sharper grid
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    {
        QPainter onImage(&image);
        // At 72 dots to the inch 24-point type is 24 units high; this scale makes it 48 pixels,
        // and places grow by the same factor.
        onImage.scale(sharp, sharp);
        // The date is taken at each repaint, so a page left open past midnight shows the new day
        // when next drawn.
        draw(onImage, m_email, m_secretKey, QDateTime::currentDateTime());
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), image);
}

KitPage* page(const QString& email, const SecretKey& secretKey)
{
    // Made without a parent: the caller owns the view until it gives it one.
    return new KitPage(email, secretKey);
}

} // namespace EmergencyKit
