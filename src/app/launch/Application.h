#pragma once
#include "app/launch/AppOptions.h"

#include <QList>
#include <QString>

class QWidget;

// The application's start: the main window and, under --demo, the scripted run.
namespace Application {

int run(int argc, char** argv);

// One line of the demo protocol: the windows to capture and the picture's path, for scripts/demo.
QString shotLine(const QList<QWidget*>& windows, const QString& path);

} // namespace Application
