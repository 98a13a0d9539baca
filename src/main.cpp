#include "app/launch/Application.h"
#include "assembly/Assembly.h"

int main(int argc, char** argv)
{
    Assembly::install();
    return Application::run(argc, argv);
}
