#pragma once
// The unlock job: opens one locked PDF with the passwords on standard input and writes an
// unlocked copy to `copyPath` (see Unlock.cpp for the framing). Returns the process's exit code.
namespace Unlock {

int run(const char* copyPath);

} // namespace Unlock
