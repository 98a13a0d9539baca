#pragma once
// An answer's body handed from the thread that receives it to the thread that reads it, a piece
// at a time as the pieces arrive: a listing of megabytes is unpacked and parsed while the rest of
// it is still on its way, rather than after its last piece.
#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <mutex>

class BodyFeed {
public:
    // Receiving side.
    void add(QByteArray piece);
    // No piece follows. `whole`: false when the answer stopped short of its end (the connection
    // failed, timed out or was dropped).
    void end(bool whole);

    // Reading side, one reader. The next piece, waiting for it while the answer is still arriving;
    // false once every piece was read and the answer ended, and after stopReading(). Waits: never
    // call it on the thread that adds the pieces before the answer ended.
    bool next(QByteArray& piece);
    // Whether the answer ended and came whole; false while it is still arriving.
    bool whole() const;
    // Drops what is waiting and whatever still comes: the reader gave up on this answer.
    void stopReading();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<QByteArray> m_pieces;
    bool m_ended = false;
    bool m_whole = false;
    bool m_stopped = false;
};
