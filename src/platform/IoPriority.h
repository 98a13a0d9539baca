#pragma once
// Lowers the disk priority of the calling thread to the idle class for as long as the guard
// lives, so that bulk file work (hashing and encrypting a large backup) yields to everything the
// person does. Where the system refuses, the thread keeps its priority and the work still runs.
// The earlier priority comes back on destruction, so a pooled thread carries nothing over.
class IdleIoPriority {
public:
    IdleIoPriority();
    ~IdleIoPriority();
    IdleIoPriority(const IdleIoPriority&) = delete;
    IdleIoPriority& operator=(const IdleIoPriority&) = delete;

    bool lowered() const { return m_lowered; }

private:
    int m_before = -1;
    bool m_lowered = false;
};
