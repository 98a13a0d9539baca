#pragma once
// The sheet that takes one photo with the camera: a live preview and a button that takes the
// picture. The picture stays in memory and goes to the one who asked; nothing is saved.
#include "app/views/Sheet.h"

#include <QImage>
#include <functional>
#include <memory>

class CameraSource;
class QLabel;
class QNButton;

class CameraPanel : public Sheet {
    Q_OBJECT
public:
    using Taken = std::function<void(const QImage& picture)>;

    // Over `over`'s window, with a camera from Cameras::make().
    static CameraPanel* present(QWidget* over, Taken taken);

    CameraPanel(std::unique_ptr<CameraSource> camera, Taken taken);
    ~CameraPanel() override;

    QLabel* preview() const { return m_preview; }
    QNButton* takeButton() const { return m_take; }
    // Takes the photo as the button does.
    void take();

public Q_SLOTS:
    void dismiss() override;

private:
    std::unique_ptr<CameraSource> m_camera;
    Taken m_taken;
    QLabel* m_preview = nullptr;
    QNButton* m_take = nullptr;
};
