/*
 * Holds the switch and a QPointer to the sheet, so a sheet since deleted reads back as null.
 */
#include "design/windows/OffScreen.h"

namespace OffScreen {

namespace {
bool s_on = false;
QPointer<QWidget> s_lastSheet;
} // namespace

bool on()
{
    return s_on;
}

void setOn(bool value)
{
    s_on = value;
}

QWidget* lastSheet()
{
    return s_lastSheet.data();
}

void setLastSheet(QWidget* sheet)
{
    s_lastSheet = sheet;
}

} // namespace OffScreen
