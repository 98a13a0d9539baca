#include "platform_gui/camera/CameraSource.h"
#include "platform/SeamSlots.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

namespace {

class DesktopCamera : public CameraSource {
public:
    DesktopCamera()
    {
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // The capture session is made only for a camera that is there: making one builds the
        // media pipeline, which on a machine without a camera (or without one of GStreamer's
        // elements) complains on standard error each time the card editor asks.
        if (inputs.isEmpty())
            return;
        m_session = std::make_unique<QMediaCaptureSession>();
        m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
        m_capture = new QImageCapture(this);
        m_sink = new QVideoSink(this);
        m_session->setCamera(m_camera);
        m_session->setImageCapture(m_capture);
        m_session->setVideoSink(m_sink);
        QObject::connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage picture = frame.toImage();
            if (!picture.isNull())
                Q_EMIT this->frame(picture);
        });
        // Only in memory: the capture never goes to a file.
        QObject::connect(m_capture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage& picture) { Q_EMIT captured(picture); });
        QObject::connect(m_capture, &QImageCapture::errorOccurred, this, [this] { Q_EMIT failed(); });
        QObject::connect(m_camera, &QCamera::errorOccurred, this, [this] { Q_EMIT failed(); });
    }

    bool available() const override { return m_camera != nullptr; }
    void start() override
    {
        if (m_camera)
            m_camera->start();
    }
    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }
    void capture() override
    {
        if (!m_capture || !m_capture->isReadyForCapture()) {
            Q_EMIT failed();
            return;
        }
        m_capture->capture();
    }

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera* m_camera = nullptr;
    QImageCapture* m_capture = nullptr;
    QVideoSink* m_sink = nullptr;
};

} // namespace

namespace Cameras {

std::unique_ptr<CameraSource> desktop()
{
    return std::make_unique<DesktopCamera>();
}

std::function<std::unique_ptr<CameraSource>()>& factory()
{
    static std::function<std::unique_ptr<CameraSource>()> make = desktop;
    return make;
}

std::unique_ptr<CameraSource> make()
{
    return factory() ? factory()() : desktop();
}

} // namespace Cameras

RARIV_LONE_SLOT(Cameras::factory)
