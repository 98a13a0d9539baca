// The card editor's ways to a photo (the scan menu, the file panel, the camera, a pasted picture)
// and the reading that fills the card from it.
#include "app/session/SafeClipboard.h"
#include "app/views/WrapLabel.h"
#include "core/cards/VaultCardKinds.h"
#include "core/cards/VaultCardScan.h"
#include "text/VaultL.h"
#include "platform_gui/camera/CameraSource.h"
#include "wallet/CameraPanel.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/ReadPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace {

QString readingText()
{
    return VaultL::lt("Reading the photo…", "تُقرأ الصورة…");
}

} // namespace

QMenu* CardEditorSheet::scanMenu()
{
    // A picture is likely to follow: the reader helper loads its models meanwhile.
    CardReader::prepare();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A camera item only where a camera is there to take the photo.
    if (Cameras::make()->available()) {
        QAction* camera = menu->addAction(VaultL::lt("Take a photo with a camera", "التقط صورة بالكاميرا"));
        camera->setObjectName(QStringLiteral("camera"));
        connect(camera, &QAction::triggered, this, &CardEditorSheet::takePhoto);
    }
    QAction* file = menu->addAction(VaultL::lt("Choose a photo or screenshot…", "اختر صورة أو لقطة شاشة…"));
    file->setObjectName(QStringLiteral("file"));
    connect(file, &QAction::triggered, this, &CardEditorSheet::choosePhoto);
    return menu;
}

void CardEditorSheet::showScanMenu()
{
    QMenu* menu = scanMenu();
    menu->popup(m_scanButton->mapToGlobal(QPoint(0, m_scanButton->height() + 4)));
}

void CardEditorSheet::choosePhoto()
{
    QPointer<CardEditorSheet> self(this);
    ReadPanel::open(this, VaultL::lt("Pictures and PDFs", "الصور وملفات PDF"), QString::fromLatin1(ReadPanel::pictures),
        VaultL::lt("Choose a photo of the front, and the back too if you have it. It's read on this computer only.",
            "اختر صورة للوجه، وللظهر أيضاً إن وُجدت. تُقرأ على هذا الحاسوب فقط."),
        [self](const QStringList& files) {
            if (!self)
                return;
            QList<CardReader::Picture> pictures;
            for (const QString& file : files)
                pictures.append(CardReader::Picture {file, {}});
            self->read(pictures);
        });
}

void CardEditorSheet::takePhoto()
{
    QPointer<CardEditorSheet> self(this);
    CameraPanel::present(this, [self](const QImage& picture) {
        if (self && !picture.isNull())
            self->read({CardReader::Picture {{}, picture}});
    });
}

bool CardEditorSheet::pastePicture()
{
    const QMimeData* mime = SafeClipboard::shared().contents();
    // Text on the clipboard is pasted as text; only a bare picture is read.
    if (!mime || !mime->hasImage() || mime->hasText())
        return false;
    const QImage picture = qvariant_cast<QImage>(mime->imageData());
    if (picture.isNull())
        return false;
    read({CardReader::Picture {{}, picture}});
    return true;
}

QCoro::Task<void> CardEditorSheet::read(QList<CardReader::Picture> pictures)
{
    if (pictures.isEmpty())
        co_return;
    m_checkLine->setText(readingText());
    m_checkLine->show();
    QPointer<CardEditorSheet> self(this);
    QStringList lines;
    for (const CardReader::Picture& picture : std::as_const(pictures)) {
        QCoro::Task<QStringList> reading = CardReader::lines(picture);
        const QStringList read = co_await std::move(reading);
        // The sheet may have closed meanwhile; nothing is left to fill.
        if (!self)
            co_return;
        lines.append(read);
    }

    // A new payment card whose text holds the zone's filler lets the text decide: it may be a passport.
    std::optional<VaultCardKind> hint = kind();
    if (!m_existing && kind() == VaultCardKind::bank && lines.join(QString()).contains(QLatin1Char('<')))
        hint.reset();
    VaultCardScan::Found found = VaultCardScan::read(lines, hint);
    // A payment card whose number did not pass its check is read as a card of another sort: its
    // holder and its longest number still belong in the payment card's own fields, where the
    // check line then names what is wrong with the number.
    if (found.kind == VaultCardKind::bank && !found.fields.contains(QStringLiteral("Card number"))) {
        for (const auto& [from, to] : {std::pair {"Member", "Name on card"}, std::pair {"Number", "Card number"}})
            if (const QString value = found.fields.take(QString::fromLatin1(from)); !value.isEmpty())
                found.fields.insert(QString::fromLatin1(to), value);
        found.fields.remove(QStringLiteral("Programme"));
    }
    if (found.kind != kind() && (!m_existing || recordKind(found.kind) == recordKind(kind())))
        switchKind(found.kind);

    int filled = 0;
    for (auto it = found.fields.cbegin(); it != found.fields.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        if (QLineEdit* field = input(it.key())) {
            field->setText(it.value());
            ++filled;
        }
    }
    collect();
    check(true);
    const QString said = filled > 0
        ? VaultL::t(QStringLiteral("Filled in %1 from the photo. Check them before you save.").arg(filled),
            QStringLiteral("مُلئ ")
                + VaultL::count(filled, QString(), QString(),
                    {QStringLiteral("حقل واحد"), QStringLiteral("حقلان"), QStringLiteral("حقول"), QStringLiteral("حقلاً")})
                + QStringLiteral(" من الصورة. راجعها قبل الحفظ."))
        : VaultL::lt("Nothing could be read from that photo. Try one taken straight on, in good light.",
            "تعذّرت قراءة شيء من هذه الصورة. جرّب صورة ملتقطة من الأمام وفي ضوء جيد.");
    QStringList parts {said};
    const QString checks = !m_checkLine->isHidden() ? m_checkLine->text() : QString();
    if (!checks.isEmpty() && checks != readingText())
        parts.append(checks);
    m_checkLine->setText(parts.join(QLatin1Char('\n')));
    m_checkLine->show();
    // What the photo gave shows at once, not below the fold.
    ReadPanel::showResult(this, m_checkLine);
}
