/*
 * Inflates gzip data pulled piece by piece from a callback into one fixed window that every call
 * to next() overwrites. inputLeft() fetches pieces, next() feeds them to zlib, and m_state moves
 * once from running to ended or failed and stays there.
 */
#include "platform/network/Gunzip.h"

#include <utility>
#include <zlib.h>

namespace Gunzip {

namespace {

// Small enough to stay in the cache between being written and being parsed.
constexpr qsizetype windowSize = 64 * 1024;

} // namespace

struct Reader::Stream {
    z_stream z {};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

Reader::Reader(Source source)
    : m_stream(std::make_unique<Stream>())
    , m_source(std::move(source))
    , m_window(windowSize, Qt::Uninitialized)
{
    // 16: a gzip wrapper, never a bare zlib one.
    m_stream->open = inflateInit2(&m_stream->z, MAX_WBITS + 16) == Z_OK;
    if (!m_stream->open)
        m_state = State::failed;
}

Reader::Reader(const QByteArrayList& pieces)
    : Reader([&pieces, next = qsizetype(0)](QByteArray& piece) mutable {
        if (next == pieces.size())
            return false;
        piece = pieces[next++];
        return true;
    })
{
}

Reader::~Reader() = default;

bool Reader::inputLeft()
{
    // A loop, so that empty pieces are skipped; once the source has said false it is not asked
    // again.
    while (m_at == m_piece.size()) {
        m_at = 0;
        if (m_sourceEnded || !m_source(m_piece)) {
            m_sourceEnded = true;
            m_piece = QByteArray();
            return false;
        }
    }
    return true;
}

bool Reader::next(std::string_view& text)
{
    z_stream& z = m_stream->z;
    while (m_state == State::running) {
        // Even without input inflate() is called, as it may still hold output that did not fit in
        // the last window.
        const bool haveInput = inputLeft();
        // A piece is a network read: far below zlib's 32-bit counts.
        const qsizetype given = haveInput ? m_piece.size() - m_at : 0;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(haveInput ? m_piece.constData() + m_at : nullptr));
        z.avail_in = uInt(given);
        z.next_out = reinterpret_cast<Bytef*>(m_window.data());
        z.avail_out = uInt(m_window.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const qsizetype taken = given - qsizetype(z.avail_in);
        m_at += taken;
        m_read += taken;
        const qsizetype made = m_window.size() - qsizetype(z.avail_out);
        m_written += made;
        // For example, 11 MiB made from 256 KiB fails, as 40 times 256 KiB is 10 MiB; from 300 KiB
        // it passes.
        if (m_written > checkedAfter && m_written > m_read * maxRatio) {
            m_state = State::failed;
        } else if (result == Z_STREAM_END) {
            if (!inputLeft())
                m_state = State::ended;
            else if (inflateReset(&z) != Z_OK) // another member follows
                m_state = State::failed;
        } else if (result == Z_BUF_ERROR) {
            if (!haveInput && made == 0)
                m_state = State::failed; // the input ran out before the stream's end: cut off
        } else if (result != Z_OK) {
            m_state = State::failed;
        }
        if (m_state == State::failed)
            return false;
        // The last window is still returned when the state has just become ended; the following
        // call then returns false.
        if (made > 0) {
            text = std::string_view(m_window.constData(), std::size_t(made));
            return true;
        }
    }
    return false;
}

} // namespace Gunzip
