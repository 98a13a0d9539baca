#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/VaultSession.h"
#include "window/VaultWindowController.h"

int main(int argc, char** argv)
{
    AppDelegate::setMainWindowFactory([] { return std::make_unique<VaultWindowController>(VaultSession::shared()); });
    return Application::run(argc, argv);
}
