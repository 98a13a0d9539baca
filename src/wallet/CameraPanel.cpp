/*
 * Shows live camera frames scaled into a fixed preview and hands one still picture to the caller's
 * callback. Frames, the captured picture and failures arrive as signals from the camera source,
 * which the panel owns and starts at the end of its constructor. A capture closes the sheet; a
 * failure leaves it open for another try.
 */
#include "wallet/CameraPanel.h"

#include "app/views/UI.h"
#include "text/VaultL.h"
#include "platform_gui/camera/CameraSource.h"
#include "wallet/CardReader.h"

#include <QLabel>
#include <QPointer>

namespace {

constexpr int previewWidth = 480;
constexpr int previewHeight = 300;

} // namespace

CameraPanel* CameraPanel::present(QWidget* over, Taken taken)
{
    // The reader helper loads its models while the person frames the card.
    CardReader::prepare();
    auto* panel = new CameraPanel(Cameras::make(), std::move(taken));
    panel->Sheet::present(over);
    return panel;
}

CameraPanel::CameraPanel(std::unique_ptr<CameraSource> camera, Taken taken)
    : Sheet(560, VaultL::t(QStringLiteral("Take a photo of the card"), QStringLiteral("التقط صورة للبطاقة")),
        VaultL::t(QStringLiteral("Hold the card flat in good light. The photo stays in memory and is read on this computer only."),
            QStringLiteral("أمسك البطاقة مستوية في ضوء جيد. تبقى الصورة في الذاكرة وتُقرأ على هذا الحاسوب فقط.")))
    , m_camera(std::move(camera))
    , m_taken(std::move(taken))
{
    m_preview = new QLabel;
    m_preview->setFixedSize(previewWidth, previewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("QLabel { background: black; border-radius: 10px; }"));
    add(m_preview, std::nullopt, false);

    m_take = UI::button(VaultL::lt("Take the photo", "التقط الصورة"), true, QNButton::Size::regular, [this] { take(); });
    addButtons({cancelButton(VaultL::lt("Cancel", "إلغاء")), m_take});

    QPointer<CameraPanel> self(this);
    // The aspect ratio is kept: a 640×480 frame is drawn as 400×300, and the label's black
    // background fills the sides.
    connect(m_camera.get(), &CameraSource::frame, this, [self](const QImage& picture) {
        if (self)
            self->m_preview->setPixmap(QPixmap::fromImage(
                picture.scaled(previewWidth, previewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
    connect(m_camera.get(), &CameraSource::captured, this, [self](const QImage& picture) {
        if (!self)
            return;
        // The callback is copied out before dismissing, so calling it needs nothing from the
        // panel, which may be gone by then.
        const Taken taken = self->m_taken;
        self->dismiss();
        if (taken)
            taken(picture);
    });
    connect(m_camera.get(), &CameraSource::failed, this, [self] {
        if (!self)
            return;
        // take() disabled the button; without this a failed capture could not be tried again.
        self->m_take->setEnabled(true);
        self->message()->setText(VaultL::lt("The camera could not take the photo. Try again.", "تعذّر على الكاميرا التقاط الصورة. حاول مجدداً."));
        self->message()->show();
    });
    m_camera->start();
}

CameraPanel::~CameraPanel()
{
    // Covers a panel destroyed without dismiss(); after a dismissal, stop() runs a second time.
    if (m_camera)
        m_camera->stop();
}

void CameraPanel::take()
{
    // Stays disabled until the camera reports a failure, so a second press cannot ask for another
    // capture meanwhile.
    m_take->setEnabled(false);
    m_camera->capture();
}

void CameraPanel::dismiss()
{
    m_camera->stop();
    Sheet::dismiss();
}
