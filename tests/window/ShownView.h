#pragma once
// A main view over a fixed vault, in a shown window styled and sized as the application's main
// window (its first size unless told, never below its smallest): what the view's tests press,
// open and look at.
#include "MainFixture.h"

#include "app/session/VaultSession.h"
#include "design/windows/QNWindowStyle.h"
#include "window/MainView.h"
#include "window/MainWindowSizes.h"

#include <QApplication>
#include <QMainWindow>

namespace maintest {

struct ShownView {
    VaultSession session {VaultSession::Hooks {}};
    QMainWindow window;
    MainView* view = nullptr;

    explicit ShownView(MainData data, MainSeams seams = {}, QSize size = MainWindowSizes::defaultSize.toSize())
    {
        auto shared = std::make_shared<MainData>(std::move(data));
        shared->indexProblems();
        MainList::Data fixed = shared;
        view = new MainView(session, std::move(seams), [fixed] { return fixed; });
        QNWindow::style(&window);
        window.setMinimumSize(MainWindowSizes::minSize.toSize());
        window.setCentralWidget(view);
        window.resize(size);
        window.show();
        for (int i = 0; i < 6; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace maintest
