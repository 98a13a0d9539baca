#include "core/VaultL.h"

#include <QLocale>
#include <atomic>
#include <mutex>

namespace VaultL {

namespace {

std::optional<bool> s_testOverride;
std::once_flag s_decided;
bool s_arabic = false;

Shape& shapeHook()
{
    static Shape hook;
    return hook;
}

} // namespace

bool isArabic()
{
    if (s_testOverride)
        return *s_testOverride;
    std::call_once(s_decided, [] {
        const QStringList languages = QLocale::system().uiLanguages();
        s_arabic = !languages.isEmpty() && languages.first().startsWith(QLatin1String("ar"));
    });
    return s_arabic;
}

void setArabicForTesting(std::optional<bool> arabic)
{
    s_testOverride = arabic;
}

void setShape(Shape shape)
{
    shapeHook() = std::move(shape);
}

QString shape(const QString& text)
{
    const Shape& hook = shapeHook();
    return hook ? hook(text) : text;
}

QString t(const QString& en, const QString& ar)
{
    return isArabic() ? shape(ar) : en;
}

} // namespace VaultL
