#include "platform_gui/camera/CameraSource.h"

#include <QPointer>
#include <QTimer>

MemoryCamera::MemoryCamera(QImage picture)
    : m_picture(std::move(picture))
{
}

void MemoryCamera::start()
{
    QPointer<MemoryCamera> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_picture.isNull())
            Q_EMIT self->frame(self->m_picture);
    });
}

void MemoryCamera::capture()
{
    // Later, as a real capture answers: the caller is never re-entered from its own call.
    QPointer<MemoryCamera> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_picture.isNull())
            Q_EMIT self->failed();
        else
            Q_EMIT self->captured(self->m_picture);
    });
}
