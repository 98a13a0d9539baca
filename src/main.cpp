#include "app/launch/Application.h"
#include "assembly/Assembly.h"
#include "platform/peers/NotDumpable.h"

int main(int argc, char** argv)
{
    // Before anything is unlocked or read: the vault's keys live in this process's memory.
    NotDumpable::closeToOtherPrograms();
    Assembly::install();
    return Application::run(argc, argv);
}
