#pragma once
// Shows a folder in the desktop's file manager: the freedesktop FileManager1 service on the
// session bus (ShowFolders), else xdg-open. Nothing is waited for: the answer comes later and a
// failure of both leaves nothing open. Main thread only.
#include <QString>
#include <functional>

namespace FileManager {

void showFolder(const QString& folder);
// Shows a file selected in its folder (ShowItems), else opens the folder it is in.
void showItem(const QString& file);

// Replaces the opener (tests record the folder or file instead); empty restores the real one.
void setOpenerForTesting(std::function<void(const QString&)> opener);

} // namespace FileManager
