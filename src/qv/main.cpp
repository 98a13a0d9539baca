// qv: the command-line helper of Quenor Rariv.
#include <cstdio>
#include <cstring>

static const char* const usageText =
    "usage: qv <command> [arguments]\n"
    "\n"
    "qv talks to Quenor Rariv on this computer. Quenor Rariv must be running.\n";

int main(int argc, char** argv)
{
    const bool asked = argc > 1 && (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") ||
                                    !std::strcmp(argv[1], "-h"));
    std::fputs(usageText, asked ? stdout : stderr);
    return asked ? 0 : 2;
}
