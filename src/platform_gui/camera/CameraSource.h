#pragma once
// A camera to take one photo with: a live preview of frames and one capture, kept in memory only.
// The real side is the desktop's first video input through Qt Multimedia; the in-memory side
// hands out a given picture, for tests and machines without a camera. Main thread only.
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

class CameraSource : public QObject {
    Q_OBJECT
public:
    ~CameraSource() override = default;

    // Whether there is a camera to take a photo with.
    virtual bool available() const = 0;
    // Starts the preview: frame() follows while it runs.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Takes one picture: captured() or failed() follows, once.
    virtual void capture() = 0;

Q_SIGNALS:
    void frame(const QImage& picture);
    void captured(const QImage& picture);
    void failed();
};

// A camera whose frames and capture are one given picture; none: no camera at all.
class MemoryCamera : public CameraSource {
    Q_OBJECT
public:
    explicit MemoryCamera(QImage picture = {});
    bool available() const override { return !m_picture.isNull(); }
    void start() override;
    void stop() override {}
    void capture() override;

private:
    QImage m_picture;
};

namespace Cameras {

// The desktop's camera (Qt Multimedia): unavailable when the machine has no video input.
std::unique_ptr<CameraSource> desktop();
// What the application makes when it needs a camera; the desktop's unless replaced.
std::function<std::unique_ptr<CameraSource>()>& factory();
std::unique_ptr<CameraSource> make();

} // namespace Cameras
