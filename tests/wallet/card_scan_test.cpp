// Filling a card from a photo: the scan menu, a photo taken with the in-memory camera, files
// chosen in the panel, a pasted picture, and what the check line says afterwards.
#include "WalletVault.h"

#include "app/views/WrapLabel.h"
#include "platform_gui/camera/CameraSource.h"
#include "wallet/CameraPanel.h"
#include "wallet/CardEditorSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace wallettest;

namespace {

class CardScan : public WalletVault {
protected:
    void TearDown() override
    {
        Cameras::factory() = Cameras::desktop;
        WalletVault::TearDown();
    }
};

// A payment card's front as a photo shows it: number, expiry and holder, dark on light.
QImage cardPhoto()
{
    QImage image(1200, 760, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF4, 0xF0));
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("Noto Sans Mono"));
    font.setPixelSize(64);
    p.setFont(font);
    p.drawText(QPoint(80, 400), QStringLiteral("4242 4242 4242 4242"));
    font.setPixelSize(48);
    p.setFont(font);
    p.drawText(QPoint(80, 520), QStringLiteral("VALID THRU 09/31"));
    p.drawText(QPoint(80, 640), QStringLiteral("JANE DOE"));
    return image;
}

QImage blank()
{
    QImage image(400, 250, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QAction* item(QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

bool filled(CardEditorSheet* sheet)
{
    return sheet->checkLine()->text().startsWith(QStringLiteral("Filled in")) || sheet->checkLine()->text().startsWith(QStringLiteral("Nothing"));
}

} // namespace

TEST_F(CardScan, APhotoTakenWithTheCameraFillsTheCard)
{
    Cameras::factory() = [] { return std::make_unique<MemoryCamera>(cardPhoto()); };
    CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
    lastSheet<CardEditorSheet>();
    CardReader::stop();
    QMenu* menu = sheet->scanMenu();
    // The reader helper starts with the menu, ahead of the picture.
    EXPECT_TRUE(CardReader::running());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Take a photo with a camera"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Choose a photo or screenshot…"));

    item(menu, QStringLiteral("camera"))->trigger();
    auto* panel = lastSheet<CameraPanel>();
    ASSERT_TRUE(panel);
    // The preview shows the camera's frames.
    ASSERT_TRUE(test::waitFor([&] { return !panel->preview()->pixmap().isNull(); }, 5000));
    panel->take();
    ASSERT_TRUE(test::waitFor([&] { return filled(sheet); }, 60000)) << sheet->checkLine()->text().toStdString();
    EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
    EXPECT_EQ(sheet->input(QStringLiteral("Expires"))->text(), QStringLiteral("09/31"));
    EXPECT_EQ(sheet->input(QStringLiteral("Name on card"))->text(), QStringLiteral("Jane Doe"));
    EXPECT_TRUE(sheet->checkLine()->text().startsWith(QStringLiteral("Filled in 3 from the photo. Check them before you save.")))
        << sheet->checkLine()->text().toStdString();
    EXPECT_EQ(sheet->record().value(QStringLiteral("Card number")), QStringLiteral("4242 4242 4242 4242"));
    sheet->dismiss();
}

TEST_F(CardScan, ChosenFilesAreReadInOrderAndOnesThatAreNoPictureSkipped)
{
    // Without a camera the menu offers only the files.
    Cameras::factory() = [] { return std::make_unique<MemoryCamera>(); };
    CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
    lastSheet<CardEditorSheet>();
    QMenu* menu = sheet->scanMenu();
    ASSERT_EQ(menu->actions().size(), 1);

    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("front.png"));
    ASSERT_TRUE(cardPhoto().save(photo));
    const QString notes = folder.filePath(QStringLiteral("notes.png"));
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words, not a picture");
    text.close();

    item(menu, QStringLiteral("file"))->trigger();
    auto* panel = sheet->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    Q_EMIT panel->filesSelected({notes, photo});
    panel->close();
    ASSERT_TRUE(test::waitFor([&] { return filled(sheet); }, 60000));
    EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
    sheet->dismiss();
}

TEST_F(CardScan, APhotoThatSaysNothingStillRunsTheChecks)
{
    CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
    lastSheet<CardEditorSheet>();
    sheet->input(QStringLiteral("Expires"))->setText(QStringLiteral("01/20"));
    sheet->collect();

    // Pasted: a bare picture on the clipboard is read, not pasted as text.
    auto* mime = new QMimeData;
    mime->setImageData(blank());
    QApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(sheet->pastePicture());
    EXPECT_EQ(sheet->checkLine()->text(), QStringLiteral("Reading the photo…"));
    ASSERT_TRUE(test::waitFor([&] { return filled(sheet); }, 60000));
    EXPECT_EQ(sheet->checkLine()->text(),
        QStringLiteral("Nothing could be read from that photo. Try one taken straight on, in good light.\nThis card has expired."));
    EXPECT_EQ(sheet->checkLine()->textFormat(), Qt::PlainText);

    // Text on the clipboard stays text for the field.
    QApplication::clipboard()->setText(QStringLiteral("4242"));
    EXPECT_FALSE(sheet->pastePicture());
    sheet->dismiss();
}

// The sheet closes while its photo is still being read (a person gives up and presses Cancel):
// the answer that arrives later fills nothing, and the next sheet reads as before.
TEST_F(CardScan, ASheetClosedWhileItsPhotoIsReadTakesNothingFromTheAnswer)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("front.png"));
    ASSERT_TRUE(cardPhoto().save(photo));
    for (const CardReader::Picture& picture : {CardReader::Picture {photo, {}}, CardReader::Picture {{}, cardPhoto()}}) {
        QPointer<CardEditorSheet> closed = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        closed->read({picture, picture});
        closed->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(closed);
        // Every reading on its way has answered and its answer has been delivered.
        ASSERT_TRUE(test::waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 60000));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();

        CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        test::runTask(sheet->read({picture}));
        EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4242 4242 4242 4242"));
        sheet->dismiss();
    }
}

TEST_F(CardScan, AskingForTheCameraLeavesNothingOnStandardError)
{
    // The scan menu asks each time it opens; on a machine without a camera (or without one of the
    // media pipeline's elements) that asking must not complain.
    std::fflush(stderr);
    const int kept = ::dup(STDERR_FILENO);
    char name[] = "/tmp/rariv-camera-XXXXXX";
    const int caught = ::mkstemp(name);
    ASSERT_GE(caught, 0);
    ::unlink(name);
    ::dup2(caught, STDERR_FILENO);
    for (int i = 0; i < 2; ++i)
        (void)Cameras::desktop()->available();
    std::fflush(stderr);
    ::dup2(kept, STDERR_FILENO);
    ::close(kept);
    std::string said(4096, '\0');
    const ssize_t n = ::pread(caught, said.data(), said.size(), 0);
    ::close(caught);
    said.resize(n > 0 ? std::size_t(n) : 0);
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    EXPECT_EQ(said.find("GStreamer"), std::string::npos) << said;
}
