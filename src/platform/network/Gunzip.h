#pragma once
// Unpacking a body that a server sent gzip-packed ("Content-Encoding: gzip"), straight from the
// pieces it arrived in. Read a window at a time, a listing of megabytes is never held unpacked
// whole: on a machine where every fresh page of memory costs a fault, writing the whole text out
// first and reading it back costs more than unpacking it. Pure, so it runs on whichever thread
// parses the text.
#include <QByteArray>
#include <QByteArrayList>
#include <functional>
#include <memory>
#include <string_view>

namespace Gunzip {

// Past this much output, a packing that unpacks to more than `maxRatio` times its own size is
// taken for a decompression bomb and refused, as Qt's own unpacking refuses it.
inline constexpr qsizetype checkedAfter = 10 * 1024 * 1024;
inline constexpr qsizetype maxRatio = 40;

// One or more gzip members back to back, split anywhere between the pieces it is given.
class Reader {
public:
    // Sets the next piece and returns true; false when there is none left.
    using Source = std::function<bool(QByteArray& piece)>;
    explicit Reader(Source source);
    // From pieces all in hand, which must outlive it.
    explicit Reader(const QByteArrayList& pieces);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next stretch of unpacked text, valid until the next call; false at the end, and from the
    // first fault on (damaged, cut off or refused).
    bool next(std::string_view& text);
    // Whether everything unpacked: every member ended, nothing was left over, nothing refused.
    bool whole() const { return m_state == State::ended; }

private:
    enum class State { running, ended, failed };
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    Source m_source;
    QByteArray m_piece;
    qsizetype m_at = 0; // within the piece
    bool m_sourceEnded = false;
    qint64 m_read = 0;
    qint64 m_written = 0;
    State m_state = State::running;
    QByteArray m_window;

    // Whether input is left, taking the next piece once the current one is spent.
    bool inputLeft();
};

} // namespace Gunzip
